/*
 * Tells the time for the rest of the program and converts between moments and local ISO text. Both
 * clocks normally run free; set_test_clock puts fixed values in their place, which the reading
 * functions then return until it is freed. The text functions build on one another, from
 * iso_moment down to the shorter forms.
 */
#include "foundation/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace tarvelo {
namespace {

// Guards both fixed values below, which tests may change while other threads read the time.
std::mutex g_clock_mutex;
std::optional<Clock::time_point> g_fixed;
std::optional<SteadyClock::time_point> g_fixed_steady;

std::tm local_tm(Clock::time_point at) {
    std::time_t t = Clock::to_time_t(at);
    std::tm out{};
    // Fills a struct of the caller's own; plain localtime shares one buffer between threads.
    localtime_r(&t, &out);
    return out;
}

}  // namespace

Clock::time_point clock_now() {
    std::lock_guard lock(g_clock_mutex);
    return g_fixed ? *g_fixed : Clock::now();
}

SteadyClock::time_point steady_now() {
    std::lock_guard lock(g_clock_mutex);
    return g_fixed_steady ? *g_fixed_steady : SteadyClock::now();
}

void set_test_clock(std::optional<std::string_view> local_moment) {
    std::optional<Clock::time_point> at;
    if (local_moment) {
        // Parsed before anything is changed, so a text that is refused leaves both clocks as they
        // were.
        at = parse_local_moment(*local_moment);
        if (!at)
            throw std::invalid_argument("not a local moment: " + std::string(*local_moment));
    }
    std::lock_guard lock(g_clock_mutex);
    g_fixed = at;
    if (!at)
        g_fixed_steady.reset();
    else if (!g_fixed_steady)
        g_fixed_steady = SteadyClock::now();
}

void advance_test_clock(std::chrono::seconds by) {
    std::lock_guard lock(g_clock_mutex);
    if (g_fixed)
        *g_fixed += by;
    if (g_fixed_steady)
        *g_fixed_steady += by;
}

std::string iso_moment(Clock::time_point at) {
    std::tm t = local_tm(at);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string iso_day(Clock::time_point at) {
    return iso_moment(at).substr(0, 10);
}

std::string now_iso() {
    return iso_moment(clock_now());
}
std::string today_iso() {
    return iso_day(clock_now());
}

std::string now_minute() {
    std::string m = now_iso().substr(0, 16);
    // Index 10 is the T between day and time.
    m[10] = ' ';
    return m;
}

std::optional<Clock::time_point> parse_local_moment(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::string copy(text);
    int n = 0;
    if (copy.size() == 10) {
        // %n counts the characters read, so trailing junk is caught: "2025-01-3x" yields three
        // numbers but stops at 9.
        if (std::sscanf(copy.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10)
            return std::nullopt;
    } else if (copy.size() == 19) {
        if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6 || n != 19)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // Lets mktime work out whether summer time applies at that moment; 0 would claim standard time
    // all year.
    t.tm_isdst = -1;
    std::time_t tt = std::mktime(&t);
    if (tt == static_cast<std::time_t>(-1))
        return std::nullopt;
    return Clock::from_time_t(tt);
}

}  // namespace tarvelo
