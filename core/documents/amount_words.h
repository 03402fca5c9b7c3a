#pragma once

#include <string>
#include <string_view>

namespace tarvelo {

// The amount as documents write it out: rounded to whole units (a half to the even neighbour), in English
// words without "and", the unit, " only.": 1234567 -> "One million two hundred thirty-four thousand five
// hundred sixty-seven shillings only.". A thousand billion and more keep counting in billions
// ("One thousand billion ..."); a negative amount begins "Minus"; a value that is not a number counts as 0.
std::string amount_in_words(double n, std::string_view unit = "shillings");

}  // namespace tarvelo
