// The desktop's first window on a new file (offscreen unless QT_QPA_PLATFORM says otherwise): the main window made as
// the program makes it at start (the database created and migrated, the start-up screen built), shown and painted once.
// The toolkit itself is started once for the process, as it is before the window in the program.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "foundation/paths.h"
#include "support/bench_shop.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

void BM_FirstWindow_NewFile(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = bench::bench_dir() / ("start-" + std::to_string(++n));
        fs::create_directories(dir / "app");
        set_app_dir_for_tests(dir / "app");
        bench::use_db(dir / "pharmacy.db");
        state.ResumeTiming();
        {
            ui::App app;
            app.show();
            app.repaint();
            QApplication::processEvents();
            benchmark::DoNotOptimize(app.isVisible());
            state.PauseTiming();
        }
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstWindow_NewFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The reference in the same run: an empty main window of the same size, shown and painted once.
void BM_EmptyWindow(benchmark::State& state) {
    for (auto _ : state) {
        {
            QMainWindow window;
            window.resize(1320, 860);
            window.show();
            window.repaint();
            QApplication::processEvents();
            benchmark::DoNotOptimize(window.isVisible());
            state.PauseTiming();
        }
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EmptyWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless told otherwise: QT_QPA_PLATFORM=xcb with DISPLAY set measures on a real X server.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
