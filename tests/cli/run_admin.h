#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace tarvelo::testing {

// What one run of tarvelo-admin gave: exit code and both output streams.
struct AdminRun {
    int code;
    std::string out;
    std::string err;
};

// Runs tarvelo-admin in-process with the given arguments and standard input.
inline AdminRun run_admin(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::Io io{in, out, err, false};
    const int code = cli::run(args, io);
    return {code, out.str(), err.str()};
}

}  // namespace tarvelo::testing
