/*
 * Loads the sample business into a test database and reads the outcome back through SQL, the
 * settings, the debtor list and the audit log. The business_type setting decides which sample is
 * written: Pharmacy gives the pharmacy with its stewardship log, and the other types tried here
 * give the general shop. The fixture sets the type before each test, and one test overrides it.
 * Seeding needs products and sales to be empty, so a test that seeds in several rounds clears them
 * in between. Expected dates and sale references rest on the test clock standing at 2025-01-31.
 */
#include "maintenance/demo.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "reporting/dayend.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

// The table name is joined into the SQL because a ? placeholder can bind a value but not an
// identifier. An empty table gives 0, since COUNT(*) without GROUP BY still returns one row.
std::int64_t count(std::string_view table) {
    return q1("SELECT COUNT(*) AS n FROM " + std::string(table))->integer("n");
}

// Row counts of every table the seeding writes, to show that a refusal wrote nothing.
std::vector<std::int64_t> counts() {
    // The order of the names fixes the order of the counts, so two results can be compared whole.
    // Only row numbers are held: a row changed in place, or a setting such as company_name, does
    // not show here and needs its own check.
    std::vector<std::int64_t> n;
    for (auto t : {"products", "stock_adjustments", "product_batches", "sales", "sale_items", "steward_log", "expenses",
                   "audit_log", "customers"})
        n.push_back(count(t));
    return n;
}

// Expects a product with exactly this name, as the row is read at once. The result is the current
// stock, after the sample sales, not the opening quantity.
double stock(std::string_view name) {
    return q1("SELECT stock_qty FROM products WHERE name = ?", {std::string(name)})->num("stock_qty");
}

class DemoShop : public testing::InitDbTest {
protected:
    // The base set-up has to come first, because the setting is stored in the database it
    // prepares.
    void SetUp() override {
        InitDbTest::SetUp();
        set_setting("business_type", "Pharmacy");
    }
};

TEST_F(DemoShop, AnEmptyPharmacyGetsTheSamplePharmacy) {
    EXPECT_TRUE(seed_demo_shop());

    EXPECT_EQ(get_setting("company_name", ""), "Demo - Kampala Community Pharmacy");
    EXPECT_EQ(get_setting("setup_done", ""), "1");
    EXPECT_EQ(count("products"), 14);
    // Every product the same way: no code, no supplier, no lots, active, VAT not applicable.
    const auto plain =
        q1("SELECT COUNT(*) AS n FROM products WHERE sku = '' AND supplier_id IS NULL AND kind = 'Product' "
           "AND commission_pct = 0 AND vat_applicable = 0 AND active = 1 AND category = 'Medicines & Health' "
           "AND reorder_level = 20");
    // The total above is also 14, so a match count of 14 means that every product meets every
    // condition in the query. A single product with another category or reorder level would make
    // it 13.
    EXPECT_EQ(plain->integer("n"), 14);
    // Batch numbers and expiry dates sit on the product rows themselves, in batch_no and
    // expiry_date, so no separate lot rows are expected.
    EXPECT_EQ(count("product_batches"), 0);
    const auto opening =
        q1("SELECT COUNT(*) AS n, SUM(qty) AS units FROM stock_adjustments "
           "WHERE adj_type = 'Opening Stock' AND notes = 'Demo pharmacy'");
    EXPECT_EQ(opening->integer("n"), 14);
    // These are the units booked at opening. The sum stays 3194 although the sample sales have
    // already lowered stock_qty, which is checked further down.
    EXPECT_EQ(opening->num("units"), 3194);

    // The clock stands at 2025-01-31: next year is 2026, and Coartem expires 60 days on.
    struct Product {
        const char* name;
        const char* generic;
        const char* strength;
        const char* formulation;
        const char* unit;
        double cost, price;
        const char* drug_class;
        const char* batch;
        const char* expiry;
    } products[] = {
        {"Panadol 500mg (blister x10)", "Paracetamol", "500 mg", "Tablet", "blister", 700, 1000, "OTC", "PB2411",
         "2026-08-31"},
        {"Coartem 20/120mg (pack x24)", "Artemether-lumefantrine", "20/120 mg", "Tablet", "pack", 9500, 15000, "POM",
         "CO7712", "2025-04-01"},
        {"Malaria test kit (mRDT)", "Malaria RDT", "", "Kit", "kit", 1200, 2000, "OTC", "RD5520", "2026-10-31"},
        {"ORS sachets", "Oral rehydration salts", "20.5 g", "Sachet", "sachet", 300, 500, "OTC", "OR4419",
         "2026-12-31"},
        {"Ceftriaxone 1g injection", "Ceftriaxone", "1 g", "Injection", "vial", 1500, 3000, "POM", "CF0912",
         "2026-02-28"},
    };
    for (const auto& p : products) {
        SCOPED_TRACE(p.name);
        const auto row = q1("SELECT * FROM products WHERE name = ?", {p.name});
        // Stops the test when a name is missing, since the lines below dereference the row.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text("generic_name"), p.generic);
        EXPECT_EQ(row->text("strength"), p.strength);
        EXPECT_EQ(row->text("formulation"), p.formulation);
        EXPECT_EQ(row->text("unit"), p.unit);
        EXPECT_EQ(row->num("cost_price"), p.cost);
        EXPECT_EQ(row->num("selling_price"), p.price);
        EXPECT_EQ(row->text("drug_class"), p.drug_class);
        EXPECT_EQ(row->text("batch_no"), p.batch);
        EXPECT_EQ(row->text("expiry_date"), p.expiry);
    }
    // ISO dates sort as text in date order, so a plain string comparison works. The bound is
    // inclusive: 2025-01-31 plus 28 days is 2025-02-28, plus 59 is 2025-03-31, plus 60 is
    // 2025-04-01, the very day Coartem expires.
    const auto soon = q("SELECT name FROM products WHERE expiry_date <= '2025-04-01'");
    ASSERT_EQ(soon.size(), 1u);
    EXPECT_EQ(soon[0].text("name"), "Coartem 20/120mg (pack x24)");

    // Stock after the three sample sales.
    const std::pair<const char*, double> left[] = {
        {"Panadol 500mg (blister x10)", 147},   {"ORS sachets", 196},
        {"Zinc 20mg dispersible tablets", 290}, {"Amoxicillin 500mg capsules", 585},
        {"Malaria test kit (mRDT)", 59},        {"Coartem 20/120mg (pack x24)", 39},
        {"Ibuprofen 400mg tablets", 400},       {"Ceftriaxone 1g injection", 30},
    };
    for (const auto& [name, qty] : left)
        EXPECT_EQ(stock(name), qty) << name;
}

