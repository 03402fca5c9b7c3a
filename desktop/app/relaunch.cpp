/*
 * Restarts the program and prepares the environment its next run inherits. Demo mode travels in
 * that environment: set_demo_environment must run before the restart, and settle_demo_db_path
 * completes it at the next start. Variables the program changes for itself are recorded with
 * keep_for_relaunch and put back by restore_kept_environment. The restart itself goes through a
 * replaceable function.
 */
#include "app/relaunch.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "foundation/paths.h"
#include "maintenance/demo.h"

namespace tarvelo::ui {
namespace {

// On success the exec never returns, so no destructors or quit handlers of this run are executed.
void real_restart(const RestartTarget& target) {
#ifndef _WIN32
    mark_descriptors_close_on_exec();
    // Owns the encoded bytes that argv points into, so it is filled completely before any pointer
    // is taken and must live until the exec.
    std::vector<QByteArray> keep;
    for (const auto& a : target.argv)
        keep.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (auto& k : keep)
        argv.push_back(k.data());
    argv.push_back(nullptr);
    const QByteArray program = QFile::encodeName(target.program);
    ::execv(program.constData(), argv.data());
    // exec returns only when it failed: start a separate copy instead.
#endif
    // startDetached supplies the program name itself, so argv[0] is left out.
    QProcess::startDetached(target.program, target.argv.mid(1));
    QCoreApplication::quit();
}

// An empty optional means the variable was not set, which is different from being set to an empty
// value.
std::map<std::string, std::optional<QByteArray>>& kept() {
    static std::map<std::string, std::optional<QByteArray>> values;
    return values;
}

bool names_demo_file(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).fileName() == QString::fromUtf8(DEMO_DB_NAME.data(), DEMO_DB_NAME.size());
}

QString demo_db_path() {
    return QString::fromStdString((data_dir() / std::string(DEMO_DB_NAME)).string());
}

}  // namespace

RestartTarget restart_target(const QStringList& command_line) {
    QString program = QCoreApplication::applicationFilePath();
#ifdef __linux__
    // The file may have been replaced since this run began (an update); the running image is still there.
    if (program.isEmpty() || !QFileInfo::exists(program))
        program = QStringLiteral("/proc/self/exe");
#endif
    QStringList argv = command_line;
    if (argv.isEmpty())
        argv << program;
    return {program, argv};
}

ProcessRestarter& process_restarter() {
    static ProcessRestarter restarter = real_restart;
    return restarter;
}

void reset_process_restarter() {
    process_restarter() = real_restart;
}

// For example, with TARVELO_DB at /data/shop.db, demo on saves that path in TARVELO_REAL_DB and
// points TARVELO_DB at the demo file; demo off puts /data/shop.db back and removes the other two.
void set_demo_environment(bool demo) {
    const bool in_demo_run = qEnvironmentVariable("TARVELO_DEMO") == "1";
    if (demo) {
        const QString current = qEnvironmentVariable("TARVELO_DB");
        // Switching to demo from within a demo run keeps the path saved earlier, and a demo file
        // is never saved as the real database.
        if (!in_demo_run && !current.isEmpty() && !names_demo_file(current))
            qputenv(REAL_DB_VARIABLE, current.toLocal8Bit());
        qputenv("TARVELO_DB", demo_db_path().toLocal8Bit());
        qputenv("TARVELO_DEMO", "1");
        return;
    }
    const QString real = qEnvironmentVariable(REAL_DB_VARIABLE);
    if (!real.isEmpty() && !names_demo_file(real))
        qputenv("TARVELO_DB", real.toLocal8Bit());
    else
        qunsetenv("TARVELO_DB");
    qunsetenv("TARVELO_DEMO");
    qunsetenv(REAL_DB_VARIABLE);
}

void settle_demo_db_path() {
    if (qEnvironmentVariable("TARVELO_DEMO") == "1" && qEnvironmentVariable("TARVELO_DB").isEmpty())
        qputenv("TARVELO_DB", demo_db_path().toLocal8Bit());
}

// The first call for a name wins; a later one would record the value the program has since set.
void keep_for_relaunch(const char* name) {
    if (kept().count(name))
        return;
    kept()[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
}

void restore_kept_environment() {
    for (const auto& [name, value] : kept()) {
        if (value)
            qputenv(name.c_str(), *value);
        else
            qunsetenv(name.c_str());
    }
}

void mark_descriptors_close_on_exec() {
#ifndef _WIN32
    auto mark = [](int fd) {
        if (fd <= 2)
            return;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    };
    for (const char* listing : {"/proc/self/fd", "/dev/fd"}) {
        DIR* dir = ::opendir(listing);
        if (!dir)
            continue;
        // The numbers are collected first, because marking during the walk would include the
        // listing's own descriptor. Entries such as "." and ".." are not whole numbers and are
        // skipped.
        std::vector<int> fds;
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0')
                fds.push_back(static_cast<int>(fd));
        }
        ::closedir(dir);  // its own descriptor is gone before the others are marked
        for (int fd : fds)
            mark(fd);
        return;
    }
    // Reached only when neither listing opens; the cap keeps the loop short where the descriptor
    // limit is huge.
    const long max = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
    for (int fd = 3; fd < max; ++fd)
        mark(fd);
#endif
}

}  // namespace tarvelo::ui
