/*
 * Runs init_db() on databases in different states and reads the result back through SQL. A file
 * without tables must get the full schema, the first-run settings, one administrator and the tax
 * list; a file that already has tables must keep its rows and gain what it lacks. The expected
 * columns are written out by hand and compared with what SQLite reports, in table order. Several
 * tests prepare tables or rows before the call, because init_db() decides by what it finds: a
 * company name, a user, a tax, or a stock lot for a product.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "support/test_support.h"
#include "tax/taxes.h"

namespace tarvelo {
namespace {

using ::testing::ElementsAreArray;

// Each column as "name TYPE[ NOT NULL][ DEFAULT x][ PK]", in table order.
std::vector<std::string> columns_of(const std::string& table) {
    // UNIQUE and AUTOINCREMENT don't appear in table_info, so the strings built here say nothing
    // about them. AUTOINCREMENT is checked separately, from the CREATE statement.
    std::vector<std::string> out;
    for (const auto& c : q("PRAGMA table_info(" + table + ")")) {
        std::string s = c.text("name") + " " + c.text("type");
        if (c.integer("notnull"))
            s += " NOT NULL";
        // SQLite gives the default as SQL source text, and NULL when there is none. Text defaults
        // therefore keep their quotes, as in DEFAULT 'pcs', and a default of '' is still told
        // apart from no default.
        if (!c["dflt_value"].is_null())
            s += " DEFAULT " + c.text("dflt_value");
        // The pk field is 0 for an ordinary column and otherwise the column's position in the key,
        // so a nonzero value is enough here.
        if (c.integer("pk"))
            s += " PK";
        out.push_back(s);
    }
    return out;
}

// The columns a new file must have, by table. The order within a table counts, since the lists are
// compared element by element. When a column is added to the schema, its entry here must go at the
// position the new table gives it. The products list is also what an upgraded file must end up
// with, so there a new column has to come last in both: SQLite appends an added column at the end
// of an existing table.
const std::map<std::string, std::vector<std::string>>& expected_schema() {
    static const std::map<std::string, std::vector<std::string>> s = {
        {"settings", {"key TEXT PK", "value TEXT"}},
        {"products",
         {"id INTEGER PK",
          "sku TEXT",
          "name TEXT NOT NULL",
          "category TEXT",
          "unit TEXT DEFAULT 'pcs'",
          "cost_price REAL DEFAULT 0",
          "selling_price REAL DEFAULT 0",
          "stock_qty REAL DEFAULT 0",
          "reorder_level REAL DEFAULT 5",
          "vat_applicable INTEGER DEFAULT 0",
          "active INTEGER DEFAULT 1",
          "notes TEXT",
          "batch_no TEXT",
          "expiry_date TEXT",
          "generic_name TEXT",
          "brand_name TEXT",
          "strength TEXT",
          "formulation TEXT",
          "nda_reg_no TEXT",
          "drug_class TEXT DEFAULT 'OTC'",
          "cold_chain INTEGER DEFAULT 0",
          "pack_size REAL DEFAULT 1",
          "sell_unit TEXT",
          "supplier_id INTEGER",
          "kind TEXT DEFAULT 'Product'",
          "commission_pct REAL DEFAULT 0",
          "photo_b64 TEXT"}},
        {"stock_adjustments",
         {"id INTEGER PK", "product_id INTEGER", "product_name TEXT", "adj_date TEXT", "adj_type TEXT", "qty REAL",
          "notes TEXT", "created_at TEXT"}},
        {"sales",
         {"id INTEGER PK",
          "sale_ref TEXT",
          "sale_date TEXT",
          "customer_id INTEGER DEFAULT 0",
          "customer_name TEXT DEFAULT 'Walk-in'",
          "subtotal REAL DEFAULT 0",
          "discount REAL DEFAULT 0",
          "vat REAL DEFAULT 0",
          "total REAL DEFAULT 0",
          "paid_amount REAL DEFAULT 0",
          "change_given REAL DEFAULT 0",
          "payment_method TEXT DEFAULT 'Cash'",
          "status TEXT DEFAULT 'Completed'",
          "served_by TEXT",
          "notes TEXT",
          "prescriber_name TEXT",
          "prescription_no TEXT",
          "momo_provider TEXT",
          "momo_ref TEXT",
          "voided INTEGER DEFAULT 0",
          "void_reason TEXT",
          "voided_by TEXT",
          "voided_at TEXT",
          "staff TEXT",
          "commission REAL DEFAULT 0"}},
        {"steward_log",
         {"id INTEGER PK", "ts TEXT", "product_id INTEGER", "abx TEXT", "aware TEXT", "indication TEXT", "action TEXT",
          "username TEXT", "sale_ref TEXT"}},
        {"sale_items",
         {"id INTEGER PK", "sale_id INTEGER", "product_id INTEGER", "product_name TEXT", "unit TEXT", "qty REAL",
          "unit_price REAL", "discount_pct REAL DEFAULT 0", "line_total REAL", "batch_no TEXT", "expiry_date TEXT",
          "staff TEXT", "commission REAL DEFAULT 0"}},
        {"customers",
         {"id INTEGER PK", "name TEXT NOT NULL", "email TEXT", "phone TEXT", "tin TEXT",
          "customer_type TEXT DEFAULT 'Retail'", "credit_limit REAL DEFAULT 0", "notes TEXT", "allergies TEXT"}},
        {"invoices",
         {"id INTEGER PK", "number TEXT", "customer_id INTEGER", "customer_name TEXT", "issue_date TEXT",
          "due_date TEXT", "subtotal REAL", "vat REAL", "total REAL", "paid_amount REAL DEFAULT 0",
          "status TEXT DEFAULT 'Unpaid'", "notes TEXT", "wht REAL DEFAULT 0", "net_receivable REAL DEFAULT 0"}},
        {"invoice_payments",
         {"id INTEGER PK", "invoice_id INTEGER", "invoice_number TEXT", "pay_date TEXT", "amount REAL",
          "method TEXT DEFAULT 'Cash'", "received_by TEXT", "created_at TEXT"}},
        {"purchase_orders",
         {"id INTEGER PK", "number TEXT", "supplier_name TEXT", "po_date TEXT", "delivery_point TEXT",
          "validity_date TEXT", "invoicing_instructions TEXT", "terms TEXT", "prepared_by TEXT", "approved_by TEXT",
          "total REAL DEFAULT 0", "status TEXT DEFAULT 'Open'", "created_at TEXT", "vat REAL DEFAULT 0",
          "wht REAL DEFAULT 0", "net_payable REAL DEFAULT 0"}},
        {"po_items",
         {"id INTEGER PK", "po_id INTEGER", "description TEXT", "qty REAL", "unit TEXT", "unit_price REAL",
          "line_total REAL"}},
        {"taxes",
         {"id INTEGER PK", "name TEXT NOT NULL", "calc TEXT", "rate REAL DEFAULT 0", "amount REAL DEFAULT 0",
          "period TEXT DEFAULT 'Annual'", "notes TEXT"}},
        {"expenses",
         {"id INTEGER PK", "expense_date TEXT", "category TEXT", "vendor TEXT", "description TEXT", "subtotal REAL",
          "vat REAL", "total REAL"}},
        {"employees",
         {"id INTEGER PK", "name TEXT NOT NULL", "position TEXT", "department TEXT", "gross_salary REAL NOT NULL",
          "tin TEXT", "nssf_number TEXT", "bank_details TEXT", "active INTEGER DEFAULT 1"}},
        {"payroll",
         {"id INTEGER PK", "employee_id INTEGER", "employee_name TEXT", "period TEXT", "gross REAL", "paye REAL",
          "nssf_employee REAL", "nssf_employer REAL", "lst REAL", "net REAL", "created_at TEXT"}},
        {"users",
         {"id INTEGER PK", "username TEXT NOT NULL", "password_hash TEXT NOT NULL", "full_name TEXT",
          "role TEXT DEFAULT 'Cashier'", "active INTEGER DEFAULT 1", "created_at TEXT", "pin TEXT"}},
        {"suppliers",
         {"id INTEGER PK", "name TEXT NOT NULL", "contact_person TEXT", "phone TEXT", "email TEXT", "supplies TEXT",
          "notes TEXT"}},
        {"product_batches",
         {"id INTEGER PK", "product_id INTEGER", "batch_no TEXT", "expiry_date TEXT", "qty_received REAL DEFAULT 0",
          "qty_remaining REAL DEFAULT 0", "cost_price REAL DEFAULT 0", "supplier_id INTEGER", "received_date TEXT"}},
        {"commissions",
         {"id INTEGER PK", "sale_id INTEGER", "sale_item_id INTEGER", "sale_date TEXT", "staff TEXT",
          "pct REAL DEFAULT 0", "amount REAL DEFAULT 0"}},
        {"open_tabs",
         {"id INTEGER PK", "label TEXT", "tab_kind TEXT DEFAULT 'Table'", "cart TEXT", "staff TEXT",
          "customer TEXT DEFAULT 'Walk-in'", "room_id INTEGER", "opened_at TEXT", "kitchen_sent TEXT",
          "version INTEGER DEFAULT 0"}},
        {"kitchen_tickets",
         {"id INTEGER PK", "ticket_no TEXT", "tab_id INTEGER", "tab_label TEXT", "items TEXT", "waiter TEXT",
          "note TEXT", "status TEXT DEFAULT 'New'", "created_at TEXT", "updated_at TEXT"}},
        {"rooms",
         {"id INTEGER PK", "number TEXT", "room_type TEXT", "nightly_rate REAL DEFAULT 0",
          "status TEXT DEFAULT 'Vacant'", "active INTEGER DEFAULT 1"}},
        {"float_accounts",
         {"id INTEGER PK", "name TEXT", "kind TEXT DEFAULT 'efloat'", "balance REAL DEFAULT 0",
          "active INTEGER DEFAULT 1", "provider TEXT DEFAULT ''"}},
        {"float_txns",
         {"id INTEGER PK", "ts TEXT", "txn_date TEXT", "account_id INTEGER", "account_name TEXT", "txn_type TEXT",
          "amount REAL", "commission REAL DEFAULT 0", "ref TEXT", "notes TEXT", "username TEXT"}},
        {"float_checks",
         {"id INTEGER PK", "ts TEXT", "check_date TEXT", "account_id INTEGER", "account_name TEXT", "expected REAL",
          "actual REAL", "variance REAL", "username TEXT"}},
        {"float_comm_bands",
         {"id INTEGER PK", "provider TEXT", "kind TEXT", "min_amt REAL", "max_amt REAL", "commission REAL DEFAULT 0",
          "pct REAL DEFAULT 0"}},
        {"fixed_assets",
         {"id INTEGER PK", "name TEXT", "cost REAL DEFAULT 0", "purchase_date TEXT", "notes TEXT",
          "active INTEGER DEFAULT 1"}},
        {"liabilities",
         {"id INTEGER PK", "name TEXT", "amount REAL DEFAULT 0", "kind TEXT DEFAULT 'Loan'", "notes TEXT",
          "active INTEGER DEFAULT 1"}},
        {"capital_txns",
         {"id INTEGER PK", "txn_date TEXT", "kind TEXT DEFAULT 'Capital in'", "amount REAL DEFAULT 0", "notes TEXT"}},
        {"audit_log", {"id INTEGER PK", "ts TEXT", "username TEXT", "action TEXT", "details TEXT"}},
        {"cash_ups",
         {"id INTEGER PK", "business_date TEXT", "cashier TEXT", "opening_float REAL DEFAULT 0",
          "cash_sales REAL DEFAULT 0", "momo_sales REAL DEFAULT 0", "card_sales REAL DEFAULT 0",
          "other_sales REAL DEFAULT 0", "expected_cash REAL DEFAULT 0", "counted_cash REAL DEFAULT 0",
          "variance REAL DEFAULT 0", "notes TEXT", "created_at TEXT"}},
        {"debt_payments",
         {"id INTEGER PK", "sale_id INTEGER", "sale_ref TEXT", "customer_name TEXT", "amount REAL DEFAULT 0",
          "pay_date TEXT", "method TEXT DEFAULT 'Cash'", "username TEXT", "created_at TEXT"}},
    };
    return s;
}

// Lists only real tables, so views and indexes are left out. SQLite creates sqlite_sequence by
// itself once a table uses AUTOINCREMENT, which is why it is skipped. ORDER BY name compares bytes
// for these plain names, the same order std::sort gives the expected list.
std::vector<std::string> table_names() {
    std::vector<std::string> out;
    for (const auto& r : q("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
                           "ORDER BY name"))
        out.push_back(r.text("name"));
    return out;
}

// Adds nothing to the base fixture. Tests create tables by hand before init_db(), so the database
// must start without them.
class Schema : public testing::DbTest {};

TEST_F(Schema, ANewFileGetsEveryTableAndColumnAndNoFiscalQueue) {
    init_db();
    // The business's tables, and beside them only the sums kept for the reports, the main till's answers to its
    // client tills and the cloud replication's own tables (outbox, events seen, refused, pull position).
    std::vector<std::string> expected_tables = {"cloud_outbox",     "cloud_refused",          "cloud_seen",
                                                "cloud_state",      "float_commission_sum",   "lan_answers",
                                                "product_sales",    "product_sales_by_month", "sales_by_month",
                                                "voided_sale_notes"};
    // Each table is checked column by column, and its name joins the list for the comparison of
    // the whole file below.
    for (const auto& [table, cols] : expected_schema()) {
        expected_tables.push_back(table);
        EXPECT_THAT(columns_of(table), ElementsAreArray(cols)) << table;
    }
    // The names from the map were appended after the ones written out above, so the joined list
    // must be sorted again to match the order of the query.
    std::sort(expected_tables.begin(), expected_tables.end());
    // Comparing the complete list also fails on a table too many, so a new table must be entered
    // either in expected_schema() or in the list above.
    EXPECT_THAT(table_names(), ElementsAreArray(expected_tables));
    // Ids are never reused: every table but settings counts with AUTOINCREMENT.
    for (const auto& [table, cols] : expected_schema()) {
        // Its key is text, and SQLite allows AUTOINCREMENT only on an INTEGER PRIMARY KEY.
        if (table == "settings")
            continue;
        auto sql = q1("SELECT sql FROM sqlite_master WHERE name = ?", {table})->text("sql");
        EXPECT_NE(sql.find("AUTOINCREMENT"), std::string::npos) << table;
    }
}

TEST_F(Schema, RunningTwiceChangesNothingTheSecondTime) {
    init_db();
    // Stock without a lot: the next init_db() gives this product its opening lot, and the run
    // after that must not add a second one.
    ex("INSERT INTO products (name, stock_qty, cost_price) VALUES ('Panadol', 12, 300)");
    init_db();
    // Taken after the second run, so the count at the end shows what the third run adds.
    const auto settings_before = q("SELECT * FROM settings ORDER BY key");
    set_setting("currency", "KES");  // the owner's own change must survive the next start
    init_db();
    // One administrator, 14 taxes and one lot after three runs: a step that inserted its rows
    // again would show here as a higher count.
    EXPECT_EQ(q("SELECT * FROM users").size(), 1u);
    EXPECT_EQ(q("SELECT * FROM taxes").size(), 14u);
    EXPECT_EQ(q("SELECT * FROM product_batches").size(), 1u);
    EXPECT_EQ(get_setting("currency", ""), "KES");
    // The currency row already existed from the first run, so changing UGX to KES replaced its
    // value and the number of rows must stay the same.
    EXPECT_EQ(q("SELECT * FROM settings").size(), settings_before.size());
}

TEST_F(Schema, ANewFileIsAnEmptyBusinessWithItsFirstRunSettingsAdminAndTaxes) {
    init_db();
    // Expected as stored text, since settings are kept as text: the rate 0.1 reads back as "0.1".
    const std::pair<const char*, const char*> first_run[] = {
        {"company_name", "My Business"},
        {"business_type", "General Retail"},
        {"company_tin", ""},
        {"company_reg_no", ""},
        {"company_pobox", ""},
        {"company_address", ""},
        {"company_phone", ""},
        {"company_email", ""},
        {"currency", "UGX"},
        {"vat_rate", "0.18"},
        {"nssf_employee_rate", "0.05"},
        {"nssf_employer_rate", "0.1"},
        {"receipt_footer", "Thank you for your business!"},
    };
    // An absent key gives an empty optional, which is not equal to "". The blank company fields
    // must therefore really exist as rows.
    for (const auto& [key, value] : first_run)
        EXPECT_EQ(get_setting(key), value) << key;

    auto admin = q1("SELECT * FROM users");
    // Stops the test here if there is no user, because the lines below dereference the result.
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->text("username"), "admin");
    EXPECT_EQ(admin->text("full_name"), "Administrator");
    EXPECT_EQ(admin->text("role"), "Admin");
    EXPECT_EQ(admin->integer("active"), 1);
    // An exact moment can be expected only because the time comes from the test clock and not from
    // the machine's.
    EXPECT_EQ(admin->text("created_at"), "2025-01-31T10:00:00");
    EXPECT_TRUE(verify_login("admin", DEFAULT_ADMIN_PASSWORD));
    EXPECT_TRUE(has_default_password("admin"));

    auto taxes = q("SELECT * FROM taxes ORDER BY id");
    // The sizes must agree before the loop, which uses one index for both lists. The rows are read
    // by id, so the order of insertion is checked as well.
    ASSERT_EQ(taxes.size(), DEFAULT_TAXES_UG.size());
    for (std::size_t i = 0; i < taxes.size(); ++i) {
        EXPECT_EQ(taxes[i].text("name"), DEFAULT_TAXES_UG[i].name);
        EXPECT_EQ(taxes[i].text("calc"), DEFAULT_TAXES_UG[i].calc);
        EXPECT_DOUBLE_EQ(taxes[i].num("rate"), DEFAULT_TAXES_UG[i].rate);
        // The fallback of -1 keeps a missing amount from passing as the stored 0.
        EXPECT_DOUBLE_EQ(taxes[i].num("amount", -1), 0);
        EXPECT_EQ(taxes[i].text("period"), DEFAULT_TAXES_UG[i].period);
        EXPECT_EQ(taxes[i].text("notes"), DEFAULT_TAXES_UG[i].notes);
    }
    // The loop compares the rows with the program's own constant, so a change there would go
    // unnoticed. These literals fix one entry, the sixth, independently of it.
    EXPECT_EQ(taxes[5].text("name"), "Presumptive Tax");
    EXPECT_DOUBLE_EQ(taxes[5].num("rate"), 1.5);
}

TEST_F(Schema, TheFirstAdministratorTakesThePasswordFromTheEnvironment) {
    // Must be set before init_db(), which creates the administrator. The default password must
    // then be refused, not accepted beside the chosen one.
    testing::ScopedEnv pw("TARVELO_ADMIN_PASSWORD", "kampala-2025");
    init_db();
    EXPECT_FALSE(verify_login("admin", DEFAULT_ADMIN_PASSWORD));
    EXPECT_TRUE(verify_login("admin", "kampala-2025"));
    EXPECT_FALSE(has_default_password("admin"));
}

// The company_name row is the mark of a file that has been set up. When it is missing, the
// first-run values are written over existing rows and not just into the gaps: Pharmacy goes back
// to General Retail and 0.16 back to 0.18.
TEST_F(Schema, AFileWithoutCompanyNameGetsTheFirstRunSettingsAgain) {
    init_db();
    set_setting("business_type", "Pharmacy");
    set_setting("vat_rate", 0.16);
    // Removes only this one row; the two changed settings are still in the table when init_db()
    // runs.
    ex("DELETE FROM settings WHERE key = 'company_name'");
    init_db();
    EXPECT_EQ(get_setting("company_name", ""), "My Business");
    EXPECT_EQ(get_setting("business_type", ""), "General Retail");
    EXPECT_EQ(get_setting("vat_rate", ""), "0.18");
}

TEST_F(Schema, UsersWithoutAnAdminGetNoneAndATaxListIsNeverTopped) {
    // Both tables are made and filled by hand so that init_db() finds them in use. One user of
    // whatever name is enough to keep the administrator from being created, and one tax is enough
    // to keep the default list out.
    ex("CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL, "
       "password_hash TEXT NOT NULL, full_name TEXT, role TEXT DEFAULT 'Cashier', active INTEGER DEFAULT 1, "
       "created_at TEXT)");
    // The hash is just a filler, as nobody logs in during this test.
    ex("INSERT INTO users (username, password_hash) VALUES ('mary', 'x')");
    ex("CREATE TABLE taxes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, calc TEXT, "
       "rate REAL DEFAULT 0, amount REAL DEFAULT 0, period TEXT DEFAULT 'Annual', notes TEXT)");
    ex("INSERT INTO taxes (name) VALUES ('My own levy')");
    init_db();
    EXPECT_FALSE(q1("SELECT * FROM users WHERE username = 'admin'"));
    EXPECT_EQ(q("SELECT * FROM taxes").size(), 1u);
}

// A file written by an older version of the program.
TEST_F(Schema, AnOlderFileIsBroughtUpToDate) {
    ex("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
    // With a company name present the file doesn't count as new, so the first-run settings stay
    // out and currency is still absent at the end. The business type is an old name that the
    // upgrade replaces.
    ex("INSERT INTO settings (key, value) VALUES ('company_name', 'Kato Bar'), ('business_type', 'Bar / Nightclub')");
    // Just two columns, so the upgrade has to add the others, and one row to show what an existing
    // sale holds in them afterwards.
    ex("CREATE TABLE sales (id INTEGER PRIMARY KEY AUTOINCREMENT, total REAL)");
    ex("INSERT INTO sales (total) VALUES (5000)");
    // Holds the first twelve columns of the present table in the same order, so appending the
    // missing ones gives exactly the list for a new file.
    ex("CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, sku TEXT, name TEXT NOT NULL, category TEXT, "
       "unit TEXT DEFAULT 'pcs', cost_price REAL DEFAULT 0, selling_price REAL DEFAULT 0, "
       "stock_qty REAL DEFAULT 0, reorder_level REAL DEFAULT 5, vat_applicable INTEGER DEFAULT 0, "
       "active INTEGER DEFAULT 1, notes TEXT)");
    // The five products cover the cases for an opening lot. Only active products with stock and no
    // lot yet get one, which leaves 1 and 4. The numbers in the remarks are the ids, counted from
    // 1 in the order of insertion, and the checks below rely on them.
    ex("INSERT INTO products (name, stock_qty, cost_price) VALUES ('Nile Special', 12, 2500)");  // 1
    ex("INSERT INTO products (name, stock_qty, active) VALUES ('Old stock', 7, 0)");             // 2: inactive
    ex("INSERT INTO products (name, stock_qty) VALUES ('Water', 0)");                            // 3: none left
    ex("INSERT INTO products (name, stock_qty, cost_price) VALUES ('Soda', 4, NULL)");           // 4
    ex("INSERT INTO products (name, stock_qty) VALUES ('Tracked', 9)");                          // 5
    ex("CREATE TABLE product_batches (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER, batch_no TEXT, "
       "expiry_date TEXT, qty_received REAL DEFAULT 0, qty_remaining REAL DEFAULT 0, cost_price REAL DEFAULT 0, "
       "supplier_id INTEGER, received_date TEXT)");
    // Product 5 has 9 in stock but nothing left in its lot. Having a lot at all is what counts, so
    // no opening lot is added for the difference.
    ex("INSERT INTO product_batches (product_id, batch_no, qty_remaining) VALUES (5, 'B1', 0)");  // even empty

    init_db();

    // The table's own two columns come first and the added ones follow in the order the upgrade
    // adds them. This is why sale_ref stands after the prescription columns here, while in a new
    // file it is the second column. Reordering the upgrade steps would break this list.
    EXPECT_THAT(columns_of("sales"), ElementsAreArray({"id INTEGER PK",
                                                       "total REAL",
                                                       "prescriber_name TEXT",
                                                       "prescription_no TEXT",
                                                       "sale_ref TEXT",
                                                       "sale_date TEXT",
                                                       "customer_name TEXT DEFAULT 'Walk-in'",
                                                       "subtotal REAL DEFAULT 0",
                                                       "discount REAL DEFAULT 0",
                                                       "vat REAL DEFAULT 0",
                                                       "paid_amount REAL DEFAULT 0",
                                                       "change_given REAL DEFAULT 0",
                                                       "payment_method TEXT DEFAULT 'Cash'",
                                                       "status TEXT DEFAULT 'Completed'",
                                                       "served_by TEXT",
                                                       "notes TEXT",
                                                       "momo_provider TEXT",
                                                       "momo_ref TEXT",
                                                       "voided INTEGER DEFAULT 0",
                                                       "void_reason TEXT",
                                                       "voided_by TEXT",
                                                       "voided_at TEXT",
                                                       "staff TEXT",
                                                       "commission REAL DEFAULT 0"}));
    // A row written before a column existed reads that column's default once it is added: this
    // sale becomes a Walk-in sale that is not voided.
    auto old_sale = q1("SELECT * FROM sales");
    EXPECT_EQ(old_sale->text("customer_name"), "Walk-in");
    EXPECT_EQ(old_sale->integer("voided"), 0);
    EXPECT_THAT(columns_of("products"), ElementsAreArray(expected_schema().at("products")));

    // Only the renamed business type changes; the company name is kept as the owner wrote it.
    EXPECT_EQ(get_setting("business_type", ""), "Restaurant / Bar");
    EXPECT_EQ(get_setting("company_name", ""), "Kato Bar");
    EXPECT_FALSE(get_setting("currency"));  // first-run settings belong to new files only

    // In order of id: first the lot B1 inserted above, then the opening lots for products 1 and 4,
    // so three in all. Products 2, 3 and 5 add none.
    auto lots = q("SELECT * FROM product_batches ORDER BY id");
    ASSERT_EQ(lots.size(), 3u);
    EXPECT_EQ(lots[1].integer("product_id"), 1);
    EXPECT_EQ(lots[1].text("batch_no"), "OPENING");
    EXPECT_TRUE(lots[1]["expiry_date"].is_null());
    // The whole stock of 12 counts as both received and remaining, at the product's cost price, so
    // the lot agrees with the stock figure.
    EXPECT_DOUBLE_EQ(lots[1].num("qty_received"), 12);
    EXPECT_DOUBLE_EQ(lots[1].num("qty_remaining"), 12);
    EXPECT_DOUBLE_EQ(lots[1].num("cost_price"), 2500);
    EXPECT_TRUE(lots[1]["supplier_id"].is_null());
    EXPECT_EQ(lots[1].text("received_date"), "2025-01-31");
    EXPECT_EQ(lots[2].integer("product_id"), 4);
    // Soda's cost price is NULL, and its lot must hold a real 0. The fallback of -1 would show up
    // if the NULL had been copied.
    EXPECT_DOUBLE_EQ(lots[2].num("cost_price", -1), 0);
}

TEST_F(Schema, AnOpeningLotKeepsTheProductsOwnBatchAndExpiry) {
    init_db();
    // Inserted after the first init_db(), so it is the second call that finds stock without lots
    // and creates them.
    ex("INSERT INTO products (name, stock_qty, batch_no, expiry_date) VALUES ('Amoxil', 30, 'AMX-77', '2026-03-01')");
    // An empty batch number counts as none, so this lot is named OPENING just like one for a
    // product whose batch number is NULL.
    ex("INSERT INTO products (name, stock_qty, batch_no) VALUES ('Zinc', 5, '')");
    init_db();
    auto lots = q("SELECT batch_no, expiry_date FROM product_batches ORDER BY id");
    ASSERT_EQ(lots.size(), 2u);
    EXPECT_EQ(lots[0].text("batch_no"), "AMX-77");
    EXPECT_EQ(lots[0].text("expiry_date"), "2026-03-01");
    EXPECT_EQ(lots[1].text("batch_no"), "OPENING");
}

// All steps run in one transaction: a failing step leaves the file exactly as it was, earlier steps included,
// and the next start runs them all again.
TEST_F(Schema, AFailedStepLeavesTheFileAsItWasAndASecondRunFinishes) {
    // A view where a table belongs: adding the provider column to it fails.
    ex("CREATE VIEW float_accounts AS SELECT 1 AS id");
    // The error must reach the caller; init_db() may not swallow it and go on with a half-upgraded
    // file.
    EXPECT_THROW(init_db(), DbError);
    // SQLite rolls back CREATE TABLE together with the rest of a transaction, so tables made
    // before the failure must be gone from sqlite_master too.
    EXPECT_FALSE(q1("SELECT 1 FROM sqlite_master WHERE name = 'commissions'"));  // an earlier step
    EXPECT_FALSE(q1("SELECT 1 FROM sqlite_master WHERE name = 'settings'"));     // the first one
    EXPECT_FALSE(q1("SELECT 1 FROM sqlite_master WHERE name = 'audit_log'"));    // a later one

    // Takes the obstacle away, so the second run can go through the same steps from the beginning.
    ex("DROP VIEW float_accounts");
    init_db();
    EXPECT_TRUE(q1("SELECT 1 FROM sqlite_master WHERE name = 'audit_log'"));
    // Exactly one user: the failed run left no administrator behind and the finished run created
    // one.
    EXPECT_EQ(q("SELECT * FROM users").size(), 1u);
}

}  // namespace
}  // namespace tarvelo