TEST_F(DemoShop, ThePharmacySalesDebtStewardshipExpenseAndAudit) {
    // The name given here must reach the sales, the stewardship log and the audit entry. Without
    // an argument the user is "admin", as the general shop test shows.
    seed_demo_shop("nurse");

    const auto sales = q("SELECT * FROM sales ORDER BY id");
    ASSERT_EQ(sales.size(), 3u);
    // One expected sale, in the order of the ids. Fields that do not apply are expected as empty
    // text: only the mobile money sale has a provider and reference, and only the credit sale has
    // a prescriber and prescription number.
    struct Sale {
        const char* customer;
        const char* method;
        double total, paid;
        const char* status;
        const char* provider;
        const char* momo_ref;
        const char* prescriber;
        const char* rx_no;
        int lines;
    } expected[] = {
        {"Walk-in", "Cash", 5000, 5000, "Completed", "", "", "", "", 3},
        {"Walk-in", "Mobile Money", 17000, 17000, "Completed", "MTN Mobile Money", "DEMO123456", "", "", 2},
        {"Sarah Nakato", "Credit / Account", 4000, 2000, "Credit", "", "", "Dr. Robert Okello", "RX-0042", 2},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const auto& s = sales[i];
        // The reference is S, the sale date without dashes and a three-digit running number: i = 0
        // gives S20250131-001. The fixed "00" holds only while there are fewer than ten sales.
        EXPECT_EQ(s.text("sale_ref"), "S20250131-00" + std::to_string(i + 1));
        EXPECT_EQ(s.text("sale_date"), "2025-01-31");
        EXPECT_EQ(s.text("customer_name"), expected[i].customer);
        EXPECT_EQ(s.text("payment_method"), expected[i].method);
        EXPECT_EQ(s.num("total"), expected[i].total);
        EXPECT_EQ(s.num("paid_amount"), expected[i].paid);
        EXPECT_EQ(s.num("change_given"), 0);
        EXPECT_EQ(s.num("vat"), 0);
        EXPECT_EQ(s.text("status"), expected[i].status);
        EXPECT_EQ(s.text("served_by"), "nurse");
        EXPECT_EQ(s.text("momo_provider"), expected[i].provider);
        EXPECT_EQ(s.text("momo_ref"), expected[i].momo_ref);
        EXPECT_EQ(s.text("prescriber_name"), expected[i].prescriber);
        EXPECT_EQ(s.text("prescription_no"), expected[i].rx_no);
        // Lines are counted through the sale's own id, so a line attached to the wrong sale fails
        // here even if the overall number is right.
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sale_items WHERE sale_id = ?", {s["id"]})->integer("n"),
                  expected[i].lines);
    }
    // The antibiotic line of the third sale: 15 capsules at 200 make 3000, which leaves 1000 of
    // that sale's 4000 for its other line.
    const auto amox = q1("SELECT * FROM sale_items WHERE product_name = 'Amoxicillin 500mg capsules'");
    EXPECT_EQ(amox->num("qty"), 15);
    EXPECT_EQ(amox->num("unit_price"), 200);
    EXPECT_EQ(amox->num("line_total"), 3000);
    EXPECT_EQ(amox->text("unit"), "capsule");

    // Only the credit sale leaves a debt: 4000 in total less 2000 paid is 2000 owed. The two sales
    // paid in full must not appear.
    const auto debtors = list_debtors();
    ASSERT_EQ(debtors.size(), 1u);
    EXPECT_EQ(debtors[0].customer_name, "Sarah Nakato");
    EXPECT_EQ(debtors[0].owed, 2000);

    // Two outcomes are covered: an antibiotic that was sold, tied to its sale and product, and one
    // that ended in a referral, which has no sale and so an empty sale_ref.
    const auto log = q("SELECT * FROM steward_log ORDER BY id");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text("abx"), "Amoxicillin");
    EXPECT_EQ(log[0].text("aware"), "A");
    EXPECT_EQ(log[0].text("indication"), "Community-acquired pneumonia (Rx verified)");
    EXPECT_EQ(log[0].text("action"), "sold_ok");
    EXPECT_EQ(log[0].text("sale_ref"), "S20250131-003");
    EXPECT_EQ(log[0].text("username"), "nurse");
    EXPECT_EQ(log[0].integer("product_id"),
              q1("SELECT id FROM products WHERE name = 'Amoxicillin 500mg capsules'")->integer("id"));
    EXPECT_EQ(log[1].text("abx"), "Ciprofloxacin");
    EXPECT_EQ(log[1].text("aware"), "W");
    EXPECT_EQ(log[1].text("indication"), "Watery diarrhoea, no fever");
    EXPECT_EQ(log[1].text("action"), "referral");
    EXPECT_EQ(log[1].text("sale_ref"), "");

    const auto expenses = q("SELECT * FROM expenses");
    ASSERT_EQ(expenses.size(), 1u);
    EXPECT_EQ(expenses[0].text("expense_date"), "2025-01-31");
    EXPECT_EQ(expenses[0].text("category"), "Transport");
    EXPECT_EQ(expenses[0].text("vendor"), "Boda");
    EXPECT_EQ(expenses[0].text("description"), "Stock collection from wholesaler");
    EXPECT_EQ(expenses[0].num("subtotal"), 8000);
    EXPECT_EQ(expenses[0].num("vat"), 0);
    EXPECT_EQ(expenses[0].num("total"), 8000);

    // The whole load counts as one audited action. Separate entries for the sample sales or the
    // expense would make this more than one.
    const auto audit = audit_entries();
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text("username"), "nurse");
    EXPECT_EQ(audit[0].text("action"), "Demo data");
    EXPECT_EQ(audit[0].text("details"), "Sample pharmacy loaded");
}

