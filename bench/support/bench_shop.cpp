/*
 * Builds large sample shops as SQLite files and points the core at them for benchmarks. A shape is
 * turned into a file name that also carries a fixture version and a fingerprint of the current
 * schema; when the cache folder lacks that file, it is generated with bulk SQL under a temporary
 * name and then renamed. Benchmarks that write get a copy in the process's own folder, while
 * readers open the kept file itself. Probing and generating both move the core to other databases,
 * so the functions that open a shop choose the database and set the clock last.
 */
#include "support/bench_shop.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"

namespace tarvelo::bench {
namespace {

namespace fs = std::filesystem;

// Raise when the generated shop changes shape, so old files are not reused.
constexpr int FIXTURE_VERSION = 3;

// The process id keeps benchmarks running side by side apart. The path is worked out on each call
// and held in no static, so Cleanup can still ask for it while statics are being destroyed.
fs::path bench_dir_path() {
    return fs::temp_directory_path() / ("tarvelo-bench-" + std::to_string(::getpid()));
}

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(bench_dir_path(), ec);
    }
};

fs::path cache_dir() {
    const char* chosen = std::getenv("TARVELO_BENCH_CACHE");
    // An empty variable counts as unset. The default folder lies outside bench_dir(), so Cleanup
    // leaves the shops for later runs.
    fs::path dir = chosen && *chosen ? fs::path(chosen) : fs::temp_directory_path() / "tarvelo-bench-shops";
    fs::create_directories(dir);
    return dir;
}

// What init_db makes of a new file today: a shop generated under another schema is never reused.
std::string schema_fingerprint() {
    // Runs once per process. The first call leaves the core pointed at the probe file, so a caller
    // has to choose its own database afterwards.
    static const std::string print = [] {
        const fs::path scratch = bench_dir() / "schema-probe.db";
        fs::remove(scratch);
        use_db(scratch);
        init_db();
        std::string all;
        // The fixed order makes the text independent of the order of creation. COALESCE is needed
        // because automatic indexes have a NULL sql, and joining NULL with || would make the whole
        // row NULL.
        for (const auto& r : q("SELECT type || ' ' || name || ' ' || COALESCE(sql, '') AS s FROM sqlite_master "
                               "ORDER BY type, name"))
            all += r.text("s") + "\n";
        char hex[32];
        std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(all));
        return std::string(hex);
    }();
    return print;
}

// Six in the evening is later than the 17:00 given to voids, the latest time generated for a day,
// so no void on the last day lies in the future.
void set_clock_to(const ShopShape& shape) {
    set_test_clock(shape.last_day + "T18:00:00");
}

// Rounds up, so a part-filled last day counts: 200,000 sales at 548 a day give 200,547 / 548 = 365
// days. sales_per_day must not be zero.
int days_of(const ShopShape& shape) {
    return (shape.sales + shape.sales_per_day - 1) / shape.sales_per_day;
}

