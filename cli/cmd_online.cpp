/*
 * Switches the push of the shop's figures to the owner dashboard on or off. Switching it on needs
 * a server, a shop and a token; the settings are stored first and then tried with one immediate
 * push.
 */
#include <ostream>

#include "cli.h"
#include "connectivity/online.h"
#include "foundation/schema.h"

namespace tarvelo::cli {

int cmd_online(const std::vector<std::string>& args, Io& io) {
    std::string server, shop;
    int interval = 1;
    bool off = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--off") {
            off = true;
            continue;
        }
        if (i + 1 >= args.size())
            return fail(io, "missing value after " + a);
        const std::string& v = args[++i];
        if (a == "--server") {
            server = v;
        } else if (a == "--shop") {
            shop = v;
        } else if (a == "--interval") {
            try {
                std::size_t used = 0;
                // std::stoi stops at the first character that is not part of a number, so "5x"
                // gives 5 with used at 1 while the text has 2 characters; the throw sends that
                // case to the same refusal as "x".
                interval = std::stoi(v, &used);
                if (used != v.size())
                    throw std::invalid_argument(v);
            } catch (const std::exception&) {
                return fail(io, "the interval must be a whole number of minutes");
            }
        } else {
            return fail(io, "unknown option " + a);
        }
    }
    init_db();
    if (off) {
        const OnlineConfig cur = online_config();
        // The stored values are passed back unchanged, so switching off does not lose the server,
        // shop, token or interval.
        set_online_config(false, cur.server, cur.shop, cur.token, cur.interval);
        io.out << "Owner dashboard push: off\n";
        return 0;
    }
    if (server.empty() || shop.empty())
        return fail(io,
                    "usage: tarvelo-admin online --server URL --shop ID [--interval MIN] (token on standard input)");
    // The push token never goes on the command line, where other users of the machine could read it.
    const std::string token = read_secret(io, "Push token: ");
    if (token.empty())
        return fail(io, "the push token is empty");
    const OnlineConfig cfg = set_online_config(true, server, shop, token, interval);
    io.out << "Owner dashboard push: on (" << cfg.server << ", shop " << cfg.shop << ", every " << cfg.interval
           << " min)\n";
    // A failed first push does not undo the settings, and the command still returns 0.
    const auto [ok, message] = push_online();
    io.out << (ok ? "First push: " : "First push failed: ") << message << "\n";
    if (!ok)
        io.out << "The main till keeps trying while `tarvelo-admin serve` runs.\n";
    return 0;
}

}  // namespace tarvelo::cli
