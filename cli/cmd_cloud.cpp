/*
 * Handles the shop's cloud account from the command line. Options are parsed first, then the
 * database is prepared, then the subcommand is carried out; only register and login go on to read
 * a password. The account calls return a success flag with a message, which report() turns into
 * output and an exit code.
 */
#include <ostream>

#include "cli.h"
#include "connectivity/cloud_account.h"
#include "connectivity/cloud_sync.h"
#include "foundation/schema.h"

namespace tarvelo::cli {
namespace {

constexpr const char* USAGE =
    "usage: tarvelo-admin cloud register --server URL --email EMAIL --shop NAME | login --server URL --email EMAIL "
    "[--replace-local-data] | logout | status (the password on standard input)";

int report(Io& io, const std::pair<bool, std::string>& result) {
    if (!result.first)
        return fail(io, result.second);
    io.out << result.second << "\n";
    return 0;
}

}  // namespace

int cmd_cloud(const std::vector<std::string>& args, Io& io) {
    if (args.empty())
        return fail(io, USAGE);
    const std::string& what = args[0];
    std::string server, email, shop;
    bool adopt = false;
    // Options are read in the same way for every subcommand, even one that does not use them. Each
    // except --replace-local-data takes the next argument as its value, so a trailing --server
    // ends in "missing value after --server"; a repeated option keeps its last value.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--replace-local-data") {
            adopt = true;
            continue;
        }
        if (i + 1 >= args.size())
            return fail(io, "missing value after " + a);
        const std::string& v = args[++i];
        if (a == "--server")
            server = v;
        else if (a == "--email")
            email = v;
        else if (a == "--shop")
            shop = v;
        else
            return fail(io, "unknown option " + a);
    }
    init_db();
    if (what == "status") {
        const CloudStatus s = cloud_status();
        if (!s.signed_in) {
            io.out << "Signed out. Waiting events: " << s.waiting << ", refused events: " << s.refused << "\n";
            return 0;
        }
        io.out << "Signed in as " << s.email << " (shop: " << s.shop_name << ")\n"
               << "Device: " << s.device << " (till " << s.till << ")\n"
               << "last_seq: " << s.last_seq << "\n"
               << "Events waiting: " << s.waiting << "\n"
               << "Events refused: " << s.refused << "\n"
               << "Last sync: " << (s.last_sync.empty() ? std::string("not yet") : s.last_sync) << "\n";
        return 0;
    }
    if (what == "logout")
        return report(io, cloud_logout());
    if (what != "register" && what != "login")
        return fail(io, USAGE);
    // Tested before the prompt, so nobody types a password for a call that lacks its other
    // details. --shop is required for register only.
    if (email.empty() || (what == "register" && shop.empty()))
        return fail(io, USAGE);
    // The account password never goes on the command line, where other users of the machine could read it.
    const std::string password = read_secret(io, "Cloud account password: ");
    if (password.empty())
        return fail(io, "the password is empty");
    if (what == "register")
        return report(io, cloud_register(email, password, shop, server));
    // adopt reaches login alone; register takes no notice of the flag.
    return report(io, cloud_login(email, password, server, adopt));
}

}  // namespace tarvelo::cli
