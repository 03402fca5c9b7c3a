#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "documents/amount_words.h"

namespace tarvelo {
namespace {

struct WordsCase {
    double amount;
    const char* unit;
    const char* words;
};

// The awkward amounts: teens, round hundreds and thousands, a one after a scale, the largest below a
// billion, cents rounded half to even, and the ends of the range.
TEST(AmountInWords, AwkwardAmounts) {
    const WordsCase cases[] = {
        {0, "shillings", "Zero shillings only."},
        {11, "shillings", "Eleven shillings only."},
        {15, "shillings", "Fifteen shillings only."},
        {20, "shillings", "Twenty shillings only."},
        {21, "shillings", "Twenty-one shillings only."},
        {100, "shillings", "One hundred shillings only."},
        {101, "shillings", "One hundred one shillings only."},
        {120, "shillings", "One hundred twenty shillings only."},
        {999, "shillings", "Nine hundred ninety-nine shillings only."},
        {1000, "shillings", "One thousand shillings only."},
        {1010, "shillings", "One thousand ten shillings only."},
        {118000, "shillings", "One hundred eighteen thousand shillings only."},
        {1000000, "shillings", "One million shillings only."},
        {1000001, "shillings", "One million one shillings only."},
        {2400000, "shillings", "Two million four hundred thousand shillings only."},
        {1234567, "shillings", "One million two hundred thirty-four thousand five hundred sixty-seven shillings only."},
        {999999999, "shillings",
         "Nine hundred ninety-nine million nine hundred ninety-nine thousand nine hundred ninety-nine shillings "
         "only."},
        {1000000000, "shillings", "One billion shillings only."},
        {3000000015, "shillings", "Three billion fifteen shillings only."},
        {1000000000000, "shillings", "One thousand billion shillings only."},
        {2000000001000, "shillings", "Two thousand billion one thousand shillings only."},
        // Cents: whole shillings, an exact half to the even neighbour.
        {0.49, "shillings", "Zero shillings only."},
        {0.5, "shillings", "Zero shillings only."},
        {1.5, "shillings", "Two shillings only."},
        {2.5, "shillings", "Two shillings only."},
        {1234.5, "shillings", "One thousand two hundred thirty-four shillings only."},
        {1235.5, "shillings", "One thousand two hundred thirty-six shillings only."},
        {99.99, "shillings", "One hundred shillings only."},
        {5, "KSh", "Five KSh only."},
        {-5, "shillings", "Minus five shillings only."},
        {-1000001, "shillings", "Minus one million one shillings only."},
        {std::nan(""), "shillings", "Zero shillings only."},
        {std::numeric_limits<double>::infinity(), "shillings", "Zero shillings only."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(amount_in_words(c.amount, c.unit), c.words) << c.amount;
}

TEST(AmountInWords, ShillingsAreTheDefaultUnit) {
    EXPECT_EQ(amount_in_words(7), "Seven shillings only.");
}

// Beyond 2^53 a double no longer holds every whole number; the figure is written instead of words that might
// name another amount.
TEST(AmountInWords, AFigureTooLargeForWordsIsWrittenInDigits) {
    EXPECT_EQ(amount_in_words(1e17), "100,000,000,000,000,000 shillings only.");
}

}  // namespace
}  // namespace tarvelo
