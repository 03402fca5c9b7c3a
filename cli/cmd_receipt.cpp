#include "cli.h"

#include <filesystem>
#include <optional>
#include <ostream>

#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "printing/escpos.h"
#include "printing/receipt.h"

namespace tarvelo::cli {

int cmd_receipt(const std::vector<std::string>& args, Io& io) {
    std::optional<std::string> ref;
    bool escpos = false;
    for (const auto& arg : args) {
        if (arg == "--escpos")
            escpos = true;
        else if (arg.rfind("-", 0) == 0 || ref)
            return fail(io, "usage: tarvelo-admin receipt SALE_REF [--escpos]");
        else
            ref = arg;
    }
    if (!ref)
        return fail(io, "usage: tarvelo-admin receipt SALE_REF [--escpos]");
    // On a client till the statements go to the main till, which keeps its own database up to date; there
    // is no local file to check or create.
    if (!is_client()) {
        if (!std::filesystem::exists(DB_PATH()))
            return fail(io, "no database at " + DB_PATH().string());
        init_db();
    }

    const auto text = receipt_for_sale(*ref);
    if (!text)
        return fail(io, "no sale with reference '" + *ref + "'");
    if (escpos) {
        // What the serial and Bluetooth print path sends: the stream, then the cut.
        const std::string bytes = escpos_payload(*text) + std::string(ESCPOS_CUT);
        io.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        io.out.flush();
    } else {
        io.out << *text << "\n";
    }
    return 0;
}

}  // namespace tarvelo::cli
