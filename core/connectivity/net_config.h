#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelo {

inline constexpr int DEFAULT_PORT = 8770;
inline constexpr std::string_view HTTP_UA = "TarveloBusinessManager/3.0";
// The shortest network password accepted, in characters; an empty one (no password) is still allowed.
inline constexpr std::size_t MIN_NETWORK_PASSWORD = 8;

// network.json in the data folder: this till's role and how to reach the main till.
struct NetConfig {
    std::string mode = "standalone";  // "standalone", "server" or "client"
    std::string host;                 // as typed: may carry http:// or https:// and a trailing "/"
    int port = DEFAULT_PORT;
    std::string token;  // the shop's network password
};

// Read once per process at first use; a missing or unreadable file gives the defaults.
NetConfig net_config();
// Replaces the configuration in memory and in the file (readable and writable by its owner only).
// A port of 0 is stored as 8770. A password shorter than 8 characters is refused with UserError.
NetConfig set_net_config(std::string_view mode = "standalone", std::string_view host = "", int port = DEFAULT_PORT,
                         std::string_view token = "");

// Makes is_client()/is_server() follow network.json and sends a client till's statements and whole
// operations to the main till. Called once at start-up by the desktop and the command line.
void use_network_config();

// For tests: forget what was read, so the next use reads the file again.
void reset_net_config_for_tests();

}  // namespace tarvelo
