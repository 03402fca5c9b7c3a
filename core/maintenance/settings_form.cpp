/*
 * Turns the settings page's typed text into stored settings. save_business_settings first checks
 * the currency, the three rates and the receipt width, and only then writes, so a refused field
 * leaves the old settings whole. Each rate goes through rate_text to read_rate, which settles
 * whether the owner meant a fraction or a percentage, and comes back as the text of a fraction.
 */
#include "maintenance/settings_form.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/value.h"
#include "printing/receipt.h"

namespace tarvelo {

namespace {

// 17.3 / 100 is not the double that "0.173" reads as; going through twelve significant digits stores the
// fraction the owner meant.
double percent_to_fraction(double percent) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.12g", percent / 100.0);
    return parse_number(buf).value_or(percent / 100.0);
}

std::string rate_text(std::string_view label, std::string_view typed) {
    auto rate = read_rate(typed);
    if (!rate)
        throw UserError(std::string(label) + " must be a percentage from 0 to under 100: type 18 or 0.18 for 18 %.");
    return number_text(*rate);
}

// The number the receipt layout reads from the setting: its first run of digits.
std::optional<long long> first_number(std::string_view text) {
    // Whatever stands before the digits is skipped, a minus sign included, so "-42" gives 42, and
    // "42 or 48" gives 42 too.
    std::size_t i = 0;
    while (i < text.size() && (text[i] < '0' || text[i] > '9'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops before a long run of digits can overflow; a value this large is far past the
        // widest receipt and is refused by the caller anyway.
        if (value > 1'000'000)
            break;
    }
    return value;
}

}  // namespace

std::optional<double> read_rate(std::string_view typed) {
    std::string text = trim(typed);
    bool percent_sign = false;
    if (!text.empty() && text.back() == '%') {
        percent_sign = true;
        text = trim(std::string_view(text).substr(0, text.size() - 1));
    }
    auto value = parse_number(text);
    // The upper limit is tested before any division, so "100" is refused both with and without the
    // percent sign.
    if (!value || !std::isfinite(*value) || *value < 0 || *value >= 100)
        return std::nullopt;
    // The sign decides first, then the size: "18" and "18 %" give 0.18, "1" gives 0.01, "0.5 %"
    // gives 0.005, but "0.5" alone stays 0.5, which is half.
    if (percent_sign || *value >= 1)
        return percent_to_fraction(*value);
    return *value == 0 ? 0.0 : *value;  // never a negative zero
}

void save_business_settings(const BusinessSettings& form) {
    const std::string currency = trim(form.currency);
    if (currency.empty())
        throw UserError("Enter the currency code (for example UGX).");
    const std::string vat = rate_text("VAT rate", form.vat_rate);
    const std::string nssf_employee = rate_text("NSSF employee rate", form.nssf_employee_rate);
    const std::string nssf_employer = rate_text("NSSF employer rate", form.nssf_employer_rate);
    const auto width = first_number(form.receipt_width);
    if (!width || *width < RECEIPT_WIDTH_MIN || *width > RECEIPT_WIDTH_MAX)
        throw UserError("Receipt width must be from 24 to 64 characters: 32 for 58 mm paper, 42 or 48 for 80 mm.");

    // Currency and rates are the checked values; the receipt width is stored as typed, since only
    // the number in it was tested.
    const std::vector<std::pair<const char*, std::string>> values = {
        {"company_name", form.company_name},
        {"company_tin", form.company_tin},
        {"company_reg_no", form.company_reg_no},
        {"company_pobox", form.company_pobox},
        {"company_phone", form.company_phone},
        {"company_email", form.company_email},
        {"company_address", form.company_address},
        {"currency", currency},
        {"vat_rate", vat},
        {"nssf_employee_rate", nssf_employee},
        {"nssf_employer_rate", nssf_employer},
        {"receipt_printer", form.receipt_printer},
        {"kitchen_printer", form.kitchen_printer},
        {"receipt_width", form.receipt_width},
        {"receipt_footer", form.receipt_footer},
    };
    // One transaction for all keys, so a failing write cannot leave a new VAT rate beside old NSSF
    // rates.
    in_transaction([&] {
        for (const auto& [key, value] : values)
            set_setting(key, value);
    });
}

}  // namespace tarvelo
