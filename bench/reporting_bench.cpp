// Day-end and period figures over a busy shop's year: 200,000 sales as the till stores them. The period
// figures read on three threads; their CPU column is the whole process's.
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
#include "reporting/dashboard.h"
#include "reporting/dayend.h"
#include "reporting/period.h"

namespace {

namespace fs = std::filesystem;

constexpr int SALES = 200000;
constexpr int PRODUCTS = 2000;

// The day of the i-th of n records spread in order over 2024, a leap year of 366 days: a till stores its sales
// as the days pass, so ids grow with the date.
std::string day_of(int i, int n) {
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int d = static_cast<int>(static_cast<long long>(i) * 366 / n), m = 0;
    while (d >= month_days[m])
        d -= month_days[m++];
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-%02d-%02d", m + 1, d + 1);
    return buf;
}

// 200,000 sales in one year, written as sale completion writes them: the sale, one to three lines, a stock
// movement per line, a commission row for every tenth sale; one in a hundred voided with its return movements;
// one in twenty on credit, some of them part-paid.
fs::path make_shop() {
    fs::path dir = fs::temp_directory_path() / ("tarvelo-reportbench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / "bench.db").c_str(), 1);
    tarvelo::reset_db_path();
    tarvelo::set_test_clock("2024-12-31T18:00:00");
    tarvelo::init_db();
    static const char* methods[] = {"Cash", "Cash", "Cash", "Mobile Money", "Card", "Bank Transfer", "Split"};
    static const char* cashiers[] = {"Jane", "Peter", "Amina", "Okello", "Ruth"};
    tarvelo::in_transaction([] {
        using tarvelo::ex;
        for (int p = 1; p <= PRODUCTS; ++p)
            ex("INSERT INTO products (name, cost_price, selling_price, stock_qty, kind) VALUES (?, ?, ?, 50, ?)",
               {"Product " + std::to_string(p), 100.0 * (p % 50 + 1), 150.0 * (p % 50 + 1),
                p % 40 == 0 ? "Service" : "Product"});
        std::string last_day;
        long long first_of_day = -1;
        for (int i = 0; i < SALES; ++i) {
            const std::string day = day_of(i, SALES);
            if (day != last_day) {
                last_day = day;
                first_of_day = i - 1;
            }
            const std::string ref =
                "S" + day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2) + "-" + std::to_string(i - first_of_day);
            const bool voided = i % 100 == 0;
            const bool credit = i % 20 == 7;
            const std::string method = credit ? "Credit / Account" : methods[i % 7];
            const int lines = i % 3 + 1;
            double total = 0;
            for (int l = 0; l < lines; ++l)
                total += 150.0 * ((i + l) % 50 + 1);
            const double paid = credit ? (i % 40 == 7 ? total / 2 : 0.0) : total;
            const bool momo = method == "Mobile Money";
            const auto sale_id = *ex(
                "INSERT INTO sales (sale_ref, sale_date, customer_name, subtotal, discount, vat, total, paid_amount, "
                "payment_method, status, served_by, momo_provider, momo_ref, staff, commission, voided) "
                "VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {ref, day, credit ? "Customer " + std::to_string(i % 500) : "Walk-in", total, total * 18 / 118, total,
                 paid, method, credit ? "Credit" : "Completed", cashiers[i % 5], momo ? (i % 2 ? "MTN" : "Airtel") : "",
                 momo ? "T" + std::to_string(i) : "", i % 10 == 0 ? cashiers[(i / 10) % 5] : "",
                 i % 10 == 0 ? 50.0 : 0.0, voided ? 1 : 0});
            for (int l = 0; l < lines; ++l) {
                const int product = (i + l) % PRODUCTS + 1;
                const double price = 150.0 * ((i + l) % 50 + 1);
                const auto item_id =
                    *ex("INSERT INTO sale_items (sale_id, product_id, product_name, unit, qty, unit_price, line_total, "
                        "staff, commission) VALUES (?, ?, ?, 'pcs', 1, ?, ?, '', 0)",
                        {sale_id, product, "Product " + std::to_string(product), price, price});
                ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, "
                   "created_at) VALUES (?, 'x', ?, 'Sale', -1, ?, ?)",
                   {product, day, "Sale " + ref, day + "T10:00:00"});
                if (voided)
                    ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, "
                       "created_at) VALUES (?, 'x', ?, 'Void return', 1, ?, ?)",
                       {product, day, "Void of " + ref, day + "T11:00:00"});
                if (i % 10 == 0 && l == 0)
                    ex("INSERT INTO commissions (sale_id, sale_item_id, sale_date, staff, pct, amount) "
                       "VALUES (?, ?, ?, ?, 10, 50)",
                       {sale_id, item_id, day, cashiers[(i / 10) % 5]});
            }
        }
        for (int i = 0; i < 3000; ++i)
            ex("INSERT INTO expenses (expense_date, total, vat) VALUES (?, 5900, 900)", {day_of(i, 3000)});
        for (int i = 0; i < 1000; ++i) {
            ex("INSERT INTO invoices (issue_date, total, vat, paid_amount, status) VALUES (?, 118000, 18000, 50000, "
               "'Partially Paid')",
               {day_of(i, 1000)});
            ex("INSERT INTO invoice_payments (pay_date, amount) VALUES (?, 50000)", {day_of(i, 1000)});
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

void BM_PeriodReport_Month_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::period_report("2024-06-01", "2024-06-30"));
}
BENCHMARK(BM_PeriodReport_Month_200kSales)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PeriodReport_Year_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::period_report("2024-01-01", "2024-12-31"));
}
BENCHMARK(BM_PeriodReport_Year_200kSales)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PeriodReport_Day_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::period_report("2024-06-15", "2024-06-15"));
}
BENCHMARK(BM_PeriodReport_Day_200kSales)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The landing page as a shop opens it on the last day of the year: its tiles, low-stock list, best sellers of all
// time and the latest sales.
void BM_DashboardOverview_Retail_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::dashboard_overview(tarvelo::DashboardTrade::Retail));
}
BENCHMARK(BM_DashboardOverview_Retail_200kSales)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DashboardOverview_Services_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::dashboard_overview(tarvelo::DashboardTrade::Services));
}
BENCHMARK(BM_DashboardOverview_Services_200kSales)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_BusinessReportText_Month_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::business_report_text("2024-06-01", "2024-06-30"));
}
BENCHMARK(BM_BusinessReportText_Month_200kSales)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_StaffPerformance_Year_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::staff_performance("2024-01-01", "2024-12-31"));
}
BENCHMARK(BM_StaffPerformance_Year_200kSales)->Unit(benchmark::kMillisecond);

