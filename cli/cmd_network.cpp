/*
 * Stores how this till takes part in the shop's network. The arguments are read as pairs of option
 * and value, the mode and host are checked together once the pairs are read, and the password is
 * asked for separately. What is printed comes from the configuration that set_net_config returns,
 * not from the arguments.
 */
#include <ostream>

#include "cli.h"
#include "connectivity/net_config.h"

namespace tarvelo::cli {

int cmd_network(const std::vector<std::string>& args, Io& io) {
    std::string mode, host;
    int port = DEFAULT_PORT;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The options here take a value, so a last argument without a partner is refused before
        // its name is looked at.
        if (i + 1 >= args.size())
            return fail(io, "missing value after " + a);
        const std::string& v = args[++i];
        if (a == "--mode") {
            mode = v;
        } else if (a == "--host") {
            host = v;
        } else if (a == "--port") {
            try {
                port = std::stoi(v);
            } catch (const std::exception&) {
                return fail(io, "the port must be a number");
            }
        } else {
            return fail(io, "unknown option " + a);
        }
    }
    if (mode != "server" && mode != "client" && mode != "standalone")
        return fail(io, "--mode must be server, client or standalone");
    if (mode == "client" && host.empty())
        return fail(io, "a client needs --host, the main till's address");
    // The password never goes on the command line, where other users of the machine could read it.
    std::string token;
    if (mode != "standalone")
        token = read_secret(io, "Network password: ");
    const NetConfig cfg = set_net_config(mode, host, port, token);
    io.out << "Network mode: " << cfg.mode;
    if (cfg.mode == "client")
        io.out << " (main till " << cfg.host << ":" << cfg.port << ")";
    if (cfg.mode == "server")
        io.out << " (port " << cfg.port << ")";
    io.out << "\n";
    // The settings are already stored at this point, so this is a warning on the error stream and
    // the command still returns 0.
    if (cfg.mode != "standalone" && cfg.token.empty())
        io.err << "Warning: no network password is set; the main till serves nobody without one.\n";
    return 0;
}

}  // namespace tarvelo::cli
