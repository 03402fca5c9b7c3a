/*
 * Builds the database state the pharmacy tests start from: medicines, dated lots and dated sales.
 * Medicines begin without stock, lots add it and sales draw on it, so the helpers are called in
 * that order. Lots and sales take their day from the test clock, which is moved to that day and
 * then put back to one fixed moment. RegisterShopTest adds a fixed set of sales whose days,
 * references and lots are spelled out in the register and pack tests.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "reporting/dayend.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"
#include "support/test_support.h"

namespace tarvelo::testing {

// A pharmacy with its medicines, lots received on given days and sales with their prescriptions. The clock
// stands at 2025-01-31 10:00 between the helpers.
class PharmacyTest : public InitDbTest {
protected:
    void SetUp() override {
        InitDbTest::SetUp();
        set_setting("business_type", "Pharmacy");
        set_setting("company_name", "Kato Family Pharmacy");
    }

    static std::int64_t medicine(const std::string& name, const std::string& drug_class, double price = 1000,
                                 bool cold_chain = false, const std::string& unit = "pcs") {
        // Stock and cost start at zero; quantity comes in through lot().
        return *ex(
            "INSERT INTO products (name, drug_class, selling_price, cost_price, stock_qty, unit, cold_chain, "
            "kind) VALUES (?, ?, ?, 0, 0, ?, ?, 'Product')",
            {name, drug_class, price, unit, cold_chain ? 1 : 0});
    }

    // A lot received on `day` (today when empty); its id.
    static std::int64_t lot(std::int64_t product, double qty, const std::string& batch,
                            std::optional<std::string> expiry, double cost, const std::string& day = "") {
        // Without a day the clock is left as it stands.
        if (!day.empty())
            set_test_clock(day + "T09:00:00");
        add_batch(product, qty, batch, expiry, cost);
        set_test_clock("2025-01-31T10:00:00");
        // The batch just added is taken to be the one with the highest id, so nothing else may
        // insert batches in between.
        return q1("SELECT MAX(id) AS id FROM product_batches")->integer("id");
    }

    static double stock(std::int64_t product) {
        return q1("SELECT stock_qty FROM products WHERE id = ?", {product})->num("stock_qty");
    }
    static double remaining(std::int64_t lot_id) {
        return q1("SELECT qty_remaining FROM product_batches WHERE id = ?", {lot_id})->num("qty_remaining");
    }
    static std::int64_t count(const std::string& table) {
        // A table name cannot be bound as a parameter, so it is joined into the statement.
        return q1("SELECT COUNT(*) AS n FROM " + table)->integer("n");
    }

    // One line sold on `day` at 09:00; the sale's reference.
    static std::string sell(std::int64_t product, const std::string& name, double qty, const std::string& prescriber,
                            const std::string& rx_no, const std::string& served_by, const std::string& day) {
        // The sale's reference follows from this day and a running number: the first sale on
        // 2025-01-10 is S20250110-001.
        set_test_clock(day + "T09:00:00");
        CartLine l;
        l.product_id = product;
        l.product_name = name;
        l.unit = "pcs";
        l.qty = qty;
        // The price is 1000 whatever the medicine's own selling price; two units give a line total
        // of 2000, and the same amount is passed to complete_sale.
        l.unit_price = 1000;
        l.line_total = qty * 1000;
        l.kind = "Product";
        const auto r = complete_sale({l}, "Walk-in", "Cash", qty * 1000, served_by, 0.0, "", prescriber, rx_no);
        set_test_clock("2025-01-31T10:00:00");
        return r.sale_ref;
    }
};

// Sales of a prescription-only antibiotic, a controlled medicine and an everyday one around January 2025:
//   2024-12-31  Amoxicillin 1    Dr. Okello  RX-099  sarah
//   2025-01-10  Amoxicillin 2    Dr. Okello  RX-101  sarah
//   2025-01-15  Paracetamol 1    (OTC)
//   2025-01-20  Morphine 2       Dr. Nambi   CD-7    peter   (from two lots)
//   2025-01-31  Amoxicillin 3    (no prescriber)     sarah
//   2025-01-31  Amoxicillin 1    voided
class RegisterShopTest : public PharmacyTest {
protected:
    void SetUp() override {
        PharmacyTest::SetUp();
        m_amox = medicine("Amoxicillin 500mg caps", "POM");
        m_morphine = medicine("Morphine sulphate 10mg/ml", "Controlled");
        m_para = medicine("Paracetamol 500mg", "OTC");
        lot(m_amox, 50, "AMX-1", std::string("2026-01-31"), 150, "2024-12-01");
        // One unit here and nine in the next lot make the sale of two draw on both, so its
        // register line reads MOR-8; MOR-9.
        lot(m_morphine, 1, "MOR-8", std::string("2025-03-31"), 4000, "2024-12-01");
        lot(m_morphine, 9, "MOR-9", std::string("2025-06-30"), 4000, "2024-12-01");
        lot(m_para, 100, "", std::nullopt, 20, "2024-12-01");
        sell(m_amox, "Amoxicillin 500mg caps", 1, "Dr. Okello", "RX-099", "sarah", "2024-12-31");
        sell(m_amox, "Amoxicillin 500mg caps", 2, "Dr. Okello", "RX-101", "sarah", "2025-01-10");
        sell(m_para, "Paracetamol 500mg", 1, "", "", "peter", "2025-01-15");
        sell(m_morphine, "Morphine sulphate 10mg/ml", 2, "Dr. Nambi", "CD-7", "peter", "2025-01-20");
        // The prescriber is two blanks rather than empty, and the pack must still count it as
        // missing.
        sell(m_amox, "Amoxicillin 500mg caps", 3, "  ", "", "sarah", "2025-01-31");
        // This is the second sale of its day, so its reference ends in -002. Voiding goes by id,
        // hence the look-up.
        const auto ref = sell(m_amox, "Amoxicillin 500mg caps", 1, "Dr. Okello", "RX-102", "sarah", "2025-01-31");
        void_sale(q1("SELECT id FROM sales WHERE sale_ref = ?", {ref})->integer("id"), "wrong patient", "boss");
    }
    std::int64_t m_amox = 0, m_morphine = 0, m_para = 0;
};

}  // namespace tarvelo::testing
