/*
 * Lays out a 32-column test page by putting the stored business name and the current minute
 * between two rules; a failed settings read leaves the default name in place.
 */
#include "printing/printer_test.h"

#include "foundation/clock.h"
#include "foundation/settings.h"
#include "printing/text_cells.h"

namespace tarvelo {

std::string printer_test_text() {
    constexpr std::size_t width = 32;
    std::string company = "TARVELO";
    try {
        company = get_setting("company_name", "TARVELO");
    } catch (const std::exception&) {
        // The test page still prints without the name.
    }
    std::string moment = now_iso().substr(0, 16);
    // The 16 characters kept read YYYY-MM-DDTHH:MM, so index 10 is the T.
    moment[10] = ' ';
    const std::string rule(width, '=');
    std::string out;
    for (const std::string& line :
         {std::string(), center_text(company, width), rule, std::string("   PRINTER TEST"), "   " + moment,
          std::string("   If you can read this,"), std::string("   the printer is set up."), rule})
        out += line + "\n";
    return out;
}

}  // namespace tarvelo
