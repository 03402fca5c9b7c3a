#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo {

using Clock = std::chrono::system_clock;

// The one clock of the program. Nothing else reads the system clock, so tests can fix time.
Clock::time_point clock_now();

// Fixes the clock at a local moment "YYYY-MM-DDTHH:MM:SS" (or a day "YYYY-MM-DD"); nullopt frees it.
void set_test_clock(std::optional<std::string_view> local_moment);
// Moves a fixed clock forward (a free clock is not affected).
void advance_test_clock(std::chrono::seconds by);

std::string now_iso();    // "YYYY-MM-DDTHH:MM:SS", local time
std::string today_iso();  // "YYYY-MM-DD", local time

std::string iso_moment(Clock::time_point at);
std::string iso_day(Clock::time_point at);
// Reads a local moment or day written as above; nullopt when the text is not one.
std::optional<Clock::time_point> parse_local_moment(std::string_view text);

}  // namespace tarvelo
