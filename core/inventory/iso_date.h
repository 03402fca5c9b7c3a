#pragma once

#include <string>
#include <string_view>

namespace tarvelo {

// True for a real calendar day written "YYYY-MM-DD" and nothing else (no blanks, no time). Lots are ordered
// and found expired by comparing this text, so 31/12/2025 or 2025-02-30 must never be stored as an expiry.
bool is_iso_date(std::string_view text);

// The day `days` after a real YYYY-MM-DD day (before it when negative), by the calendar: no clock arithmetic, so
// no daylight-saving slip.
std::string add_days(std::string_view day, int days);

}  // namespace tarvelo
