#pragma once

#include <string_view>

namespace tarvelo {

// The program version that core prints on its documents and compares with the latest release.
inline constexpr std::string_view APP_VERSION = "3.4";

}  // namespace tarvelo
