// The taxes tab of a busy shop (200,000 sales in a year): one period change, from the button to the redrawn list,
// cards and figures, offscreen. A full scan of the year's sales is measured beside it as the machine's yardstick.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/background.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "tax/tax_engine.h"
#include "tax/tax_list.h"
#include "tax/taxes_tab.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

constexpr int SALES = 200000;
constexpr int PRODUCTS = 2000;

fs::path bench_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("tarvelo-taxes-bench-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d / "app");
        return d;
    }();
    return dir;
}

// 200,000 sales over 2024 (one in a hundred voided), each with a stock movement; expenses, invoices and a
// monthly payroll of ten staff; the Uganda tax list.
ui::App& shop() {
    static ui::App* app = [] {
        ::setenv("TARVELO_DB", (bench_dir() / "shop.db").c_str(), 1);
        set_app_dir_for_tests(bench_dir() / "app");
        reset_db_path();
        set_test_clock("2024-12-31T18:00:00");
        init_db();
        in_transaction([] {
            ex("INSERT INTO products (name, cost_price, selling_price) "
               "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?) "
               "SELECT 'Product ' || n, 100 * (n % 50 + 1), 150 * (n % 50 + 1) FROM c",
               {PRODUCTS});
            ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) "
               "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < ? - 1) "
               "SELECT 'S' || strftime('%Y%m%d', date('2024-01-01', '+' || (n % 366) || ' days')) || '-' || "
               "printf('%03d', n / 366 + 1), date('2024-01-01', '+' || (n % 366) || ' days'), 11800, 1800, "
               "CASE WHEN n % 100 = 0 THEN 1 ELSE 0 END FROM c",
               {SALES});
            ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes) "
               "SELECT (id * 7) % ? + 1, 'x', sale_date, 'Sale', -1 - id % 2, 'Sale ' || sale_ref FROM sales",
               {PRODUCTS});
            ex("INSERT INTO expenses (expense_date, total, vat) "
               "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < 2999) "
               "SELECT date('2024-01-01', '+' || (n % 366) || ' days'), 5900, 900 FROM c");
            ex("INSERT INTO invoices (issue_date, total, vat, paid_amount) "
               "WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < 999) "
               "SELECT date('2024-01-01', '+' || (n * 3 % 366) || ' days'), 118000, 18000, 50000 FROM c");
            ex("INSERT INTO payroll (employee_id, employee_name, period, gross, paye, nssf_employee, nssf_employer, "
               "lst, net) WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < 119) "
               "SELECT n % 10 + 1, 'x', printf('2024-%02d', n / 10 + 1), 500000, 52000, 25000, 50000, 0, 423000 "
               "FROM c");
        });
        auto* a = new ui::App(false);
        a->user = User{"admin", "Administrator", "Admin"};
        a->resize(1320, 860);
        return a;
    }();
    return *app;
}

// The yardstick: one pass over the year's sales.
void BM_Reference_YearSalesScan(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(q1("SELECT SUM(total) AS t FROM sales WHERE voided = 0")->num("t"));
}
BENCHMARK(BM_Reference_YearSalesScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Opening the tab: built with this month's figures.
void BM_TaxesTab_Build(benchmark::State& state) {
    auto& app = shop();
    for (auto _ : state) {
        std::unique_ptr<QWidget> tab(ui::build_taxes_tab(app, nullptr));
        ui::wait_for_background_jobs();
        benchmark::DoNotOptimize(tab.get());
    }
}
BENCHMARK(BM_TaxesTab_Build)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A period button pressed, until the list, cards and figures box are redrawn with the new figures (worked out on
// a background worker). The buttons alternate so each press really changes the period; "This year" and "All
// time" read the whole year.
void BM_TaxesTab_PeriodChange(benchmark::State& state) {
    auto& app = shop();
    std::unique_ptr<QWidget> tab(ui::build_taxes_tab(app, nullptr));
    ui::wait_for_background_jobs();
    const char* buttons[] = {"tax_this_year", "tax_all_time", "tax_this_quarter", "tax_this_month"};
    QPushButton* pressed[4];
    for (int i = 0; i < 4; ++i)
        pressed[i] = tab->findChild<QPushButton*>(buttons[i]);
    std::size_t i = 0;
    for (auto _ : state) {
        pressed[i++ % 4]->click();
        ui::wait_for_background_jobs();
    }
}
BENCHMARK(BM_TaxesTab_PeriodChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window thread itself spends on a press of "This year": the click until control is back with the
// person (the figures follow from the worker).
void BM_TaxesTab_WholeYear_WindowThread(benchmark::State& state) {
    auto& app = shop();
    std::unique_ptr<QWidget> tab(ui::build_taxes_tab(app, nullptr));
    ui::wait_for_background_jobs();
    auto* year = tab->findChild<QPushButton*>("tax_this_year");
    for (auto _ : state) {
        year->click();
        state.PauseTiming();
        ui::wait_for_background_jobs();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TaxesTab_WholeYear_WindowThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's part of a whole-year press, on this thread: figures, turnover and every tax's status.
void BM_TaxOverview_WholeYear(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tax_overview(std::string("2024-01-01"), std::string("2024-12-31")));
}
BENCHMARK(BM_TaxOverview_WholeYear)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Its biggest piece: the period's figures alone.
void BM_TaxFigures_WholeYear(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tax_figures(std::string("2024-01-01"), std::string("2024-12-31")));
}
BENCHMARK(BM_TaxFigures_WholeYear)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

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