// Everything in bulk statements: two million sales take about a minute instead of an hour.
void generate(const ShopShape& shape, const fs::path& file) {
    // Goes back one day less than the span because both ends count: 365 days ending 2025-06-30
    // start on 2024-07-01, and the last sale, n = 199,999, falls on day 199,999 / 548 = 364.
    const std::string first_day = days_before(shape.last_day, days_of(shape) - 1);
    use_db(file);
    set_clock_to(shape);
    init_db();
    // One transaction spares a commit per statement. The order matters: sale lines select from
    // sales, and commissions and stock movements select from both.
    in_transaction([&] {
        // Every fortieth product is a service with no stock; of the others, every 97th has 3 left,
        // under its reorder level of 5. Product 97 costs 100 x 48 = 4,800 and sells at 150 x 48 =
        // 7,200. Later statements use n as the product id, which relies on ids running from 1 in
        // an empty table.
        ex("INSERT INTO products (sku, name, category, unit, cost_price, selling_price, stock_qty, reorder_level, "
           "vat_applicable, kind, commission_pct) "
           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?1) "
           "SELECT printf('6%012d', n), 'Product ' || n, 'Medicines', 'pcs', 100 * (n % 50 + 1), "
           "150 * (n % 50 + 1), CASE WHEN n % 40 = 0 THEN 0 WHEN n % 97 = 0 THEN 3 ELSE 1000000 END, 5, n % 2, "
           "CASE WHEN n % 40 = 0 THEN 'Service' ELSE 'Product' END, CASE WHEN n % 40 = 0 THEN 10 ELSE 0 END FROM c",
           {SHOP_PRODUCTS});
        ex("INSERT INTO product_batches (product_id, batch_no, expiry_date, qty_received, qty_remaining, cost_price, "
           "received_date) SELECT id, 'B' || id, '2030-01-01', stock_qty, stock_qty, cost_price, ?1 FROM products "
           "WHERE kind = 'Product'",
           {first_day});

        // Sale n (from 0) falls on day n / rate; it has n % 3 + 1 lines of 150 x (k % 50 + 1) for k = n .. n + 2.
        ex("INSERT INTO sales (id, sale_ref, sale_date, customer_name, subtotal, discount, vat, total, paid_amount, "
           "change_given, payment_method, status, served_by, momo_provider, momo_ref, staff, commission, voided, "
           "void_reason, voided_by, voided_at) "
           "SELECT n + 1, 'S' || replace(d, '-', '') || '-' || printf('%03d', n % ?3 + 1), d, "
           "CASE WHEN credit THEN 'Customer ' || (n % 500) ELSE 'Walk-in' END, sub, disc, "
           "(sub - disc) * 18.0 / 118.0, sub - disc, "
           "CASE WHEN NOT open THEN sub - disc WHEN n % 40 = 7 THEN (sub - disc) / 2 ELSE 0 END, 0, "
           "CASE WHEN credit THEN 'Credit / Account' ELSE "
           "CASE n % 7 WHEN 3 THEN 'Mobile Money' WHEN 4 THEN 'Card' WHEN 5 THEN 'Bank Transfer' WHEN 6 THEN 'Split' "
           "ELSE 'Cash' END END, "
           "CASE WHEN open THEN 'Credit' ELSE 'Completed' END, "
           "CASE n % 5 WHEN 0 THEN 'Jane' WHEN 1 THEN 'Peter' WHEN 2 THEN 'Amina' WHEN 3 THEN 'Okello' ELSE 'Ruth' "
           "END, "
           "CASE WHEN momo THEN CASE WHEN n % 2 = 1 THEN 'MTN' ELSE 'Airtel' END ELSE '' END, "
           "CASE WHEN momo THEN 'T' || n ELSE '' END, "
           "CASE WHEN n % 10 = 0 THEN CASE (n / 10) % 5 WHEN 0 THEN 'Jane' WHEN 1 THEN 'Peter' WHEN 2 THEN 'Amina' "
           "WHEN 3 THEN 'Okello' ELSE 'Ruth' END ELSE '' END, "
           "CASE WHEN n % 10 = 0 THEN 50 ELSE 0 END, n % 100 = 0, "
           "CASE WHEN n % 100 = 0 THEN 'Wrong item' END, CASE WHEN n % 100 = 0 THEN 'Boss' END, "
           "CASE WHEN n % 100 = 0 THEN d || 'T17:00:00' END "
           "FROM (SELECT n, date(?2, '+' || (n / ?3) || ' days') AS d, n % 20 = 7 AS credit, "
           "n % 20 = 7 AND n >= ?1 - 60 * ?3 AS open, "
           "n % 20 <> 7 AND n % 7 = 3 AS momo, CASE WHEN n % 25 = 3 THEN 100 ELSE 0 END AS disc, "
           "150 * (n % 50 + 1) + CASE WHEN n % 3 >= 1 THEN 150 * ((n + 1) % 50 + 1) ELSE 0 END + "
           "CASE WHEN n % 3 = 2 THEN 150 * ((n + 2) % 50 + 1) ELSE 0 END AS sub "
           "FROM (WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < ?1 - 1) SELECT n FROM c))",
           {shape.sales, first_day, shape.sales_per_day});
        // A sale's lines follow one another, as sale completion stores them; line 0 of a tenth sale is commissioned.
        ex("INSERT INTO sale_items (sale_id, product_id, product_name, unit, qty, unit_price, line_total, batch_no, "
           "expiry_date, staff, commission) "
           "SELECT sale_id, p, 'Product ' || p, 'pcs', 1, price, price, CASE WHEN p % 40 = 0 THEN '' ELSE 'B' || p "
           "END, "
           "CASE WHEN p % 40 = 0 THEN '' ELSE '2030-01-01' END, staff, comm "
           "FROM (SELECT s.id AS sale_id, (s.id - 1 + k.l) % ?1 + 1 AS p, 150 * ((s.id - 1 + k.l) % 50 + 1) AS price, "
           "CASE WHEN k.l = 0 THEN s.staff ELSE '' END AS staff, "
           "CASE WHEN k.l = 0 AND s.commission > 0 THEN 50 ELSE 0 END AS comm "
           "FROM sales s JOIN (SELECT 0 AS l UNION ALL SELECT 1 UNION ALL SELECT 2) k ON k.l <= (s.id - 1) % 3 "
           "ORDER BY s.id, k.l)",
           {SHOP_PRODUCTS});
        ex("INSERT INTO commissions (sale_id, sale_item_id, sale_date, staff, pct, amount) "
           "SELECT s.id, si.id, s.sale_date, s.staff, 10, 50 FROM sales s JOIN sale_items si ON si.sale_id = s.id "
           "WHERE si.commission > 0 ORDER BY si.id");
        // Services hold no stock, so every fortieth product is left out. The sale with n = 38 has
        // lines for products 39, 40 and 41 and gives two movements of -1.
        ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, created_at) "
           "SELECT si.product_id, si.product_name, s.sale_date, 'Sale', -si.qty, 'Sale ' || s.sale_ref, "
           "s.sale_date || 'T10:00:00' FROM sale_items si JOIN sales s ON s.id = si.sale_id "
           "WHERE si.product_id % 40 <> 0 ORDER BY si.id");
        // Each stocked line of a voided sale gets a second movement that cancels the first: n =
        // 100 sold products 101 and 102, so two rows of +1 at 17:00 answer the two of -1 at 10:00.
        ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, created_at) "
           "SELECT si.product_id, si.product_name, s.sale_date, 'Void return', si.qty, 'Void of ' || s.sale_ref, "
           "s.voided_at FROM sale_items si JOIN sales s ON s.id = si.sale_id "
           "WHERE s.voided = 1 AND si.product_id % 40 <> 0 ORDER BY si.id");

        const int days = days_of(shape);
        ex("INSERT INTO expenses (expense_date, category, vendor, description, subtotal, vat, total) "
           "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 2 FROM c WHERE n + 2 < ?2) "
           "SELECT date(?1, '+' || n || ' days'), 'Transport', 'Boda', 'Deliveries', 5000, 900, 5900 FROM c",
           {first_day, days});
        // Every third day, so 365 days give 122 invoices (n = 0 .. 363). Each leaves 118,000 -
        // 50,000 = 68,000 unpaid, and the payments inserted next must stay equal to the
        // paid_amount written here.
        ex("INSERT INTO invoices (number, customer_name, issue_date, due_date, subtotal, vat, total, paid_amount, "
           "status) WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 3 FROM c WHERE n + 3 < ?2) "
           "SELECT 'INV-' || n, 'Clinic ' || (n % 7), date(?1, '+' || n || ' days'), "
           "date(?1, '+' || (n + 30) || ' days'), 100000, 18000, 118000, 50000, 'Partially Paid' FROM c",
           {first_day, days});
        ex("INSERT INTO invoice_payments (invoice_id, invoice_number, pay_date, amount, method) "
           "SELECT id, number, issue_date, 50000, 'Cash' FROM invoices ORDER BY id");
        // Ten employees for each calendar month the period touches. Going to the start of the
        // month before adding months keeps a first day such as the 31st from spilling into a later
        // month. From 2024-07-01 to 2025-06-30, k runs 0 .. 11 and gives 120 rows, each with net
        // 500,000 - 52,000 - 25,000 = 423,000.
        ex("INSERT INTO payroll (employee_id, employee_name, period, gross, paye, nssf_employee, nssf_employer, lst, "
           "net) WITH RECURSIVE m(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM m "
           "WHERE date(?1, 'start of month', '+' || (k + 1) || ' months') <= ?2), "
           "e(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM e WHERE i < 10) "
           "SELECT i, 'Staff ' || i, strftime('%Y-%m', ?1, 'start of month', '+' || k || ' months'), 500000, 52000, "
           "25000, 50000, 0, 423000 FROM m, e ORDER BY k, i",
           {first_day, shape.last_day});

        // What grows beside the sales: a stewardship decision on every tenth sale, a float transaction on every
        // fifth (two accounts), an audit entry for every void.
        ex("INSERT INTO steward_log (ts, product_id, abx, aware, indication, action, username, sale_ref) "
           "SELECT sale_date || 'T10:00:00', (id % ?1) + 1, 'Amoxicillin', CASE id % 3 WHEN 0 THEN 'A' WHEN 1 THEN "
           "'W' ELSE 'R' END, 'Cough', CASE id % 4 WHEN 0 THEN 'sold_ok' WHEN 1 THEN 'referral' WHEN 2 THEN "
           "'sold_against_advice' ELSE 'no_sale' END, served_by, sale_ref FROM sales WHERE id % 10 = 0 ORDER BY id",
           {SHOP_PRODUCTS});
        // The order of the two rows matters: the transactions below name account 1 outright, so
        // the float account has to be the first row of an empty table.
        ex("INSERT INTO float_accounts (name, kind, balance, provider) VALUES ('MTN float', 'efloat', 2000000, 'MTN'), "
           "('Cash drawer', 'cash', 500000, '')");
        ex("INSERT INTO float_txns (ts, txn_date, account_id, account_name, txn_type, amount, commission, ref, notes, "
           "username) SELECT sale_date || 'T11:00:00', sale_date, 1, 'MTN float', CASE id % 2 WHEN 0 THEN "
           "'Customer deposit' ELSE 'Customer withdrawal' END, 10000 + id % 7 * 5000, 250, 'F' || id, '', served_by "
           "FROM sales WHERE id % 5 = 0 ORDER BY id");
        ex("INSERT INTO audit_log (ts, username, action, details) SELECT voided_at, 'Boss', 'Void sale', "
           "'Sale ' || sale_ref || ' voided: Wrong item' FROM sales WHERE voided = 1 ORDER BY id");
    });
}

}  // namespace

