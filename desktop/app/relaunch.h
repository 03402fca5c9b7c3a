#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tarvelo::ui {

// What a relaunch starts again: the running program's own executable with the command line it was given.
struct RestartTarget {
    QString program;   // the executable file
    QStringList argv;  // the whole command line, argv[0] included
};
RestartTarget restart_target(const QStringList& command_line);

// Replaces the running process by a fresh start of the target, which inherits the environment. Where the
// system can (Linux, macOS) this is an exec of the same executable; on Windows, and if the exec fails, a new
// copy is started and this one quits. Tests replace it so nothing is really started.
using ProcessRestarter = std::function<void(const RestartTarget&)>;
ProcessRestarter& process_restarter();
void reset_process_restarter();

// The variable that remembers which database a demo run left, so leaving the demo finds it again.
inline constexpr const char* REAL_DB_VARIABLE = "TARVELO_REAL_DB";

// The environment for the next start: with demo on, TARVELO_DB names demo_shop.db in the data folder and
// TARVELO_DEMO is "1"; with demo off both are removed, except that a database named before the demo run
// is named again.
void set_demo_environment(bool demo);

// At start-up, before the database path is settled: a demo run that names no database gets demo_shop.db
// in the data folder, so the real records are never opened in a demo.
void settle_demo_db_path();

// Records a variable's value now; a relaunch puts it back, so a value the program set for itself at start
// (such as the display scale of one database) does not carry over to the next start.
void keep_for_relaunch(const char* name);
void restore_kept_environment();

// Every open descriptor except the standard three is closed on exec, so a listening socket or an open
// port of this run is not carried into the next. No-op on Windows.
void mark_descriptors_close_on_exec();

}  // namespace tarvelo::ui