TEST_F(DemoShop, RefusesWithNothingWrittenWhenAnyProductOrSaleExists) {
    // One way for the shop to hold data already. A null sql stands for running the seeding itself,
    // so that a second run is what gets refused.
    struct Case {
        const char* what;
        const char* sql;
    } cases[] = {
        {"one product", "INSERT INTO products (name) VALUES ('Panadol')"},
        {"an inactive product", "INSERT INTO products (name, active) VALUES ('Old stock', 0)"},
        {"one sale", "INSERT INTO sales (sale_ref, total) VALUES ('S20250130-001', 500)"},
        {"the demo itself", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Products and sales are emptied so that each case is the sole reason for its refusal; the
        // last case also needs them empty for its first seeding to go ahead.
        ex("DELETE FROM products");
        ex("DELETE FROM sales");
        ex("DELETE FROM audit_log");
        set_setting("company_name", "Real Chemists");
        if (c.sql)
            ex(c.sql);
        else
            seed_demo_shop();
        // Both values are read after the case is arranged, because seeding in the last case adds
        // rows and replaces "Real Chemists" with the demo name.
        const auto before = counts();
        const auto name = get_setting("company_name", "");
        // Catching by hand lets the message be checked as well as the type. ADD_FAILURE records a
        // missing refusal without ending the test, so the remaining cases still run.
        try {
            seed_demo_shop();
            ADD_FAILURE() << "seeding went ahead";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), std::string(DEMO_HAS_DATA_ERROR).c_str());
        }
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(get_setting("company_name", ""), name);
        EXPECT_TRUE(has_shop_data());
    }
    EXPECT_EQ(std::string(DEMO_HAS_DATA_ERROR),
              "This till already has data - demo data would mix with real records. Use a fresh install, or erase "
              "data first (Settings).");
}

