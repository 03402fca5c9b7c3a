// First start on a new file: init_db, and the real `tarvelo-admin init`, against the finished schema created
// through SQLite itself in one transaction on the same disk, in the same run. Compare BM_InitDb_NewFile and
// BM_AdminInit_NewFile with BM_SchemaOneTransaction.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "foundation/schema.h"
#include "foundation/users.h"
#include "support/bench_shop.h"

// Each file benchmark takes an unused path from new_file and chooses it with the clock paused, so
// the figures cover creating the schema and not the setup. They report wall time, since much of
// the work is waiting on the disk or on a child process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

// Only a path is returned, and no file is created. The counter gives every call in this process
// its own name (new-1.db, new-2.db), and the remove clears a leftover of the same name.
fs::path new_file() {
    static int n = 0;
    const fs::path f = bench::bench_dir() / ("new-" + std::to_string(++n) + ".db");
    fs::remove(f);
    return f;
}

void BM_InitDb_NewFile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        bench::use_db(new_file());
        state.ResumeTiming();
        init_db();
    }
}
BENCHMARK(BM_InitDb_NewFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_AdminInit_NewFile(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string db = "TARVELO_DB=" + new_file().string();
        // env holds pointers into these strings, so env_text must stay unchanged and alive until
        // the spawn. The child sees just these two variables, not the environment of the
        // benchmark.
        std::vector<std::string> env_text = {db, "HOME=" + bench::bench_dir().string()};
        std::vector<char*> env;
        for (auto& e : env_text)
            env.push_back(e.data());
        env.push_back(nullptr);
        std::string program = TARVELO_ADMIN_PATH;
        std::string command = "init";
        char* argv[] = {program.data(), command.data(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // Descriptor 1 is the child's standard output; its error output still shows.
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        state.ResumeTiming();
        pid_t pid = 0;
        // posix_spawn returns an error number instead of setting errno, and takes the program as a
        // path without searching PATH.
        if (posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, env.data()) != 0) {
            state.SkipWithError("could not start tarvelo-admin");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.PauseTiming();
        posix_spawn_file_actions_destroy(&quiet);
        // A child killed by a signal has no exit status, so WIFEXITED is tested first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("tarvelo-admin init failed");
        // The clock must run again before the loop goes round, because the next pass begins by
        // pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AdminInit_NewFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Every table and index init_db ends with, created through SQLite in one transaction on a new file.
void BM_SchemaOneTransaction(benchmark::State& state) {
    const fs::path model = new_file();
    bench::use_db(model);
    init_db();
    std::vector<std::string> statements;
    // Indexes SQLite makes itself have a null sql, and names starting with sqlite_ are reserved,
    // so neither can be replayed. Tables come first because indexes need them.
    for (const auto& r : q("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
                           "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, rowid"))
        statements.push_back(r.text("sql"));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path f = new_file();
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(f.c_str(), &db);
        // Without this each statement would commit, and wait for the disk, on its own.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& sql : statements)
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.counters["statements"] = static_cast<double>(statements.size());
}
BENCHMARK(BM_SchemaOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The first administrator's password hash, part of every new file.
void BM_HashPassword(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(hash_pw("admin123"));
}
BENCHMARK(BM_HashPassword)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
