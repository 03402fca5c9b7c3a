#include "cli.h"

#include <filesystem>
#include <ostream>

#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "foundation/users.h"

namespace tarvelo::cli {

int cmd_passwd(const std::vector<std::string>& args, Io& io) {
    if (args.size() != 1)
        return fail(io, "usage: tarvelo-admin passwd USERNAME");
    const std::string& username = args[0];
    // On a client till the statements go to the main till, which keeps its own database up to date; there
    // is no local file to check or create.
    if (!is_client()) {
        if (!std::filesystem::exists(DB_PATH()))
            return fail(io, "no database at " + DB_PATH().string());
        init_db();
    }

    std::string password = read_secret(io, "New password for " + username + ": ");
    if (password.size() < MIN_PASSWORD_LENGTH)
        return fail(io, "Password must be at least 6 characters.");
    if (io.terminal && read_secret(io, "Confirm: ") != password)
        return fail(io, "Passwords do not match.");
    if (!set_password(username, password))
        return fail(io, "no account named '" + username + "'");
    io.out << "Password changed for " << username << ".\n";
    return 0;
}

}  // namespace tarvelo::cli
