/*
 * Checks and shifts calendar days held as fixed-width text, reading year, month and day by
 * character position. The shift does not validate its input, so the text should pass the check
 * first.
 */
#include "inventory/iso_date.h"

#include <chrono>
#include <cstdio>

namespace tarvelo {

bool is_iso_date(std::string_view text) {
    // The length is tested first, so the fixed positions exist even for empty text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    int parts[3] = {0, 0, 0};
    int part = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) {
            ++part;
            continue;
        }
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        parts[part] = parts[part] * 10 + (c - '0');
    }
    const int year = parts[0], month = parts[1], day = parts[2];
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month range test above keeps the index inside the table; February has 29 days in 2024
    // and 2000 but 28 in 1900.
    return day <= DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string add_days(std::string_view day, int days) {
    using namespace std::chrono;
    const auto num = [&](std::size_t at, std::size_t len) { return std::stoi(std::string(day.substr(at, len))); };
    const year_month_day ymd{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))},
                             std::chrono::day{static_cast<unsigned>(num(8, 2))}};
    // Counting in whole days carries over month and year ends: 2024-02-28 plus 2 gives 2024-03-01.
    const year_month_day moved{sys_days{ymd} + std::chrono::days{days}};
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(moved.year()),
                  static_cast<unsigned>(moved.month()), static_cast<unsigned>(moved.day()));
    return out;
}

}  // namespace tarvelo
