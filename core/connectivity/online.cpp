/*
 * Sends snapshots of the shop to the owner dashboard, backs the database up to the same server and
 * restores it from there, and asks that server for the latest app version. A detached thread does
 * the regular pushes: a write sets a wake flag, the thread leaves its rest, lets a burst settle
 * and then pushes. Settings and status share g_mutex, while the thread's flags have a mutex of
 * their own, and the two are not held together. Network operations report failure in their return
 * values instead of throwing, so buttons and the thread can call them alike.
 */
#include "connectivity/online.h"

#include <openssl/rand.h>

#include <httplib.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "connectivity/cloud_account.h"
#include "connectivity/cloud_sync.h"
#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "connectivity/service_http.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/private_file.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "maintenance/backup.h"

namespace tarvelo {
namespace {

using OJson = nlohmann::ordered_json;

constexpr const char* DEMO_REFUSAL = "Not available in demo mode.";
constexpr const char* SQLITE_HEADER = "SQLite format 3";  // and its terminating zero: 16 bytes

// Not recursive: code holding it must not call online_config(), online_status() or set_status(),
// which lock it themselves.
std::mutex g_mutex;  // the configuration and the status
std::optional<OnlineConfig> g_config;
OnlineStatus g_status;

// The request paths appended later begin with "/", so trailing slashes are dropped here: " host//
// " becomes "host".
std::string clean_server(std::string_view server) {
    std::string s = trim(server);
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

OnlineConfig read_file() {
    OnlineConfig cfg;
    const nlohmann::json j = read_config_object(data_dir() / "online.json");
    if (auto it = j.find("enabled"); it != j.end() && it->is_boolean())
        cfg.enabled = it->get<bool>();
    if (auto it = j.find("server"); it != j.end() && it->is_string())
        cfg.server = clean_server(it->get<std::string>());
    if (auto it = j.find("shop"); it != j.end() && it->is_string())
        cfg.shop = trim(it->get<std::string>());
    if (auto it = j.find("token"); it != j.end() && it->is_string())
        cfg.token = trim(it->get<std::string>());
    // Zero or a negative number in the file becomes 1; an interval that is not an integer leaves
    // the default.
    if (auto it = j.find("interval"); it != j.end() && it->is_number_integer())
        cfg.interval = std::max(1, it->get<int>());
    return cfg;
}

std::string clock_text() {
    // Skips the ten characters of the date and the separator, then takes the eight of HH:MM:SS.
    return now_iso().substr(11, 8);
}

std::string percent_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: isalnum is undefined for negative values, and c >> 4 would give
    // a negative index into hex. "é" is C3 A9 and becomes "%C3%A9"; a space becomes "%20".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string shop_query(const OnlineConfig& cfg) {
    return "?shop=" + percent_encode(cfg.shop) + "&token=" + percent_encode(cfg.token);
}

// With nullopt for last_ok the time of the last success stays, so a failure message can stand
// beside it.
void set_status(std::optional<std::string> last_ok, std::string message) {
    std::lock_guard lock(g_mutex);
    if (last_ok)
        g_status.last_ok = *last_ok;
    g_status.message = std::move(message);
}

// A file in the data folder that no other file is using, for a download or an upload on its way.
std::filesystem::path scratch_file(const char* stem) {
    unsigned char bytes[8];
    RAND_bytes(bytes, sizeof bytes);
    std::string tag;
    // One hex digit per byte, from its low four bits (A7 gives "7"), so the tag has eight digits.
    for (unsigned char b : bytes)
        tag += "0123456789abcdef"[b & 0xF];
    return data_dir() / (std::string(".") + stem + "-" + tag + ".partial");
}

// Deletes a scratch file, and the rollback journal SQLite may leave beside it, on every way out of
// the scope. Don't copy one: the copy's destructor would delete the file while the original still
// needs it. The error_code overloads keep the destructor from throwing.
struct Removed {
    std::filesystem::path path;
    ~Removed() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        std::filesystem::remove(path.string() + "-journal", ec);
    }
};

// --- the background pusher -----------------------------------------------------------------------------------

struct Pusher {
    std::mutex m;
    std::condition_variable cv;
    // Stays set until _online_clear_wake(), so a kick that comes while the thread is busy is found
    // at its next rest.
    bool wake = false;
    bool stop = false;
    bool running = false;
    // Names the current thread. Starting again clears stop, so an old thread that slept through
    // the stop recognises by its outdated number that it must end.
    int generation = 0;
};

// Never destroyed: the pusher thread may still be waiting on it while the process ends.
Pusher& pusher() {
    static Pusher* p = new Pusher;
    return *p;
}

// Waits up to `d` for a wake-up (or only for a stop); true when the thread should carry on.
bool rest(std::chrono::steady_clock::duration d, bool wakeable, int generation, bool* woken = nullptr) {
    Pusher& p = pusher();
    std::unique_lock lock(p.m);
    // The predicate is tested before sleeping, so a wake already pending ends a wakeable rest at
    // once. An unwakeable one runs its full time and leaves the flag set for the next pass to
    // clear.
    const bool ended =
        p.cv.wait_for(lock, d, [&] { return p.stop || p.generation != generation || (wakeable && p.wake); });
    if (woken)
        *woken = ended && wakeable && p.wake;
    return !p.stop && p.generation == generation;
}

// Runs until rest() reports a stop or a newer generation. The settings are read afresh each round,
// so a change needs no restart of the thread.
void pusher_loop(int generation) {
    for (;;) {
        OnlineConfig cfg;
        try {
            cfg = online_config();
        } catch (...) {
        }
        if (!cfg.enabled || till_in_demo()) {
            // Without this a pending wake would end every 30-second rest at once, and the loop
            // would spin while pushing is off.
            _online_clear_wake();
            if (!rest(std::chrono::seconds(30), true, generation))
                return;
            continue;
        }
        // An exception leaving a thread function ends the process, so a failed pass is dropped
        // here and tried again after the rest.
        try {
            _online_pass();
        } catch (...) {
        }
        bool woken = false;
        if (!rest(_online_rest(cfg.interval), true, generation, &woken))
            return;
        // A burst of writes (five sales in three seconds) goes out as one push.
        if (woken && !rest(std::chrono::seconds(2), false, generation))
            return;
    }
}

}  // namespace

