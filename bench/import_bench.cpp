// Onboarding a shop by import: 50,000 products with opening stock into a fresh database, against the bare inserts
// of the same rows in one transaction through SQLite itself, in a general shop (opening movements) and in a pharmacy
// (lots). Compare rows_per_s of BM_Import with BM_BareInsertsOneTransaction for the same shop; rss_growth_MB is how
// far the process grew during the import (5,000 against 50,000 rows shows whether memory stays flat).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "inventory/product_import.h"
#include "inventory/product_import_detail.h"
#include "support/bench_shop.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

// The price and stock of row i, shared by the file and the bare inserts.
double cost_of(int i) {
    // The result runs from 1100 to 1999. catalogue_csv writes the same figure as "1," followed by
    // i % 900 + 100, which has three digits for any row, so the comma falls on the thousands: row
    // 7 is 1107 here and "1,107" in the file. The two must change together, or the import and the
    // reference store different prices.
    return 1000 + i % 900 + 100;
}
double price_of(int i) {
    return 2000 + i % 900 + 100;
}
double qty_of(int i) {
    // Runs from 1 to 40, so no row of the file has a zero quantity: row 39 gives 40 and row 40
    // gives 1.
    return i % 40 + 1;
}
bool service(int i) {
    return i % 20 == 0;
}
// An empty string means no expiry: it leaves the CSV field blank, and bare_inserts stores it as
// NULL.
std::string expiry_of(int i) {
    return i % 3 == 0 ? "2026-06-30" : "";
}

// A new shop's catalogue: products with stock, prices with thousands commas, a supplier in 50, an expiry on every
// third row and a service in 20.
fs::path catalogue_csv(int rows) {
    const fs::path f = bench::bench_dir() / ("catalogue-" + std::to_string(rows) + ".csv");
    // The name carries only the row count, so a file already there is reused as it stands. After a
    // change to the row formulas it has to be deleted to be written again.
    if (fs::exists(f))
        return f;
    std::ofstream out(f, std::ios::binary);
    out << "name,category,unit,cost_price,selling_price,stock_qty,reorder_level,sku,vat,supplier,expiry_date,"
           "kind,commission\r\n";
    for (int i = 1; i <= rows; ++i) {
        // Row 7 has prices "1,107" and "2,107", quantity 8, SKU 6001000007, VAT yes, Supplier 7, a
        // blank expiry and kind Product. The prices are quoted because their commas would
        // otherwise split the field. Adding 1000000 keeps the SKUs equally long and distinct.
        out << "Product " << i << ",Food & Beverages,pcs,\"1," << (i % 900 + 100) << "\",\"2," << (i % 900 + 100)
            << "\"," << qty_of(i) << ",5,600" << (1000000 + i) << "," << (i % 2 ? "yes" : "no") << ",Supplier "
            << (i % 50) << "," << expiry_of(i) << "," << (service(i) ? "Service" : "Product") << ",0\r\n";
    }
    return f;
}

// Builds one template database per kind of shop and returns it untouched on later calls, so the
// cost of init_db is paid once. Runs work on the copy from fresh_copy, because rows written here
// would carry over into each later run.
fs::path empty_shop(bool pharmacy) {
    const fs::path f = bench::bench_dir() / (pharmacy ? "empty-pharmacy.db" : "empty-shop.db");
    if (!fs::exists(f)) {
        bench::use_db(f);
        set_test_clock("2025-06-30T10:00:00");
        init_db();
        set_setting("business_type", pharmacy ? "Pharmacy / Clinic" : "General Retail");
    }
    return f;
}

fs::path fresh_copy(bool pharmacy) {
    const fs::path db = bench::bench_dir() / "run.db";
    fs::copy_file(empty_shop(pharmacy), db, fs::copy_options::overwrite_existing);
    return db;
}

// Reads the status file word by word and skips the rest of a line whose key doesn't match. The
// figure there is in kB, so 51200 gives 51.2. Returns 0 if the file or the key is absent.
double rss_mb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1000;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

void label(benchmark::State& state, bool pharmacy, int rows) {
    // Called after the timing loop, when iterations() holds the number of passes: two passes of
    // 50,000 rows count as 100,000 items.
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetLabel(std::string(pharmacy ? "pharmacy" : "general shop"));
}

