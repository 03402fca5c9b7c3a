#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "connectivity/net_config.h"
#include "foundation/paths.h"

int main(int argc, char** argv) {
    // Same database as the desktop: TARVELO_DB first, else the desktop's per-user file.
    tarvelo::settle_desktop_db_path();
    tarvelo::use_network_config();
    tarvelo::cli::Io io{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) != 0};
    return tarvelo::cli::run(std::vector<std::string>(argv + 1, argv + argc), io);
}
