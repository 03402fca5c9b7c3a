/*
 * Checks typed report days and works out a month's first day; the period check tests each day
 * alone before comparing, so a malformed day gets its own message.
 */
#include "reporting/report_dates.h"

#include "foundation/errors.h"
#include "inventory/iso_date.h"

namespace tarvelo {

void check_report_day(std::string_view day, std::string_view which) {
    if (!is_iso_date(day))
        throw UserError("The " + std::string(which) +
                        " date must be a real date written YYYY-MM-DD, for example 2025-03-31.");
}

void check_report_period(std::string_view from, std::string_view to) {
    check_report_day(from, "From");
    check_report_day(to, "To");
    if (from > to)
        throw UserError("The From date (" + std::string(from) + ") is after the To date (" + std::string(to) + ").");
}

std::string first_of_month(std::string_view day) {
    // "2025-03-31" keeps "2025-03-" and becomes "2025-03-01".
    return std::string(day.substr(0, 8)) + "01";
}

}  // namespace tarvelo
