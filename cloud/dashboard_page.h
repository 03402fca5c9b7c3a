#pragma once

#include <string_view>

namespace tarvelo::cloud {

// The owner's dashboard page: sign-in, today's figures and the last 30 days, laid out for a phone first.
// Script and styles are files of their own so the page can forbid inline code.
extern const std::string_view OWNER_PAGE_HTML;
extern const std::string_view OWNER_PAGE_JS;
extern const std::string_view OWNER_PAGE_CSS;

}  // namespace tarvelo::cloud
