#include "cli.h"

#include <ostream>

#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "maintenance/backup.h"

namespace tarvelo::cli {

int cmd_init(const std::vector<std::string>& args, Io& io) {
    if (!args.empty())
        return fail(io, "init takes no arguments");
    // A client till has no database: setting one up here would put half the tables on the main till and
    // half in a stray local file.
    if (is_client())
        return fail(io, "this till is set up as a network client; the main till creates and updates the database");
    init_db();
    clean_interrupted_backups();
    io.out << DB_PATH().string() << "\n";
    return 0;
}

}  // namespace tarvelo::cli
