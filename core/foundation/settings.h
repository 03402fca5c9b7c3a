#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/value.h"

namespace tarvelo {

// Business settings: keys with text values in the settings table. Readers convert.
std::optional<std::string> get_setting(std::string_view key);
std::string get_setting(std::string_view key, std::string_view fallback);
// Numbers are stored in their shortest text form (0.18 -> "0.18").
void set_setting(std::string_view key, const Value& value);

// A client till keeps what it read from the main till for this long.
inline constexpr double SETTINGS_CACHE_TTL_SECONDS = 30.0;
// Emptied after a full copy of the shop's data came down from the cloud.
void clear_settings_cache();

}  // namespace tarvelo
