#pragma once

namespace tarvelo {

// The one rounding rule for figures: to `places` decimals, an exact half going to the even neighbour
// (12.5 -> 12, 0.125 -> 0.12). Decided on the stored binary value, so 2.675 (really 2.67499...) gives 2.67.
double round_half_even(double value, int places);

// Amounts as stored: two decimals, halves to even.
inline double round2(double value) {
    return round_half_even(value, 2);
}

}  // namespace tarvelo
