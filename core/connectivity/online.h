#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "foundation/version.h"

namespace tarvelo {

// Where the update check asks when no dashboard service is configured.
inline constexpr std::string_view DEFAULT_SERVICE_URL = "https://cloud.tarvelo.com";

// online.json in the data folder: the owner-dashboard push.
struct OnlineConfig {
    bool enabled = false;
    std::string server;  // trimmed, without trailing "/"
    std::string shop;
    std::string token;  // the shop's push token
    int interval = 1;   // minutes between regular pushes
    bool configured() const { return !server.empty() && !shop.empty() && !token.empty(); }
};

// Read once per process at first use; a missing or unreadable file gives the defaults.
OnlineConfig online_config();
// Replaces the configuration in memory and in the file (owner-only: it holds the push token). An interval of 0
// is stored as 5, any other as at least 1. Throws UserError when the file cannot be written.
OnlineConfig set_online_config(bool enabled, std::string_view server, std::string_view shop, std::string_view token,
                               int interval = 1);

// The push status shown on the settings page, for the life of the process.
struct OnlineStatus {
    std::string last_try;  // "HH:MM:SS", empty until a push was tried
    std::string last_ok;
    std::string message = "not enabled";
};
OnlineStatus online_status();

// Today's figures for the owner dashboard. Throws when a figure the dashboard cannot do without fails.
nlohmann::ordered_json build_online_snapshot();

// One push of the snapshot; never throws.
std::pair<bool, std::string> push_online(double timeout_seconds = 15);
// Wakes the background pusher; never throws.
void kick_online_sync();
// Starts the background pusher once per process; not on a client till.
void start_online_sync();

// The whole database to the service and back; never throw. A restore checks the download is a whole database
// before anything is replaced, keeps a safety copy of the current data, and leaves the file untouched on any
// failure.
std::pair<bool, std::string> cloud_backup(double timeout_seconds = 60);
std::pair<bool, std::string> cloud_restore(double timeout_seconds = 60);
// (newer version available, latest version, its notes); never throws.
std::tuple<bool, std::string, std::string> check_update(double timeout_seconds = 8);

// --- parts of the pusher, exposed for tests --------------------------------------------------------------

// How long the pusher rests after a pass, for an interval in minutes.
std::chrono::seconds _online_rest(int interval);
// One pass of the pusher without its rest: pushes when enabled and stores last_online_sync on success.
bool _online_pass();
// True while a wake-up is waiting for the pusher.
bool _online_wake_pending();
void _online_clear_wake();
// Forgets the configuration read and the status, and stops the pusher (tests).
void reset_online_for_tests();

}  // namespace tarvelo
