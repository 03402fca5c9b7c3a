#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "support/test_support.h"
#include "tax/payroll.h"

namespace tarvelo {
namespace {

class Payroll : public testing::InitDbTest {};

// The core table: payslips across every band edge, the surcharge edge and LST months, worked by hand with
// the built-in rules (bands 235,000 / 335,000 / 410,000 at 10 / 20 / 30 %, surcharge 10 % above 10,000,000,
// NSSF 5 % employee and 10 % employer of gross).
TEST_F(Payroll, PayslipsMatchHandWorkedValues) {
    struct Case {
        double gross, lst, other;
        double chargeable, paye, nssf_employee, nssf_employer, total, net;
    } cases[] = {
        // Commission only: all zeros.
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        // Commission only with LST: chargeable max(0, -25,000) = 0; deductions 25,000; net -25,000.
        {0, 25000, 0, 0, 0, 0, 0, 25000, -25000},
        // At the tax-free bound: PAYE 0; NSSF 11,750 / 23,500; net 235,000 - 11,750 = 223,250.
        {235000, 0, 0, 235000, 0, 11750, 23500, 11750, 223250},
        // One above: PAYE 0.1 x 1 = 0.10; NSSF 11,750.05 / 23,500.10; deductions 11,750.15; net 223,250.85.
        {235001, 0, 0, 235001, 0.1, 11750.05, 23500.1, 11750.15, 223250.85},
        // At 335,000: taxed in the band below, 0.1 x 100,000 = 10,000; NSSF 16,750 / 33,500;
        // deductions 26,750; net 308,250.
        {335000, 0, 0, 335000, 10000, 16750, 33500, 26750, 308250},
        // 335,001: 10,000 + 0.2 x 1 = 10,000.20; NSSF 16,750.05 / 33,500.10; deductions 26,750.25;
        // net 308,250.75.
        {335001, 0, 0, 335001, 10000.2, 16750.05, 33500.1, 26750.25, 308250.75},
        // At 410,000: 10,000 + 0.2 x 75,000 = 25,000; NSSF 20,500 / 41,000; deductions 45,500; net 364,500.
        {410000, 0, 0, 410000, 25000, 20500, 41000, 45500, 364500},
        // 410,001: 25,000 + 0.3 x 1 = 25,000.30; NSSF 20,500.05 / 41,000.10; deductions 45,500.35;
        // net 364,500.65.
        {410001, 0, 0, 410001, 25000.3, 20500.05, 41000.1, 45500.35, 364500.65},
        // 500,000: 25,000 + 0.3 x 90,000 = 52,000; NSSF 25,000 / 50,000; deductions 77,000; net 423,000.
        {500000, 0, 0, 500000, 52000, 25000, 50000, 77000, 423000},
        // Exactly 10,000,000: 25,000 + 0.3 x 9,590,000 = 2,902,000, no surcharge; NSSF 500,000 / 1,000,000;
        // deductions 3,402,000; net 6,598,000.
        {10000000, 0, 0, 10000000, 2902000, 500000, 1000000, 3402000, 6598000},
        // 10,000,001: 25,000 + 0.3 x 9,590,001 = 2,902,000.30, surcharge 0.1 x 1 = 0.10 -> 2,902,000.40;
        // NSSF 500,000.05 / 1,000,000.10; deductions 3,402,000.45; net 6,598,000.55.
        {10000001, 0, 0, 10000001, 2902000.4, 500000.05, 1000000.1, 3402000.45, 6598000.55},
        // 11,000,000: 25,000 + 0.3 x 10,590,000 = 3,202,000, surcharge 0.1 x 1,000,000 = 100,000 -> 3,302,000;
        // NSSF 550,000 / 1,100,000; deductions 3,852,000; net 7,148,000.
        {11000000, 0, 0, 11000000, 3302000, 550000, 1100000, 3852000, 7148000},
        // July LST comes off before PAYE: chargeable 275,000 -> 0.1 x 40,000 = 4,000; NSSF on gross
        // 15,000 / 30,000; deductions 4,000 + 15,000 + 25,000 = 44,000; net 256,000.
        {300000, 25000, 0, 275000, 4000, 15000, 30000, 44000, 256000},
        // LST brings 260,000 down to the bound exactly: PAYE 0; NSSF 13,000 / 26,000; deductions 38,000;
        // net 222,000.
        {260000, 25000, 0, 235000, 0, 13000, 26000, 38000, 222000},
        // Other deductions do not lower PAYE: chargeable 475,000 -> 25,000 + 0.3 x 65,000 = 44,500;
        // NSSF 25,000 / 50,000; deductions 44,500 + 25,000 + 25,000 + 30,000 = 124,500; net 375,500.
        {500000, 25000, 30000, 475000, 44500, 25000, 50000, 124500, 375500},
        // Halves go to even: 2.5 x 0.05 = 0.125 -> 0.12 (not 0.13); 2.5 x 0.1 = 0.25; net 2.38.
        {2.5, 0, 0, 2.5, 0, 0.12, 0.25, 0.12, 2.38},
        // 235,001.25: PAYE 0.1 x 1.25 = 0.125 -> 0.12; NSSF 11,750.0625 -> 11,750.06 and 23,500.125 -> 23,500.12;
        // deductions 11,750.18; net 223,251.07.
        {235001.25, 0, 0, 235001.25, 0.12, 11750.06, 23500.12, 11750.18, 223251.07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "gross " << c.gross << " lst " << c.lst << " other " << c.other);
        Payslip p = compute_payslip(c.gross, c.lst, c.other);
        EXPECT_DOUBLE_EQ(p.gross, c.gross);
        EXPECT_DOUBLE_EQ(p.chargeable, c.chargeable);
        EXPECT_DOUBLE_EQ(p.paye, c.paye);
        EXPECT_DOUBLE_EQ(p.nssf_employee, c.nssf_employee);
        EXPECT_DOUBLE_EQ(p.nssf_employer, c.nssf_employer);
        EXPECT_DOUBLE_EQ(p.lst, c.lst);
        EXPECT_DOUBLE_EQ(p.other, c.other);
        EXPECT_DOUBLE_EQ(p.total_deductions, c.total);
        EXPECT_DOUBLE_EQ(p.net, c.net);
        EXPECT_EQ(p.other_label, "Other");
    }
}

TEST_F(Payroll, ThePayslipOfAMonthCarriesThatMonthsLst) {
    // Built-in LST: 50,000 a year over July and August.
    const double expected[13] = {0, 0, 0, 0, 0, 0, 0, 25000, 25000, 0, 0, 0, 0};
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        EXPECT_EQ(lst_for_month(month), expected[month]);
        // 300,000 in July: as hand-worked above, net 256,000; in other months PAYE 6,500, NSSF 15,000,
        // net 300,000 - 21,500 = 278,500.
        Payslip p = compute_payslip(300000, lst_for_month(month), 0, "Salary advance");
        EXPECT_EQ(p.net, expected[month] ? 256000 : 278500);
        EXPECT_EQ(p.other_label, "Salary advance");
    }
    // Without a month, the month of today: January, then July.
    EXPECT_EQ(lst_for_month(), 0);
    set_test_clock("2025-07-15T09:00:00");
    EXPECT_EQ(lst_for_month(), 25000);
}

TEST_F(Payroll, LstSettingsAreReadForgivingly) {
    struct Case {
        const char* annual;  // nullptr: not stored
        const char* months;
        int month;
        double expected;
    } cases[] = {
        {nullptr, "7, 8", 8, 25000},  // blanks are removed
        {nullptr, " 7 ,8 ", 7, 25000},
        {nullptr, "13,x", 7, 0},  // no valid month: no LST at all
        {nullptr, "13,x", 13, 0},
        {nullptr, "", 7, 50000},  // an empty list counts as July alone
        {nullptr, "", 8, 0},
        {nullptr, "7,8,9", 9, 16666.67},  // 50,000 / 3 = 16,666.666...
        {nullptr, "7,8,9,10", 10, 12500},
        {nullptr, "7,-8,8.5,08", 8, 25000},  // "08" is eight; "-8" and "8.5" are not months
        {"", "7,8", 7, 0},                   // an empty amount is none
        {"abc", "7,8", 7, 25000},            // not a number: the built-in 50,000
        {"100000", "1,2,3,4,5,6,7,8,9,10,11,12", 3, 8333.33},
        {"100000", "7,8", 0, 0},  // a month outside 1-12
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.annual ? c.annual : "<none>") << " / '" << c.months << "' / " << c.month);
        ex("DELETE FROM settings WHERE key IN ('lst_annual', 'lst_months')");
        if (c.annual)
            set_setting("lst_annual", c.annual);
        set_setting("lst_months", c.months);
        EXPECT_DOUBLE_EQ(lst_for_month(c.month), c.expected);
    }
}

