/*
 * Pins down how amounts are turned into text and how VAT and withholding tax are worked out for
 * documents. Display texts round to whole units, while edit field texts keep the digits that a
 * save would otherwise lose. Rates and the currency come from settings, so tests change a setting
 * and call the same function again to see it take effect.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/settings.h"
#include "selling/doc_totals.h"
#include "selling/money.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using MoneyTest = testing::InitDbTest;

TEST_F(MoneyTest, MoneyRoundsHalvesToEvenWithThousands) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {1234567.891, "UGX 1,234,568"},
        {2500.5, "UGX 2,500"},
        {2501.5, "UGX 2,502"},
        {999.5, "UGX 1,000"},
        {0, "UGX 0"},
        {-0.4, "UGX 0"},
        {-1234.4, "UGX -1,234"},
        {999, "UGX 999"},
        {1000, "UGX 1,000"},
        {1e12, "UGX 1,000,000,000,000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(money(c.x), c.text) << c.x;
}

// What an edit field shows must read back as what is stored: six significant digits turned 1,234,567
// into 1,234,570 on an untouched save.
TEST_F(MoneyTest, FieldTextsKeepEveryDigitThatCounts) {
    // An amount has either no decimals or exactly two, so 2000.5 becomes 2000.50 and 0.125 goes to
    // the even 0.12. A quantity keeps its third decimal, and -0.001 keeps its sign only there.
    struct Case {
        double x;
        const char* amount;
        const char* quantity;
    } cases[] = {
        {1234567, "1234567", "1234567"},
        {2999999, "2999999", "2999999"},
        {12345.67, "12345.67", "12345.67"},
        {2000.5, "2000.50", "2000.5"},
        {0.333, "0.33", "0.333"},
        {1000000, "1000000", "1000000"},
        {0.125, "0.12", "0.125"},
        {-1500.25, "-1500.25", "-1500.25"},
        {-0.001, "0", "-0.001"},
        {0, "0", "0"},
        {123456789012.5, "123456789012.50", "123456789012.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(amount_text(c.x), c.amount) << c.x;
        EXPECT_EQ(quantity_text(c.x), c.quantity) << c.x;
    }
    EXPECT_EQ(amount_text(std::nan("")), "0");
}

// Text holding a number is still read as one: "1234.5" is a half and goes to the even 1,234.
TEST_F(MoneyTest, MoneyOfAValueThatIsNoNumberIsZero) {
    EXPECT_EQ(money(Value("abc")), "UGX 0");
    EXPECT_EQ(money(Value()), "UGX 0");
    EXPECT_EQ(money(Value("1234.5")), "UGX 1,234");
    EXPECT_EQ(money(std::nan("")), "UGX 0");
}

TEST_F(MoneyTest, MoneyUsesTheCurrencySetting) {
    set_setting("currency", "KES");
    EXPECT_EQ(money(4500), "KES 4,500");
}

// Needs no settings, hence plain TEST without the database fixture. shortest_number keeps six
// significant digits, so 1234567 comes out as 1.23457e+06 and cannot be read back exactly.
TEST(MoneyForms, WholeAmountAndShortestNumber) {
    EXPECT_EQ(whole_amount(1234.5), "1,234");
    EXPECT_EQ(whole_amount(1235.5), "1,236");
    EXPECT_EQ(whole_amount(-1234567), "-1,234,567");
    struct Case {
        double x;
        const char* text;
    } cases[] = {{2.0, "2"},         {0.5, "0.5"},       {1.25, "1.25"},
                 {1000000, "1e+06"}, {123456, "123456"}, {1234567, "1.23457e+06"},
                 {0.0001, "0.0001"}, {-0.0, "0"},        {-3, "-3"}};
    for (const auto& c : cases)
        EXPECT_EQ(shortest_number(c.x), c.text) << c.x;
}

// Withholding is 6% of the subtotal, 60000, not of the total with VAT, which would give 70800. The
// net is 1180000 - 60000 = 1120000.
TEST_F(MoneyTest, DocTotalsAddVatOnTopAndWithholdFromTheSubtotal) {
    auto t = doc_totals(1000000, true, 0.06);
    EXPECT_DOUBLE_EQ(t.subtotal, 1000000);
    EXPECT_DOUBLE_EQ(t.vat, 180000);
    EXPECT_DOUBLE_EQ(t.total, 1180000);
    EXPECT_DOUBLE_EQ(t.wht, 60000);
    EXPECT_DOUBLE_EQ(t.net_payable, 1120000);
    EXPECT_DOUBLE_EQ(t.net_receivable, 1120000);

    // The subtotal itself is rounded to two decimals, even with both taxes off.
    auto plain = po_totals(1234.567, false, 0.0);
    EXPECT_DOUBLE_EQ(plain.subtotal, 1234.57);
    EXPECT_DOUBLE_EQ(plain.vat, 0);
    EXPECT_DOUBLE_EQ(plain.total, 1234.57);
    EXPECT_DOUBLE_EQ(plain.wht, 0);
    EXPECT_DOUBLE_EQ(plain.net_payable, 1234.57);
}

TEST_F(MoneyTest, ApplyVatRoundsVatAndTotal) {
    auto [vat, total] = apply_vat(333.33, true);
    EXPECT_DOUBLE_EQ(vat, 60.0);  // 59.9994 -> 60.00
    EXPECT_DOUBLE_EQ(total, 393.33);
    // Applies from the next call on: 1000 x 0.16 = 160.
    set_setting("vat_rate", 0.16);
    EXPECT_DOUBLE_EQ(apply_vat(1000, true).vat, 160);
    auto off = apply_vat(10.005, false);
    EXPECT_DOUBLE_EQ(off.vat, 0);
    EXPECT_DOUBLE_EQ(off.total, 10.01);  // 10.005 is stored a hair above the half
}

// The order matters: the unset rate has to be checked before the first set_setting.
TEST_F(MoneyTest, WithholdingDefaultsComeFromSettings) {
    EXPECT_DOUBLE_EQ(wht_default_rate(), 0);
    EXPECT_DOUBLE_EQ(doc_totals(1000).wht, 0);
    set_setting("wht_rate", "0.06");
    EXPECT_DOUBLE_EQ(wht_default_rate(), 0.06);
    EXPECT_DOUBLE_EQ(doc_totals(1000).wht, 60);
    EXPECT_DOUBLE_EQ(doc_totals(1000, true, 0.0).wht, 0);  // an explicit rate wins over the setting
    // Text that is no number counts as a rate of 0 instead of raising an error.
    set_setting("wht_rate", "six");
    EXPECT_DOUBLE_EQ(wht_default_rate(), 0);
}

// With nothing stored the answer is true, so VAT is off only after a setting such as "0" says so.
TEST_F(MoneyTest, VatDefaultOnUnlessSetOtherwise) {
    EXPECT_TRUE(vat_default_on());
    set_setting("vat_default_on", "0");
    EXPECT_FALSE(vat_default_on());
    set_setting("vat_default_on", "1");
    EXPECT_TRUE(vat_default_on());
}

}  // namespace
}  // namespace tarvelo