TEST_F(DemoShop, ANonPharmacyGetsTheGeneralShop) {
    // The stored type is listed apart from the one set, since an empty type is filled in as
    // General Retail while a type such as Supermarket is kept.
    struct Case {
        const char* business_type;
        const char* stored_after;
    } cases[] = {{"General Retail", "General Retail"}, {"", "General Retail"}, {"Supermarket", "Supermarket"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.business_type);
        // Emptying products and sales lets the next round seed at all; emptying the other tables
        // keeps the counts of 9 and the single expense and audit entry from adding up over the
        // rounds.
        for (auto t : {"products", "stock_adjustments", "sales", "sale_items", "expenses", "audit_log"})
            ex("DELETE FROM " + std::string(t));
        set_setting("business_type", c.business_type);
        EXPECT_TRUE(seed_demo_shop());

        EXPECT_EQ(get_setting("business_type", ""), c.stored_after);
        EXPECT_EQ(get_setting("company_name", ""), "Demo Shop - Kampala Fresh Mart");
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM products WHERE reorder_level = 10 AND expiry_date IS NULL "
                     "AND generic_name IS NULL AND sku = '' AND kind = 'Product' AND active = 1")
                      ->integer("n"),
                  9);
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM stock_adjustments WHERE adj_type = 'Opening Stock' "
                     "AND notes = 'Demo shop'")
                      ->integer("n"),
                  9);
        const auto oil = q1("SELECT * FROM products WHERE name = 'Cooking oil 1L'");
        EXPECT_EQ(oil->text("category"), "Food & Beverages");
        EXPECT_EQ(oil->text("unit"), "bottle");
        EXPECT_EQ(oil->num("cost_price"), 7500);
        EXPECT_EQ(oil->num("selling_price"), 9500);

        // Sales are taken by position in id order and not by fixed ids, since rows of earlier
        // rounds have been deleted and the numbering may go on from them.
        const auto sales = q("SELECT * FROM sales ORDER BY id");
        ASSERT_EQ(sales.size(), 3u);
        const std::tuple<const char*, const char*, double, double> expected[] = {
            {"Walk-in", "Cash", 10500, 10500},
            {"Walk-in", "Mobile Money", 20500, 20500},
            {"John Ssemakula", "Credit / Account", 14600, 5000},
        };
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(sales[i].text("customer_name"), std::get<0>(expected[i]));
            EXPECT_EQ(sales[i].text("payment_method"), std::get<1>(expected[i]));
            EXPECT_EQ(sales[i].num("total"), std::get<2>(expected[i]));
            EXPECT_EQ(sales[i].num("paid_amount"), std::get<3>(expected[i]));
        }
        EXPECT_EQ(sales[1].text("momo_provider"), "MTN Mobile Money");
        EXPECT_EQ(sales[1].text("momo_ref"), "DEMO123456");
        const auto debtors = list_debtors();
        ASSERT_EQ(debtors.size(), 1u);
        // 14600 in total less 5000 paid on account.
        EXPECT_EQ(debtors[0].owed, 9600);

        EXPECT_EQ(stock("Sugar 1kg"), 48);
        EXPECT_EQ(stock("Milk 500ml"), 42);
        // The one product at or below its reorder level.
        const auto low = q("SELECT name FROM products WHERE stock_qty <= reorder_level");
        ASSERT_EQ(low.size(), 1u);
        EXPECT_EQ(low[0].text("name"), "Washing powder 1kg");

        // This table is not among those emptied above, so the check also shows that no earlier
        // round wrote to it.
        EXPECT_EQ(count("steward_log"), 0);
        const auto expense = q1("SELECT * FROM expenses");
        EXPECT_EQ(expense->text("description"), "Stock collection");
        EXPECT_EQ(expense->num("total"), 8000);
        const auto audit = audit_entries();
        ASSERT_EQ(audit.size(), 1u);
        EXPECT_EQ(audit[0].text("details"), "Sample shop loaded");
        EXPECT_EQ(audit[0].text("username"), "admin");
    }
}

}  // namespace
}  // namespace tarvelo
