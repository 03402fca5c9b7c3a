#include "foundation/rounding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvelo {

double round_half_even(double value, int places) {
    if (!std::isfinite(value))
        return value;
    // The C library converts the exact binary value and breaks exact ties to even.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", places, value);
    double out = std::strtod(buf, nullptr);
    return out == 0 ? 0.0 : out;  // no "-0"
}

}  // namespace tarvelo
