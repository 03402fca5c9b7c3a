/*
 * Holds one process-wide copy of the till's network settings, filled from network.json on first
 * use and replaced along with the file when they change. Reading and changing take the same mutex
 * and hand back copies, so callers never hold a reference into the shared state. The start-up call
 * plugs callbacks into the routing layer: the mode comes from these settings, and remote
 * statements and operations go out as JSON through _rpc.
 */
#include "connectivity/net_config.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "connectivity/cloud_log.h"
#include "connectivity/lan.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/private_file.h"
#include "foundation/routing.h"

namespace tarvelo {
namespace {

std::mutex g_config_mutex;
std::optional<NetConfig> g_config;

// Takes a field only when its JSON type fits, so a missing or mistyped one keeps the NetConfig
// default. It does no locking; net_config() calls it with g_config_mutex held.
NetConfig read_file() {
    NetConfig cfg;
    const nlohmann::json j = read_config_object(data_dir() / "network.json");
    if (auto it = j.find("mode"); it != j.end() && it->is_string())
        cfg.mode = it->get<std::string>();
    if (auto it = j.find("host"); it != j.end() && it->is_string())
        cfg.host = it->get<std::string>();
    if (auto it = j.find("port"); it != j.end()) {
        if (it->is_number_integer())
            cfg.port = it->get<int>();
        // A port written as text is accepted too: "9000" becomes 9000, while text that stoi cannot
        // convert throws and leaves the default.
        if (it->is_string()) {
            try {
                cfg.port = std::stoi(it->get<std::string>());
            } catch (const std::exception&) {
            }
        }
        if (cfg.port <= 0)
            cfg.port = DEFAULT_PORT;
    }
    if (auto it = j.find("token"); it != j.end() && it->is_string())
        cfg.token = it->get<std::string>();
    return cfg;
}

// Characters as a person counts them, not bytes: "ñ" is one.
std::size_t characters(std::string_view text) {
    // UTF-8 continuation bytes look like 10xxxxxx and are skipped: "ñ" is C3 B1, where C3 & C0 =
    // C0 counts and B1 & C0 = 80 does not.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

NetConfig net_config() {
    std::lock_guard lock(g_config_mutex);
    if (!g_config)
        g_config = read_file();
    return *g_config;
}

NetConfig set_net_config(std::string_view mode, std::string_view host, int port, std::string_view token) {
    // The password is all that keeps the shop's data from anyone on the same Wi-Fi.
    if (!token.empty() && characters(token) < MIN_NETWORK_PASSWORD)
        throw UserError("The network password must be at least " + std::to_string(MIN_NETWORK_PASSWORD) +
                        " characters.");
    NetConfig cfg{std::string(mode), std::string(host), port <= 0 ? DEFAULT_PORT : port, std::string(token)};
    nlohmann::ordered_json j = {{"mode", cfg.mode}, {"host", cfg.host}, {"port", cfg.port}, {"token", cfg.token}};
    std::lock_guard lock(g_config_mutex);
    // The file goes first: if writing throws, the settings in memory stay as they were.
    write_private_file(data_dir() / "network.json", j.dump(2), "network settings");
    g_config = cfg;
    return cfg;
}

void use_network_config() {
    // Asks net_config() at each call instead of capturing a mode, so a later set_net_config() is
    // seen.
    set_network_mode_source([] { return net_config().mode; });
    install_cloud_recorder();  // writes of a till signed in to the shop's cloud account go to its outbox
    set_remote_db(RemoteDb{[](std::string_view sql, const Params& params) {
                               Json p = Json::array();
                               for (const auto& v : params)
                                   p.push_back(v.to_json());
                               auto answer = _rpc("/q", {{"sql", sql}, {"params", p}});
                               std::vector<Row> rows;
                               for (const auto& r : answer.value("rows", nlohmann::json::array()))
                                   rows.push_back(Row::from_json(nlohmann::ordered_json(r)));
                               return rows;
                           },
                           [](std::string_view sql, const Params& params) -> std::optional<std::int64_t> {
                               Json p = Json::array();
                               for (const auto& v : params)
                                   p.push_back(v.to_json());
                               auto answer = _rpc("/x", {{"sql", sql}, {"params", p}});
                               // An answer without an integer lastrowid becomes nullopt, not a
                               // made-up id of 0.
                               auto id = answer.find("lastrowid");
                               if (id == answer.end() || !id->is_number_integer())
                                   return std::nullopt;
                               return id->get<std::int64_t>();
                           }});
    set_remote_call([](std::string_view op, const nlohmann::json& args) {
        // An operation that answers without a "result" yields JSON null.
        return _rpc("/call", {{"fn", op}, {"args", args}}).value("result", nlohmann::json());
    });
}

void reset_net_config_for_tests() {
    std::lock_guard lock(g_config_mutex);
    g_config.reset();
}

}  // namespace tarvelo
