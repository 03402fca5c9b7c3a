#include "connectivity/cloud_sync.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "connectivity/cloud_account.h"
#include "connectivity/cloud_log.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/outside_statements.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/settings.h"

namespace tarvelo {
namespace {

using OJson = nlohmann::ordered_json;

constexpr int EVENTS_PER_PUSH = 500;

std::atomic<long long> g_dirty{0};

struct Loop {
    std::mutex m;
    std::condition_variable cv;
    bool wake = false;
    bool running = false;
    int generation = 0;
    int loops_alive = 0;  // loop threads started and not yet ended, a pass perhaps under way
};

// Never destroyed: the loop's thread may still wait on it while the process ends.
Loop& loop() {
    static Loop* l = new Loop;
    return *l;
}

bool rest(std::chrono::steady_clock::duration d, bool wakeable, int generation, bool* woken = nullptr) {
    Loop& l = loop();
    std::unique_lock lock(l.m);
    const bool ended = l.cv.wait_for(lock, d, [&] { return l.generation != generation || (wakeable && l.wake); });
    if (woken)
        *woken = ended && wakeable && l.wake;
    return l.generation == generation;
}

void clear_wake() {
    std::lock_guard lock(loop().m);
    loop().wake = false;
}

bool current(int generation) {
    std::lock_guard lock(loop().m);
    return loop().generation == generation;
}

// Counted in loops_alive from before its thread started (start_cloud_sync).
void sync_loop(int generation) {
    struct Leaving {
        ~Leaving() {
            {
                std::lock_guard lock(loop().m);
                --loop().loops_alive;
            }
            loop().cv.notify_all();
        }
    } leaving;
    for (;;) {
        // A thread that started late, after the loop was stopped, must not run a pass on whatever file is open now.
        if (!current(generation))
            return;
        if (!cloud_signed_in() || till_in_demo()) {
            clear_wake();
            if (!rest(std::chrono::seconds(30), true, generation))
                return;
            continue;
        }
        try {
            _cloud_pass();
        } catch (...) {
        }
        clear_wake();
        bool woken = false;
        if (!rest(std::chrono::seconds(10), true, generation, &woken))
            return;
        if (woken && !rest(std::chrono::seconds(2), false, generation))
            return;
    }
}

bool plain_id(const std::string& id) {
    return !id.empty() && id.size() <= 64 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

bool writable_table(const char* table) {
    return table && is_cloud_sync_table(table);
}

// What an event asks, checked before anything runs: one INSERT, UPDATE or DELETE on a shared table, with
// parameters that are plain values.
std::string malformed(const OJson& e, std::string& sql, Params& params) {
    if (!e.is_object())
        return "not an object";
    auto s = e.find("sql");
    if (s == e.end() || !s->is_string())
        return "no statement";
    sql = s->get<std::string>();
    if (sql.size() > 100000)
        return "statement too long";
    if (!is_cloud_sync_table(written_table(sql)))
        return "not a write to a shared business table";
    auto p = e.find("params");
    if (p != e.end() && !p->is_null()) {
        if (!p->is_array() || p->size() > 1000)
            return "parameters are not a list";
        for (const auto& v : *p) {
            if (v.is_object() || v.is_array())
                return "a parameter is not a plain value";
            params.push_back(Value::from_json(v));
        }
    }
    return {};
}

// A line in the log the settings screen's refused count points to.
void note_in_log(const std::string& line) {
    try {
        std::ofstream log(data_dir() / "cloud_refused.log", std::ios::app);
        log << now_iso() << " " << line << "\n";
    } catch (...) {
    }
}

void refuse(const OJson& e, const std::string& id, const std::string& reason) {
    const std::string device = e.is_object() && e.contains("device") && e["device"].is_string()
                                   ? e["device"].get<std::string>()
                                   : std::string();
    const std::string body = e.dump(-1, ' ', true, OJson::error_handler_t::replace);
    ex("INSERT INTO cloud_refused (event_id, device, reason, body, refused_at) VALUES (?, ?, ?, ?, ?)",
       {id, device, reason, body.substr(0, 100000), now_iso()});
    note_in_log("refused event " + id + " from " + device + ": " + reason);
}

}  // namespace

long long cloud_dirty() {
    return g_dirty.load();
}

void kick_cloud_sync() {
    try {
        {
            std::lock_guard lock(loop().m);
            loop().wake = true;
        }
        loop().cv.notify_all();
    } catch (...) {
    }
}

void start_cloud_sync() {
    if (is_client())
        return;
    Loop& l = loop();
    int generation = 0;
    {
        std::lock_guard lock(l.m);
        if (l.running)
            return;
        l.running = true;
        generation = ++l.generation;
        // Counted before the thread exists: a stop that comes before it runs still waits for it.
        ++l.loops_alive;
    }
    try {
        std::thread([generation] { sync_loop(generation); }).detach();
    } catch (...) {
        {
            std::lock_guard lock(l.m);
            --l.loops_alive;
            l.running = false;
        }
        l.cv.notify_all();
    }
}

int _cloud_apply(const OJson& events, long long last_seq) {
    if (!events.is_array())
        return 0;
    int ran = 0;
    std::lock_guard write(db_write_lock());
    const ScopedCloudReplay replaying;
    in_transaction([&] {
        for (const auto& e : events) {
            const std::string id =
                e.is_object() && e.contains("id") && e["id"].is_string() ? e["id"].get<std::string>() : std::string();
            if (!plain_id(id)) {
                refuse(e, id.substr(0, 64), "no usable event id");
                continue;
            }
            if (q1("SELECT 1 AS x FROM cloud_seen WHERE event_id = ?", {id}))
                continue;  // already in this file: applied before, recorded here, or refused
            ex("INSERT INTO cloud_seen (event_id) VALUES (?)", {id});
            std::string sql;
            Params params;
            if (const std::string why = malformed(e, sql, params); !why.empty()) {
                refuse(e, id, why);
                continue;
            }
            try {
                in_transaction([&] {
                    OutsideLimits limits;
                    limits.writable = writable_table;
                    const ScopedOutsideStatements rules(OutsideStatements::Write, limits);
                    ex(sql, params);
                });
                ++ran;
            } catch (const std::exception& err) {
                refuse(e, id, err.what());
            }
        }
        if (last_seq >= 0)
            ex("INSERT INTO cloud_state (key, value) VALUES ('last_seq', ?) ON CONFLICT(key) DO UPDATE SET value = "
               "excluded.value",
               {std::to_string(last_seq)});
    });
    if (ran > 0)
        ++g_dirty;
    return ran;
}

namespace {

// Sends one batch of a till's waiting events in that till's name and drops them once the service holds them.
bool push_events(const std::string& device, const std::vector<OutboxEvent>& batch) {
    OJson events = OJson::array();
    for (const auto& w : batch)
        if (w.event.is_object())
            events.push_back(w.event);
    if (!events.empty()) {
        const OJson answer = _cloud_call("push", OJson{{"device", device}, {"events", events}});
        if (answer.value("ok", false) != true)
            return false;
    }
    drop_outbox_through(device, batch.back().seq);
    return true;
}

// A shop copy brings the events its till had not sent yet, and this till may change the rows they made at once:
// they go out first, in their own till's name (their ids keep them stored once when that till sends them too),
// so that no till gets a change before the row it changes.
bool push_copied(const CloudAccount& a) {
    for (;;) {
        std::string recorded_by;
        const auto run = copied_outbox_run(a.device, recorded_by, EVENTS_PER_PUSH);
        if (run.empty())
            return true;
        if (!push_events(recorded_by, run))
            return false;
    }
}

// One push of up to 500 of this till's waiting events; true when none waited or the service took them.
bool push_waiting(const CloudAccount& a, bool* more = nullptr) {
    if (more)
        *more = false;
    if (!push_copied(a))
        return false;
    const auto waiting = outbox_events(a.device, EVENTS_PER_PUSH);
    if (waiting.empty())
        return true;
    if (!push_events(a.device, waiting))
        return false;
    if (more)
        *more = waiting.size() == static_cast<std::size_t>(EVENTS_PER_PUSH);
    return true;
}

}  // namespace

bool cloud_push_all_waiting() {
    try {
        const CloudAccount a = cloud_account();
        if (!a.signed_in())
            return cloud_events_waiting() == 0;
        for (bool more = true; more;)
            if (!push_waiting(a, &more))
                return false;
        return cloud_events_waiting() == 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool _cloud_pass() {
    const CloudAccount a = cloud_account();
    if (!a.signed_in() || till_in_demo())
        return false;
    try {
        if (!push_waiting(a))
            return false;
        // The file's own position: a restored file holds the copy's, with only the events that copy holds.
        const long long since = stored_pull_position(a.account, a.last_seq);
        const bool with_own = file_wants_own_events();
        OJson ask{{"device", a.device}, {"since", since}};
        if (with_own)
            ask["with_own"] = true;
        const OJson answer = _cloud_call("pull", ask);
        if (answer.value("ok", false) != true)
            return false;
        if (with_own && answer.value("with_own", false) != true) {
            // A service too old to send a till its own events: pulling on would skip them for good.
            note_in_log(
                "pull stopped: this till's data was restored from a copy, and the service does not send "
                "back the events this till pushed after that copy; it needs a newer cloud service");
            return false;
        }
        auto events = answer.find("events");
        if (events != answer.end() && events->is_array() && !events->empty()) {
            long long last = since;
            if (auto it = answer.find("last"); it != answer.end() && it->is_number_integer())
                last = std::max(last, it->get<long long>());
            _cloud_apply(*events, last);
            _cloud_save_last_seq(last);
        } else if (with_own) {
            own_events_recovered();  // caught up: every event of this till is in the file again
        }
        {
            const ScopedNoDashboardWake quiet;
            set_setting("last_cloud_sync", now_iso());
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

CloudStatus cloud_status() {
    CloudStatus s;
    const CloudAccount a = cloud_account();
    s.signed_in = a.signed_in();
    s.email = a.email;
    s.shop_name = a.shop_name;
    s.device = a.device;
    s.till = a.till;
    s.last_seq = a.last_seq;
    s.waiting = cloud_events_waiting();
    s.refused = cloud_events_refused();
    try {
        s.last_sync = get_setting("last_cloud_sync", "");
    } catch (...) {
    }
    return s;
}

void reset_cloud_sync_for_tests() {
    {
        std::lock_guard lock(loop().m);
        loop().running = false;
        loop().wake = false;
        ++loop().generation;
    }
    loop().cv.notify_all();
    // A pass under way ends first: a test that then points the program at another till's file would otherwise
    // have the rest of that pass written into it.
    {
        std::unique_lock lock(loop().m);
        loop().cv.wait_for(lock, std::chrono::seconds(60), [] { return loop().loops_alive == 0; });
    }
    g_dirty = 0;
}

}  // namespace tarvelo
