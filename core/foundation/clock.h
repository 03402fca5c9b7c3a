#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo {

using Clock = std::chrono::system_clock;
using SteadyClock = std::chrono::steady_clock;

// The one clock of the program. Nothing else reads the system clock, so tests can fix time.
Clock::time_point clock_now();
// How long something has lasted (cache ages, lockouts): unlike the wall clock it never jumps when someone
// sets the computer's date or time.
SteadyClock::time_point steady_now();

// Fixes the clock at a local moment "YYYY-MM-DDTHH:MM:SS" (or a day "YYYY-MM-DD"); nullopt frees it. The
// steady clock stops with the first fixing and stays where it is when the moment is changed later, as it
// would when someone sets the date.
void set_test_clock(std::optional<std::string_view> local_moment);
// Moves a fixed clock forward, the steady clock with it (a free clock is not affected).
void advance_test_clock(std::chrono::seconds by);

std::string now_iso();     // "YYYY-MM-DDTHH:MM:SS", local time
std::string today_iso();   // "YYYY-MM-DD", local time
std::string now_minute();  // "YYYY-MM-DD HH:MM", local time, as reports print it

std::string iso_moment(Clock::time_point at);
std::string iso_day(Clock::time_point at);
// Reads a local moment or day written as above; nullopt when the text is not one.
std::optional<Clock::time_point> parse_local_moment(std::string_view text);

}  // namespace tarvelo
