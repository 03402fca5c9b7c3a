#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace httplib {
class Client;
}

namespace tarvelo {

using Json = nlohmann::ordered_json;

// Where a till sends its requests, worked out from the address as the user typed it.
struct NetTarget {
    bool https = false;
    std::string host;
    int port = 8770;
    std::string base_url() const;  // "http://host:port" or "https://host:port"
    friend bool operator==(const NetTarget&, const NetTarget&) = default;
};
NetTarget _net_target(std::string_view host, std::string_view port);
NetTarget _net_target(std::string_view host, int port);

// The CA bundle that HTTPS requests verify against: cacert.pem beside the program or in the working folder,
// else the platform's bundle; empty means the system's default trust store.
std::string ca_bundle_path();

// A till's one kept connection to a main till: one call at a time, at most two attempts.
class RpcClient {
public:
    RpcClient(NetTarget target, std::string token);
    ~RpcClient();
    RpcClient(const RpcClient&) = delete;
    RpcClient& operator=(const RpcClient&) = delete;

    // Sends payload (without the password) to path; the answer object, or UserError with the main till's
    // error text or the transport failure.
    Json call(std::string_view path, const Json& payload);

private:
    NetTarget m_target;
    std::string m_token;
    std::mutex m_lock;
    std::unique_ptr<httplib::Client> m_conn;
};

// The client till's remote call through the process's kept connection to the configured main till.
Json _rpc(std::string_view path, const Json& payload);
void reset_rpc_for_tests();

// Connection test on a one-off connection; never throws.
std::pair<bool, std::string> ping_server(std::string_view host, std::string_view port = "8770",
                                         std::string_view token = "", double timeout_seconds = 4);

// This machine's address on the local network.
std::string lan_ip();

// --- the main till's server ---------------------------------------------------------------------------

struct LanServer {
    std::string host;
    int port = 0;
};

// Starts the server unless one runs: on the given port, else the configured one, on all IPv4 interfaces.
// The network password is read now and used until the server stops.
LanServer start_server(std::optional<int> port = std::nullopt);
// Same, on a chosen address; port 0 lets the system pick a free one (tests).
LanServer start_server_at(const std::string& host, int port);
void stop_server();
std::optional<LanServer> running_server();

// The operations a client till may ask the main till to run, by name; args is the JSON array of
// arguments in declared order, missing trailing ones take the operation's defaults.
using RemoteOp = std::function<nlohmann::json(const nlohmann::json& args)>;
void register_remote_op(std::string name, RemoteOp op);

// Requests over this size are refused before they are held whole, however they are sent.
inline constexpr std::size_t MAX_REQUEST_BYTES = 8 * 1024 * 1024;
// Requests nested deeper than this are refused before they are parsed.
inline constexpr int MAX_JSON_DEPTH = 64;
// Whether a request's text nests deeper than that, counted before any parse.
bool nested_too_deep(std::string_view body);
// Wrong passwords from one address within a minute before it is turned away unchecked.
inline constexpr int MAX_WRONG_PASSWORDS_PER_MINUTE = 10;

}  // namespace tarvelo
