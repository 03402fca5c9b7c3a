// Stewardship matching runs for every line at every cart change; a full pharmacy cart must stay instant.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "foundation/value.h"
#include "pharmacy/steward.h"

namespace {

namespace fs = std::filesystem;

// A busy pharmacy cart: mostly everyday medicines (which scan every alias and catalogue name without a hit),
// some antibiotics by brand, generic or catalogue name, and a few near misses.
std::vector<tarvelo::Row> cart(int lines, bool with_antibiotics) {
    const std::pair<const char*, const char*> everyday[] = {
        {"Paracetamol 500mg Tabs x100", "Paracetamol"},
        {"Panadol Extra", "Paracetamol + Caffeine"},
        {"Ibuprofen 400mg", "Ibuprofen"},
        {"Doxylamine 25mg", "Doxylamine succinate"},
        {"ORS Sachets (Low Osmolarity)", ""},
        {"Zinc Sulphate 20mg Dispersible", "Zinc sulphate"},
        {"Coartem 80/480", "Artemether-Lumefantrine"},
        {"Vitamin C 1000mg Effervescent", "Ascorbic acid"},
        {"Omeprazole 20mg Caps", "Omeprazole"},
        {"Cetirizine 10mg", "Cetirizine hydrochloride"},
    };
    const std::pair<const char*, const char*> antibiotics[] = {
        {"Augmentin 625mg", "Amoxicillin + Clavulanic acid"},
        {"Flucloxacillin 250mg Caps", ""},
        {"Quinobid 500", "Ciprofloxacin"},
        {"Ceftazidime-avibactam 2.5g Vial", ""},
        {"Doxy 100mg", "Doxycycline hyclate"},
    };
    std::vector<tarvelo::Row> rows;
    for (int i = 0; i < lines; ++i) {
        bool abx = with_antibiotics && i % 3 == 0;
        const auto& p = abx ? antibiotics[(i / 3) % std::size(antibiotics)] : everyday[i % std::size(everyday)];
        rows.push_back(tarvelo::Row::from_json({{"id", i + 1}, {"name", p.first}, {"generic_name", p.second}}));
    }
    return rows;
}

// What the cart does for each line on a change: recognise the antibiotic and show its AWaRe note.
void BM_CartChange_30Lines(benchmark::State& state) {
    auto rows = cart(30, true);
    for (auto _ : state) {
        int found = 0;
        for (const auto& row : rows) {
            found += tarvelo::steward_match(row).has_value();
            found += tarvelo::aware_flag({row.text("name"), row.text("generic_name")}).has_value();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_CartChange_30Lines);

void BM_StewardMatch_30Lines(benchmark::State& state) {
    auto rows = cart(30, true);
    for (auto _ : state)
        for (const auto& row : rows)
            benchmark::DoNotOptimize(tarvelo::steward_match(row));
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_StewardMatch_30Lines);

// Worst case: no line is an antibiotic, so every alias and every catalogue name is tried on every line.
void BM_StewardMatch_30Lines_NoAntibiotic(benchmark::State& state) {
    auto rows = cart(30, false);
    for (auto _ : state)
        for (const auto& row : rows)
            benchmark::DoNotOptimize(tarvelo::steward_match(row));
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_StewardMatch_30Lines_NoAntibiotic);

void BM_AwareFlag_30Lines(benchmark::State& state) {
    auto rows = cart(30, true);
    for (auto _ : state)
        for (const auto& row : rows)
            benchmark::DoNotOptimize(tarvelo::aware_flag({row.text("name"), row.text("generic_name")}));
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_AwareFlag_30Lines);

// The till's day strip is refreshed after every sale: today's summary over a log of a year of decisions
// (about 150 a day).
void BM_StewardSummary_Today_YearOfLog(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("tarvelo-steward-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / "bench.db").c_str(), 1);
    tarvelo::reset_db_path();
    tarvelo::init_db();
    const char* actions[] = {"sold_ok", "sold_ok", "sold_against_advice", "referral"};
    const char* letters[] = {"A", "A", "A", "W", "R", ""};
    tarvelo::in_transaction([&] {
        for (int day = 0; day < 365; ++day)
            for (int i = 0; i < 150; ++i) {
                char ts[32];
                std::snprintf(ts, sizeof ts, "2025-%02d-%02dT%02d:%02d:00", 1 + day / 31 % 12, 1 + day % 28, 8 + i / 15,
                              i % 60);
                tarvelo::ex(
                    "INSERT INTO steward_log (ts, product_id, abx, aware, indication, action, username, "
                    "sale_ref) VALUES (?, ?, 'Amoxicillin', ?, 'not recorded', ?, 'bench', '')",
                    {std::string(ts), i, letters[i % 6], actions[i % 4]});
            }
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::steward_summary("2025-06-14", "2025-06-14"));
    fs::remove_all(dir);
}
BENCHMARK(BM_StewardSummary_Today_YearOfLog)->Unit(benchmark::kMillisecond);

}  // namespace