fs::path bench_dir() {
    static Cleanup cleanup;
    static const fs::path dir = [] {
        fs::path d = bench_dir_path();
        // An earlier process may have had the same id, so whatever it left is cleared before use.
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void use_db(const fs::path& file) {
    ::setenv("TARVELO_DB", file.c_str(), 1);
    reset_db_path();
}

std::string days_before(const std::string& day, int days) {
    using namespace std::chrono;
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(day.c_str(), "%d-%u-%u", &y, &m, &d) != 3)
        throw std::invalid_argument("not a day: " + day);
    // Subtracting from a count of days takes care of month lengths and leap years: 2025-06-30 less
    // 364 days is 2024-07-01.
    const year_month_day back{sys_days{year{y} / month{m} / d} - std::chrono::days{days}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(back.year()), static_cast<unsigned>(back.month()),
                  static_cast<unsigned>(back.day()));
    return buf;
}

// What decides the contents goes into the name, for example shop-200000-548-2025-06-30-v3- and 16
// hex digits. A change to generate() alone alters none of these parts, so FIXTURE_VERSION has to
// be raised with it.
fs::path shop_template(const ShopShape& shape) {
    const std::string name = "shop-" + std::to_string(shape.sales) + "-" + std::to_string(shape.sales_per_day) + "-" +
                             shape.last_day + "-v" + std::to_string(FIXTURE_VERSION) + "-" + schema_fingerprint() +
                             ".db";
    const fs::path file = cache_dir() / name;
    if (fs::exists(file))
        return file;
    // Written under a name of its own and renamed when complete: an interrupted run leaves nothing that looks whole.
    const fs::path part = cache_dir() / (name + ".part-" + std::to_string(::getpid()));
    fs::remove(part);
    std::cerr << "Generating a shop of " << shape.sales << " sales in " << file << " (kept for later runs)..."
              << std::endl;
    const auto start = std::chrono::steady_clock::now();
    generate(shape, part);
    use_db(bench_dir() / "none.db");  // let go of the file before it is renamed
    // Both names are in the same folder, so the rename stays within one file system and the
    // finished file appears in one step.
    fs::rename(part, file);
    std::cerr << "  done in "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count()
              << " s, " << fs::file_size(file) / 1000000 << " MB" << std::endl;
    return file;
}

fs::path open_shop_copy(const ShopShape& shape, const std::string& name) {
    const fs::path from = shop_template(shape);
    const fs::path to = bench_dir() / (name + ".db");
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    use_db(to);
    // Needed although generate() sets the clock too, since a shop found in the cache does not pass
    // through generate().
    set_clock_to(shape);
    return to;
}

void open_shop_for_reading(const ShopShape& shape) {
    // Opens the kept file itself: a write here would stay in it and show up in later runs.
    use_db(shop_template(shape));
    set_clock_to(shape);
}

}  // namespace tarvelo::bench
