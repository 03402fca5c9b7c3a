/*
 * Inspects and works the EFRIS queue from the command line. The database is checked and prepared
 * first, except on a client till, and then one branch runs, chosen by the subcommand together with
 * its argument count; a call that matches no branch ends in the usage text. Failures go out
 * through fail(), whether they arrive as a result or as an exception.
 */
#include <filesystem>
#include <optional>
#include <ostream>

#include "cli.h"
#include "connectivity/efris.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "selling/money.h"

namespace tarvelo::cli {

namespace {

constexpr const char* USAGE = "usage: tarvelo-admin efris status | export [FILE] | submit | mark SALE_REF FISCAL_NO";

int status(Io& io) {
    const EfrisConfig cfg = efris_config();
    const EfrisStats s = efris_stats();
    io.out << "EFRIS queueing: " << (cfg.enabled ? "on" : "off") << "\n";
    // The token is a secret: whether one is set, never what it is.
    io.out << "Integration service: "
           << (cfg.api_url.empty() ? std::string("not set")
                                   : cfg.api_url + (cfg.api_token.empty() ? " (no token)" : " (token set)"))
           << "\n";
    io.out << "Pending: " << s.pend_n << " - " << money(s.pend_v) << "\n";
    io.out << "Sent: " << s.sent_n << " - " << money(s.sent_v) << "\n";
    io.out << "Fiscalised: " << s.fisc_n << " - " << money(s.fisc_v) << "\n";
    io.out << "All queued: " << s.all_n << " - " << money(s.all_v) << "\n";
    return 0;
}

}  // namespace

int cmd_efris(const std::vector<std::string>& args, Io& io) {
    if (args.empty())
        return fail(io, USAGE);
    const std::string& what = args[0];
    // The file must exist already because init_db() would create it, and a mistyped path would
    // then show an empty queue instead of an error. A client till skips both steps.
    if (!is_client()) {
        if (!std::filesystem::exists(DB_PATH()))
            return fail(io, "no database at " + DB_PATH().string());
        init_db();
    }
    try {
        if (what == "status" && args.size() == 1)
            return status(io);
        if (what == "export" && args.size() <= 2) {
            // Without FILE the export is given no path, and the one it returns is printed. When it
            // returns none, the message holds the reason.
            const auto [path, message] =
                efris_export_json(args.size() == 2 ? std::optional<std::string>(args[1]) : std::nullopt);
            if (!path)
                return fail(io, message);
            io.out << message << "\nFile: " << *path << "\n";
            return 0;
        }
        if (what == "submit" && args.size() == 1) {
            const auto [ok, message] = efris_submit_api();
            if (!ok)
                return fail(io, message);
            io.out << message << "\n";
            return 0;
        }
        if (what == "mark" && args.size() == 3) {
            // Marking works on the queue's own id, so the sale reference is looked up first.
            const auto id = efris_queue_id(args[1]);
            if (!id)
                return fail(io, "no sale with reference '" + args[1] + "' in the EFRIS queue");
            efris_mark_fiscalised(*id, args[2]);
            io.out << args[1] << ": Fiscalised (" << args[2] << ")\n";
            return 0;
        }
    } catch (const std::exception& e) {
        return fail(io, e.what());
    }
    return fail(io, USAGE);
}

}  // namespace tarvelo::cli
