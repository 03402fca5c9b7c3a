#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// Slots filled once at start-up by the layers that own them; q, ex and the settings calls go through
// them, so callers never change when the LAN client or the cloud log plugs in.

// The configured network mode: "standalone", "server" or "client". Standalone until a source is set.
void set_network_mode_source(std::function<std::string()> source);
bool is_client();  // never while the till is in demo
bool is_server();  // never while the till is in demo

// While alive on a thread, that thread works on the local file whatever the mode says: the main till's
// request handlers run the statements they receive here, never onward.
class ScopedLocalExecution {
public:
    ScopedLocalExecution();
    ~ScopedLocalExecution();
    ScopedLocalExecution(const ScopedLocalExecution&) = delete;
    ScopedLocalExecution& operator=(const ScopedLocalExecution&) = delete;

private:
    bool m_previous;
};

// How a client till reaches the main till's database.
struct RemoteDb {
    std::function<std::vector<Row>(std::string_view sql, const Params& params)> query;
    std::function<std::optional<std::int64_t>(std::string_view sql, const Params& params)> execute;
};
void set_remote_db(std::optional<RemoteDb> remote);
std::vector<Row> remote_query(std::string_view sql, const Params& params);
std::optional<std::int64_t> remote_execute(std::string_view sql, const Params& params);

// Whole business operations that a client till asks the main till to run, by name with JSON arguments.
using RemoteCall = std::function<nlohmann::json(std::string_view op, const nlohmann::json& args)>;
void set_remote_call(RemoteCall call);
nlohmann::json call_main_till(std::string_view op, const nlohmann::json& args);

// The two write hooks: wake the owner-dashboard pusher, offer the statement to the cloud event log.
void set_dashboard_wake_hook(std::function<void()> hook);
void set_cloud_log_hook(std::function<void(std::string_view sql, const Params& params)> hook);
// True for the statements that run the hooks: the first six characters, upper-cased, are
// INSERT, UPDATE, DELETE or REPLAC.
bool is_hooked_write(std::string_view sql);
// Runs both hooks in order; their failures never reach the caller.
void run_write_hooks(std::string_view sql, const Params& params);

// While alive on a thread, that thread's writes do not wake the owner-dashboard pusher: the pusher's own
// bookkeeping (the time of its last push) would otherwise wake it again after every pass.
class ScopedNoDashboardWake {
public:
    ScopedNoDashboardWake();
    ~ScopedNoDashboardWake();
    ScopedNoDashboardWake(const ScopedNoDashboardWake&) = delete;
    ScopedNoDashboardWake& operator=(const ScopedNoDashboardWake&) = delete;

private:
    bool m_previous;
};

void reset_routing_for_tests();

}  // namespace tarvelo
