// Tax figures on the shared shop, with a year (200,000 sales) and ten years (2,000,000) of history: the taxes
// screen recomputes them on every period change.
#include <benchmark/benchmark.h>

#include "foundation/db.h"
#include "support/bench_shop.h"
#include "tax/payroll.h"
#include "tax/tax_engine.h"

namespace {

// Called before the timed loop, so generating or opening the shop is not measured. At the default
// 548 sales a day, 200,000 sales span 365 days from 2024-07-01 and 2,000,000 span 3,650 days.
void shop(const benchmark::State& state) {
    tarvelo::bench::ShopShape shape;
    shape.sales = static_cast<int>(state.range(0));
    tarvelo::bench::open_shop_for_reading(shape);
}

// The period covers the whole of the smaller shop but about a tenth of the larger, so the gap
// between the two results shows what older history costs.
void BM_TaxFigures_Year(benchmark::State& state) {
    shop(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::tax_figures("2024-07-01", "2025-06-30"));
}
BENCHMARK(BM_TaxFigures_Year)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// June 2025 holds about 16,000 sales in both shops, so the data inside the period is nearly equal.
void BM_TaxFigures_Month(benchmark::State& state) {
    shop(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::tax_figures("2025-06-01", "2025-06-30"));
}
BENCHMARK(BM_TaxFigures_Month)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_TaxFigures_AllTime(benchmark::State& state) {
    shop(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::tax_figures());
}
BENCHMARK(BM_TaxFigures_AllTime)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_AnnualTurnover(benchmark::State& state) {
    shop(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::annual_turnover());
}
BENCHMARK(BM_AnnualTurnover)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// The taxes screen's whole recompute for 14 taxes: figures once, then each tax's amount and status.
void BM_TaxesScreenRecompute(benchmark::State& state) {
    shop(state);
    for (auto _ : state) {
        // Figures, profile and turnover do not depend on the single tax, so they are fetched
        // before the loop and passed to each one.
        auto figs = tarvelo::tax_figures("2024-07-01", "2025-06-30");
        auto profile = tarvelo::tax_profile();
        double turnover = tarvelo::annual_turnover();
        for (const auto& t : tarvelo::q("SELECT name, calc, rate, amount FROM taxes ORDER BY name")) {
            double due = tarvelo::compute_tax(t.text("calc"), t.num("rate"), t.num("amount"), figs);
            benchmark::DoNotOptimize(tarvelo::tax_status(t.text("name"), t.text("calc"), due, figs, profile, turnover));
        }
    }
}
BENCHMARK(BM_TaxesScreenRecompute)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// Needs no shop. Gross starts at 200,000 and rises by 1,000 a pass, so the input differs each time
// and the average covers as wide a range as the passes reach.
void BM_ComputePayslip(benchmark::State& state) {
    double gross = 200000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvelo::compute_payslip(gross, 25000));
        gross += 1000;
    }
}
BENCHMARK(BM_ComputePayslip)->Unit(benchmark::kMicrosecond);

}  // namespace
