/*
 * Dispatches tarvelo-admin: run() looks the first argument up in the table from commands() and
 * hands the rest to that command's function. The same table feeds the general usage text and each
 * command's --help. Commands receive their streams through Io and share fail() and read_secret()
 * for errors and secrets. The exit code is 0 for help, 2 when no argument is given, 1 for an
 * unknown command or an exception, and otherwise whatever the command returns.
 */
#include "cli.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <istream>
#include <ostream>

namespace tarvelo::cli {

const std::vector<Command>& commands() {
    // Built on first use and kept for the whole run, so the returned reference stays valid. A new
    // command needs a row here to be found by run() and shown in the help.
    static const std::vector<Command> table = {
        {"init", "create or update the database and print its path", "tarvelo-admin init", cmd_init},
        {"passwd", "set a new password for an account, read from standard input", "tarvelo-admin passwd USERNAME",
         cmd_passwd},
        {"network", "set this till's network role; the network password is read from standard input",
         "tarvelo-admin network --mode server|client|standalone [--host H] [--port N]", cmd_network},
        {"serve", "run a main till without a window until Ctrl+C or SIGTERM", "tarvelo-admin serve [--port N]",
         cmd_serve},
        {"online", "push today's figures to the owner dashboard; the push token is read from standard input",
         "tarvelo-admin online --server URL --shop ID [--interval MIN] | --off", cmd_online},
        {"cloud",
         "sign this till in to the shop's cloud account and sync with its other tills; the password is read "
         "from standard input",
         "tarvelo-admin cloud register --server URL --email EMAIL --shop NAME | login --server URL --email EMAIL "
         "[--replace-local-data] | logout | status",
         cmd_cloud},
        {"backup", "save a consistent copy of the database to DEST", "tarvelo-admin backup DEST", cmd_backup},
        {"restore", "replace the data with a backup (a safety copy of the current data is kept)",
         "tarvelo-admin restore SRC", cmd_restore},
        {"receipt", "print a stored sale's receipt, or its ESC/POS bytes with --escpos",
         "tarvelo-admin receipt SALE_REF [--escpos]", cmd_receipt},
        {"import-products", "add products from a CSV file (--restock tops up products that exist)",
         "tarvelo-admin import-products FILE [--restock]", cmd_import_products},
        {"report", "print a report kind as 40-column text, or save it as a printable page with --html",
         "tarvelo-admin report KIND [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--html FILE]", cmd_report},
        {"efris", "the fiscal e-invoicing queue: its summary, a batch file, submission, a fiscal number by hand",
         "tarvelo-admin efris status | export [FILE] | submit | mark SALE_REF FISCAL_NO", cmd_efris},
        {"demo", "fill an empty database with the sample pharmacy used by the demo shop", "tarvelo-admin demo",
         cmd_demo},
    };
    return table;
}

namespace {

void print_usage(std::ostream& out) {
    out << "Usage: tarvelo-admin <command> [options]\n\nCommands:\n";
    // Pads names to a 17-character column: init gets 13 spaces and import-products 2. The cap at
    // 16 leaves at least one space and keeps the unsigned subtraction from wrapping.
    for (const auto& c : commands())
        out << "  " << c.name << std::string(17 - std::min<std::size_t>(c.name.size(), 16), ' ') << c.summary << "\n";
    out << "\nEvery command takes --help. The database is TARVELO_DB when set, else the desktop's own file.\n";
}

}  // namespace

bool wants_help(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int fail(Io& io, std::string_view message) {
    io.err << "tarvelo-admin: " << message << "\n";
    return 1;
}

std::string read_secret(Io& io, std::string_view prompt) {
    std::string line;
    if (!io.terminal) {
        std::getline(io.in, line);
    } else {
        // The prompt goes to the error stream, so redirected output holds results only.
        io.err << prompt << std::flush;
        termios old{};
        const bool can_hide = tcgetattr(STDIN_FILENO, &old) == 0;
        if (can_hide) {
            termios quiet = old;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            // TCSAFLUSH also drops keys typed but not yet read, so the secret starts with what is
            // typed after the prompt.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
        std::getline(io.in, line);
        // Without this the terminal would go on hiding what is typed after the program ends.
        if (can_hide)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        io.err << "\n";
    }
    // Piped input with CRLF line ends leaves a carriage return that would become part of the
    // secret.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int run(const std::vector<std::string>& args, Io& io) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        print_usage(args.empty() ? io.err : io.out);
        return args.empty() ? 2 : 0;
    }
    for (const auto& c : commands()) {
        if (c.name != args[0])
            continue;
        std::vector<std::string> rest(args.begin() + 1, args.end());
        // Checked before the command runs, so --help anywhere among its arguments prints the usage
        // and changes nothing.
        if (wants_help(rest)) {
            io.out << "Usage: " << c.usage << "\n" << c.summary << "\n";
            return 0;
        }
        try {
            return c.run(rest, io);
        } catch (const std::exception& e) {
            return fail(io, e.what());
        }
    }
    return fail(io, "unknown command '" + args[0] + "' (try --help)");
}

}  // namespace tarvelo::cli
