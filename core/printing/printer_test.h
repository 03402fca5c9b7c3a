#pragma once

#include <string>

namespace tarvelo {

// The page the settings screen's "Test receipt printer" sends: the business name, "PRINTER TEST", the local
// date and time to the minute and two lines saying the printer works, framed by "=" for a 32-character line.
std::string printer_test_text();

}  // namespace tarvelo
