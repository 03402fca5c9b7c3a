#pragma once

#include <string>

namespace tarvelo {

// Changes whenever a sale is made, voided or paid towards on any till: screens that stay current compare it to
// decide whether to read everything again.
std::string sales_change_mark();

}  // namespace tarvelo