OnlineConfig online_config() {
    std::lock_guard lock(g_mutex);
    if (!g_config)
        g_config = read_file();
    return *g_config;
}

OnlineConfig set_online_config(bool enabled, std::string_view server, std::string_view shop, std::string_view token,
                               int interval) {
    // An interval of 0 means the usual 5 and negative ones become 1: 0 gives 5, -3 gives 1, 15
    // stays 15.
    OnlineConfig cfg{enabled, clean_server(server), trim(shop), trim(token), interval == 0 ? 5 : std::max(1, interval)};
    nlohmann::ordered_json j = {{"enabled", cfg.enabled},
                                {"server", cfg.server},
                                {"shop", cfg.shop},
                                {"token", cfg.token},
                                {"interval", cfg.interval}};
    std::lock_guard lock(g_mutex);
    // Saved before the copy in memory changes, so an exception from the write leaves the old
    // settings in force.
    write_private_file(data_dir() / "online.json", j.dump(2), "owner dashboard settings");
    g_config = cfg;
    return cfg;
}

OnlineStatus online_status() {
    std::lock_guard lock(g_mutex);
    return g_status;
}

// Takes one snapshot and posts it, recording the outcome in the status on the way. The pair holds
// whether the server accepted it and a sentence for the person; the outer catch keeps even
// unexpected exceptions from the caller.
std::pair<bool, std::string> push_online(double timeout_seconds) {
    try {
        if (till_in_demo())
            return {false, DEMO_REFUSAL};
        const std::string at = clock_text();
        {
            // The inner scope releases g_mutex before online_config() locks it again; holding on
            // would deadlock.
            std::lock_guard lock(g_mutex);
            g_status.last_try = at;
        }
        const OnlineConfig cfg = online_config();
        if (!cfg.configured()) {
            set_status(std::nullopt, "not configured");
            return {false, "Enter server, shop ID and token first."};
        }
        try {
            const OJson body = {{"shop", cfg.shop}, {"token", cfg.token}, {"snapshot", build_online_snapshot()}};
            const ServiceUrl url = service_url(cfg.server);
            auto client = client_for(url, timeout_seconds);
            // The replace handler puts U+FFFD in place of invalid UTF-8; by default dump() would
            // throw, and one bad byte in a product name would stop the whole push.
            auto res = client->Post(url.prefix + "/api/push", headers(),
                                    body.dump(-1, ' ', false, OJson::error_handler_t::replace), "application/json");
            const OJson answer = answer_of(res);
            if (answer.value("ok", false) == true) {
                // Both texts carry the time the push began, not the time the answer came.
                set_status(at, "last push OK at " + at);
                return {true, "Pushed to the owner dashboard."};
            }
            std::string why = error_of(answer, "server rejected the push");
            set_status(std::nullopt, why);
            return {false, why};
        } catch (const std::exception& e) {
            set_status(std::nullopt, "offline (" + std::string(e.what()) + ")");
            return {false, "Could not reach the server - will retry: " + std::string(e.what())};
        }
    } catch (...) {
        return {false, "Could not reach the server - will retry: unexpected failure"};
    }
}

