#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelo {

// Writes a configuration file that holds a password or token: created readable and writable by its owner only,
// and replaced whole, so a crash never leaves half a file. Throws UserError "Could not save the <what>: <path>".
void write_private_file(const std::filesystem::path& path, const std::string& text, std::string_view what);

}  // namespace tarvelo
