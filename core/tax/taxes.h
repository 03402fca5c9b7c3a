#pragma once

#include <array>
#include <string_view>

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

}  // namespace tarvelo
