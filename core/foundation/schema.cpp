/*
 * Builds the local database and upgrades older files by running one fixed list of steps at each
 * start, with no stored version number. Each step looks at what is already there: tables are
 * created if absent, columns added if absent, and seed rows written if their table or key is
 * empty. init_db runs the whole list in one transaction, with cloud recording switched off around
 * it. Order matters, since later steps read and extend what earlier ones made.
 */
#include "foundation/schema.h"

#include <string>
#include <utility>

#include "agency/indexes.h"
#include "connectivity/answer_store.h"
#include "connectivity/cloud_account.h"
#include "connectivity/cloud_log.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "foundation/users.h"
#include "foundation/users_detail.h"
#include "hospitality/hospitality_schema.h"
#include "pharmacy/indexes.h"
#include "reporting/indexes.h"
#include "reporting/summaries.h"
#include "selling/indexes.h"
#include "tax/taxes.h"

namespace tarvelo {
namespace {

using Col = std::pair<std::string_view, std::string_view>;  // name, declaration

// IF NOT EXISTS looks at the table name alone, so an existing table keeps its old columns whatever
// the list says. A column added to a list here reaches older files only through an _add_col step
// as well. Names and declarations are pasted into the SQL, because SQLite cannot bind them as
// parameters, so pass fixed text.
void create(std::string_view table, std::string_view columns) {
    ex("CREATE TABLE IF NOT EXISTS " + std::string(table) + " (" + std::string(columns) + ")");
}

// Each column is checked separately, so a table that already has some of them gets just the rest,
// appended in list order.
void add_cols(std::string_view table, std::initializer_list<Col> cols) {
    for (const auto& [name, ddl] : cols)
        _add_col(table, name, ddl);
}

// AUTOINCREMENT keeps SQLite from giving a deleted row's id to a new row, so an old reference such
// as sale_id cannot come to point at a different record. The trailing comma and space let a column
// list follow directly.
constexpr std::string_view ID = "id INTEGER PRIMARY KEY AUTOINCREMENT, ";

// Steps 1 to 18: the first tables, with their first columns.
void create_first_tables() {
    // The primary key on key is what set_setting's ON CONFLICT(key) clause relies on; without it
    // that statement would fail.
    create("settings", "key TEXT PRIMARY KEY, value TEXT");
    // The lot and expiry columns are not part of this first form; step 20 adds them, on new files
    // too.
    create("products", std::string(ID) +
                           "sku TEXT, name TEXT NOT NULL, category TEXT, unit TEXT DEFAULT 'pcs', "
                           "cost_price REAL DEFAULT 0, selling_price REAL DEFAULT 0, stock_qty REAL DEFAULT 0, "
                           "reorder_level REAL DEFAULT 5, vat_applicable INTEGER DEFAULT 0, active INTEGER DEFAULT 1, "
                           "notes TEXT");
    create("stock_adjustments", std::string(ID) +
                                    "product_id INTEGER, product_name TEXT, adj_date TEXT, adj_type TEXT, qty REAL, "
                                    "notes TEXT, created_at TEXT");
    create("sales", std::string(ID) +
                        "sale_ref TEXT, sale_date TEXT, customer_id INTEGER DEFAULT 0, "
                        "customer_name TEXT DEFAULT 'Walk-in', subtotal REAL DEFAULT 0, discount REAL DEFAULT 0, "
                        "vat REAL DEFAULT 0, total REAL DEFAULT 0, paid_amount REAL DEFAULT 0, "
                        "change_given REAL DEFAULT 0, payment_method TEXT DEFAULT 'Cash', "
                        "status TEXT DEFAULT 'Completed', served_by TEXT, notes TEXT");
    create("steward_log", std::string(ID) +
                              "ts TEXT, product_id INTEGER, abx TEXT, aware TEXT, indication TEXT, action TEXT, "
                              "username TEXT, sale_ref TEXT");
    // sale_id and product_id are plain integers with no foreign key declared, here as in the other
    // tables, so SQLite will not stop a delete that leaves lines without their sale.
    create("sale_items", std::string(ID) +
                             "sale_id INTEGER, product_id INTEGER, product_name TEXT, unit TEXT, qty REAL, "
                             "unit_price REAL, discount_pct REAL DEFAULT 0, line_total REAL");
    create("customers", std::string(ID) +
                            "name TEXT NOT NULL, email TEXT, phone TEXT, tin TEXT, "
                            "customer_type TEXT DEFAULT 'Retail', credit_limit REAL DEFAULT 0, notes TEXT");
    create("invoices", std::string(ID) +
                           "number TEXT, customer_id INTEGER, customer_name TEXT, issue_date TEXT, due_date TEXT, "
                           "subtotal REAL, vat REAL, total REAL, paid_amount REAL DEFAULT 0, "
                           "status TEXT DEFAULT 'Unpaid', notes TEXT");
    create("invoice_payments", std::string(ID) +
                                   "invoice_id INTEGER, invoice_number TEXT, pay_date TEXT, amount REAL, "
                                   "method TEXT DEFAULT 'Cash', received_by TEXT, created_at TEXT");
    create("purchase_orders", std::string(ID) +
                                  "number TEXT, supplier_name TEXT, po_date TEXT, delivery_point TEXT, "
                                  "validity_date TEXT, invoicing_instructions TEXT, terms TEXT, prepared_by TEXT, "
                                  "approved_by TEXT, total REAL DEFAULT 0, status TEXT DEFAULT 'Open', "
                                  "created_at TEXT");
    create("po_items",
           std::string(ID) + "po_id INTEGER, description TEXT, qty REAL, unit TEXT, unit_price REAL, line_total REAL");
    create("taxes", std::string(ID) +
                        "name TEXT NOT NULL, calc TEXT, rate REAL DEFAULT 0, amount REAL DEFAULT 0, "
                        "period TEXT DEFAULT 'Annual', notes TEXT");
    create("expenses", std::string(ID) +
                           "expense_date TEXT, category TEXT, vendor TEXT, description TEXT, subtotal REAL, "
                           "vat REAL, total REAL");
    create("employees", std::string(ID) +
                            "name TEXT NOT NULL, position TEXT, department TEXT, gross_salary REAL NOT NULL, "
                            "tin TEXT, nssf_number TEXT, bank_details TEXT, active INTEGER DEFAULT 1");
    create("payroll", std::string(ID) +
                          "employee_id INTEGER, employee_name TEXT, period TEXT, gross REAL, paye REAL, "
                          "nssf_employee REAL, nssf_employer REAL, lst REAL, net REAL, created_at TEXT");
    // UNIQUE makes a second account with the same username fail at the insert. The comparison is
    // case-sensitive, as no other collation is declared.
    create("users", std::string(ID) +
                        "username TEXT UNIQUE NOT NULL, password_hash TEXT NOT NULL, full_name TEXT, "
                        "role TEXT DEFAULT 'Cashier', active INTEGER DEFAULT 1, created_at TEXT");
    create("suppliers", std::string(ID) +
                            "name TEXT NOT NULL, contact_person TEXT, phone TEXT, email TEXT, supplies TEXT, "
                            "notes TEXT");
    create("product_batches", std::string(ID) +
                                  "product_id INTEGER, batch_no TEXT, expiry_date TEXT, qty_received REAL DEFAULT 0, "
                                  "qty_remaining REAL DEFAULT 0, cost_price REAL DEFAULT 0, supplier_id INTEGER, "
                                  "received_date TEXT");
}

// Step 19, written only on a file that has never been set up.
void write_first_run_settings() {
    // A missing row is what counts as never set up. An empty company name still returns a value,
    // so blanking the name does not bring the defaults back.
    if (get_setting("company_name"))
        return;
    // Together or not at all: company_name comes first, and once it exists this step never runs again.
    in_transaction([] {
        set_setting("company_name", "My Business");
        set_setting("business_type", "General Retail");
        for (auto key :
             {"company_tin", "company_reg_no", "company_pobox", "company_address", "company_phone", "company_email"})
            set_setting(key, "");
        set_setting("currency", "UGX");
        // Rates are fractions, not percentages: 0.18 means 18 %, and is stored as the text "0.18".
        set_setting("vat_rate", 0.18);
        set_setting("nssf_employee_rate", 0.05);
        set_setting("nssf_employer_rate", 0.1);
        set_setting("receipt_footer", "Thank you for your business!");
    });
}

// Runs at every start, but writes only when folding changes the value. fold_business_type must
// therefore map its own results to themselves, or each start would write again. A missing setting
// stays missing.
void fold_old_business_type() {
    auto stored = get_setting("business_type");
    if (!stored)
        return;
    std::string folded = fold_business_type(*stored);
    if (folded != *stored)
        set_setting("business_type", folded);
}

void create_first_admin() {
    // One user row of any kind is enough to skip this, even an inactive one, so a shop that has
    // renamed or disabled its first admin does not get another. The account appears again only if
    // the table is completely empty.
    if (q1("SELECT 1 FROM users LIMIT 1"))
        return;
    ex("INSERT INTO users (username, password_hash, full_name, role, active, created_at) VALUES (?, ?, ?, ?, 1, ?)",
       {"admin", hash_initial_admin_password(), "Administrator", "Admin", now_iso()});
}

// Step 46: stock that existed before lots were tracked gets a lot of its own, so first-expiry-first-out can
// consume it.
void make_opening_batches() {
    // One lot of any kind excludes a product, even a used-up one, which keeps repeated starts from
    // adding stock twice. A product with stock_qty 12 and no lots gets one lot with 12 received
    // and 12 remaining; the next start finds that lot and skips it. Inactive products and those
    // without stock are passed over, but are picked up at a later start if they have become active
    // with stock and still have no lot.
    const auto products =
        q("SELECT id, batch_no, expiry_date, stock_qty, cost_price FROM products p "
          "WHERE active = 1 AND stock_qty > 0 "
          "AND NOT EXISTS (SELECT 1 FROM product_batches b WHERE b.product_id = p.id)");
    const std::string today = today_iso();
    for (const auto& p : products) {
        std::string batch = p.text("batch_no");
        if (batch.empty())
            batch = "OPENING";
        // The expiry date is passed on as the stored value rather than as text, so a product
        // without one does not gain an invented date. received_date is the day of this run, since
        // the real day of receipt is not known, and the supplier is left NULL for the same lot.
        ex("INSERT INTO product_batches (product_id, batch_no, expiry_date, qty_received, qty_remaining, "
           "cost_price, supplier_id, received_date) VALUES (?, ?, ?, ?, ?, ?, NULL, ?)",
           {p["id"], batch, p["expiry_date"], p.num("stock_qty"), p.num("stock_qty"), p.num("cost_price", 0), today});
    }
}

// Declared early because init_db hands it to in_transaction before its body appears further down.
void init_steps();

}  // namespace

void _add_col(std::string_view table, std::string_view column, std::string_view ddl) {
    // On the connection of init_db's transaction; never on a network client, which has no file of its own.
    for (const auto& info : q("PRAGMA table_info(" + std::string(table) + ")"))
        if (info.text("name") == column)
            return;
    // Rows already in the table take the declared default, or NULL if there is none. SQLite
    // refuses to add a column that is UNIQUE, a PRIMARY KEY, or NOT NULL without a default, so
    // such a declaration cannot go through here.
    ex("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " + std::string(ddl));
}

void init_db() {
    // Every till runs the same steps on its own file: what they write is never an event for the other tills.
    const ScopedCloudReplay not_recorded;
    // One transaction: a new file is made with one commit instead of one per step, and a step that fails leaves
    // the file as it was, so the next start runs every step again.
    in_transaction(init_steps);
}

namespace {

// New steps belong after the ones whose tables or columns they use. For example, step 46 reads the
// batch_no and expiry_date that step 20 adds, and step 43 folds the business_type that step 19 may
// just have written.
void init_steps() {
    create_first_tables();       // steps 1-18
    write_first_run_settings();  // step 19

    // On an older file the defaults also fill existing products: each reads as 'OTC' with a pack
    // size of 1 until edited, while the columns without a default read NULL.
    add_cols("products", {{"batch_no", "TEXT"},  // step 20
                          {"expiry_date", "TEXT"},
                          {"generic_name", "TEXT"},
                          {"brand_name", "TEXT"},
                          {"strength", "TEXT"},
                          {"formulation", "TEXT"},
                          {"nda_reg_no", "TEXT"},
                          {"drug_class", "TEXT DEFAULT 'OTC'"},
                          {"cold_chain", "INTEGER DEFAULT 0"},
                          {"pack_size", "REAL DEFAULT 1"},
                          {"sell_unit", "TEXT"},
                          {"supplier_id", "INTEGER"}});

    _add_col("invoices", "wht", "REAL DEFAULT 0");  // step 21
    _add_col("invoices", "net_receivable", "REAL DEFAULT 0");
    _add_col("purchase_orders", "vat", "REAL DEFAULT 0");
    _add_col("purchase_orders", "wht", "REAL DEFAULT 0");
    _add_col("purchase_orders", "net_payable", "REAL DEFAULT 0");
    _add_col("sales", "prescriber_name", "TEXT");
    _add_col("sales", "prescription_no", "TEXT");
    _add_col("sale_items", "batch_no", "TEXT");
    _add_col("sale_items", "expiry_date", "TEXT");
    _add_col("customers", "allergies", "TEXT");

    // On a new file these columns all exist from create_first_tables, so the step changes nothing
    // there. Keep the defaults the same in both places, or old and new files will behave
    // differently.
    add_cols("sales", {{"sale_ref", "TEXT"},  // step 22: repairs sales tables created with fewer columns
                       {"sale_date", "TEXT"},
                       {"customer_name", "TEXT DEFAULT 'Walk-in'"},
                       {"subtotal", "REAL DEFAULT 0"},
                       {"discount", "REAL DEFAULT 0"},
                       {"vat", "REAL DEFAULT 0"},
                       {"total", "REAL DEFAULT 0"},
                       {"paid_amount", "REAL DEFAULT 0"},
                       {"change_given", "REAL DEFAULT 0"},
                       {"payment_method", "TEXT DEFAULT 'Cash'"},
                       {"status", "TEXT DEFAULT 'Completed'"},
                       {"served_by", "TEXT"},
                       {"notes", "TEXT"}});

    // The default of 0 makes sales from before this step read as not voided, so queries need no
    // special case for NULL.
    add_cols("sales", {{"momo_provider", "TEXT"},  // step 23
                       {"momo_ref", "TEXT"},
                       {"voided", "INTEGER DEFAULT 0"},
                       {"void_reason", "TEXT"},
                       {"voided_by", "TEXT"},
                       {"voided_at", "TEXT"}});

    add_cols("products", {{"kind", "TEXT DEFAULT 'Product'"},  // step 24
                          {"commission_pct", "REAL DEFAULT 0"},
                          {"photo_b64", "TEXT"}});

    // Staff and commission are kept on the sale and on each of its lines; step 26 adds a table
    // whose rows can point at both through sale_id and sale_item_id.
    _add_col("sales", "staff", "TEXT");  // step 25
    _add_col("sales", "commission", "REAL DEFAULT 0");
    _add_col("sale_items", "staff", "TEXT");
    _add_col("sale_items", "commission", "REAL DEFAULT 0");

    create("commissions", std::string(ID) +  // step 26
                              "sale_id INTEGER, sale_item_id INTEGER, sale_date TEXT, staff TEXT, "
                              "pct REAL DEFAULT 0, amount REAL DEFAULT 0");
    create("open_tabs", std::string(ID) +  // step 27
                            "label TEXT, tab_kind TEXT DEFAULT 'Table', cart TEXT, staff TEXT, "
                            "customer TEXT DEFAULT 'Walk-in', room_id INTEGER, opened_at TEXT");
    // The CREATE above does not list kitchen_sent, so a new file gets it here on its first run. On
    // later runs SQLite rejects the duplicate column and backs out just that statement, so the
    // steps already done in the transaction survive. The catch hides other errors from this ALTER
    // as well.
    try {  // step 28: fails harmlessly when the column is there
        ex("ALTER TABLE open_tabs ADD COLUMN kitchen_sent TEXT");
    } catch (const std::exception&) {
    }

    create("kitchen_tickets", std::string(ID) +  // step 29
                                  "ticket_no TEXT, tab_id INTEGER, tab_label TEXT, items TEXT, waiter TEXT, "
                                  "note TEXT, status TEXT DEFAULT 'New', created_at TEXT, updated_at TEXT");
    create("rooms", std::string(ID) +  // step 30
                        "number TEXT, room_type TEXT, nightly_rate REAL DEFAULT 0, status TEXT DEFAULT 'Vacant', "
                        "active INTEGER DEFAULT 1");
    create("float_accounts", std::string(ID) +  // step 31
                                 "name TEXT, kind TEXT DEFAULT 'efloat', balance REAL DEFAULT 0, "
                                 "active INTEGER DEFAULT 1, provider TEXT DEFAULT ''");
    // A new table already has provider from the CREATE above; this serves files whose
    // float_accounts was made without it.
    _add_col("float_accounts", "provider", "TEXT DEFAULT ''");  // step 32

    create("float_txns", std::string(ID) +  // steps 33-41
                             "ts TEXT, txn_date TEXT, account_id INTEGER, account_name TEXT, txn_type TEXT, "
                             "amount REAL, commission REAL DEFAULT 0, ref TEXT, notes TEXT, username TEXT");
    create("float_checks", std::string(ID) +
                               "ts TEXT, check_date TEXT, account_id INTEGER, account_name TEXT, expected REAL, "
                               "actual REAL, variance REAL, username TEXT");
    create("float_comm_bands", std::string(ID) +
                                   "provider TEXT, kind TEXT, min_amt REAL, max_amt REAL, "
                                   "commission REAL DEFAULT 0, pct REAL DEFAULT 0");
    create("fixed_assets", std::string(ID) +
                               "name TEXT, cost REAL DEFAULT 0, purchase_date TEXT, notes TEXT, "
                               "active INTEGER DEFAULT 1");
    create("liabilities", std::string(ID) +
                              "name TEXT, amount REAL DEFAULT 0, kind TEXT DEFAULT 'Loan', notes TEXT, "
                              "active INTEGER DEFAULT 1");
    create("capital_txns",
           std::string(ID) + "txn_date TEXT, kind TEXT DEFAULT 'Capital in', amount REAL DEFAULT 0, notes TEXT");
    create("audit_log", std::string(ID) + "ts TEXT, username TEXT, action TEXT, details TEXT");
    create("cash_ups", std::string(ID) +
                           "business_date TEXT, cashier TEXT, opening_float REAL DEFAULT 0, "
                           "cash_sales REAL DEFAULT 0, momo_sales REAL DEFAULT 0, card_sales REAL DEFAULT 0, "
                           "other_sales REAL DEFAULT 0, expected_cash REAL DEFAULT 0, counted_cash REAL DEFAULT 0, "
                           "variance REAL DEFAULT 0, notes TEXT, created_at TEXT");
    create("debt_payments", std::string(ID) +
                                "sale_id INTEGER, sale_ref TEXT, customer_name TEXT, amount REAL DEFAULT 0, "
                                "pay_date TEXT, method TEXT DEFAULT 'Cash', username TEXT, created_at TEXT");

    // No default, so users who existed before this step have a NULL pin.
    _add_col("users", "pin", "TEXT");  // step 42
    fold_old_business_type();          // step 43
    create_first_admin();              // step 44
    seed_default_taxes();              // step 45
    // Step 46 on a till of a shop's cloud account would give each till a lot of its own for the same stock: the
    // lots of such a till come from the shop copy and from the other tills' recorded writes instead.
    if (!cloud_signed_in())
        make_opening_batches();  // step 46
    // These run after the table and column steps above and inside the same transaction, so an
    // exception from one of them also undoes everything the earlier steps did in this run.
    ensure_selling_indexes();
    ensure_reporting_indexes();
    ensure_agency_indexes();
    ensure_sales_summaries();
    ensure_cloud_tables();
    ensure_pharmacy_indexes();
    ensure_hospitality_columns();
    ensure_answer_store();
}

}  // namespace
}  // namespace tarvelo
