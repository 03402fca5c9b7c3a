#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo {

// The business, tax and printer settings as the settings page holds them, each field as typed.
struct BusinessSettings {
    std::string company_name;
    std::string company_tin;
    std::string company_reg_no;
    std::string company_pobox;
    std::string company_phone;
    std::string company_email;
    std::string company_address;
    std::string currency;
    std::string vat_rate;
    std::string nssf_employee_rate;
    std::string nssf_employer_rate;
    std::string receipt_printer;  // empty: the system's default printer
    std::string kitchen_printer;
    std::string receipt_width;
    std::string receipt_footer;
};

// A rate as an owner types it: a fraction ("0.18"), a percentage ("18" or "18 %"), either way 0 up to but not
// including 100 %. The fraction, or nothing when the text is no such rate. Readers of the rate settings
// multiply by them, so a stored "18" would charge 18 times the amount.
std::optional<double> read_rate(std::string_view typed);

// Checks the rates, the currency and the receipt width, then stores every field in one go: rates as fractions,
// the rest as typed. Throws UserError naming the first field that is wrong, and then stores nothing.
void save_business_settings(const BusinessSettings& form);

}  // namespace tarvelo
