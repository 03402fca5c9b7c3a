// Sign-in costs: a shared-till PIN unlock must feel instant with a full staff list.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "foundation/users.h"

namespace {

namespace fs = std::filesystem;

// A database with `staff` accounts, each with its own PIN; account i has PIN 1000 + i.
fs::path make_shop(int staff) {
    fs::path dir = fs::temp_directory_path() / ("tarvelo-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / "bench.db").c_str(), 1);
    tarvelo::reset_db_path();
    tarvelo::init_db();
    for (int i = 1; i < staff; ++i)
        tarvelo::ex("INSERT INTO users (username, password_hash, role) VALUES (?, ?, 'Cashier')",
                    {"staff" + std::to_string(i), tarvelo::hash_pw("pass-" + std::to_string(i))});
    int i = 0;
    for (const auto& u : tarvelo::q("SELECT username FROM users ORDER BY id"))
        tarvelo::set_pin(u.text("username"), std::to_string(1000 + i++));
    return dir;
}

// Worst case: the PIN belongs to the newest account and the last user is someone else.
void BM_UnlockWithPin_20Accounts_LastMatches(benchmark::State& state) {
    fs::path dir = make_shop(20);
    tarvelo::remember_last_user("admin");
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::unlock_with_pin("1019"));
    fs::remove_all(dir);
}
BENCHMARK(BM_UnlockWithPin_20Accounts_LastMatches)->Unit(benchmark::kMillisecond);

void BM_UnlockWithPin_LastUser(benchmark::State& state) {
    fs::path dir = make_shop(20);
    tarvelo::remember_last_user("staff7");
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::unlock_with_pin("1007"));
    fs::remove_all(dir);
}
BENCHMARK(BM_UnlockWithPin_LastUser)->Unit(benchmark::kMillisecond);

void BM_VerifyLogin(benchmark::State& state) {
    fs::path dir = make_shop(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::verify_login("admin", tarvelo::DEFAULT_ADMIN_PASSWORD));
    fs::remove_all(dir);
}
BENCHMARK(BM_VerifyLogin)->Unit(benchmark::kMillisecond);

void BM_GetSetting(benchmark::State& state) {
    fs::path dir = make_shop(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tarvelo::get_setting("currency", ""));
    fs::remove_all(dir);
}
BENCHMARK(BM_GetSetting)->Unit(benchmark::kMicrosecond);

}  // namespace
