/*
 * Runs the service's command line: one command word, then options in name and value pairs, with
 * --db required by every command. init-db, add-shop and release each open one connection, do their
 * work and exit, while serve stays up until SIGINT or SIGTERM. In serve, requests run on other
 * threads and share one connection pool, and the main thread only waits for the signal. A wrong
 * command line returns 2 and an exception caught in main returns 1.
 */
#include <signal.h>

#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cloud_schema.h"
#include "cloud_service.h"
#include "connectivity/lan_http_server.h"
#include "pg_conn.h"
#include "pg_pool.h"
#include "secrets.h"

using namespace tarvelo;
using namespace tarvelo::cloud;

namespace {

constexpr const char* USAGE =
    "usage:\n"
    "  tarvelo-cloud init-db --db CONNINFO\n"
    "  tarvelo-cloud serve --db CONNINFO [--port N] [--host ADDRESS] [--workers N]\n"
    "  tarvelo-cloud add-shop --db CONNINFO --name NAME\n"
    "  tarvelo-cloud release --db CONNINFO --version VERSION [--notes TEXT]\n"
    "CONNINFO is a PostgreSQL connection string, such as \"host=/run/postgresql dbname=tarvelo\".\n";

int usage() {
    std::cerr << USAGE;
    return 2;
}

int serve(const std::map<std::string, std::string>& opt) {
    const int port = opt.contains("--port") ? std::stoi(opt.at("--port")) : 8780;
    const std::string host = opt.contains("--host") ? opt.at("--host") : "0.0.0.0";
    const std::size_t workers = opt.contains("--workers") ? std::stoul(opt.at("--workers")) : 32;

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Must come before any thread starts: new threads inherit the mask, so both signals stay
    // pending until sigwait takes them. A thread that left them unblocked could receive one, and
    // its default action would end the process before halt and join.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    {
        PgConn check(opt.at("--db"));  // a wrong connection string fails here, before the port opens
        // Also fails when the table does not exist, as before init-db. An empty table passes,
        // since no rows is still a good result.
        check.exec("SELECT 1 FROM service_info LIMIT 1");
    }
    // The order of these objects matters at exit: the server is destroyed first, then the service,
    // then the pool the service was given.
    PgPool pool(opt.at("--db"), workers);
    CloudService service(pool);
    LanHttpServer::Limits limits;
    limits.workers = workers;
    limits.per_address = workers;               // a vendor's proxy, or a whole town behind one address
    limits.request = std::chrono::minutes(10);  // a shop's whole database over a slow line
    limits.answer = std::chrono::minutes(10);
    limits.waiting = 4096;
    LanHttpServer http(limits);
    service.attach(http);
    const int bound = http.listen_exclusively(host, port);
    std::cout << "tarvelo-cloud listening on port " << bound << std::endl;
    std::thread worker([&] { http.serve(); });
    int sig = 0;
    sigwait(&stop, &sig);
    http.halt();
    worker.join();
    std::cout << "Stopped." << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h")
        return usage();
    std::map<std::string, std::string> opt;
    // Takes two words per round: in "serve --db X --port 80", i is 1, then 3. A name at the end
    // without a value prints the usage, and a repeated option keeps its last value.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!args[i].starts_with("--") || i + 1 >= args.size())
            return usage();
        opt[args[i]] = args[i + 1];
        ++i;
    }
    if (!opt.contains("--db"))
        return usage();
    // Also catches what std::stoi throws for a port such as "abc", not only database errors.
    try {
        const std::string& cmd = args[0];
        if (cmd == "init-db") {
            PgConn db(opt.at("--db"));
            init_cloud_db(db);
            std::cout << "The service's tables are ready (version " << CLOUD_SCHEMA_VERSION << ")." << std::endl;
            return 0;
        }
        if (cmd == "serve")
            return serve(opt);
        if (cmd == "add-shop") {
            if (!opt.contains("--name"))
                return usage();
            PgConn db(opt.at("--db"));
            const std::string token = random_hex(24);
            const std::string code = "shop-" + random_hex(6);
            // The shop and its token are stored together or not at all, and the token is printed
            // only after the commit.
            db.transaction([&] {
                auto shop = db.exec("INSERT INTO shops (shop_code, name) VALUES ($1, $2) RETURNING id",
                                    {code, opt.at("--name")});
                // The digest goes as raw bytes because it may contain a zero byte, which would end
                // a text parameter early.
                db.exec("INSERT INTO push_tokens (shop_id, token_hash) VALUES ($1, $2)",
                        {shop.integer(0, 0), PgParam(secret_digest(token), true)});
            });
            // Shown once: only its digest is stored.
            std::cout << "Shop ID:    " << code << "\nPush token: " << token << std::endl;
            return 0;
        }
        if (cmd == "release") {
            if (!opt.contains("--version"))
                return usage();
            PgConn db(opt.at("--db"));
            // Both keys are written in one statement. Without --notes the old notes are still
            // overwritten, so they do not linger beside a new version.
            db.exec(
                "INSERT INTO service_info (key, value) VALUES ('latest_version', $1), ('release_notes', $2) "
                "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
                {opt.at("--version"), opt.contains("--notes") ? opt.at("--notes") : std::string()});
            std::cout << "Latest version: " << opt.at("--version") << std::endl;
            return 0;
        }
        return usage();
    } catch (const std::exception& e) {
        std::cerr << "tarvelo-cloud: " << e.what() << std::endl;
        return 1;
    }
}
