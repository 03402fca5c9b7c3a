#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvelo {

// Writes a configuration file that holds a password or token: created readable and writable by its owner only,
// and replaced whole, so a crash never leaves half a file. Throws UserError "Could not save the <what>: <path>".
void write_private_file(const std::filesystem::path& path, const std::string& text, std::string_view what);

// The object such a file holds; an empty object when it is missing, unreadable or not an object, so every setting
// in it falls back to its default.
nlohmann::json read_config_object(const std::filesystem::path& path);

}  // namespace tarvelo
