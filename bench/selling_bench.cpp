// Selling costs on a shop with years of data: a sale with durable commits against the same sale committed one
// statement at a time, and the scanner's product lookup on a large catalogue.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "selling/sales.h"
#include "selling/selling_detail.h"
#include "selling/stock.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

constexpr int SHOP_PRODUCTS = 20000;
constexpr int SHOP_PAST_SALES = 200000;
constexpr int CATALOGUE_PRODUCTS = 100000;

fs::path bench_dir_path() {
    return fs::temp_directory_path() / ("tarvelo-selling-bench-" + std::to_string(::getpid()));
}

fs::path bench_dir() {
    static const fs::path dir = [] {
        fs::path d = bench_dir_path();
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

// 20,000 stocked products with a lot each, and 200,000 past sales of three lines over the two years before
// today, written in bulk.
fs::path shop_template() {
    static const fs::path file = [] {
        fs::path f = bench_dir() / "shop-template.db";
        use_db(f);
        set_test_clock("2025-06-30T10:00:00");
        init_db();
        in_transaction([] {
            ex("INSERT INTO products (sku, name, selling_price, stock_qty, vat_applicable, kind) "
               "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
               "SELECT printf('6%012d', n), 'Product ' || n, 500 + n % 50 * 100, 1000000, n % 2, 'Product' FROM c",
               {SHOP_PRODUCTS});
            ex("INSERT INTO product_batches (product_id, batch_no, expiry_date, qty_received, qty_remaining, "
               "received_date) SELECT id, 'B' || id, '2027-01-01', 1000000, 1000000, '2025-01-01' FROM products");
            ex("INSERT INTO sales (sale_ref, sale_date, subtotal, total, paid_amount, served_by) "
               "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < ? - 1) "
               "SELECT 'S' || strftime('%Y%m%d', '2023-06-30', '+' || (n / 274) || ' days') || '-' || "
               "printf('%03d', n % 274 + 1), date('2023-06-30', '+' || (n / 274) || ' days'), 3000, 3000, 3000, "
               "'Jane' FROM c",
               {SHOP_PAST_SALES});
            for (int k = 0; k < 3; ++k)
                ex("INSERT INTO sale_items (sale_id, product_id, product_name, unit, qty, unit_price, line_total) "
                   "SELECT id, (id * 7 + ? * 13) % ? + 1, 'Product', 'pcs', 1, 1000, 1000 FROM sales",
                   {k, SHOP_PRODUCTS});
        });
        return f;
    }();
    return file;
}

// A fresh copy of the shop for each benchmark, so both ways of committing start from the same file.
void open_shop_copy(const std::string& name) {
    fs::path f = bench_dir() / (name + ".db");
    fs::remove(f);
    fs::copy_file(shop_template(), f);
    use_db(f);
    set_test_clock("2025-06-30T10:00:00");
}

std::vector<CartLine> random_cart(std::mt19937& rng) {
    std::vector<CartLine> cart;
    for (int i = 0; i < 5; ++i) {
        CartLine l;
        l.product_id = 1 + static_cast<std::int64_t>(rng() % SHOP_PRODUCTS);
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

void BM_CompleteSale_OneTransaction(benchmark::State& state) {
    open_shop_copy("durable");
    std::mt19937 rng(7);
    for (auto _ : state) {
        auto cart = random_cart(rng);
        benchmark::DoNotOptimize(complete_sale(cart, "Walk-in", "Cash", 20000, "Jane", 100.0));
    }
    state.counters["sales_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompleteSale_OneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The baseline: the same sale with every statement committed on its own.
void BM_CompleteSale_EachStatementCommitted(benchmark::State& state) {
    open_shop_copy("autocommit");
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

void BM_TopSellers(benchmark::State& state) {
    open_shop_copy("top");
    for (auto _ : state)
        benchmark::DoNotOptimize(top_sellers());
}
BENCHMARK(BM_TopSellers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NextSaleRef_FirstOfTheDay(benchmark::State& state) {
    open_shop_copy("ref");
    for (auto _ : state)
        benchmark::DoNotOptimize(next_sale_ref());
}
BENCHMARK(BM_NextSaleRef_FirstOfTheDay)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 100,000 products: odd ids carry a 13-digit code, even ids a UPC-A code stored as EAN-13 (a leading 0),
// and every 1000th a short code stored with extra zeros.
void open_catalogue() {
    static const fs::path file = [] {
        fs::path f = bench_dir() / "catalogue.db";
        use_db(f);
        init_db();
        ex("INSERT INTO products (sku, name, selling_price, stock_qty) "
           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
           "SELECT CASE WHEN n % 1000 = 0 THEN printf('000%d', n) WHEN n % 2 = 1 THEN printf('5%012d', n) "
           "ELSE printf('0%012d', n) END, 'Product ' || n, 1000, 10 FROM c",
           {CATALOGUE_PRODUCTS});
        return f;
    }();
    use_db(file);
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

struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(bench_dir_path(), ec);
    }
} cleanup;

}  // namespace
