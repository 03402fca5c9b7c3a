// The point of sale on a large catalogue: building the page (product rows loaded and listed) and one key typed in
// the search field, offscreen.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "pos/pos_page.h"
#include "pos/sell_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

constexpr int PRODUCTS = 20000;

fs::path bench_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("tarvelo-pos-bench-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d / "app");
        return d;
    }();
    return dir;
}

// 20,000 products in stock, a third with a generic name, a few low on stock, one service in fifty.
ui::App& shop() {
    static ui::App* app = [] {
        ::setenv("TARVELO_DB", (bench_dir() / "shop.db").c_str(), 1);
        set_app_dir_for_tests(bench_dir() / "app");
        reset_db_path();
        set_test_clock("2025-06-30T10:00:00");
        init_db();
        in_transaction([] {
            ex("INSERT INTO products (sku, name, generic_name, selling_price, stock_qty, reorder_level, "
               "vat_applicable, kind, drug_class, active) "
               "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
               "SELECT printf('6%012d', n), 'Product ' || n || CASE n % 7 WHEN 0 THEN ' syrup' ELSE ' tabs' END, "
               "CASE n % 3 WHEN 0 THEN 'Generic ' || (n % 500) ELSE '' END, 500 + n % 50 * 100, "
               "CASE n % 40 WHEN 0 THEN 3 ELSE 1000 END, 5, n % 2, "
               "CASE n % 50 WHEN 0 THEN 'Service' ELSE 'Product' END, 'OTC', 1 FROM c",
               {PRODUCTS});
        });
        auto* a = new ui::App(false);
        a->user = User{"admin", "Administrator", "Admin"};
        a->resize(1320, 860);
        return a;
    }();
    return *app;
}

// The page's own query, for how much of the build is the database.
void BM_ProductRowsQuery(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        auto rows =
            q("SELECT id, name, selling_price, stock_qty, unit, vat_applicable, generic_name, drug_class, kind, "
              "reorder_level FROM products WHERE active = 1 AND (stock_qty > 0 OR kind = 'Service') "
              "ORDER BY name");
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_ProductRowsQuery)->Unit(benchmark::kMillisecond);

void BM_BuildPosPage(benchmark::State& state) {
    auto& app = shop();
    for (auto _ : state) {
        auto page = std::make_unique<ui::PosPage>(&app);
        benchmark::DoNotOptimize(page.get());
    }
    state.counters["products"] = PRODUCTS;
}
BENCHMARK(BM_BuildPosPage)->Unit(benchmark::kMillisecond);

// One key in the search field: the filter over every row and the first row's photo look-up.
void BM_FilterKeystroke(benchmark::State& state) {
    auto& app = shop();
    ui::PosPage page(&app);
    auto* search = page.findChild<QLineEdit*>("pos_search");
    const char* texts[] = {"produc", "product 1", "generic 4", "syr"};
    std::size_t i = 0;
    for (auto _ : state) {
        search->setText(texts[i++ % 4]);
        benchmark::DoNotOptimize(page.sell_screen()->listed_count());
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_dir(), ec);
    return 0;
}
