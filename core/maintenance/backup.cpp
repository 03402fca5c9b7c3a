#include "maintenance/backup.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "connectivity/cloud_log.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "reporting/summaries.h"

namespace tarvelo {
namespace fs = std::filesystem;

namespace {

// A raw handle for the copy work, which needs SQLite's online-backup calls and read-only opens.
class Handle {
public:
    Handle(const fs::path& file, int flags) {
        if (sqlite3_open_v2(file.string().c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
            std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw DbError(msg);
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Handle() { sqlite3_close(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw DbError(msg);
    }
}

// Copies every page of `from` into `to` in one go; SQLite holds a read lock on the source for the copy,
// so the result is one consistent state of the data.
void copy_pages(sqlite3* from, sqlite3* to) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw DbError(sqlite3_errmsg(to));
    int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DbError(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? "the database is busy" : sqlite3_errstr(rc));
    if (sqlite3_errcode(to) != SQLITE_OK && sqlite3_errcode(to) != SQLITE_DONE)
        throw DbError(sqlite3_errmsg(to));
}

fs::path live_file() {
    fs::path db = DB_PATH();
    std::error_code ec;
    if (!fs::is_regular_file(db, ec))
        throw UserError("There is no database file to copy yet: " + db.string());
    return db;
}

// The copy being written for dest: hidden, beside it, so that the rename that finishes it never crosses disks.
fs::path partial_for(const fs::path& dest) {
    const fs::path folder = dest.has_parent_path() ? dest.parent_path() : fs::path(".");
    return folder / ("." + dest.filename().string() + ".partial");
}

fs::path journal_of(const fs::path& file) {
    return fs::path(file.string() + "-journal");
}

// A consistent copy of the live database at dest, written to a hidden temporary name first.
void snapshot(const fs::path& dest) {
    const fs::path src = live_file();
    const fs::path part = partial_for(dest);
    std::error_code ec;
    fs::remove(part, ec);
    fs::remove(journal_of(part), ec);
    try {
        {
            Handle from(src, SQLITE_OPEN_READONLY);
            create_owner_only_file(part);  // a copy of the whole business is for its owner's eyes only
            Handle to(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            // A copy cut short is thrown away whole, so it needs no rollback journal (and leaves none behind).
            exec(to.get(), "PRAGMA journal_mode = OFF");
            copy_pages(from.get(), to.get());
        }
        fs::rename(part, dest);
    } catch (const std::exception& e) {
        fs::remove(part, ec);
        fs::remove(journal_of(part), ec);
        throw UserError("Could not save the backup to " + dest.string() + ": " + e.what());
    }
}

// Copies every page of `from_file` into the live database file as one transaction on it: a reader sees the
// old data or the new, never a mix, and a copy that fails part-way is rolled back by SQLite.
void copy_into_live(const fs::path& from_file) {
    Handle from(from_file, SQLITE_OPEN_READONLY);
    create_owner_only_file(DB_PATH());  // restored into an empty place: the shop's data is for its owner only
    Handle to(DB_PATH(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copy_pages(from.get(), to.get());
}

// "YYYYMMDD-HHMMSS" style stamps cut from the one clock's local moment.
std::string stamp(bool seconds, char between) {
    const std::string m = now_iso();  // YYYY-MM-DDTHH:MM:SS
    std::string s = m.substr(0, 4) + m.substr(5, 2) + m.substr(8, 2) + between + m.substr(11, 2) + m.substr(14, 2);
    if (seconds)
        s += m.substr(17, 2);
    return s;
}

std::optional<std::chrono::sys_days> parse_day(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year(std::stoi(text.substr(0, 4))),
                                    std::chrono::month(static_cast<unsigned>(std::stoi(text.substr(5, 2)))),
                                    std::chrono::day(static_cast<unsigned>(std::stoi(text.substr(8, 2))))};
    if (!ymd.ok())
        return std::nullopt;
    return std::chrono::sys_days(ymd);
}

// The first line of SQLite's own check of every page and index: "ok" when the file is sound.
std::string integrity(sqlite3* db, const char* pragma) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) != SQLITE_OK)
        throw DbError(sqlite3_errmsg(db));
    const int rc = sqlite3_step(st);
    std::string first;
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        first = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW)
        throw DbError(sqlite3_errmsg(db));
    return first;
}

bool table_exists(sqlite3* db, std::string_view table) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &st, nullptr) !=
        SQLITE_OK)
        throw DbError(sqlite3_errmsg(db));
    sqlite3_bind_text(st, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw DbError(sqlite3_errmsg(db));
    return rc == SQLITE_ROW;
}

void run_bound(sqlite3* db, const char* sql, const std::vector<std::string>& values) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        throw DbError(sqlite3_errmsg(db));
    for (std::size_t i = 0; i < values.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw DbError(sqlite3_errmsg(db));
}

// A copy still being written holds a write lock on its file; one cut short holds none.
bool being_written(const fs::path& part) {
    try {
        Handle h(part, SQLITE_OPEN_READWRITE);
        sqlite3_busy_timeout(h.get(), 0);
        const int rc = sqlite3_exec(h.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_exec(h.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    } catch (const std::exception&) {
        return false;  // not even a database: nothing is writing it
    }
}

}  // namespace

fs::path autobackup_dir() {
    return data_dir() / "autobackups";
}

std::string manual_backup_name() {
    return "tarvelo_backup_" + stamp(false, '_') + ".db";
}

fs::path backup_to(const fs::path& dest_path) {
    // The local file of a client till is a leftover, not the shop's data, and the day must not reach the main
    // till's settings, where it would silence the main till's warning and skip its own daily copy.
    if (is_client())
        throw UserError(std::string(CLIENT_BACKUP_REFUSAL));
    snapshot(dest_path);
    try {
        set_setting("last_manual_backup", today_iso());
    } catch (const std::exception&) {
        // The copy is what matters; the day is only a reminder aid.
    }
    return dest_path;
}

void copy_database_to(const fs::path& dest_path) {
    snapshot(dest_path);
}

std::optional<fs::path> auto_backup(std::optional<fs::path> dest_dir, int keep) {
    if (till_in_demo() || is_client())
        return std::nullopt;
    const std::string today = today_iso();
    if (get_setting("last_auto_backup", "") == today)
        return std::nullopt;
    const fs::path folder = dest_dir ? *dest_dir : autobackup_dir();
    fs::path made;
    try {
        fs::create_directories(folder);
        made = backup_to(folder / (std::string(AUTO_BACKUP_PREFIX) + today + ".db"));
        set_setting("last_auto_backup", today);
    } catch (const std::exception&) {
        return std::nullopt;  // silent: the next sign-in tries again
    }
    try {
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename().string().starts_with(AUTO_BACKUP_PREFIX))
                copies.push_back(entry.path());
        std::sort(copies.begin(), copies.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
        const std::size_t kept = static_cast<std::size_t>(std::max(keep, 0));
        for (std::size_t i = 0; i + kept < copies.size(); ++i) {
            std::error_code ec;
            fs::remove(copies[i], ec);
        }
    } catch (const std::exception&) {
        // Pruning is housekeeping; a failure leaves an extra copy, nothing worse.
    }
    return made;
}

int days_since_backup() {
    const std::string a = get_setting("last_auto_backup", "");
    const std::string b = get_setting("last_manual_backup", "");
    const std::string last = std::max(a, b);
    if (last.empty())
        return 999;
    auto day = parse_day(last.substr(0, std::min<std::size_t>(last.size(), 10)));
    auto today = parse_day(today_iso());
    if (last.size() != 10 || !day || !today)
        return 999;
    return std::max(0, static_cast<int>((*today - *day).count()));
}

bool is_valid_backup(const fs::path& path) {
    try {
        std::ifstream in(path, std::ios::binary);
        char head[16] = {};
        if (!in.read(head, sizeof head))
            return false;
        if (std::memcmp(head, "SQLite format 3\0", 16) != 0)
            return false;
        Handle db(path, SQLITE_OPEN_READONLY);
        // Every page, before anything is copied: the copy takes pages as they are, damaged ones included.
        if (integrity(db.get(), "PRAGMA integrity_check(1)") != "ok")
            return false;
        return std::all_of(SHOP_TABLES.begin(), SHOP_TABLES.end(),
                           [&db](std::string_view table) { return table_exists(db.get(), table); });
    } catch (...) {
        return false;
    }
}

bool restore_from(const fs::path& src_path, fs::path* safety_copy) {
    if (is_client())
        throw UserError(std::string(CLIENT_RESTORE_REFUSAL));
    if (!is_valid_backup(src_path))
        return false;
    std::lock_guard lock(db_write_lock());
    const fs::path safety = data_dir() / ("before-restore-" + stamp(true, '-') + ".db");
    std::error_code ec;
    const bool had_data = fs::is_regular_file(DB_PATH(), ec);
    if (had_data) {
        try {
            snapshot(safety);
        } catch (const std::exception& e) {
            throw UserError(std::string("Nothing was restored: the current data could not be saved first. ") +
                            e.what());
        }
    }
    try {
        copy_into_live(src_path);
        init_db();
        clear_settings_cache();
        if (integrity(Handle(DB_PATH(), SQLITE_OPEN_READONLY).get(), "PRAGMA quick_check(1)") != "ok")
            throw DbError("the restored data did not pass the database check");
        note_file_restored();
    } catch (const std::exception& e) {
        const std::string why = e.what();
        clear_settings_cache();
        if (!had_data)
            throw UserError("The backup could not be restored (" + why + ").");
        try {
            copy_into_live(safety);
        } catch (const std::exception& again) {
            throw UserError("The backup could not be restored (" + why +
                            "), and the data it replaced could not be "
                            "put back (" +
                            again.what() + "). That data is saved in " + safety.string() + ": restore that file.");
        }
        throw UserError("The backup could not be restored (" + why +
                        "). Your data was put back as it was; it is "
                        "also saved in " +
                        safety.string() + ".");
    }
    if (safety_copy && had_data)
        *safety_copy = safety;
    return true;
}

fs::path erase_data(bool keep_catalogue, std::string_view username) {
    if (is_client())
        throw UserError(std::string(CLIENT_ERASE_REFUSAL));
    const fs::path safety = data_dir() / ("before-erase-" + stamp(true, '-') + ".db");
    backup_to(safety);

    std::lock_guard lock(db_write_lock());
    Handle db(live_file(), SQLITE_OPEN_READWRITE);
    std::vector<std::string_view> tables(ERASE_ACTIVITY_TABLES.begin(), ERASE_ACTIVITY_TABLES.end());
    if (!keep_catalogue)
        tables.insert(tables.end(), ERASE_CATALOGUE_TABLES.begin(), ERASE_CATALOGUE_TABLES.end());
    exec(db.get(), "BEGIN IMMEDIATE");
    try {
        // The sums beside the sales go with the rows and are made again from what is left: years of sales deleted
        // one by one through the triggers that keep the sums would take minutes.
        for (const auto& sql : sales_summary_drop_sql())
            exec(db.get(), sql);
        const bool has_sequence = table_exists(db.get(), "sqlite_sequence");
        for (auto table : tables) {
            if (!table_exists(db.get(), table))
                continue;
            // The names come from the fixed list above, never from input.
            exec(db.get(), "DELETE FROM \"" + std::string(table) + "\"");
            if (has_sequence)
                run_bound(db.get(), "DELETE FROM sqlite_sequence WHERE name = ?", {std::string(table)});
        }
        for (const auto& sql : sales_summary_build_sql())
            exec(db.get(), sql);
        exec(db.get(), "COMMIT");
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    exec(db.get(), "VACUUM");
    // Written on this connection, like the erase itself, so it stays out of replication and forwarding.
    run_bound(db.get(), "INSERT INTO audit_log (ts, username, action, details) VALUES (?, ?, ?, ?)",
              {now_iso(), username.empty() ? std::string("-") : std::string(username), "Data erased",
               keep_catalogue ? "kept catalogue" : "full blank slate"});
    return safety;
}

void clean_interrupted_backups() {
    std::vector<fs::path> stale;
    for (const fs::path& folder : {data_dir(), autobackup_dir()}) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path p = it->path();
            const std::string name = p.filename().string();
            if (name.size() < 2 || name.front() != '.')
                continue;
            if (name.ends_with(".partial") && !being_written(p))
                stale.push_back(p);
            else if (name.ends_with(".partial-journal") &&
                     !fs::exists(p.parent_path() / name.substr(0, name.size() - 8), ec))
                stale.push_back(p);
        }
    }
    for (const auto& p : stale) {
        std::error_code ec;
        fs::remove(p, ec);
        fs::remove(journal_of(p), ec);
    }
}

}  // namespace tarvelo
