#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "tax/taxes.h"

namespace tarvelo {

// One country's starting point: currency, revenue authority, VAT and social-security rates, and a tax list.
struct CountryPreset {
    std::string_view country;
    std::string_view currency;   // empty: leave the business's currency as it is
    std::string_view authority;  // short name; empty for the custom preset
    double vat_rate;             // fraction (0.18)
    double nssf_employee_rate;   // fraction of gross
    double nssf_employer_rate;   // fraction of gross
    std::span<const TaxDef> taxes;
};

// In the order the country choice lists them.
extern const std::array<CountryPreset, 9> COUNTRY_PRESETS;

// The preset names in table order, for country drop-downs.
std::vector<std::string_view> country_preset_names();

// The preset of that exact name, or nullptr.
const CountryPreset* find_country_preset(std::string_view country);

// Writes the preset's settings, replaces the whole tax list with its own (the user's taxes included) and
// audits it, all in one transaction. Throws UserError("Unknown country preset: <name>") for any other name,
// changing nothing.
void apply_country_preset(std::string_view country);

}  // namespace tarvelo
