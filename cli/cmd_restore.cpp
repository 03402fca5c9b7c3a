/*
 * Replaces the shop's data with a backup file through restore_from, which also hands back the path
 * of the copy made of the replaced data; an empty path is not mentioned.
 */
#include <filesystem>
#include <ostream>

#include "cli.h"
#include "maintenance/backup.h"

namespace tarvelo::cli {

int cmd_restore(const std::vector<std::string>& args, Io& io) {
    if (args.size() != 1 || args[0].empty())
        return fail(io, "usage: tarvelo-admin restore SRC");
    std::filesystem::path safety;
    if (!restore_from(args[0], &safety))
        return fail(io, "That file is not a valid Tarvelo backup. Nothing changed.");
    io.out << "Data restored from " << args[0] << ".\n";
    if (!safety.empty())
        io.out << "The replaced data was saved first: " << safety.string() << "\n";
    return 0;
}

}  // namespace tarvelo::cli
