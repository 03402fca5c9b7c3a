/*
 * Decides where the database and its folder live and remembers the chosen file for the whole
 * process. The environment and the executable's location are gathered into rules, the rules pick a
 * folder, and DB_PATH fixes the file inside it unless TARVELO_DB names one. The override and the
 * fixed path share one mutex, which is not re-entrant, so the folder lookup must run with it
 * released.
 */
#include "foundation/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>

#include "foundation/errors.h"

namespace tarvelo {
namespace {

std::mutex g_paths_mutex;
std::optional<fs::path> g_app_dir_override;
std::optional<fs::path> g_db_path;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path ensure_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir))
        throw UserError("Cannot create the data folder " + dir.string() + ": " + ec.message());
    return dir;
}

fs::path base_db_path() {
    std::string from_env = env("TARVELO_DB");
    if (!from_env.empty())
        return fs::path(from_env);
    return data_dir() / "business_manager.db";
}

}  // namespace

fs::path home_dir() {
    std::string home = env("HOME");
    if (home.empty())
        home = env("USERPROFILE");
    return home.empty() ? fs::current_path() : fs::path(home);
}

fs::path app_dir() {
    {
        std::lock_guard lock(g_paths_mutex);
        if (g_app_dir_override)
            return *g_app_dir_override;
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty())
        return exe.parent_path();
    return fs::current_path();
}

DataDirRules current_data_dir_rules() {
    DataDirRules r;
#if defined(_WIN32)
    r.platform = Platform::Windows;
#elif defined(__APPLE__)
    r.platform = Platform::MacOS;
    r.packaged_app = app_dir().string().find(".app/Contents/") != std::string::npos;
#else
    r.platform = Platform::Linux;
#endif
    r.app_dir = app_dir();
    r.home = home_dir();
    r.local_app_data = env("LOCALAPPDATA");
    return r;
}

bool folder_is_writable(const fs::path& folder) {
    const fs::path probe = folder / ".write_test";
    bool ok = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (out) {
            out << 'x';
            out.close();
            // Closing flushes the byte, so a full disk shows up here and not just a refused open.
            ok = !out.fail();
        }
    }
    std::error_code ec;
    if (fs::is_regular_file(probe, ec))
        fs::remove(probe, ec);
    // A probe that cannot be removed also counts as not writable.
    return ok && !ec;
}

fs::path choose_data_dir(const DataDirRules& rules) {
    // Asked first, so that nothing is probed or written inside the application bundle.
    if (rules.platform == Platform::MacOS && rules.packaged_app)
        return ensure_folder(rules.home / ".tarvelo");
    if (!rules.app_dir.empty() && folder_is_writable(rules.app_dir))
        return rules.app_dir;
    if (rules.platform == Platform::Windows) {
        // With LOCALAPPDATA unset or empty the result is TarveloBusinessManager under the home
        // folder.
        fs::path base = rules.local_app_data.empty() ? rules.home : fs::path(rules.local_app_data);
        return ensure_folder(base / "TarveloBusinessManager");
    }
    return ensure_folder(rules.home / ".tarvelo");
}

std::string safe_file_name(std::string name) {
    for (char& c : name) {
        // Unsigned, since a signed char would make UTF-8 bytes such as 0xC3 negative, hence below
        // 0x20, and turn them into dashes. As an example, "a/b:c" becomes "a-b-c".
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '-';
    }
    return name;
}

fs::path data_dir() {
    return choose_data_dir(current_data_dir_rules());
}

fs::path DB_PATH() {
    {
        std::lock_guard lock(g_paths_mutex);
        if (g_db_path)
            return *g_db_path;
    }
    // Worked out unlocked, because data_dir() reaches app_dir(), which takes the same mutex and
    // would deadlock.
    fs::path chosen = base_db_path();
    std::lock_guard lock(g_paths_mutex);
    // Another thread may have fixed a path or switched to the demo in between; what is already
    // stored stands, so both callers get the same file.
    if (!g_db_path)
        g_db_path = chosen;
    return *g_db_path;
}

fs::path set_demo_db(bool on) {
    fs::path chosen = on ? data_dir() / "demo_shop.db" : base_db_path();
    std::lock_guard lock(g_paths_mutex);
    g_db_path = chosen;
    return chosen;
}

bool in_demo() {
    return DB_PATH().filename() == "demo_shop.db";
}

bool till_in_demo() {
    return in_demo() || env("TARVELO_DEMO") == "1";
}

fs::path desktop_db_path_for(const DataDirRules& rules) {
    if (rules.platform == Platform::Windows) {
        fs::path base = rules.local_app_data.empty() ? rules.home : fs::path(rules.local_app_data);
        return base / "Tarvelo Pharmacy Manager" / "pharmacy.db";
    }
    return rules.home / ".tarvelo-pharmacy" / "pharmacy.db";
}

// DB_PATH reads TARVELO_DB only while no path is fixed, so this has to run before its first use. A
// later call finds the variable set and returns the same path.
fs::path settle_desktop_db_path() {
    std::string from_env = env("TARVELO_DB");
    if (!from_env.empty())
        return fs::path(from_env);
    fs::path db = desktop_db_path_for(current_data_dir_rules());
    ensure_folder(db.parent_path());
    ::setenv("TARVELO_DB", db.string().c_str(), 1);
    return db;
}

void set_app_dir_for_tests(std::optional<fs::path> dir) {
    std::lock_guard lock(g_paths_mutex);
    g_app_dir_override = std::move(dir);
}

void reset_db_path() {
    std::lock_guard lock(g_paths_mutex);
    g_db_path.reset();
}

bool create_owner_only_file(const fs::path& file) {
    // O_EXCL: an existing file, or a link placed at the name, is left exactly as it is.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // False covers any failed open, a missing folder as well as an existing file, so it does not
    // prove that the file is there.
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

}  // namespace tarvelo
