#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace tarvelo {

// One row of a tax list as shipped with the program; amounts start at 0.
struct TaxDef {
    std::string_view name;
    std::string_view calc;  // calculation code
    double rate;            // percent
    std::string_view period;
    std::string_view notes;
};

extern const std::array<TaxDef, 14> DEFAULT_TAXES_UG;

// Inserts the Uganda list, in order, when the taxes table has no row at all.
void seed_default_taxes();

// Brings the Uganda defaults back without touching the user's figures: a tax of the same name (ignoring case)
// gets the default note only; a missing one is added. Returns (added, updated).
std::pair<int, int> apply_default_taxes();

}  // namespace tarvelo
