#include "documents/amount_words.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/rounding.h"
#include "selling/money.h"

namespace tarvelo {
namespace {

constexpr const char* UNITS[] = {"",         "one",     "two",     "three",     "four",     "five",    "six",
                                 "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                                 "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr const char* TENS[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// Beyond this a double no longer holds every whole number, so the words could name a figure it isn't.
constexpr double LARGEST_IN_WORDS = 9007199254740992.0;  // 2^53

void below_thousand(std::uint64_t n, std::vector<std::string>& parts) {
    if (n >= 100) {
        parts.push_back(std::string(UNITS[n / 100]) + " hundred");
        n %= 100;
    }
    if (n >= 20)
        parts.push_back(std::string(TENS[n / 10]) + (n % 10 ? std::string("-") + UNITS[n % 10] : ""));
    else if (n > 0)
        parts.emplace_back(UNITS[n]);
}

void words(std::uint64_t n, std::vector<std::string>& parts) {
    constexpr std::pair<std::uint64_t, const char*> SCALES[] = {
        {1'000'000'000ULL, "billion"}, {1'000'000ULL, "million"}, {1'000ULL, "thousand"}};
    for (const auto& [scale, name] : SCALES) {
        if (n >= scale) {
            // A count of billions of a thousand or more is itself written out with its own scales.
            words(n / scale, parts);
            parts.back() += std::string(" ") + name;
            n %= scale;
        }
    }
    if (n > 0)
        below_thousand(n, parts);
}

}  // namespace

std::string amount_in_words(double n, std::string_view unit) {
    double whole = std::isfinite(n) ? round_half_even(n, 0) : 0.0;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (restrict) on "literal" + temporary string.
    std::string tail = " ";
    tail.append(unit);
    tail += " only.";
    if (whole == 0)
        return "Zero" + tail;
    if (std::fabs(whole) > LARGEST_IN_WORDS)
        return whole_amount(whole) + tail;

    std::vector<std::string> parts;
    if (whole < 0) {
        parts.emplace_back("minus");
        whole = -whole;
    }
    words(static_cast<std::uint64_t>(whole), parts);
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out.push_back(' ');
        out += p;
    }
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out + tail;
}

}  // namespace tarvelo
