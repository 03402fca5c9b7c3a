// Day-end, period and dashboard figures as years pile up: every figure on the shared shop with 200,000 past sales
// (a busy year) and with 2,000,000 (ten such years). A figure that costs more at 2,000,000 reads history it does not
// show. Compare each benchmark's /2000000 line with its /200000 line of the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "agency/float_report.h"
#include "foundation/users.h"
#include "inventory/stock_analytics.h"
#include "pharmacy/steward.h"
#include "reporting/dashboard.h"
#include "reporting/dayend.h"
#include "reporting/period.h"
#include "reporting/report_figures.h"
#include "reporting/report_kinds.h"
#include "selling/sales.h"
#include "support/bench_shop.h"

namespace {

using namespace tarvelo;

bench::ShopShape spec_of(const benchmark::State& state) {
    bench::ShopShape shape;
    shape.sales = static_cast<int>(state.range(0));
    return shape;
}

// The shop's last day is 2025-06-30: its month, and the year that ends with it.
constexpr const char* MONTH_START = "2025-06-01";
constexpr const char* YEAR_START = "2024-07-01";
constexpr const char* LAST_DAY = "2025-06-30";

template <class F>
void reading(benchmark::State& state, F figure) {
    bench::open_shop_for_reading(spec_of(state));
    for (auto _ : state)
        benchmark::DoNotOptimize(figure());
}

void BM_DashboardOverview_Retail(benchmark::State& state) {
    reading(state, [] { return dashboard_overview(DashboardTrade::Retail); });
}
void BM_DashboardOverview_Services(benchmark::State& state) {
    reading(state, [] { return dashboard_overview(DashboardTrade::Services); });
}
void BM_PeriodReport_Month(benchmark::State& state) {
    reading(state, [] { return period_report(MONTH_START, LAST_DAY); });
}
void BM_PeriodReport_Year(benchmark::State& state) {
    reading(state, [] { return period_report(YEAR_START, LAST_DAY); });
}
void BM_PeriodReport_Day(benchmark::State& state) {
    reading(state, [] { return period_report(LAST_DAY, LAST_DAY); });
}
void BM_BusinessReportText_Month(benchmark::State& state) {
    reading(state, [] { return business_report_text(MONTH_START, LAST_DAY); });
}
// The Day / Cash-up tab: the Z-report and the sales that can be voided.
void BM_DayTab(benchmark::State& state) {
    reading(state, [] {
        auto z = zreport(LAST_DAY);
        return voidable_sales(LAST_DAY).size() + static_cast<std::size_t>(z.summary.count);
    });
}
// The Debtors tab of the point of sale.
void BM_DebtorsTab(benchmark::State& state) {
    reading(state, [] { return list_debtors().size() + static_cast<std::size_t>(debtors_total().count); });
}
// The quick-sell list of the point of sale: revenue of every product over all time.
void BM_TopSellers(benchmark::State& state) {
    reading(state, [] { return top_sellers(); });
}
void BM_StaffPerformance_Year(benchmark::State& state) {
    reading(state, [] { return staff_performance(YEAR_START, LAST_DAY); });
}
void BM_CommissionReport_Year(benchmark::State& state) {
    reading(state, [] { return commission_report(YEAR_START, LAST_DAY); });
}
void BM_MomoReport_Month(benchmark::State& state) {
    reading(state, [] { return momo_report(MONTH_START, LAST_DAY); });
}
void BM_BalanceSheet(benchmark::State& state) {
    reading(state, [] { return balance_sheet(); });
}

// The report tabs, each as it computes when shown: the dated ones over the last month, as they open.
void BM_Tab_ProfitAndLoss(benchmark::State& state) {
    reading(state, [] { return profit_and_loss(); });
}
void BM_Tab_SalesReport_Month(benchmark::State& state) {
    reading(state, [] { return sales_list(MONTH_START, LAST_DAY); });
}
void BM_Tab_InventoryValuation(benchmark::State& state) {
    reading(state, [] { return inventory_valuation(); });
}
void BM_Tab_StockAlerts(benchmark::State& state) {
    reading(state, [] {
        return amc_restock().size() + expiring_soon(30).size() + reorder_list().size() + dead_stock(60).size();
    });
}
void BM_Tab_Stewardship(benchmark::State& state) {
    reading(state, [] {
        return steward_summary(bench::days_before(LAST_DAY, 30), LAST_DAY).sold + steward_recent(200).size();
    });
}
void BM_Tab_StaffPerformance_Month(benchmark::State& state) {
    reading(state, [] { return staff_performance(MONTH_START, LAST_DAY); });
}
void BM_Tab_AgencyReport_Month(benchmark::State& state) {
    reading(state, [] { return float_report(MONTH_START, LAST_DAY); });
}
void BM_Tab_AuditLog(benchmark::State& state) {
    reading(state, [] { return audit_entries(400); });
}

#define FLAT(bm) BENCHMARK(bm)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)
FLAT(BM_DashboardOverview_Retail);
FLAT(BM_DashboardOverview_Services);
FLAT(BM_PeriodReport_Month);
FLAT(BM_PeriodReport_Year);
FLAT(BM_PeriodReport_Day);
FLAT(BM_BusinessReportText_Month);
FLAT(BM_DayTab);
FLAT(BM_DebtorsTab);
FLAT(BM_TopSellers);
FLAT(BM_StaffPerformance_Year);
FLAT(BM_CommissionReport_Year);
FLAT(BM_MomoReport_Month);
FLAT(BM_BalanceSheet);
FLAT(BM_Tab_ProfitAndLoss);
FLAT(BM_Tab_SalesReport_Month);
FLAT(BM_Tab_InventoryValuation);
FLAT(BM_Tab_StockAlerts);
FLAT(BM_Tab_Stewardship);
FLAT(BM_Tab_StaffPerformance_Month);
FLAT(BM_Tab_AgencyReport_Month);
FLAT(BM_Tab_AuditLog);

// Every printable kind over the last month, as the Printable Reports tab shows it.
[[maybe_unused]] const bool g_report_kinds = [] {
    for (const auto& kind : REPORT_KINDS) {
        const std::string key(kind.key);
        benchmark::RegisterBenchmark(
            ("BM_ReportText/" + key).c_str(),
            [key](benchmark::State& state) { reading(state, [&] { return report_text(key, MONTH_START, LAST_DAY); }); })
            ->Arg(200000)
            ->Arg(2000000)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

// Writers on a copy of the shop. One void of a three-line sale per iteration: its lock, transaction, stock returns
// and audit entry.
void BM_VoidSale(benchmark::State& state) {
    bench::open_shop_copy(spec_of(state), "void");
    std::int64_t id = static_cast<std::int64_t>(state.range(0)) - 600;  // the last day's sales
    id -= id % 3;                                                       // ids 3k hold three lines
    for (auto _ : state) {
        if ((id - 1) % 100 == 0)
            id -= 3;  // voided in the shop already
        void_sale(id, "bench", "Boss");
        id -= 3;
    }
}
BENCHMARK(BM_VoidSale)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_RecordCashup(benchmark::State& state) {
    bench::open_shop_copy(spec_of(state), "cashup");
    for (auto _ : state)
        benchmark::DoNotOptimize(record_cashup(LAST_DAY, "Jane", 50000.0, 1000000.0));
}
BENCHMARK(BM_RecordCashup)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

}  // namespace
