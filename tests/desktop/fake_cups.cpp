/*
 * Puts shell scripts named lpstat and lpr ahead of the system's own in PATH, so printing code runs
 * against plain files in a test folder. Tests write the printer list and default there, and read
 * back what lpr was called with and given to print. The constructor also drops cached printers and
 * makes print waits instant; the destructor undoes those hooks.
 */
#include "desktop/fake_cups.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "desktop/desktop_test.h"
#include "printing/print_actions.h"
#include "printing/printers.h"
#include "printing/serial_port.h"

namespace tarvelo::testing {

namespace {
QString read_all(const std::filesystem::path& file) {
    // A missing file reads as an empty string, so "nothing printed yet" needs no special case.
    std::ifstream f(file);
    return QString::fromStdString({std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()});
}
}  // namespace

FakeCups::FakeCups(const std::filesystem::path& folder) : dir(folder) {
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "tmp");
    // While a "hold" file exists, lpstat waits (a few seconds at most) for a "go" file, as a slow print
    // system would.
    script("lpstat",
           "if [ -e \"$FAKE_DIR/hold\" ]; then i=0; while [ ! -e \"$FAKE_DIR/go\" ] && [ $i -lt 50 ]; do "
           "sleep 0.1; i=$((i+1)); done; fi\n"
           "case \"$1\" in -e) cat \"$FAKE_DIR/printers\" 2>/dev/null;; -d) cat \"$FAKE_DIR/default\" "
           "2>/dev/null;; esac\nexit 0\n");
    // Logs one line of arguments per call and treats the last argument as the file. When the
    // second is "broken", as in "-P broken file", it fails before anything reaches "printed".
    script("lpr",
           "for a in \"$@\"; do printf '%s ' \"$a\" >> \"$FAKE_DIR/lpr.args\"; last=\"$a\"; done\n"
           "echo >> \"$FAKE_DIR/lpr.args\"\n"
           "case \"$2\" in broken) echo 'lpr: The printer or class does not exist.' >&2; exit 1;; esac\n"
           "cat \"$last\" >> \"$FAKE_DIR/printed\"\n");
    const char* p = std::getenv("PATH");
    path.emplace("PATH", (dir / "bin").string() + ":" + (p ? p : "/usr/bin:/bin"));
    fake.emplace("FAKE_DIR", dir.string());
    tmp.emplace("TMPDIR", (dir / "tmp").string());
    clear_printer_cache();
    set_print_sleeper([](std::chrono::milliseconds) {});
}

FakeCups::~FakeCups() {
    // Jobs still running may use the hooks, so they must finish before these are reset.
    ui::wait_for_print_jobs();
    set_print_sleeper(nullptr);
    set_serial_opener(nullptr);
    clear_printer_cache();
}

void FakeCups::script(const std::string& name, const std::string& body) const {
    std::ofstream(dir / "bin" / name) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(dir / "bin" / name, std::filesystem::perms::owner_all);
}

void FakeCups::printers(const std::string& list, const std::string& def) const {
    std::ofstream(dir / "printers") << list;
    std::ofstream(dir / "default") << def;
}

QString FakeCups::lpr_args() const {
    return read_all(dir / "lpr.args");
}

QString FakeCups::printed() const {
    return read_all(dir / "printed");
}

QDialog* print_window() {
    ui::wait_for_printer_lists();
    settle();
    return qobject_cast<QDialog*>(visible_window("print_window"));
}

void close_print_windows() {
    // Ends once no visible print window is left.
    while (auto* w = print_window()) {
        w->close();
        settle();
    }
}

}  // namespace tarvelo::testing
