// The product list of a big pharmacy: building the tab and switching the category filter must stay quick with
// 20,000 products, since every action on the list refills it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "inventory/product_list_tab.h"
#include "inventory/products.h"

namespace {

namespace fs = std::filesystem;

constexpr int CATEGORIES = 40;

void qt() {
    static int argc = 1;
    static char name[] = "desktop_inventory_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
}

// A pharmacy with `n` products in 40 categories, a tenth of them expiring, one in eight low on stock.
void make_shop(int n) {
    static int made = -1;
    if (made == n)
        return;
    fs::path dir = fs::temp_directory_path() / ("tarvelo-inventory-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / "bench.db").c_str(), 1);
    tarvelo::reset_db_path();
    tarvelo::init_db();
    tarvelo::set_setting("business_type", "Pharmacy / Clinic");
    tarvelo::in_transaction([&] {
        for (int i = 0; i < CATEGORIES; ++i)
            tarvelo::ex("INSERT INTO suppliers (name) VALUES (?)", {"Supplier " + std::to_string(i)});
        for (int p = 0; p < n; ++p)
            tarvelo::ex(
                "INSERT INTO products (name, category, unit, cost_price, selling_price, stock_qty, reorder_level, "
                "supplier_id, expiry_date) VALUES (?, ?, 'pcs', 800, 1200, ?, 5, ?, ?)",
                {"Product " + std::to_string(p), "Category " + std::to_string(p % CATEGORIES), p % 8 == 0 ? 2 : 40,
                 p % CATEGORIES + 1, p % 10 == 0 ? tarvelo::Value("2030-01-01") : tarvelo::Value()});
    });
    made = n;
}

void BM_ProductListQuery(benchmark::State& state) {
    make_shop(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::product_list());
}
BENCHMARK(BM_ProductListQuery)->Arg(20000)->Unit(benchmark::kMillisecond);

// Figures, expiry lines, category choices and the full table: what opening the page costs.
void BM_BuildProductListTab(benchmark::State& state) {
    make_shop(static_cast<int>(state.range(0)));
    qt();
    for (auto _ : state) {
        tarvelo::ui::ProductListTab tab(nullptr);
        benchmark::DoNotOptimize(&tab);
    }
}
BENCHMARK(BM_BuildProductListTab)->Arg(20000)->Unit(benchmark::kMillisecond);

// Choosing one category (500 rows) after another.
void BM_FilterByCategory(benchmark::State& state) {
    make_shop(static_cast<int>(state.range(0)));
    qt();
    tarvelo::ui::ProductListTab tab(nullptr);
    auto* filter = tab.findChild<QComboBox*>("category_filter");
    int i = 0;
    for (auto _ : state)
        filter->setCurrentIndex(1 + (i++ % CATEGORIES));
}
BENCHMARK(BM_FilterByCategory)->Arg(20000)->Unit(benchmark::kMillisecond);

// Back to "All" from a category: the whole list again.
void BM_FilterBackToAll(benchmark::State& state) {
    make_shop(static_cast<int>(state.range(0)));
    qt();
    tarvelo::ui::ProductListTab tab(nullptr);
    auto* filter = tab.findChild<QComboBox*>("category_filter");
    for (auto _ : state) {
        state.PauseTiming();
        filter->setCurrentIndex(1);
        state.ResumeTiming();
        filter->setCurrentIndex(0);
    }
}
BENCHMARK(BM_FilterBackToAll)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