void BM_Import(benchmark::State& state) {
    const bool pharmacy = state.range(0) != 0;
    const int rows = static_cast<int>(state.range(1));
    const fs::path csv = catalogue_csv(rows);
    double growth = 0;
    for (auto _ : state) {
        // Copying the database and setting the clock stay out of the timing. Each pass needs its
        // own empty copy, since a second import would otherwise meet the products of the first.
        state.PauseTiming();
        bench::use_db(fresh_copy(pharmacy));
        set_test_clock("2025-06-30T10:00:00");
        const double start = rss_mb();
        // Starting from the baseline keeps the growth from going below zero. The progress callback
        // raises the peak, and its reads of the process status fall inside the timed part.
        double peak = start;
        state.ResumeTiming();
        const ImportResult r =
            import_products_from_csv(csv, false, [&](std::size_t, std::size_t) { peak = std::max(peak, rss_mb()); });
        // Services count as added rows too, so anything short of the full row count, or a single
        // error, fails the benchmark instead of reporting a time for less work.
        if (r.added != rows || !r.errors.empty())
            state.SkipWithError("import failed");
        growth = std::max(growth, peak - start);
    }
    state.counters["rss_growth_MB"] = growth;
    label(state, pharmacy, rows);
}
BENCHMARK(BM_Import)
    ->Args({0, 5000})
    ->Args({0, 50000})
    ->Args({1, 50000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The reference: what the import stores for the same rows (suppliers, products, opening stock as a movement or a
// lot), every statement prepared once, all in one transaction.
void bare_inserts(sqlite3* db, bool pharmacy, int rows) {
    // The caller owns the statement and must finalize it. SQLite hands back null if the SQL
    // doesn't compile.
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    };
    // Without an explicit transaction SQLite would commit after each statement, and the commits
    // would swamp the cost of the inserts.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* supplier = prepare("INSERT INTO suppliers (name) VALUES (?)");
    // On an empty table these get ids 1 to 50 in order, which the supplier_id sum below relies on:
    // row 7 names Supplier 7, whose id is 8.
    for (int s = 0; s < 50; ++s) {
        const std::string name = "Supplier " + std::to_string(s);
        // SQLITE_TRANSIENT makes SQLite copy the text, as the string is gone after this pass. The
        // literals bound further down outlive the statements and can be SQLITE_STATIC.
        sqlite3_bind_text(supplier, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(supplier);
        sqlite3_reset(supplier);
    }
    sqlite3_stmt* product = prepare(
        "INSERT INTO products (sku, name, category, unit, cost_price, selling_price, stock_qty, reorder_level, "
        "vat_applicable, supplier_id, expiry_date, kind, commission_pct, active) "
        "VALUES (?, ?, 'Food & Beverages', 'pcs', ?, ?, 0, 5, ?, ?, ?, ?, 0, 1)");
    sqlite3_stmt* lot = prepare(
        "INSERT INTO product_batches (product_id, batch_no, expiry_date, qty_received, qty_remaining, cost_price, "
        "supplier_id, received_date) VALUES (?, 'OPENING', ?, ?, ?, ?, ?, '2025-06-30')");
    sqlite3_stmt* stock = prepare("UPDATE products SET stock_qty = COALESCE(stock_qty, 0) + ? WHERE id = ?");
    sqlite3_stmt* movement = prepare(
        "INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, created_at) "
        "VALUES (?, ?, '2025-06-30', ?, ?, ?, '2025-06-30T10:00:00')");
    for (int i = 1; i <= rows; ++i) {
        const std::string name = "Product " + std::to_string(i);
        const std::string sku = "600" + std::to_string(1000000 + i);
        const std::string expiry = expiry_of(i);
        const sqlite3_int64 supplier_id = i % 50 + 1;
        sqlite3_bind_text(product, 1, sku.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(product, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(product, 3, cost_of(i));
        sqlite3_bind_double(product, 4, price_of(i));
        sqlite3_bind_int(product, 5, i % 2);
        sqlite3_bind_int64(product, 6, supplier_id);
        // A reset keeps the old bindings, so NULL has to be bound explicitly. Otherwise row 4,
        // which has no expiry, would be stored with the date of row 3.
        if (expiry.empty())
            sqlite3_bind_null(product, 7);
        else
            sqlite3_bind_text(product, 7, expiry.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(product, 8, service(i) ? "Service" : "Product", -1, SQLITE_STATIC);
        sqlite3_step(product);
        sqlite3_reset(product);
        // Must be read before the lot and movement inserts, which replace the connection's last
        // row id with their own.
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        // A service gets its product row and nothing else, although the file gives it a quantity:
        // row 20 says 21 there, and no stock is stored.
        if (service(i))
            continue;
        if (pharmacy) {
            sqlite3_bind_int64(lot, 1, id);
            if (expiry.empty())
                sqlite3_bind_null(lot, 2);
            else
                sqlite3_bind_text(lot, 2, expiry.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(lot, 3, qty_of(i));
            sqlite3_bind_double(lot, 4, qty_of(i));
            sqlite3_bind_double(lot, 5, cost_of(i));
            sqlite3_bind_int64(lot, 6, supplier_id);
            sqlite3_step(lot);
            sqlite3_reset(lot);
        }
        sqlite3_bind_double(stock, 1, qty_of(i));
        sqlite3_bind_int64(stock, 2, id);
        sqlite3_step(stock);
        sqlite3_reset(stock);
        sqlite3_bind_int64(movement, 1, id);
        sqlite3_bind_text(movement, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(movement, 3, pharmacy ? "Batch received" : "Opening Stock", -1, SQLITE_STATIC);
        sqlite3_bind_double(movement, 4, qty_of(i));
        sqlite3_bind_text(movement, 5, pharmacy ? "Opening (CSV import) (batch OPENING, exp -)" : "CSV import", -1,
                          SQLITE_STATIC);
        sqlite3_step(movement);
        sqlite3_reset(movement);
    }
    // Finalizing a null statement does nothing. A statement left open would make sqlite3_close
    // refuse to close the connection.
    for (sqlite3_stmt* s : {supplier, product, lot, stock, movement})
        sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_BareInsertsOneTransaction(benchmark::State& state) {
    const bool pharmacy = state.range(0) != 0;
    const int rows = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path db_file = fresh_copy(pharmacy);
        sqlite3* db = nullptr;
        sqlite3_open(db_file.c_str(), &db);
        state.ResumeTiming();
        bare_inserts(db, pharmacy, rows);
        // The commit inside bare_inserts is timed, while opening and closing the connection are
        // not.
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    label(state, pharmacy, rows);
}
BENCHMARK(BM_BareInsertsOneTransaction)
    ->Args({0, 50000})
    ->Args({1, 50000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
