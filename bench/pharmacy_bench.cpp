// The inspection pack over a year of a busy pharmacy: 200,000 sales (a fifth of the medicines prescription-only
// or controlled), 2,000 lots, write-offs and purchase orders. Beside it, as references measured in the same
// run: one plain read of the year's sale lines, and the year's period figures.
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
#include "inventory/iso_date.h"
#include "pharmacy/inspection_pack.h"
#include "pharmacy/lots.h"
#include "reporting/period.h"

namespace {

namespace fs = std::filesystem;

constexpr int SALES = 200000;
constexpr int PRODUCTS = 500;
constexpr int LOTS = 2000;

// The day of the i-th of n records spread in order over 2024 (366 days).
std::string day_of(int i, int n) {
    // Turns the index into a day of the year from 0 to 365, then takes off whole months until the
    // rest fits. For i = 100000 of 200000 the day is 183; removing January to June (182 days)
    // leaves 1 in month index 6, so 2024-07-02. The index must stay below n: i = n would give day
    // 366 and run past December. Dates never go backwards as i grows, which the sale numbering
    // relies on.
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int d = static_cast<int>(static_cast<long long>(i) * 366 / n), m = 0;
    while (d >= month_days[m])
        d -= month_days[m++];
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-%02d-%02d", m + 1, d + 1);
    return buf;
}

const char* drug_class(int p) {
    // Multiples of 25 are also multiples of 5, so the narrower test comes first. Over 500 products
    // this gives 20 controlled, 80 POM and 400 OTC.
    return p % 25 == 0 ? "Controlled" : p % 5 == 0 ? "POM" : "OTC";
}

fs::path make_pharmacy() {
    // The process id in the name keeps two runs at the same time from deleting each other's data.
    fs::path dir = fs::temp_directory_path() / ("tarvelo-pharmbench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / "bench.db").c_str(), 1);
    tarvelo::reset_db_path();
    // The clock stands on the last day of the data, so lots that expired during 2024 lie in the
    // past and the later ones ahead.
    tarvelo::set_test_clock("2024-12-31T18:00:00");
    tarvelo::init_db();
    // Static, so the lambda below can use it without a capture.
    static const char* cashiers[] = {"jane", "peter", "amina", "okello", "ruth"};
    // The whole year goes in as one transaction; a commit for each of the hundreds of thousands of
    // inserts would make the setup far slower.
    tarvelo::in_transaction([] {
        using tarvelo::ex;
        // Lots and sales below refer to products by number, so these rows must get ids 1 to 500.
        // That holds as long as they are the first in the table.
        for (int p = 1; p <= PRODUCTS; ++p)
            ex("INSERT INTO products (name, drug_class, cold_chain, cost_price, selling_price, stock_qty, unit) "
               "VALUES (?, ?, ?, ?, ?, 400, 'pcs')",
               {"Medicine " + std::to_string(p) + " 500mg tablets", drug_class(p), p % 25 == 3 ? 1 : 0,
                100.0 * (p % 50 + 1), 150.0 * (p % 50 + 1)});
        for (int l = 0; l < LOTS; ++l) {
            // Lots go round the products in turn, so each product has four: product 1 gets lots 0,
            // 500, 1000 and 1500.
            const int product = l % PRODUCTS + 1;
            // Expiries from a year back to three years ahead, so every status is there.
            const std::string expiry = l % 40 == 0 ? "" : tarvelo::add_days("2024-01-01", l * 7 % 1460);
            // One lot in 40 has no expiry. Lot 300 expires 2100 % 1460 = 640 days after the start
            // of 2024, on 2025-10-02. Each seventh lot is used up; the others keep 100 to 399 of
            // the 500 received, so what remains never exceeds what came in.
            ex("INSERT INTO product_batches (product_id, batch_no, expiry_date, qty_received, qty_remaining, "
               "cost_price, received_date) VALUES (?, ?, ?, 500, ?, ?, ?)",
               {product, "B" + std::to_string(10000 + l), expiry.empty() ? tarvelo::Value() : tarvelo::Value(expiry),
                l % 7 == 0 ? 0.0 : 100.0 + l % 300, 100.0 * (product % 50 + 1), day_of(l, LOTS)});
        }
        std::string last_day;
        long long first_of_day = -1;
        for (int i = 0; i < SALES; ++i) {
            const std::string day = day_of(i, SALES);
            // Numbering restarts at 1 each day. Storing i - 1 makes the first sale of the day
            // number 1: the second day starts at i = 547, so first_of_day is 546 and the reference
            // is S20240102-1. Days must arrive in order, or references would repeat.
            if (day != last_day) {
                last_day = day;
                first_of_day = i - 1;
            }
            const std::string ref =
                "S" + day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2) + "-" + std::to_string(i - first_of_day);
            // One to three lines a sale, so about 400,000 sale lines over the year.
            const int lines = i % 3 + 1;
            // A quarter of the sales carry a prescription, whatever medicines they hold; the rest
            // store empty strings. Voided sales are one in 100, and as 100 is a multiple of 4,
            // each of them has a prescription.
            const bool rx = i % 4 == 0;
            const auto sale_id = *ex(
                "INSERT INTO sales (sale_ref, sale_date, total, paid_amount, payment_method, status, served_by, "
                "prescriber_name, prescription_no, voided) VALUES (?, ?, 3000, 3000, 'Cash', 'Completed', ?, ?, ?, ?)",
                {ref, day, cashiers[i % 5], rx ? "Dr. Prescriber " + std::to_string(i % 90) : "",
                 rx ? "RX-" + std::to_string(i) : "", i % 100 == 0 ? 1 : 0});
            for (int l = 0; l < lines; ++l) {
                // The lines of one sale are neighbouring products: sale 10 has products 71 and 72.
                // Stepping by 7, which shares no factor with 500, brings the first line to each
                // product once in 500 sales.
                const int product = (i * 7 + l) % PRODUCTS + 1;
                ex("INSERT INTO sale_items (sale_id, product_id, product_name, unit, qty, unit_price, line_total, "
                   "batch_no) VALUES (?, ?, ?, 'pcs', 1, 1000, 1000, ?)",
                   {sale_id, product, "Medicine " + std::to_string(product) + " 500mg tablets",
                    "B" + std::to_string(10000 + product)});
                // One movement per sale line, which buries the 200 write-offs below among about
                // 400,000 other rows.
                ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, "
                   "created_at) VALUES (?, 'x', ?, 'Sale', -1, ?, ?)",
                   {product, day, "Sale " + ref, day + "T10:00:00"});
            }
        }
        // Both type names contain "write-off" once lowercased, which is what the query in
        // BM_WriteOffRows_Year matches.
        for (int w = 0; w < 200; ++w)
            ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, created_at) "
               "VALUES (?, 'Medicine', ?, ?, -12, ?, ?)",
               {w % PRODUCTS + 1, day_of(w, 200), w % 2 ? "Expired write-off" : "Damaged / Write-off",
                "Lot #" + std::to_string(w) + " written off", day_of(w, 200) + "T12:00:00"});
        for (int o = 0; o < 300; ++o)
            ex("INSERT INTO purchase_orders (number, supplier_name, po_date, total, status) VALUES (?, ?, ?, ?, "
               "'Open')",
               {"PO-" + std::to_string(o), "Supplier " + std::to_string(o % 12), day_of(o, 300), 1234567.0 * (o + 1)});
    });
    return dir;
}

