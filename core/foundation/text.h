#pragma once

#include <string>
#include <string_view>

namespace tarvelo {

// The text without white space (blank, tab, line breaks) at either end.
std::string trim(std::string_view text);

}  // namespace tarvelo
