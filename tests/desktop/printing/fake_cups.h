/*
 * Replaces the system's print commands with shell scripts for as long as a FakeCups object lives,
 * so print code runs without a real printer. A test sets the queues with printers(), prints, and
 * reads what was passed on with lpr_args(). The two free functions find and close the print
 * window.
 */
#pragma once

#include <QDialog>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "desktop/desktop_test.h"
#include "printing/print_actions.h"
#include "printing/printers.h"
#include "support/test_support.h"

namespace tarvelo::testing {

// Fake CUPS programs on the PATH: lpstat answers from files, lpr records its arguments and fails for the
// queue "broken".
struct FakeCups {
    explicit FakeCups(const std::filesystem::path& folder) : dir(folder) {
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::create_directories(dir / "tmp");
        // A list file not yet written gives empty output and still exit code 0, as if there were
        // no printers.
        script("lpstat",
               "case \"$1\" in -e) cat \"$FAKE_DIR/printers\" 2>/dev/null;; -d) cat \"$FAKE_DIR/default\" "
               "2>/dev/null;; esac\nexit 0\n");
        // Writes one line per call, with a space after each argument. The queue name is expected
        // as the second argument.
        script("lpr",
               "for a in \"$@\"; do printf '%s ' \"$a\" >> \"$FAKE_DIR/lpr.args\"; done\n"
               "echo >> \"$FAKE_DIR/lpr.args\"\n"
               "case \"$2\" in broken) echo 'lpr: The printer or class does not exist.' >&2; exit 1;; esac\n");
        const char* p = std::getenv("PATH");
        // The fake folder comes first so its scripts win, and the old PATH stays because they need
        // cat.
        path.emplace("PATH", (dir / "bin").string() + ":" + (p ? p : "/usr/bin:/bin"));
        fake.emplace("FAKE_DIR", dir.string());
        tmp.emplace("TMPDIR", (dir / "tmp").string());
        clear_printer_cache();
        set_print_sleeper([](std::chrono::milliseconds) {});
    }
    ~FakeCups() {
        // Jobs must finish while the fakes are in place; the environment is restored only after
        // this body, when the members are destroyed.
        ui::wait_for_print_jobs();
        set_print_sleeper(nullptr);
        set_serial_opener(nullptr);
        clear_printer_cache();
    }
    void script(const std::string& name, const std::string& body) const {
        std::ofstream(dir / "bin" / name) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(dir / "bin" / name, std::filesystem::perms::owner_all);
    }
    void printers(const std::string& list, const std::string& def) const {
        std::ofstream(dir / "printers") << list;
        std::ofstream(dir / "default") << def;
    }
    QString lpr_args() const {
        // If lpr was never called there is no file, and the result is an empty string.
        std::ifstream f(dir / "lpr.args");
        return QString::fromStdString({std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()});
    }
    std::filesystem::path dir;
    std::optional<ScopedEnv> path, fake, tmp;
};

inline QDialog* print_window() {
    settle();
    return qobject_cast<QDialog*>(visible_window("print_window"));
}

inline void close_print_windows() {
    // Closes one window per round until none is found.
    while (auto* w = print_window()) {
        w->close();
        settle();
    }
}

}  // namespace tarvelo::testing
