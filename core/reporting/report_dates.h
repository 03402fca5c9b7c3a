#pragma once

#include <string>
#include <string_view>

namespace tarvelo {

// Days typed for a report are compared as text, so "2025-3-31" would sort after every day of 2025 and quietly
// widen or empty a period. Each check throws UserError with the message a screen shows, and the report is not
// made.

// `which` names the field in the message ("From", "To", "business date").
void check_report_day(std::string_view day, std::string_view which);
// Both days real and the first not after the last.
void check_report_period(std::string_view from, std::string_view to);

// The first day of the month of a day "YYYY-MM-DD".
std::string first_of_month(std::string_view day);

}  // namespace tarvelo
