// The sale's write path against the cheapest durable write there is: a 5-line sale on the shared shop beside a bare
// one-row SQLite commit on the same disk with the same journal settings, in the same run. Compare sales_per_s of
// BM_CompleteSale with commits_per_s of BM_BareOneRowCommit. The _Wal pair repeats both with the file in
// write-ahead-log mode (synchronous left at FULL), an experiment only: the shop's files stay in rollback-journal mode.
// Also: a sale committed statement by statement, the next reference, and the scanner's lookup on a large catalogue.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/schema.h"
#include "selling/sales.h"
#include "selling/selling_detail.h"
#include "selling/stock.h"
#include "support/bench_shop.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

constexpr int CATALOGUE_PRODUCTS = 100000;

// Write calls and bytes written by this process so far (Linux), to show what one operation sends to the disk.
struct WriteCounts {
    double calls = 0;
    double bytes = 0;
};
WriteCounts write_counts() {
    WriteCounts w;
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value) {
        if (key == "syscw:")
            w.calls = value;
        else if (key == "wchar:")
            w.bytes = value;
    }
    return w;
}

void report_writes(benchmark::State& state, const WriteCounts& before) {
    const WriteCounts after = write_counts();
    const double n = static_cast<double>(state.iterations());
    if (n == 0)
        return;
    state.counters["writes_per_op"] = (after.calls - before.calls) / n;
    state.counters["KB_per_op"] = (after.bytes - before.bytes) / n / 1000;
}

// Products of the shared shop that are stocked and plentiful.
std::vector<std::int64_t> sellable() {
    std::vector<std::int64_t> ids;
    for (std::int64_t p = 1; p <= bench::SHOP_PRODUCTS; ++p)
        if (p % 40 != 0 && p % 97 != 0)
            ids.push_back(p);
    return ids;
}

std::vector<CartLine> random_cart(std::mt19937& rng) {
    static const std::vector<std::int64_t> ids = sellable();
    std::vector<CartLine> cart;
    for (int i = 0; i < 5; ++i) {
        CartLine l;
        l.product_id = ids[rng() % ids.size()];
        l.product_name = "Product " + std::to_string(*l.product_id);
        l.unit = "pcs";
        l.qty = 1 + rng() % 3;
        l.unit_price = 1000;
        l.line_total = l.qty * l.unit_price;
        l.vat_applicable = i % 2 == 0;
        l.kind = "Product";
        cart.push_back(l);
    }
    return cart;
}

