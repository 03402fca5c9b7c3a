#pragma once

#include <stdexcept>
#include <string>

namespace tarvelo {

// An error whose what() is the exact text a screen shows to the user.
struct UserError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failing statement: syntax, constraint, locked file. Carries SQLite's own text.
struct DbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace tarvelo