TEST_F(Payroll, PayeAtTheEdgesAndForMissingIncome) {
    struct Case {
        std::optional<double> chargeable;
        double paye;
    } cases[] = {
        {std::nullopt, 0},   {-5000, 0},      {0, 0},          {235000, 0},         {300000, 6500},
        {335000, 10000},     {400000, 23000}, {500000, 52000}, {10000000, 2902000}, {10000001, 2902000.4},
        {11000000, 3302000},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(compute_paye(c.chargeable), c.paye) << c.chargeable.value_or(-1);
}

TEST_F(Payroll, UnreadableStoredBandTablesFallBackToTheBuiltInOne) {
    const std::vector<PayeBand> builtin(PAYE_BANDS.begin(), PAYE_BANDS.end());
    EXPECT_EQ(get_paye_bands(), builtin);
    for (const char* stored : {
             "",
             "not json",
             "[]",
             "{}",
             "[[0, 0, 0], [1, 2]]",
             "[[0, 0, \"0.1\"]]",
             "[[0, 0, 0], [100, 0, true]]",
             "[[0, 0, 0], null]",
             "[[0, 0, 0, 0]]",
             // Could never have been stored: they would charge negative or absurd PAYE.
             "[[100000, 0, 0.1]]",
             "[[0, 0, 0], [100000, 0, 5]]",
             "[[0, -10, 0.1]]",
         }) {
        set_setting("paye_bands", stored);
        EXPECT_EQ(get_paye_bands(), builtin) << stored;
        EXPECT_EQ(compute_paye(300000), 6500) << stored;
    }
    // A usable table, however plain, is used: one tax-free band.
    set_setting("paye_bands", "[[0, 0, 0]]");
    EXPECT_EQ(get_paye_bands(), (std::vector<PayeBand>{{0, 0, 0}}));
    EXPECT_EQ(compute_paye(300000), 0);
    EXPECT_EQ(compute_paye(11000000), 100000);  // the surcharge stands apart from the bands
}

TEST_F(Payroll, AStoredTableIsUsedInAscendingOrder) {
    set_setting("paye_bands", "[[100000, 5000, 0.2], [0, 0, 0], [50000, 0, 0.1]]");
    auto bands = get_paye_bands();
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0], (PayeBand{0, 0, 0}));
    EXPECT_EQ(bands[1], (PayeBand{50000, 0, 0.1}));
    EXPECT_EQ(bands[2], (PayeBand{100000, 5000, 0.2}));
    EXPECT_EQ(compute_paye(50000), 0);      // at the bound: the band below
    EXPECT_EQ(compute_paye(80000), 3000);   // 0.1 x 30,000
    EXPECT_EQ(compute_paye(120000), 9000);  // 5,000 + 0.2 x 20,000
    EXPECT_EQ(compute_paye(100000), 5000);  // 0.1 x 50,000
}

