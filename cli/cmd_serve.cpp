#include <signal.h>

#include <ostream>

#include "cli.h"
#include "connectivity/cloud_account.h"
#include "connectivity/efris.h"
#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "connectivity/online.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "maintenance/backup.h"

namespace tarvelo::cli {

int cmd_serve(const std::vector<std::string>& args, Io& io) {
    std::optional<int> port;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--port" || i + 1 >= args.size())
            return fail(io, "usage: tarvelo-admin serve [--port N]");
        try {
            port = std::stoi(args[++i]);
        } catch (const std::exception&) {
            return fail(io, "the port must be a number");
        }
    }
    if (is_client())
        return fail(io, "this till is set up as a network client; a main till holds the database");
    if (net_config().token.empty())
        return fail(io, "Set a network password on the Main till first (tarvelo-admin network --mode server)");

    // Block the stop signals before any thread starts, so they all arrive here at sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    init_db();
    clean_interrupted_backups();
    // --port 0 lets the system pick a free port; the line below tells which.
    const LanServer server = port == 0 ? start_server_at("0.0.0.0", 0) : start_server(port);
    io.out << "Main till serving " << DB_PATH().string() << " on port " << server.port << " (" << lan_ip()
           << "). Stop with Ctrl+C." << std::endl;
    // The main till pushes the shop's figures to the owner dashboard while it serves.
    start_online_sync();
    install_efris_queue();
    const OnlineConfig online = online_config();
    io.out << "Owner dashboard push: "
           << (online.enabled ? "on, every " + std::to_string(online.interval) + " min to " + online.server
                              : std::string("off (tarvelo-admin online switches it on)"))
           << std::endl;
    // A main till signed in to the shop's cloud account replicates while it serves (started with the push).
    if (cloud_signed_in())
        io.out << "Cloud sync: on (" << cloud_account().email << ")" << std::endl;
    int sig = 0;
    sigwait(&stop, &sig);
    stop_server();
    io.out << "Stopped." << std::endl;
    return 0;
}

}  // namespace tarvelo::cli