void switch_to_wal(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void complete_sales(benchmark::State& state, bool wal) {
    bench::ShopShape shape;
    shape.sales = static_cast<int>(state.range(0));
    const fs::path file = bench::open_shop_copy(shape, wal ? "sale-wal" : "sale");
    if (wal)
        switch_to_wal(file);
    std::mt19937 rng(7);
    const WriteCounts before = write_counts();
    for (auto _ : state)
        benchmark::DoNotOptimize(complete_sale(random_cart(rng), "Walk-in", "Cash", 20000, "Jane", 100.0));
    report_writes(state, before);
    state.counters["sales_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CompleteSale(benchmark::State& state) {
    complete_sales(state, false);
}
BENCHMARK(BM_CompleteSale)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// One row inserted and committed through SQLite itself, prepared once, on a file of its own in the same folder,
// with SQLite's defaults as the shop's connections have them.
void bare_commits(benchmark::State& state, bool wal) {
    const fs::path file = bench::bench_dir() / (wal ? "bare-wal.db" : "bare.db");
    fs::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    if (wal)
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b REAL)", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (a, b) VALUES (?, ?)", -1, &insert, nullptr);
    int n = 0;
    const WriteCounts before = write_counts();
    for (auto _ : state) {
        sqlite3_bind_text(insert, 1, "S20250630-001", -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 2, ++n);
        if (sqlite3_step(insert) != SQLITE_DONE)
            state.SkipWithError("insert failed");
        sqlite3_reset(insert);
    }
    report_writes(state, before);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.counters["commits_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareOneRowCommit(benchmark::State& state) {
    bare_commits(state, false);
}
BENCHMARK(BM_BareOneRowCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_CompleteSale_Wal(benchmark::State& state) {
    complete_sales(state, true);
}
BENCHMARK(BM_CompleteSale_Wal)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_BareOneRowCommit_Wal(benchmark::State& state) {
    bare_commits(state, true);
}
BENCHMARK(BM_BareOneRowCommit_Wal)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same sale with every statement committed on its own: why a sale is one transaction.
void BM_CompleteSale_EachStatementCommitted(benchmark::State& state) {
    bench::open_shop_copy(bench::ShopShape{}, "autocommit");
    std::mt19937 rng(7);
    for (auto _ : state) {
        selling_detail::SaleRequest r;
        r.cart = random_cart(rng);
        r.customer_name = "Walk-in";
        r.method = "Cash";
        r.paid = 20000;
        r.served_by = "Jane";
        r.order_disc = 100;
        std::lock_guard lock(db_write_lock());
        benchmark::DoNotOptimize(selling_detail::complete_sale_autocommit(r));
    }
    state.counters["sales_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompleteSale_EachStatementCommitted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_NextSaleRef_FirstOfTheDay(benchmark::State& state) {
    bench::ShopShape shape;
    shape.sales = static_cast<int>(state.range(0));
    bench::open_shop_for_reading(shape);
    set_test_clock("2025-07-01T08:00:00");
    for (auto _ : state)
        benchmark::DoNotOptimize(next_sale_ref());
}
BENCHMARK(BM_NextSaleRef_FirstOfTheDay)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMicrosecond);

// 100,000 products: odd ids carry a 13-digit code, even ids a UPC-A code stored as EAN-13 (a leading 0),
// and every 1000th a short code stored with extra zeros.
void open_catalogue() {
    static const fs::path file = [] {
        fs::path f = bench::bench_dir() / "catalogue.db";
        bench::use_db(f);
        init_db();
        ex("INSERT INTO products (sku, name, selling_price, stock_qty) "
           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
           "SELECT CASE WHEN n % 1000 = 0 THEN printf('000%d', n) WHEN n % 2 = 1 THEN printf('5%012d', n) "
           "ELSE printf('0%012d', n) END, 'Product ' || n, 1000, 10 FROM c",
           {CATALOGUE_PRODUCTS});
        return f;
    }();
    bench::use_db(file);
}

void scan(benchmark::State& state, const std::string& code, bool expect_hit) {
    open_catalogue();
    if (find_product_by_code(code).has_value() != expect_hit) {
        state.SkipWithError("unexpected scan result");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(find_product_by_code(code));
}

void BM_FindProductByCode_Hit(benchmark::State& state) {
    scan(state, "5000000054321", true);
}
BENCHMARK(BM_FindProductByCode_Hit)->Unit(benchmark::kMicrosecond);

void BM_FindProductByCode_Miss(benchmark::State& state) {
    scan(state, "9999999999999", false);
}
BENCHMARK(BM_FindProductByCode_Miss)->Unit(benchmark::kMicrosecond);

// A UPC-A scan of a product stored as EAN-13 with a leading 0.
void BM_FindProductByCode_LeadingZeroVariant(benchmark::State& state) {
    scan(state, "000000054322", true);
}
BENCHMARK(BM_FindProductByCode_LeadingZeroVariant)->Unit(benchmark::kMicrosecond);

// A code stored with more leading zeros than scanned, found only by the all-digit fallback.
void BM_FindProductByCode_DigitsFallback(benchmark::State& state) {
    scan(state, "054000", true);
}
BENCHMARK(BM_FindProductByCode_DigitsFallback)->Unit(benchmark::kMicrosecond);

}  // namespace
