/*
 * Writes amounts and quantities as text for display and for edit fields. whole_amount and
 * decimal_amount round first and leave the commas to grouped; money puts the currency setting in
 * front of a whole amount.
 */
#include "selling/money.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/rounding.h"
#include "foundation/settings.h"

namespace tarvelo {

namespace {

// The digits of a rounded, non-negative amount with a comma between groups of three, then its decimals.
std::string grouped(double rounded, int decimals) {
    char buf[400];  // room for the largest double written out in full
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(rounded));
    const std::string text(buf);
    const std::size_t point = text.find('.');
    const std::string digits = text.substr(0, point);
    std::string out;
    out.reserve(text.size() + digits.size() / 3 + 1);
    // The sign is taken from the rounded value, so -0.4 in whole units shows as "0" and not "-0".
    if (rounded < 0)
        out.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the count of digits left is a multiple of three: for 1234567
        // before index 1 and index 4.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    if (point != std::string::npos)
        out.append(text, point, std::string::npos);
    return out;
}

}  // namespace

std::string whole_amount(double x) {
    if (!std::isfinite(x))
        return "0";
    return grouped(round_half_even(x, 0), 0);
}

std::string decimal_amount(double x) {
    if (!std::isfinite(x))
        return "0.00";
    return grouped(round2(x), 2);
}

std::string money(double x) {
    return get_setting("currency", "UGX") + " " + whole_amount(x);
}

std::string money(const Value& x) {
    return money(x.number().value_or(0.0));
}

std::string shortest_number(double x) {
    if (x == 0)
        return "0";  // also folds -0
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", x);
    return buf;
}

std::string amount_text(double x) {
    if (!std::isfinite(x))
        return "0";
    const double cents = round2(x);
    char buf[400];
    // -0.004 rounds to -0; writing 0.0 instead keeps the minus sign out of the field.
    std::snprintf(buf, sizeof buf, cents == std::trunc(cents) ? "%.0f" : "%.2f", cents == 0 ? 0.0 : cents);
    return buf;
}

std::string quantity_text(double x) {
    if (!std::isfinite(x) || x == 0)
        return "0";  // also folds -0
    char buf[400];
    // Without a precision to_chars gives the fewest digits that read back as the same double, so
    // 0.1 stays "0.1".
    const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed).ptr;
    return std::string(buf, end);
}

}  // namespace tarvelo
