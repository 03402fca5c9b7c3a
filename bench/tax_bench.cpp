// Tax figures over a busy shop's year: the taxes screen recomputes them on every period change.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "tax/payroll.h"
#include "tax/tax_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int SALES = 200000;
constexpr int PRODUCTS = 2000;

std::string day_of(int i) {
    // Spread over 2024, a leap year: 366 days.
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int d = i % 366, m = 0;
    while (d >= month_days[m])
        d -= month_days[m++];
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-%02d-%02d", m + 1, d + 1);
    return buf;
}

// 200,000 sales over a year (one in a hundred voided), each with one or two stock movements, plus expenses,
// invoices and a monthly payroll of 10 staff.
fs::path make_shop() {
    fs::path dir = fs::temp_directory_path() / ("tarvelo-taxbench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / "bench.db").c_str(), 1);
    tarvelo::reset_db_path();
    tarvelo::set_test_clock("2024-12-31T18:00:00");
    tarvelo::init_db();
    tarvelo::in_transaction([] {
        using tarvelo::ex;
        for (int p = 1; p <= PRODUCTS; ++p)
            ex("INSERT INTO products (name, cost_price, selling_price) VALUES (?, ?, ?)",
               {"Product " + std::to_string(p), 100.0 * (p % 50 + 1), 150.0 * (p % 50 + 1)});
        for (int i = 0; i < SALES; ++i) {
            const std::string day = day_of(i);
            const std::string ref =
                "S" + day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2) + "-" + std::to_string(i / 366 + 1);
            const int voided = i % 100 == 0;
            ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) VALUES (?, ?, ?, ?, ?)",
               {ref, day, 11800.0, 1800.0, voided});
            for (int line = 0; line <= i % 2; ++line)
                ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes) "
                   "VALUES (?, 'x', ?, 'Sale', ?, ?)",
                   {(i * 7 + line) % PRODUCTS + 1, day, -1.0 - line, "Sale " + ref});
            if (voided)
                ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes) "
                   "VALUES (?, 'x', ?, 'Void return', 1, ?)",
                   {(i * 7) % PRODUCTS + 1, day, "Void of " + ref});
        }
        for (int i = 0; i < 3000; ++i)
            ex("INSERT INTO expenses (expense_date, total, vat) VALUES (?, 5900, 900)", {day_of(i)});
        for (int i = 0; i < 1000; ++i)
            ex("INSERT INTO invoices (issue_date, total, vat, paid_amount) VALUES (?, 118000, 18000, 50000)",
               {day_of(i * 3)});
        for (int m = 1; m <= 12; ++m)
            for (int e = 0; e < 10; ++e) {
                char period[32];
                std::snprintf(period, sizeof period, "2024-%02d", m);
                ex("INSERT INTO payroll (employee_id, employee_name, period, gross, paye, nssf_employee, "
                   "nssf_employer, lst, net) VALUES (?, 'x', ?, 500000, 52000, 25000, 50000, 0, 423000)",
                   {e + 1, std::string(period)});
            }
    });
    return dir;
}

struct Shop {
    fs::path dir = make_shop();
    ~Shop() { fs::remove_all(dir); }
};

Shop& shop() {
    static Shop s;
    return s;
}

void BM_TaxFigures_Year_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::tax_figures("2024-01-01", "2024-12-31"));
}
BENCHMARK(BM_TaxFigures_Year_200kSales)->Unit(benchmark::kMillisecond);

void BM_TaxFigures_Month_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::tax_figures("2024-06-01", "2024-06-30"));
}
BENCHMARK(BM_TaxFigures_Month_200kSales)->Unit(benchmark::kMillisecond);

void BM_TaxFigures_AllTime_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::tax_figures());
}
BENCHMARK(BM_TaxFigures_AllTime_200kSales)->Unit(benchmark::kMillisecond);

void BM_AnnualTurnover_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::annual_turnover());
}
BENCHMARK(BM_AnnualTurnover_200kSales)->Unit(benchmark::kMillisecond);

// The taxes screen's whole recompute for 14 taxes: figures once, then each tax's amount and status.
void BM_TaxesScreenRecompute_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        auto figs = tarvelo::tax_figures("2024-01-01", "2024-12-31");
        auto profile = tarvelo::tax_profile();
        double turnover = tarvelo::annual_turnover();
        for (const auto& t : tarvelo::q("SELECT name, calc, rate, amount FROM taxes ORDER BY name")) {
            double due = tarvelo::compute_tax(t.text("calc"), t.num("rate"), t.num("amount"), figs);
            benchmark::DoNotOptimize(tarvelo::tax_status(t.text("name"), t.text("calc"), due, figs, profile, turnover));
        }
    }
}
BENCHMARK(BM_TaxesScreenRecompute_200kSales)->Unit(benchmark::kMillisecond);

void BM_ComputePayslip(benchmark::State& state) {
    shop();
    double gross = 200000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvelo::compute_payslip(gross, 25000));
        gross += 1000;
    }
}
BENCHMARK(BM_ComputePayslip)->Unit(benchmark::kMicrosecond);

}  // namespace
