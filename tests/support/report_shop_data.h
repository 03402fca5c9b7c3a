#pragma once

#include <cstdint>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "pharmacy/steward.h"
#include "reporting/dayend.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo::testing {

struct ReportShop {
    std::int64_t panadol = 0, amox = 0, vitc = 0;
};

// A small shop whose every figure is counted by hand (the clock stands at 2025-01-31 10:00):
//   2025-01-30  Bob: 5 Panadol, cash 5,000
//   2025-01-31  Cashier A: 2 Panadol, cash 2,000; 3 Amoxicillin, MTN MoMo 7,500 (ref MP123)
//               Bob: 1 Panadol by card, 100 off, 900; 1 Amoxicillin cash 2,500, voided
//               an expense of 1,000
// Stock left: Panadol 92 (reorder level 100), Amoxicillin 47 (expires 2025-02-15), Vitamin C 10 never sold.
// Floats: MTN line 300,000, Cash drawer 150,000; a fridge of 1,200,000 and a bank loan of 500,000; on the
// MTN line a deposit 50,000 (commission 500), a withdrawal 20,000 (commission 300) and a transfer fee of 1,000.
// Stewardship: Amoxicillin sold as advised, Ciprofloxacin sold against advice, a referral for Ciprofloxacin.
inline ReportShop seed_report_shop() {
    const auto item = [](const std::string& name, double price, double stock, double cost) {
        const auto id =
            *ex("INSERT INTO products (name, selling_price, cost_price, stock_qty, kind) "
                "VALUES (?, ?, ?, 0, 'Product')",
                {name, price, cost});
        add_batch(id, stock, "L-" + name, std::string("2027-06-30"), cost);
        return id;
    };
    const auto line = [](std::int64_t id, const std::string& name, double qty, double price) {
        CartLine l;
        l.product_id = id;
        l.product_name = name;
        l.unit = "pcs";
        l.qty = qty;
        l.unit_price = price;
        l.line_total = qty * price;
        l.drug_class = "OTC";
        l.kind = "Product";
        return l;
    };
    const auto sale_id = [](const std::string& ref) {
        return q1("SELECT id FROM sales WHERE sale_ref = ?", {ref})->integer("id");
    };
    ReportShop shop;
    std::int64_t& m_panadol = shop.panadol;
    std::int64_t& m_amox = shop.amox;
    std::int64_t& m_vitc = shop.vitc;

    set_setting("company_name", "Kampala Café");
    m_panadol = item("Panadol 500mg", 1000, 100, 600);
    m_amox = item("Amoxicillin 500mg capsules 10s", 2500, 50, 1500);
    m_vitc = item("Vitamin C", 500, 10, 200);
    ex("UPDATE products SET unit = 'pcs'");
    ex("UPDATE products SET reorder_level = 100 WHERE id = ?", {m_panadol});
    ex("UPDATE products SET reorder_level = 5, expiry_date = '2025-02-15' WHERE id = ?", {m_amox});

    set_test_clock("2025-01-30T09:00:00");
    complete_sale({line(m_panadol, "Panadol 500mg", 5, 1000)}, "Walk-in", "Cash", 5000, "Bob");
    set_test_clock("2025-01-31T08:00:00");
    complete_sale({line(m_panadol, "Panadol 500mg", 2, 1000)}, "Walk-in", "Cash", 2000, "Cashier A");
    complete_sale({line(m_amox, "Amoxicillin 500mg capsules 10s", 3, 2500)}, "Walk-in", "Mobile Money", 7500,
                  "Cashier A", 0.0, "", "", "", "MTN MoMo", "MP123");
    complete_sale({line(m_panadol, "Panadol 500mg", 1, 1000)}, "Walk-in", "Card", 900, "Bob", 100.0);
    const auto gone =
        complete_sale({line(m_amox, "Amoxicillin 500mg capsules 10s", 1, 2500)}, "Walk-in", "Cash", 2500, "Bob");
    void_sale(sale_id(gone.sale_ref), "wrong item", "Boss");
    ex("INSERT INTO expenses (expense_date, total) VALUES ('2025-01-31', 1000)");

    const auto mtn =
        *ex("INSERT INTO float_accounts (name, kind, balance, active) VALUES ('MTN line', "
            "'efloat', 300000, 1)");
    ex("INSERT INTO float_accounts (name, kind, balance, active) VALUES ('Cash drawer', 'cash', 150000, 1)");
    ex("INSERT INTO float_txns (ts, txn_date, account_id, account_name, txn_type, amount, commission, ref, "
       "notes, username) VALUES "
       "('2025-01-31T08:10:00', '2025-01-31', ?1, 'MTN line', 'Customer deposit (cash in)', 50000, 500, "
       "'D1', '', 'amina'), "
       "('2025-01-31T08:20:00', '2025-01-31', ?1, 'MTN line', 'Customer withdrawal (cash out)', 20000, 300, "
       "'W1', '', 'amina'), "
       "('2025-01-31T08:30:00', '2025-01-31', ?1, 'MTN line', 'Adjustment (+/-)', -1000, 0, '', "
       "'Transfer fee', 'amina'), "
       "('2025-01-29T08:30:00', '2025-01-29', ?1, 'MTN line', 'Customer deposit (cash in)', 9000, 90, '', "
       "'', 'amina')",
       {mtn});
    ex("INSERT INTO fixed_assets (name, cost, purchase_date, active) VALUES ('Fridge', 1200000, "
       "'2025-01-02', 1), ('Old scale', 90000, '2024-01-02', 0)");
    ex("INSERT INTO liabilities (name, amount, kind, active) VALUES ('Bank loan', 500000, 'Loan', 1)");

    steward_log_entry(m_amox, "Amoxicillin", "Ear infection, child", "sold_ok", "amina", "S1");
    steward_log_entry(0, "Ciprofloxacin", "Cough and cold", "sold_against_advice", "amina", "S2");
    steward_log_entry(0, "Ciprofloxacin", "Bloody diarrhoea", "referral", "amina");
    set_test_clock("2025-01-31T10:00:00");
    return shop;
}

}  // namespace tarvelo::testing
