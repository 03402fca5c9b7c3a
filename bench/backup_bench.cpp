// The daily copy runs at sign-in: it must stay a blink even for a shop with a year of sales.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "maintenance/backup.h"

namespace {

namespace fs = std::filesystem;

// A shop with `sales` sales of three lines each and 2,000 products.
fs::path make_shop(int sales) {
    fs::path dir = fs::temp_directory_path() / ("tarvelo-backup-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / "bench.db").c_str(), 1);
    tarvelo::reset_db_path();
    tarvelo::init_db();
    tarvelo::in_transaction([&] {
        for (int p = 0; p < 2000; ++p)
            tarvelo::ex("INSERT INTO products (name, selling_price, stock_qty) VALUES (?, 1500, 40)",
                        {"Product " + std::to_string(p)});
        for (int s = 0; s < sales; ++s) {
            auto id = tarvelo::ex("INSERT INTO sales (sale_ref, sale_date, total) VALUES (?, '2025-01-31', 4500)",
                                  {"S20250131-" + std::to_string(s)});
            for (int l = 0; l < 3; ++l)
                tarvelo::ex("INSERT INTO sale_items (sale_id, product_id, qty, unit_price) VALUES (?, ?, 1, 1500)",
                            {*id, (s * 3 + l) % 2000 + 1});
        }
    });
    return dir;
}

void BM_BackupTo(benchmark::State& state) {
    fs::path dir = make_shop(static_cast<int>(state.range(0)));
    for (auto _ : state)
        tarvelo::backup_to(dir / "copy.db");
    state.counters["db_MB"] = static_cast<double>(fs::file_size(dir / "bench.db")) / 1e6;
    fs::remove_all(dir);
}
BENCHMARK(BM_BackupTo)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The whole-file check a restore makes before it touches anything; compare with BM_BackupTo of the same size.
void BM_IsValidBackup(benchmark::State& state) {
    fs::path dir = make_shop(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::is_valid_backup(dir / "bench.db"));
    fs::remove_all(dir);
}
BENCHMARK(BM_IsValidBackup)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A whole restore: check, safety copy, copy into the live file, upgrade, final check.
void BM_RestoreFrom(benchmark::State& state) {
    fs::path dir = make_shop(static_cast<int>(state.range(0)));
    tarvelo::init_db();  // the shop's stock gets its opening lots now, not in every restore's upgrade
    tarvelo::backup_to(dir / "copy.db");
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvelo::restore_from(dir / "copy.db"));
        state.PauseTiming();
        for (const auto& e : fs::directory_iterator(tarvelo::data_dir()))
            if (e.path().filename().string().starts_with("before-restore-"))
                fs::remove(e.path());
        state.ResumeTiming();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_RestoreFrom)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