TEST_F(Payroll, StoringABandTableChecksEveryBandAndStoresNothingOnError) {
    set_setting("paye_bands", "[[0, 0, 0]]");
    struct Case {
        std::vector<std::vector<Value>> bands;
        const char* error;
    } cases[] = {
        {{{0, 0, 0.0}, {235000, 0}}, "each band needs: income above, tax on it, rate"},
        {{{0, 0, 0.0, 1}}, "each band needs: income above, tax on it, rate"},
        {{{0, 0, "ten percent"}}, "each band needs: income above, tax on it, rate"},
        {{{0, 0, Value()}}, "each band needs: income above, tax on it, rate"},
        {{{0, 0, 0.0}, {235000, 0, 1.5}}, "rate must be between 0 and 1 (0.30 = 30%)"},
        {{{0, 0, -0.1}}, "rate must be between 0 and 1 (0.30 = 30%)"},
        {{{0, -1, 0.1}}, "rate must be between 0 and 1 (0.30 = 30%)"},
        {{{-5, 0, 0.1}}, "rate must be between 0 and 1 (0.30 = 30%)"},
        {{{0, 0, "nan"}}, "rate must be between 0 and 1 (0.30 = 30%)"},
        {{{100, 0, 0.1}, {235000, 0, 0.2}}, "the first band must start at 0"},
        {{}, "the first band must start at 0"},
    };
    for (const auto& c : cases) {
        try {
            set_paye_bands(c.bands);
            ADD_FAILURE() << "accepted, expected " << c.error;
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(get_setting("paye_bands", ""), "[[0, 0, 0]]");
    }
}

TEST_F(Payroll, AStoredTableIsSortedAndTakesOverThePaye) {
    auto clean = set_paye_bands({{300000, 0, 0.25}, {"0", "0", "0"}, {600000, "75000", "1"}});
    std::vector<PayeBand> expected = {{0, 0, 0}, {300000, 0, 0.25}, {600000, 75000, 1}};
    EXPECT_EQ(clean, expected);
    EXPECT_EQ(get_setting("paye_bands", ""), "[[0.0,0.0,0.0],[300000.0,0.0,0.25],[600000.0,75000.0,1.0]]");
    EXPECT_EQ(get_paye_bands(), expected);
    EXPECT_EQ(compute_paye(400000), 25000);   // 0.25 x 100,000
    EXPECT_EQ(compute_paye(700000), 175000);  // 75,000 + 1 x 100,000
}

TEST_F(Payroll, SurchargeSettingsFallBackTogether) {
    using P = std::pair<double, double>;
    EXPECT_EQ(paye_surcharge(), (P{10000000, 0.1}));
    set_setting("paye_surcharge_threshold", "5000000");
    set_setting("paye_surcharge_rate", "0.05");
    EXPECT_EQ(paye_surcharge(), (P{5000000, 0.05}));
    // 6,000,000: 25,000 + 0.3 x 5,590,000 = 1,702,000, surcharge 0.05 x 1,000,000 = 50,000.
    EXPECT_EQ(compute_paye(6000000), 1752000);

    set_setting("paye_surcharge_threshold", "five million");
    EXPECT_EQ(paye_surcharge(), (P{10000000, 0.1}));  // the readable rate is not kept either
    set_setting("paye_surcharge_threshold", "5000000");
    set_setting("paye_surcharge_rate", "");
    EXPECT_EQ(paye_surcharge(), (P{10000000, 0.1}));
    EXPECT_EQ(compute_paye(6000000), 1702000);
}

TEST_F(Payroll, SocialSecurityRatesFromSettingsOrBuiltIn) {
    set_setting("nssf_employee_rate", "0.06");
    set_setting("nssf_employer_rate", "0.08");
    Payslip p = compute_payslip(1000000);
    // PAYE 25,000 + 0.3 x 590,000 = 202,000; NSSF 60,000 / 80,000; net 1,000,000 - 262,000 = 738,000.
    EXPECT_EQ(p.nssf_employee, 60000);
    EXPECT_EQ(p.nssf_employer, 80000);
    EXPECT_EQ(p.net, 738000);

    for (const char* bad : {"", "five percent", "nan"}) {
        set_setting("nssf_employee_rate", bad);
        set_setting("nssf_employer_rate", bad);
        p = compute_payslip(1000000);
        EXPECT_EQ(p.nssf_employee, 50000) << bad;
        EXPECT_EQ(p.nssf_employer, 100000) << bad;
        EXPECT_EQ(p.net, 748000) << bad;
    }

    // The employer's share is a cost to the business, never a deduction from pay.
    set_setting("nssf_employer_rate", "0.5");
    EXPECT_EQ(compute_payslip(1000000).net, 748000);
}

}  // namespace
}  // namespace tarvelo
