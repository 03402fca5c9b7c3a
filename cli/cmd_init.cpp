#include "cli.h"

#include <ostream>

#include "foundation/paths.h"
#include "foundation/schema.h"

namespace tarvelo::cli {

int cmd_init(const std::vector<std::string>& args, Io& io) {
    if (!args.empty())
        return fail(io, "init takes no arguments");
    init_db();
    io.out << DB_PATH().string() << "\n";
    return 0;
}

}  // namespace tarvelo::cli
