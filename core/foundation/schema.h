#pragma once

#include <string_view>

namespace tarvelo {

// Creates a new database or brings an older one up to date, and seeds a new one. Safe to run any number of
// times: each step is skipped when its work is already done, and a failed step leaves the earlier ones done.
// Never run on a network client.
void init_db();

// Adds a column when the table lacks it. Works on its own connection to the local file.
void _add_col(std::string_view table, std::string_view column, std::string_view ddl);

}  // namespace tarvelo