// Also runs as the hook behind database writes, so it only sets a flag and swallows exceptions: a
// write neither waits for the network nor fails because of the dashboard.
void kick_online_sync() {
    try {
        Pusher& p = pusher();
        {
            std::lock_guard lock(p.m);
            // Set under the mutex, so the change cannot fall between the thread's test of the flag
            // and its sleep, where the notification would be lost.
            p.wake = true;
        }
        p.cv.notify_all();
    } catch (...) {
    }
}

// Does nothing on a client till, or when the pusher already runs; in both cases the cloud
// replication below is not reached either.
void start_online_sync() {
    if (is_client())
        return;
    Pusher& p = pusher();
    int generation = 0;
    {
        std::lock_guard lock(p.m);
        if (p.running)
            return;
        p.running = true;
        p.stop = false;
        // Taken under the lock and passed to the thread by value, so it keeps its own number when
        // the shared one moves on.
        generation = ++p.generation;
    }
    set_dashboard_wake_hook([] { kick_online_sync(); });
    std::thread([generation] { pusher_loop(generation); }).detach();
    // The cloud replication starts with the pusher when this till is signed in to the shop's account.
    if (cloud_signed_in())
        start_cloud_sync();
}

// Turns the interval in minutes into the rest between pushes: 5 gives 300 seconds, 1 or less gives
// 60. The cast to long long comes before the multiplication because a large interval times 60
// could overflow an int.
std::chrono::seconds _online_rest(int interval) {
    if (interval > 1)
        return std::max(std::chrono::seconds(30), std::chrono::seconds(static_cast<long long>(interval) * 60));
    return std::chrono::seconds(60);
}

// True only when the server accepted a push. After a failure the wake is already cleared, so the
// next try waits for the normal rest or a new write.
bool _online_pass() {
    const OnlineConfig cfg = online_config();
    if (!cfg.enabled || till_in_demo())
        return false;
    // Writes made while the snapshot is taken and sent wake the pusher again, so none is left for a whole rest.
    _online_clear_wake();
    if (!push_online().first)
        return false;
    // The push has already succeeded, so failing to note its time does not turn the result into a
    // failure.
    try {
        // Its own bookkeeping must not wake the pusher, or it would push again two seconds later, for ever.
        ScopedNoDashboardWake quiet;
        set_setting("last_online_sync", now_iso());
    } catch (...) {
    }
    return true;
}

bool _online_wake_pending() {
    Pusher& p = pusher();
    std::lock_guard lock(p.m);
    return p.wake;
}

void _online_clear_wake() {
    Pusher& p = pusher();
    std::lock_guard lock(p.m);
    p.wake = false;
}

