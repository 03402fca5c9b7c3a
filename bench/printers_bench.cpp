// The costs of a print job that are ours, not the printer's: starting lpstat/lpr, and building and writing a
// receipt's bytes to a serial device (the printer's own pacing left out).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "printing/escpos.h"
#include "printing/printers.h"

namespace {

void BM_RunHidden(benchmark::State& state) {
    for (auto _ : state) {
        auto r = tarvelo::run_hidden({"true"});
        benchmark::DoNotOptimize(r.code);
    }
}
BENCHMARK(BM_RunHidden)->Unit(benchmark::kMillisecond);

void BM_ParseLpstat(benchmark::State& state) {
    std::string printers;
    for (int i = 0; i < 50; ++i)
        printers += "Printer_" + std::to_string(i) + "\n";
    for (auto _ : state) {
        auto list = tarvelo::parse_lpstat(printers, "system default destination: Printer_7\n");
        benchmark::DoNotOptimize(list.labels.data());
    }
}
BENCHMARK(BM_ParseLpstat);

// A 40-line receipt through the device-file path to a pseudo-terminal, read back on the other side.
void BM_ReceiptToSerialDevice(benchmark::State& state) {
    // The receipt width setting is read from a database of the bench's own (absent: the default width).
    const auto db = std::filesystem::temp_directory_path() / ("printers-bench-" + std::to_string(::getpid()) + ".db");
    ::setenv("TARVELO_DB", db.c_str(), 1);
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Paracetamol 500mg tabs x100  " + std::to_string(i) + "\n";
    const auto size = tarvelo::escpos_payload(text).size() + tarvelo::ESCPOS_CUT.size();
    tarvelo::set_print_sleeper([](std::chrono::milliseconds) {});
    for (auto _ : state) {
        std::thread reader([&] {
            std::size_t got = 0;
            char buf[4096];
            while (got < size) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 5000) <= 0)
                    break;
                const auto n = ::read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
        });
        auto r = tarvelo::_print_escpos_to_com(text, name);
        reader.join();
        benchmark::DoNotOptimize(r.ok);
    }
    tarvelo::set_print_sleeper(nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    ::close(master);
    ::close(slave);
    std::filesystem::remove(db);
}
BENCHMARK(BM_ReceiptToSerialDevice)->Unit(benchmark::kMicrosecond);

}  // namespace
