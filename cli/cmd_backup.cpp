#include <ostream>

#include "cli.h"
#include "foundation/routing.h"
#include "maintenance/backup.h"

namespace tarvelo::cli {

int cmd_backup(const std::vector<std::string>& args, Io& io) {
    if (args.size() != 1 || args[0].empty())
        return fail(io, "usage: tarvelo-admin backup DEST");
    if (!is_client())
        clean_interrupted_backups();
    // Said only once the copy is on disk: a failed copy reports its error and nothing else.
    const auto saved = backup_to(args[0]);
    io.out << "Backup saved: " << saved.string() << "\n";
    return 0;
}

}  // namespace tarvelo::cli
