// An agent's busy year: 2,000 float transactions a day for a year on four lines. What the agency page reads
// for one fill (the day summary with the balances, today's newest 200 transactions) against recording one
// deposit, and the day summary without its index as the reference of a scan.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "agency/float_ledger.h"
#include "agency/float_report.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"

namespace {

namespace fs = std::filesystem;

constexpr int DAYS = 365;
constexpr int PER_DAY = 2000;

std::string day(int d) {
    const auto t = tarvelo::parse_local_moment("2024-01-01T08:00:00");
    return tarvelo::iso_day(*t + std::chrono::hours(24 * d));
}

fs::path make_agency() {
    fs::path dir = fs::temp_directory_path() / ("tarvelo-agencybench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / "bench.db").c_str(), 1);
    tarvelo::reset_db_path();
    tarvelo::set_test_clock(day(DAYS - 1) + "T17:00:00");
    tarvelo::init_db();
    const char* lines[] = {"MTN line", "Airtel line", "Stanbic agency", "Centenary agency"};
    for (const char* l : lines)
        tarvelo::add_float_account(l, 50000000, "MTN");
    tarvelo::set_opening_cash(50000000);
    static const char* types[] = {"Customer deposit (cash in)", "Customer withdrawal (cash out)",
                                  "Customer deposit (cash in)", "Customer withdrawal (cash out)",
                                  "Buy float (top-up)",         "Commission received"};
    tarvelo::in_transaction([&] {
        for (int d = 0; d < DAYS; ++d) {
            const std::string date = day(d);
            for (int i = 0; i < PER_DAY; ++i) {
                char ts[40];
                std::snprintf(ts, sizeof ts, "%sT%02d:%02d:%02d", date.c_str(), 7 + i / 180, (i / 3) % 60, i % 60);
                tarvelo::ex(
                    "INSERT INTO float_txns (ts, txn_date, account_id, account_name, txn_type, amount, "
                    "commission, ref, notes, username) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', 'agent')",
                    {std::string(ts), date, 1 + i % 4, lines[i % 4], types[i % 6], 5000.0 + (i % 97) * 1000, 175.0,
                     "07" + std::to_string(70000000 + i)});
            }
        }
    });
    return dir;
}

const fs::path& shop() {
    static const fs::path dir = make_agency();
    return dir;
}

// The agency page's fill: cards and balances, then today's list.
void BM_AgencyPageFill(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        auto s = tarvelo::float_summary();
        auto rows = tarvelo::float_txns_for();
        benchmark::DoNotOptimize(s.count + static_cast<std::int64_t>(rows.size()));
    }
}
BENCHMARK(BM_AgencyPageFill)->Unit(benchmark::kMillisecond);

// The reference unit: one customer deposit, as the Record button makes it.
void BM_RecordDeposit(benchmark::State& state) {
    shop();
    const auto mtn = tarvelo::list_float_accounts(false).front().id;
    for (auto _ : state)
        tarvelo::record_float_txn(mtn, "Customer deposit (cash in)", 1000, 0, "", "", "bench");
}
BENCHMARK(BM_RecordDeposit)->Unit(benchmark::kMillisecond);

// The same day figures read past the index: what the page would cost if each fill scanned the year.
void BM_DaySummaryScanningTheYear(benchmark::State& state) {
    shop();
    const std::string today = tarvelo::today_iso();
    for (auto _ : state) {
        auto r = tarvelo::q1(
            "SELECT COUNT(*) AS n, COALESCE(SUM(commission), 0) AS c FROM float_txns NOT INDEXED "
            "WHERE txn_date = ?",
            {today});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DaySummaryScanningTheYear)->Unit(benchmark::kMillisecond);

// The owner's month report over 60,000 transactions.
void BM_MonthReport(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        auto f = tarvelo::float_report(day(DAYS - 30), day(DAYS - 1));
        benchmark::DoNotOptimize(f.count);
    }
}
BENCHMARK(BM_MonthReport)->Unit(benchmark::kMillisecond);

}  // namespace
