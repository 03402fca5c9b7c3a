// The stock alerts and the restocking guide over a large shop: 50,000 products and 200,000 sales (a year, one to
// three lines each, one in a hundred voided). Each analysis runs as the one set-based statement the program
// uses, and beside it in the per-product form (one query per product, each on its own connection as every
// operation opens its own) as a reference measured in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "inventory/iso_date.h"
#include "inventory/stock_analytics.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

constexpr int PRODUCTS = 50000;
constexpr int SALES = 200000;

std::string day_of(int i, int n) {
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int d = static_cast<int>(static_cast<long long>(i) * 366 / n), m = 0;
    while (d >= month_days[m])
        d -= month_days[m++];
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-%02d-%02d", m + 1, d + 1);
    return buf;
}

// The shop's folder goes when the run ends: each run makes its own, and a 60 MB file per run soon fills /tmp.
struct ShopFolder {
    fs::path dir;
    ~ShopFolder() {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
};

void make_shop() {
    static bool made = false;
    if (made)
        return;
    made = true;
    static ShopFolder folder;
    const fs::path dir = fs::temp_directory_path() / ("tarvelo-stockbench-" + std::to_string(::getpid()));
    folder.dir = dir;
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / "bench.db").c_str(), 1);
    reset_db_path();
    set_test_clock("2024-12-31T18:00:00");
    init_db();
    in_transaction([] {
        // Every tenth product never sells, one in fifty is a service, expiry dates spread over two years.
        ex("INSERT INTO products (name, unit, selling_price, stock_qty, reorder_level, expiry_date, kind, active) "
           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
           "SELECT 'Product ' || n, 'pcs', 100 + n % 50 * 100, n % 37, 5 + n % 7, "
           "CASE n % 3 WHEN 0 THEN date('2024-06-01', '+' || (n % 730) || ' days') ELSE '' END, "
           "CASE n % 50 WHEN 0 THEN 'Service' ELSE 'Product' END, 1 FROM c",
           {PRODUCTS});
        for (int i = 0; i < SALES; ++i) {
            const auto sale = *ex("INSERT INTO sales (sale_ref, sale_date, total, voided) VALUES (?, ?, 0, ?)",
                                  {"S" + std::to_string(i), day_of(i, SALES), i % 100 == 0 ? 1 : 0});
            for (int l = 0; l < i % 3 + 1; ++l) {
                std::int64_t product = (static_cast<std::int64_t>(i) * 7919 + l * 104729) % PRODUCTS + 1;
                if (product % 10 == 0)
                    ++product;
                ex("INSERT INTO sale_items (sale_id, product_id, product_name, qty, unit_price, line_total) "
                   "VALUES (?, ?, 'x', ?, 100, 100)",
                   {sale, product, 1 + l});
            }
        }
    });
}

void BM_DeadStock_SetBased(benchmark::State& state) {
    make_shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(dead_stock(60));
}

// The same rows, one query per product for its latest sale. Only the first 500 products: with no index of the sale
// lines by product (the sums replaced it) each query reads all the lines, and the whole catalogue would take hours;
// multiply by 100 to compare with the set-based run.
void BM_DeadStock_PerProduct(benchmark::State& state) {
    make_shop();
    for (auto _ : state) {
        const std::string cutoff = add_days(today_iso(), -60);
        std::size_t dead = 0;
        for (const auto& p : q("SELECT id FROM products WHERE active = 1 AND stock_qty > 0 ORDER BY id LIMIT 500")) {
            auto last =
                q1("SELECT MAX(s.sale_date) AS d FROM sale_items si JOIN sales s ON s.id = si.sale_id "
                   "WHERE si.product_id = ? AND COALESCE(s.voided, 0) = 0",
                   {p["id"]});
            if ((*last)["d"].is_null() || last->text("d") < cutoff)
                ++dead;
        }
        benchmark::DoNotOptimize(dead);
    }
}

void BM_AmcRestock_SetBased(benchmark::State& state) {
    make_shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(amc_restock(3, 2));
}

// Units sold in the window and first and last day, one query per product (the first 500, as above).
void BM_AmcRestock_PerProduct(benchmark::State& state) {
    make_shop();
    for (auto _ : state) {
        const std::string cutoff = add_days(today_iso(), -90);
        double total = 0;
        for (const auto& p : q("SELECT id FROM products WHERE active = 1 AND "
                               "COALESCE(NULLIF(kind, ''), 'Product') <> 'Service' ORDER BY id LIMIT 500")) {
            auto r =
                q1("SELECT COALESCE(SUM(CASE WHEN s.sale_date >= ? THEN si.qty END), 0) AS sold, "
                   "MIN(s.sale_date) AS first_sale, MAX(s.sale_date) AS last_sale "
                   "FROM sale_items si JOIN sales s ON s.id = si.sale_id "
                   "WHERE si.product_id = ? AND COALESCE(s.voided, 0) = 0",
                   {cutoff, p["id"]});
            total += r->num("sold");
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_ExpiringSoon(benchmark::State& state) {
    make_shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(expiring_soon(30));
}

void BM_ReorderList(benchmark::State& state) {
    make_shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(reorder_list());
}

}  // namespace

BENCHMARK(BM_DeadStock_SetBased)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeadStock_PerProduct)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AmcRestock_SetBased)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AmcRestock_PerProduct)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExpiringSoon)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReorderList)->Unit(benchmark::kMillisecond)->Iterations(3);
