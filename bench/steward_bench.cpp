// Stewardship matching runs for every line at every cart change; a full pharmacy cart must stay instant.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/value.h"
#include "pharmacy/steward.h"

namespace {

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

}  // namespace
