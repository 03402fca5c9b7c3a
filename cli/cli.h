#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::cli {

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool terminal = false;  // standard input is a terminal: prompt, and hide what is typed
};

// One command of tarvelo-admin. args excludes the program and the command name.
struct Command {
    std::string_view name;
    std::string_view summary;
    std::string_view usage;
    std::function<int(const std::vector<std::string>& args, Io& io)> run;
};

const std::vector<Command>& commands();

// Runs tarvelo-admin with its arguments (without the program name); returns the exit code.
int run(const std::vector<std::string>& args, Io& io);

// Shared by the commands.
bool wants_help(const std::vector<std::string>& args);
int fail(Io& io, std::string_view message);  // prints "tarvelo-admin: message" and returns 1
std::string read_secret(Io& io, std::string_view prompt);

int cmd_init(const std::vector<std::string>& args, Io& io);
int cmd_passwd(const std::vector<std::string>& args, Io& io);
int cmd_network(const std::vector<std::string>& args, Io& io);
int cmd_serve(const std::vector<std::string>& args, Io& io);
int cmd_backup(const std::vector<std::string>& args, Io& io);
int cmd_restore(const std::vector<std::string>& args, Io& io);
int cmd_receipt(const std::vector<std::string>& args, Io& io);
int cmd_import_products(const std::vector<std::string>& args, Io& io);
int cmd_report(const std::vector<std::string>& args, Io& io);
int cmd_demo(const std::vector<std::string>& args, Io& io);
int cmd_online(const std::vector<std::string>& args, Io& io);
int cmd_cloud(const std::vector<std::string>& args, Io& io);
int cmd_efris(const std::vector<std::string>& args, Io& io);

}  // namespace tarvelo::cli
