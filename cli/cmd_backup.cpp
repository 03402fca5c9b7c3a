#include <ostream>

#include "cli.h"
#include "maintenance/backup.h"

namespace tarvelo::cli {

int cmd_backup(const std::vector<std::string>& args, Io& io) {
    if (args.size() != 1 || args[0].empty())
        return fail(io, "usage: tarvelo-admin backup DEST");
    io.out << "Backup saved: " << backup_to(args[0]).string() << "\n";
    return 0;
}

}  // namespace tarvelo::cli
