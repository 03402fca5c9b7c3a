#pragma once

#include <string>

#include "foundation/value.h"

namespace tarvelo {

// Whole units with a comma between thousands, an exact half going to the even neighbour:
// 1234567.891 -> "1,234,568", 2500.5 -> "2,500", -1234 -> "-1,234". A non-finite value gives "0".
std::string whole_amount(double x);

// Two decimals with a comma between thousands, halves to even as stored amounts are: 1234.5 -> "1,234.50".
// A non-finite value gives "0.00".
std::string decimal_amount(double x);

// The currency code (setting `currency`, "UGX" when unset), a blank and the whole amount: "UGX 1,234,568".
std::string money(double x);
// The same for a stored or typed value; one that is not a number shows as the currency code and 0.
std::string money(const Value& x);

// Quantities and stock in the general form with at most six significant digits and no trailing zeros:
// 2.0 -> "2", 0.5 -> "0.5", 1000000 -> "1e+06".
std::string shortest_number(double x);

// Figures put into a field for the person to change: what is saved unchanged must be what was stored, so
// nothing is cut to six digits. An amount goes to the cent, whole amounts without decimals, no separators:
// 1234567 -> "1234567", 2000.5 -> "2000.50", 12345.67 -> "12345.67".
std::string amount_text(double x);
// A quantity with every digit it has, never in exponent form: 1000000 -> "1000000", 2.125 -> "2.125".
std::string quantity_text(double x);

}  // namespace tarvelo
