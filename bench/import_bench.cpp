// Onboarding a shop by import: 5,000 products with opening stock into a fresh database, stored a group of rows
// per transaction against one commit per row, in a general shop (opening movements) and in a pharmacy (lots).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "inventory/product_import.h"
#include "inventory/product_import_detail.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

constexpr int ROWS = 5000;

fs::path bench_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("tarvelo-import-bench-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void use_db(const fs::path& file) {
    ::setenv("TARVELO_DB", file.c_str(), 1);
    reset_db_path();
}

// A new shop's catalogue: 5,000 products with stock, prices with thousands commas, a supplier in 50, an
// expiry on every third row and a service in 20.
fs::path catalogue_csv() {
    static const fs::path file = [] {
        fs::path f = bench_dir() / "catalogue.csv";
        std::ofstream out(f, std::ios::binary);
        out << "name,category,unit,cost_price,selling_price,stock_qty,reorder_level,sku,vat,supplier,expiry_date,"
               "kind,commission\r\n";
        for (int i = 1; i <= ROWS; ++i) {
            out << "Product " << i << ",Food & Beverages,pcs,\"1," << (i % 900 + 100) << "\",\"2," << (i % 900 + 100)
                << "\"," << (i % 40 + 1) << ",5,600" << (1000000 + i) << "," << (i % 2 ? "yes" : "no") << ",Supplier "
                << (i % 50) << "," << (i % 3 == 0 ? "2026-06-30" : "") << "," << (i % 20 == 0 ? "Service" : "Product")
                << ",0\r\n";
        }
        return f;
    }();
    return file;
}

fs::path shop_template(bool pharmacy) {
    const fs::path f = bench_dir() / (pharmacy ? "pharmacy.db" : "shop.db");
    if (!fs::exists(f)) {
        use_db(f);
        set_test_clock("2025-06-30T10:00:00");
        init_db();
        set_setting("business_type", pharmacy ? "Pharmacy / Clinic" : "General Retail");
    }
    return f;
}

void BM_Import5000(benchmark::State& state) {
    const bool pharmacy = state.range(0) != 0;
    const auto batch = static_cast<std::size_t>(state.range(1));
    const fs::path csv = catalogue_csv();
    const fs::path empty = shop_template(pharmacy);
    const fs::path db = bench_dir() / "run.db";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(empty, db, fs::copy_options::overwrite_existing);
        use_db(db);
        state.ResumeTiming();
        const ImportResult r = import_detail::import_products_from_csv_batched(csv, false, {}, batch);
        if (r.added != ROWS || !r.errors.empty())
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
    state.SetLabel(std::string(pharmacy ? "pharmacy" : "general shop") +
                   (batch == 1 ? ", one commit per row" : ", " + std::to_string(batch) + " rows per commit"));
}

BENCHMARK(BM_Import5000)
    ->Args({0, static_cast<long>(import_detail::IMPORT_BATCH_ROWS)})
    ->Args({1, static_cast<long>(import_detail::IMPORT_BATCH_ROWS)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// The baseline takes minutes: one run is enough to show the difference.
BENCHMARK(BM_Import5000)->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