void reset_online_for_tests() {
    Pusher& p = pusher();
    {
        std::lock_guard lock(p.m);
        // Stop and the new generation together end the old thread, even if a new start clears stop
        // before it looks. The thread is not joined and may still be finishing a pass when this
        // returns.
        p.stop = true;
        p.running = false;
        p.wake = false;
        ++p.generation;
    }
    p.cv.notify_all();
    std::lock_guard lock(g_mutex);
    g_config.reset();
    g_status = OnlineStatus{};
}

// Copies the database to a scratch file, reads that into memory and posts it whole, so the upload
// needs memory for the full database. Only a till that is not a client gets that far.
std::pair<bool, std::string> cloud_backup(double timeout_seconds) {
    try {
        if (till_in_demo())
            return {false, DEMO_REFUSAL};
        const OnlineConfig cfg = online_config();
        if (!cfg.configured())
            return {false, "Set up Online first (server, shop, token)."};
        if (is_client())
            return {false, "Only the Main till backs up to the cloud."};
        try {
            const Removed copy{scratch_file("cloud-upload")};
            copy_database_to(copy.path);
            std::string bytes;
            {
                std::ifstream in(copy.path, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                // A file that could not be opened has its fail bit set without the end-of-file
                // bit; without this test an empty body would go out as the backup.
                if (!in.good() && !in.eof())
                    throw std::runtime_error("the copy could not be read");
            }
            const ServiceUrl url = service_url(cfg.server);
            auto client = client_for(url, timeout_seconds);
            auto res = client->Post(url.prefix + "/api/backup" + shop_query(cfg), headers(), bytes,
                                    "application/octet-stream");
            const OJson answer = answer_of(res);
            if (answer.value("ok", false) == true) {
                long long stored = 0;
                // The size is the server's own count, 0 when absent. The division below drops the
                // remainder: 1,536,000 bytes show as 1500 KB, and 1000 as 0 KB.
                if (auto it = answer.find("bytes"); it != answer.end() && it->is_number())
                    stored = static_cast<long long>(it->get<double>());
                return {true, "Backed up to the cloud (" + std::to_string(stored / 1024) + " KB)."};
            }
            return {false, error_of(answer, "server rejected the backup")};
        } catch (const std::exception& e) {
            return {false, "Could not reach the server: " + std::string(e.what())};
        }
    } catch (...) {
        return {false, "Could not reach the server: unexpected failure"};
    }
}

// Works in stages that each may refuse: download, header check, full database check, clean-up of
// the copy, and only then the replacement of the live database. Keep that order, since the
// messages up to the clean-up promise that nothing was changed.
std::pair<bool, std::string> cloud_restore(double timeout_seconds) {
    try {
        if (till_in_demo())
            return {false, DEMO_REFUSAL};
        const OnlineConfig cfg = online_config();
        if (!cfg.configured())
            return {false, "Set up Online first (server, shop, token)."};
        // The download goes to a file of its own; the live database is touched only once the download has
        // proved to be a whole database.
        const Removed download{scratch_file("cloud-restore")};
        int status = 0;
        std::string error_body;
        try {
            const ServiceUrl url = service_url(cfg.server);
            auto client = client_for(url, timeout_seconds);
            {
                std::ofstream out(download.path, std::ios::binary | std::ios::trunc);
                if (!out)
                    throw std::runtime_error("could not write " + download.path.string());
                auto res = client->Get(
                    url.prefix + "/api/backup/latest" + shop_query(cfg), headers(),
                    [&](const httplib::Response& r) {
                        // Runs before any body arrives, so the receiver below already knows
                        // whether the bytes are a database or an error message.
                        status = r.status;
                        return true;
                    },
                    [&](const char* data, std::size_t n) {
                        if (status != 200) {
                            // The cap bounds memory: appending stops once 4096 bytes are held, so
                            // at most 4095 + 4096 = 8191 are kept. Returning true lets the request
                            // finish, so the server's reason can be shown.
                            if (error_body.size() < 4096)
                                error_body.append(data, std::min<std::size_t>(n, 4096));
                            return true;
                        }
                        out.write(data, static_cast<std::streamsize>(n));
                        // Returning false cancels the download as soon as a write fails, for
                        // instance on a full disk; res is then empty and the throw below follows.
                        return static_cast<bool>(out);
                    });
                if (!res)
                    throw std::runtime_error(httplib::to_string(res.error()));
                // Closing flushes what is still buffered, so a failed write may show only now; the
                // stream is tested again for that reason.
                out.close();
                if (!out)
                    throw std::runtime_error("could not write " + download.path.string());
            }
        } catch (const std::exception& e) {
            return {false, "Could not reach the server: " + std::string(e.what())};
        }
        // A 404 passes on purpose: the header check below answers it with "No valid backup found".
        if (status != 200 && status != 404) {
            std::string why = "HTTP " + std::to_string(status);
            // A body that is not JSON makes parse() throw, and the plain text such as "HTTP 502"
            // stays.
            try {
                why = error_of(OJson::parse(error_body), why.c_str());
            } catch (const std::exception&) {
            }
            return {false, "Could not reach the server: " + why};
        }
        char head[16] = {};
        {
            std::ifstream in(download.path, std::ios::binary);
            in.read(head, sizeof head);
            // The length 16 is given explicitly because a view built from the pointer alone would
            // stop before the terminating zero. A file shorter than the header is caught by
            // gcount().
            if (status != 200 || in.gcount() != 16 || std::string_view(head, 16) != std::string_view(SQLITE_HEADER, 16))
                return {false, "No valid backup found on the server yet."};
        }
        // A download cut short still starts with the header: only a full check of every page tells.
        if (!is_valid_backup(download.path))
            return {false,
                    "The backup on the server is damaged or incomplete (it did not pass the database check). "
                    "Nothing was changed."};
        // The rows are removed from the download, not from the live database, and the connection
        // goes out of scope before restore_from() is given the file.
        try {
            Connection copy(download.path);
            // The cached till identifier, and fiscal receipts still waiting, belong to the till that made the copy.
            copy.execute("DELETE FROM settings WHERE key = ?", {"machine_id_cache"});
            // The backup may have no such table, and deleting from a missing one would throw and
            // refuse the whole restore. Receipts in other states are kept.
            if (!copy.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", {"efris_queue"})
                     .empty())
                copy.execute("DELETE FROM efris_queue WHERE status IN (?, ?)", {"Pending", "Exported"});
        } catch (const std::exception& e) {
            return {false, "The backup on the server could not be prepared (" + std::string(e.what()) +
                               "). Nothing was changed."};
        }
        try {
            if (!restore_from(download.path))
                return {false, "No valid backup found on the server yet."};
        } catch (const UserError& e) {
            return {false, e.what()};
        }
        // Settings cached so far came from the replaced database and must not be served after the
        // restore.
        clear_settings_cache();
        return {true, "Restored from the cloud. Close and reopen the app to see your data."};
    } catch (const std::exception& e) {
        return {false, "Could not reach the server: " + std::string(e.what())};
    } catch (...) {
        return {false, "Could not reach the server: unexpected failure"};
    }
}

// Needs only a server, not the shop or token, and falls back to the default service. A failure
// looks like "no update", with empty texts, so the caller cannot tell the two apart.
std::tuple<bool, std::string, std::string> check_update(double timeout_seconds) {
    try {
        std::string server = online_config().server;
        if (server.empty())
            server = std::string(DEFAULT_SERVICE_URL);
        const ServiceUrl url = service_url(server);
        auto client = client_for(url, timeout_seconds);
        const OJson answer = answer_of(client->Get(url.prefix + "/api/version", headers()));
        std::string latest;
        // The version may come as text or as a JSON number; 3.1 is turned into "3.1" for the
        // comparison.
        if (auto it = answer.find("version"); it != answer.end()) {
            if (it->is_string())
                latest = trim(it->get<std::string>());
            else if (it->is_number())
                latest = trim(it->dump());
        }
        std::string notes;
        if (auto it = answer.find("notes"); it != answer.end() && it->is_string())
            notes = it->get<std::string>();
        // Tests for difference, not for order: the server's version counts as an update whenever
        // it is not empty and not equal to APP_VERSION.
        return {!latest.empty() && latest != APP_VERSION, latest, notes};
    } catch (...) {
        return {false, "", ""};
    }
}

}  // namespace tarvelo
