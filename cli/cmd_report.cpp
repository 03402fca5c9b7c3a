/*
 * Prints a report for a span of days, or saves it as an HTML page. Arguments are checked in full,
 * including the kind against REPORT_KINDS, before the database is opened; then the dates are
 * settled and one of the two output forms is made.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "cli.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "reporting/report_kinds.h"

namespace tarvelo::cli {

int cmd_report(const std::vector<std::string>& args, Io& io) {
    const std::string usage = "usage: tarvelo-admin report KIND [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--html FILE]";
    std::optional<std::string> kind, from, to, html;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Points at the variable the option fills, so the three options share one branch; null
        // means the argument is not one of them.
        std::optional<std::string>* option = a == "--from"   ? &from
                                             : a == "--to"   ? &to
                                             : a == "--html" ? &html
                                                             : nullptr;
        if (option) {
            // An option given twice is refused instead of letting the last one win.
            if (i + 1 >= args.size() || option->has_value())
                return fail(io, usage);
            *option = args[++i];
        } else if (a.rfind("-", 0) == 0 || kind) {
            return fail(io, usage);
        } else {
            kind = a;
        }
    }
    if (!kind)
        return fail(io, usage);
    // An unknown kind would print a page saying so; from a terminal a clear refusal is more use.
    std::string known;
    bool found = false;
    for (const auto& k : REPORT_KINDS) {
        known += (known.empty() ? "" : ", ") + std::string(k.key);
        found = found || k.key == *kind;
    }
    if (!found)
        return fail(io, "unknown report kind '" + *kind + "' (kinds: " + known + ")");
    if (!is_client()) {
        if (!std::filesystem::exists(DB_PATH()))
            return fail(io, "no database at " + DB_PATH().string());
        init_db();
    }
    // A lone --to is a one-day report of that day, like a lone --from.
    const std::string start = from.value_or(to.value_or(""));
    // With --from alone the end takes the same day; with neither option both stay empty and are
    // passed on so.
    const std::string end = to.value_or(start);
    if (!html) {
        io.out << report_text(*kind, start, end) << "\n";
        return 0;
    }
    const std::string page = report_html(*kind, start, end);
    std::ofstream file(*html, std::ios::binary | std::ios::trunc);
    file << page;
    file.close();
    // Checked after close, which flushes, so a failed open, write or flush is caught here.
    if (!file)
        return fail(io, "could not write " + *html);
    io.out << "Saved: " << *html << "\n";
    return 0;
}

}  // namespace tarvelo::cli
