/*
 * Gives report tests a database whose stock and sales come about through the program's own
 * functions. A test creates a product with item, puts its id into a cart with line and completes
 * the sale itself; the remaining helpers read single values back from the same open database. The
 * product has to exist before a line can carry its id.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"
#include "support/test_support.h"

namespace tarvelo::testing {

struct Item {
    std::string name;
    double price = 0;
    double stock = 0;  // received as one real lot
    double cost = 0;
    std::string kind = "Product";
    double commission_pct = 0;
};

// A shop with goods received in lots, sold through the real sale completion.
class ReportingTest : public InitDbTest {
protected:
    std::int64_t item(const Item& i) {
        // The row starts with stock 0 and the quantity comes in through add_batch, so the goods
        // belong to a lot. An item given no stock, as a service is, gets no lot.
        const auto id =
            *ex("INSERT INTO products (name, selling_price, cost_price, stock_qty, kind, commission_pct) "
                "VALUES (?, ?, ?, 0, ?, ?)",
                {i.name, i.price, i.cost, i.kind, i.commission_pct});
        if (i.stock > 0)
            add_batch(id, i.stock, "L-" + i.name, std::string("2027-06-30"), i.cost);
        return id;
    }

    static CartLine line(std::int64_t product_id, const std::string& name, double qty, double price,
                         const std::string& kind = "Product") {
        CartLine l;
        l.product_id = product_id;
        l.product_name = name;
        l.unit = "pcs";
        l.qty = qty;
        l.unit_price = price;
        // Not rounded: 0.5 at 2499.5 gives 1249.75.
        l.line_total = qty * price;
        l.drug_class = "OTC";
        l.kind = kind;
        return l;
    }

    // The id of a stored sale by its reference.
    static std::int64_t sale_id(const std::string& ref) {
        // The reference must exist, as the row is used without a test.
        return q1("SELECT id FROM sales WHERE sale_ref = ?", {ref})->integer("id");
    }
    static double stock_of(std::int64_t id) {
        return q1("SELECT stock_qty FROM products WHERE id = ?", {id})->num("stock_qty");
    }
    static std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->integer("n");
    }
    static std::string last_audit(const std::string& action) {
        auto r = q1("SELECT username || ' | ' || details AS d FROM audit_log WHERE action = ? ORDER BY id DESC LIMIT 1",
                    {action});
        return r ? r->text("d") : "";
    }
};

}  // namespace tarvelo::testing
