/*
 * Lets selling tests put products in and read stock back without going through the code under
 * test. product() writes straight to the products table and returns the id that stock_of() takes,
 * while line() builds a cart line in memory and stores nothing.
 */
#pragma once

#include <cstdint>
#include <string>

#include "foundation/db.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "support/test_support.h"

namespace tarvelo::testing {

// Tests set fields by name with designated initializers, which must follow declaration order, so
// reordering fields breaks them.
struct NewProduct {
    std::string name = "";
    double price = 0;
    double stock = 0;
    std::string kind = "Product";
    std::string sku = "";
    int vat = 0;
    double commission_pct = 0;
    int active = 1;
};

// A fresh database with helpers to stock it; leaves no fiscal hook behind.
class SellingTest : public InitDbTest {
protected:
    void TearDown() override {
        set_efris_queue_hook(nullptr);
        InitDbTest::TearDown();
    }

    // The count is written without a lot: .stock = 9 gives nine pieces that no batch covers.
    std::int64_t product(const NewProduct& p) {
        return *ex(
            "INSERT INTO products (name, selling_price, stock_qty, kind, sku, vat_applicable, commission_pct, "
            "active) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {p.name, p.price, p.stock, p.kind, p.sku, p.vat, p.commission_pct, p.active});
    }

    static CartLine line(std::int64_t product_id, const std::string& name, double qty, double price, bool vat = false) {
        CartLine l;
        l.product_id = product_id;
        l.product_name = name;
        l.unit = "pcs";
        l.qty = qty;
        l.unit_price = price;
        l.line_total = qty * price;
        l.vat_applicable = vat;
        l.drug_class = "OTC";
        l.kind = "Product";
        return l;
    }

    static double stock_of(std::int64_t id) {
        return q1("SELECT stock_qty FROM products WHERE id = ?", {id})->num("stock_qty");
    }
    static std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->integer("n");
    }
};

}  // namespace tarvelo::testing