// Creating the object builds the database and destroying it deletes the directory, so the files
// last as long as the object.
struct Pharmacy {
    fs::path dir = make_pharmacy();
    ~Pharmacy() { fs::remove_all(dir); }
};

// The first benchmark to call this pays for the build, and the others share the same data until
// the program exits. Benchmarks must therefore only read: a write would change what the later ones
// measure.
Pharmacy& pharmacy() {
    static Pharmacy p;
    return p;
}

void BM_InspectionPackText_Year(benchmark::State& state) {
    // Called before the loop so that the build, if this is the first use, isn't timed.
    pharmacy();
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = tarvelo::inspection_pack_text("2024-01-01", "2024-12-31");
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["pack_kb"] = static_cast<double>(size) / 1024.0;
}
// Process CPU time counts the work of all threads, not just the one running the loop.
BENCHMARK(BM_InspectionPackText_Year)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_InspectionPackHtml_Year(benchmark::State& state) {
    pharmacy();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::inspection_pack_html("2024-01-01", "2024-12-31"));
}
BENCHMARK(BM_InspectionPackHtml_Year)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_InspectionPackText_Month(benchmark::State& state) {
    pharmacy();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::inspection_pack_text("2024-06-01", "2024-06-30"));
}
BENCHMARK(BM_InspectionPackText_Month)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The register's rows alone: what the pack reads for its first section.
void BM_RegisterRows_Year(benchmark::State& state) {
    pharmacy();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::dispensing_register_in("2024-01-01", "2024-12-31"));
}
BENCHMARK(BM_RegisterRows_Year)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The write-offs of the year among every movement of the year.
void BM_WriteOffRows_Year(benchmark::State& state) {
    // Both filters wrap their column in a function, so a plain index on adj_type or adj_date can't
    // narrow the search.
    pharmacy();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            tarvelo::q("SELECT adj_date, product_name, qty, notes FROM stock_adjustments WHERE LOWER(adj_type) LIKE "
                       "'%write-off%' AND substr(adj_date, 1, 10) BETWEEN '2024-01-01' AND '2024-12-31' "
                       "ORDER BY substr(adj_date, 1, 10), id"));
}
BENCHMARK(BM_WriteOffRows_Year)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The register tab and the lots tab as the screens fill them.
void BM_RegisterTab_Newest1000(benchmark::State& state) {
    pharmacy();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::dispensing_register());
}
BENCHMARK(BM_RegisterTab_Newest1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_StockLots_2000(benchmark::State& state) {
    pharmacy();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::stock_lots());
}
BENCHMARK(BM_StockLots_2000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Reference: every sale line of the year read once, with nothing made of it.
void BM_Reference_ReadYearLines(benchmark::State& state) {
    // The aggregates return a single row, so the time goes into the join and the read rather than
    // into building results. Voided sales are counted too.
    pharmacy();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::q(
            "SELECT COUNT(*) AS n, SUM(si.qty) AS units FROM sale_items si JOIN sales s ON s.id = si.sale_id "
            "WHERE s.sale_date BETWEEN '2024-01-01' AND '2024-12-31'"));
}
BENCHMARK(BM_Reference_ReadYearLines)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Reference: the year's period figures, which the reports page shows.
void BM_Reference_PeriodReport_Year(benchmark::State& state) {
    pharmacy();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::period_report("2024-01-01", "2024-12-31"));
}
BENCHMARK(BM_Reference_PeriodReport_Year)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
