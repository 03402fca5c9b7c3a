/*
 * Cuts white space off both ends by finding the outermost other characters; blank or empty text
 * gives an empty string.
 */
#include "foundation/text.h"

namespace tarvelo {

std::string trim(std::string_view text) {
    constexpr std::string_view white = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(white);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace tarvelo
