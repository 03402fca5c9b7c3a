#include <filesystem>
#include <ostream>

#include "cli.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "inventory/product_import.h"

namespace tarvelo::cli {

int cmd_import_products(const std::vector<std::string>& args, Io& io) {
    std::string file;
    bool restock = false;
    for (const auto& a : args) {
        if (a == "--restock")
            restock = true;
        else if (file.empty() && !a.empty() && a.front() != '-')
            file = a;
        else
            return fail(io, "usage: tarvelo-admin import-products FILE [--restock]");
    }
    if (file.empty())
        return fail(io, "usage: tarvelo-admin import-products FILE [--restock]");
    // On a client till the statements go to the main till, which keeps its own database up to date; there
    // is no local file to check or create.
    if (!is_client()) {
        if (!std::filesystem::exists(DB_PATH()))
            return fail(io, "no database at " + DB_PATH().string());
        init_db();
    }

    ImportProgress progress;
    if (io.terminal)
        progress = [&io](std::size_t done, std::size_t total) {
            io.err << "\rImporting " << done << " of " << total << " rows" << std::flush;
        };
    const ImportResult result = import_products_from_csv(file, restock, progress);
    if (io.terminal)
        io.err << "\n";
    io.out << import_summary(result) << "\n";
    if (!result.errors.empty())
        return fail(io, result.errors.front());
    return 0;
}

}  // namespace tarvelo::cli
