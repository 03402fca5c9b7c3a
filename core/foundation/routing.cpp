/*
 * Decides whether a statement or operation belongs on this till or the main one, and passes it on
 * through functions plugged in at run time. Those functions sit in one mutex-guarded struct shared
 * by the process, while two thread-local flags let a single thread opt out of client mode or of
 * waking the dashboard. Calls that need the main till throw UserError while its slot is empty;
 * write hooks are optional and simply skipped.
 */
#include "foundation/routing.h"
#include "foundation/routing_detail.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "foundation/errors.h"
#include "foundation/paths.h"

namespace tarvelo {
namespace {

struct Slots {
    std::function<std::string()> mode_source;
    std::optional<RemoteDb> remote;
    RemoteCall remote_call;
    std::function<void()> wake;
    std::function<void(std::string_view, const Params&)> cloud_log;
};

std::mutex g_slots_mutex;
Slots g_slots;
thread_local bool t_local_only = false;
thread_local bool t_no_wake = false;

// Returns a copy so the lock is released before the function is called. Calling it under the lock
// would deadlock as soon as it came back into this file, because std::mutex is not recursive.
template <class F>
F copy_slot(F Slots::*member) {
    std::lock_guard lock(g_slots_mutex);
    return g_slots.*member;
}

std::string network_mode() {
    auto source = copy_slot(&Slots::mode_source);
    return source ? source() : std::string("standalone");
}

RemoteDb remote_or_throw() {
    auto remote = copy_slot(&Slots::remote);
    // Both functions must be set: a RemoteDb with just query is treated as unreachable, even for
    // reads.
    if (!remote || !remote->query || !remote->execute)
        throw UserError("This till is set up as a network client but cannot reach the main till.");
    return *remote;
}

}  // namespace

void set_network_mode_source(std::function<std::string()> source) {
    std::lock_guard lock(g_slots_mutex);
    g_slots.mode_source = std::move(source);
}

// Remembering the earlier flag makes scopes nest: when an inner one ends, the thread stays local
// until the outer one ends.
ScopedLocalExecution::ScopedLocalExecution() : m_previous(t_local_only) {
    t_local_only = true;
}
ScopedLocalExecution::~ScopedLocalExecution() {
    t_local_only = m_previous;
}

bool is_client() {
    return !t_local_only && !till_in_demo() && network_mode() == "client";
}
bool is_server() {
    return !till_in_demo() && network_mode() == "server";
}

void set_remote_db(std::optional<RemoteDb> remote) {
    std::lock_guard lock(g_slots_mutex);
    g_slots.remote = std::move(remote);
}

std::vector<Row> remote_query(std::string_view sql, const Params& params) {
    return remote_or_throw().query(sql, params);
}

std::optional<std::int64_t> remote_execute(std::string_view sql, const Params& params) {
    return remote_or_throw().execute(sql, params);
}

void set_remote_call(RemoteCall call) {
    std::lock_guard lock(g_slots_mutex);
    g_slots.remote_call = std::move(call);
}

nlohmann::json call_main_till(std::string_view op, const nlohmann::json& args) {
    auto call = copy_slot(&Slots::remote_call);
    if (!call)
        throw UserError("This till is set up as a network client but cannot reach the main till.");
    return call(op, args);
}

void set_dashboard_wake_hook(std::function<void()> hook) {
    std::lock_guard lock(g_slots_mutex);
    g_slots.wake = std::move(hook);
}

void set_cloud_log_hook(std::function<void(std::string_view, const Params&)> hook) {
    std::lock_guard lock(g_slots_mutex);
    g_slots.cloud_log = std::move(hook);
}

bool is_hooked_write(std::string_view sql) {
    // Asked for every statement of a transaction: no allocation.
    if (sql.size() < 6)
        return false;
    // Six characters are compared, so "replace into t" becomes "REPLAC" and matches.
    char head[6];
    std::transform(sql.begin(), sql.begin() + 6, head,
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string_view h(head, 6);
    return h == "INSERT" || h == "UPDATE" || h == "DELETE" || h == "REPLAC";
}

bool write_hooks_installed() {
    std::lock_guard lock(g_slots_mutex);
    return static_cast<bool>(g_slots.wake) || static_cast<bool>(g_slots.cloud_log);
}

void run_write_hooks(std::string_view sql, const Params& params) {
    if (!is_hooked_write(sql))
        return;
    auto wake = copy_slot(&Slots::wake);
    auto cloud_log = copy_slot(&Slots::cloud_log);
    // Each hook has its own try block, so a failing wake still lets cloud_log see the statement.
    // t_no_wake silences the wake alone.
    try {
        if (wake && !t_no_wake)
            wake();
    } catch (...) {
    }
    try {
        if (cloud_log)
            cloud_log(sql, params);
    } catch (...) {
    }
}

ScopedNoDashboardWake::ScopedNoDashboardWake() : m_previous(t_no_wake) {
    t_no_wake = true;
}

ScopedNoDashboardWake::~ScopedNoDashboardWake() {
    t_no_wake = m_previous;
}

void reset_routing_for_tests() {
    std::lock_guard lock(g_slots_mutex);
    g_slots = Slots{};
}

}  // namespace tarvelo