void BM_CommissionReport_Year_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::commission_report("2024-01-01", "2024-12-31"));
}
BENCHMARK(BM_CommissionReport_Year_200kSales)->Unit(benchmark::kMillisecond);

void BM_BalanceSheet_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::balance_sheet());
}
BENCHMARK(BM_BalanceSheet_200kSales)->Unit(benchmark::kMillisecond);

void BM_ZReport_Day_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::zreport("2024-06-15"));
}
BENCHMARK(BM_ZReport_Day_200kSales)->Unit(benchmark::kMillisecond);

void BM_MomoReport_Month_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::momo_report("2024-06-01", "2024-06-30"));
}
BENCHMARK(BM_MomoReport_Month_200kSales)->Unit(benchmark::kMillisecond);

void BM_ListDebtors_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::list_debtors());
}
BENCHMARK(BM_ListDebtors_200kSales)->Unit(benchmark::kMillisecond);

void BM_DebtorsTotal_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::debtors_total());
}
BENCHMARK(BM_DebtorsTotal_200kSales)->Unit(benchmark::kMillisecond);

// One void of a three-line sale per iteration: its lock, transaction, stock returns and audit entry.
void BM_VoidSale_200kSales(benchmark::State& state) {
    shop();
    static std::int64_t id = 3;  // sales 3, 6, 9, ... carry three lines; each run goes on from the last
    for (auto _ : state) {
        if (id % 100 == 1)
            id += 3;  // already voided in the shop
        tarvelo::void_sale(id, "bench", "Boss");
        id += 3;
    }
}
BENCHMARK(BM_VoidSale_200kSales)->Unit(benchmark::kMillisecond);

void BM_RecordCashup_200kSales(benchmark::State& state) {
    shop();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::record_cashup("2024-06-15", "Jane", 50000.0, 1000000.0));
}
BENCHMARK(BM_RecordCashup_200kSales)->Unit(benchmark::kMillisecond);

}  // namespace
