/*
 * Tests the commission an agent earns on a transaction: the built-in bands for MTN and Airtel,
 * bands added by the user, and the commission typed into a form. A band gives either a fixed sum
 * or a percentage for a range of amounts, and the lookup goes by provider, kind and amount. The
 * expected sums come from the built-in tables, so a change of tariff there has to be followed
 * here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "agency/float_commission.h"
#include "core/agency/agency_fixture.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"

namespace tarvelo::testing {
namespace {

// These are the full transaction types that suggest_commission() and parse_commission() take; the
// bands themselves are stored under the short kinds "deposit" and "withdrawal".
constexpr const char* DEPOSIT = "Customer deposit (cash in)";
constexpr const char* WITHDRAWAL = "Customer withdrawal (cash out)";

TEST_F(AgencyTest, SeedingWritesBothTablesOnceAndForceReplacesEveryBand) {
    // MTN has 13 bands and Airtel 14, each stored as a deposit and a withdrawal row: 2 x 13 + 2 x
    // 14 = 54.
    EXPECT_EQ(seed_commission_bands(), 54);
    EXPECT_EQ(count("float_comm_bands"), 54);
    // Bands are already there, so an unforced call adds nothing and says so with 0.
    EXPECT_EQ(seed_commission_bands(), 0);
    EXPECT_EQ(count("float_comm_bands"), 54);
    // MTN first, each band's deposit row before its withdrawal row; the 5 % entry is a percentage.
    const auto first =
        q("SELECT provider, kind, min_amt, max_amt, commission, pct FROM float_comm_bands "
          "ORDER BY id LIMIT 3");
    EXPECT_EQ(first[0].text("provider"), "MTN");
    EXPECT_EQ(first[0].text("kind"), "deposit");
    // A percentage band keeps its fixed sum at 0 and the rate in pct.
    EXPECT_DOUBLE_EQ(first[0].num("commission"), 0);
    EXPECT_DOUBLE_EQ(first[0].num("pct"), 5);
    EXPECT_EQ(first[1].text("kind"), "withdrawal");
    EXPECT_DOUBLE_EQ(first[1].num("commission"), 100);
    // The third row by id opens the second band, one shilling above the 2,500 where the first one
    // ends.
    EXPECT_DOUBLE_EQ(first[2].num("min_amt"), 2501);
    EXPECT_EQ(q1("SELECT provider FROM float_comm_bands ORDER BY id DESC LIMIT 1")->text("provider"), "Airtel");
    EXPECT_EQ(commission_bands("Airtel", "withdrawal").size(), 14u);
    EXPECT_EQ(commission_bands("MTN", "deposit").size(), 13u);

    // Limits may be typed with thousands separators, and a % sign makes the commission a rate. The
    // forced seeding that follows clears this row too, so the count returns to 54 and not 55.
    add_commission_band("Bank / other", "deposit", "1", "1,000,000", "5%");
    EXPECT_EQ(seed_commission_bands(true), 54);
    EXPECT_EQ(count("float_comm_bands"), 54);
    EXPECT_TRUE(commission_bands("Bank / other", "deposit").empty());
}

// Every band edge of both tables that the agent meets most, the gaps outside them, and the percentage band's
// halves (rounded to the even shilling like every whole amount).
TEST_F(AgencyTest, SuggestedCommissionOnTheBandEdges) {
    // No value means that no band answers, which is different from a commission of 0.
    struct Case {
        const char* provider;
        const char* type;
        double amount;
        std::optional<double> commission;
    };
    // Both limits belong to a band: 125,000 still earns 400 and 125,001 already 500. Bands meet at
    // whole shillings, so 2,500.4 would fall between 2,500 and 2,501 if the amount were not
    // brought to a whole number for the lookup.
    const Case cases[] = {
        {"MTN", DEPOSIT, 499, std::nullopt},
        {"MTN", DEPOSIT, 500, 25},
        {"MTN", DEPOSIT, 510, 26},      // 25.5 -> 26
        {"MTN", DEPOSIT, 530, 26},      // 26.5 -> 26
        {"MTN", DEPOSIT, 2000, 100},    // 5 %
        {"MTN", DEPOSIT, 2010, 100},    // 100.5 -> 100
        {"MTN", DEPOSIT, 2030, 102},    // 101.5 -> 102
        {"MTN", DEPOSIT, 2500, 125},    // still 5 %
        {"MTN", DEPOSIT, 2500.4, 125},  // cents: charged as 2,500, 5 % of 2,500.40
        {"MTN", DEPOSIT, 2501, 125},
        {"MTN", DEPOSIT, 5000, 125},
        {"MTN", DEPOSIT, 5001, 175},
        {"MTN", DEPOSIT, 125000, 400},
        {"MTN", DEPOSIT, 125001, 500},
        {"MTN", DEPOSIT, 7000000, 9000},
        {"MTN", DEPOSIT, 7000001, std::nullopt},
        {"MTN", WITHDRAWAL, 500, 100},
        {"MTN", WITHDRAWAL, 2500, 100},
        {"MTN", WITHDRAWAL, 2501, 125},
        {"MTN", WITHDRAWAL, 1000000, 4400},
        {"MTN", WITHDRAWAL, 1000001, 6000},
        {"MTN", WITHDRAWAL, 4000001, 8000},
        {"Airtel", DEPOSIT, 2500, 150},
        {"Airtel", DEPOSIT, 60000, 285},
        {"Airtel", DEPOSIT, 60001, 440},
        {"Airtel", DEPOSIT, 3000000, 8000},
        {"Airtel", DEPOSIT, 5000000, 9000},
        {"Airtel", DEPOSIT, 5000001, std::nullopt},
        {"Airtel", WITHDRAWAL, 45000, 525},
        {"Airtel", WITHDRAWAL, 45001, 575},
        {"Airtel", WITHDRAWAL, 4000001, 15000},
        {"Bank / other", DEPOSIT, 50000, std::nullopt},
        {"", DEPOSIT, 50000, std::nullopt},
        {"MTN", "Buy float (top-up)", 50000, std::nullopt},
        {"MTN", "Commission received", 50000, std::nullopt},
        {"MTN", DEPOSIT, 0, std::nullopt},
        {"mtn", DEPOSIT, 50000, std::nullopt},  // the provider's exact text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " " + c.type + " " + std::to_string(c.amount));
        // Compares the optionals themselves, so a suggestion of 0 would not pass for a missing
        // one.
        EXPECT_EQ(suggest_commission(c.provider, c.type, c.amount), c.commission);
    }
    EXPECT_EQ(count("float_comm_bands"), 54);  // seeded by the first question
}

TEST_F(AgencyTest, ABandTheUserAddedAnswersBeforeTheBuiltInOneOnlyWhenItCameFirst) {
    seed_commission_bands();
    // Overlaps the built-in bands on purpose: 12,000 and 16,000 both lie inside 10,000-20,000, yet
    // neither is answered with 999.
    add_commission_band("MTN", "deposit", "10000", "20000", "999");
    // The built-in 5,001-15,000 band has the lower id.
    EXPECT_EQ(suggest_commission("MTN", DEPOSIT, 12000), 175);
    EXPECT_EQ(suggest_commission("MTN", DEPOSIT, 16000), 225);
    // Forcing the seed removes the 999 band, so the checks that follow start from the built-in
    // bands alone.
    seed_commission_bands(true);
    add_commission_band("Equity", "withdrawal", "1,000", "50,000", " 1.5% ");
    // 1.5 % of 30,000 is 450; the spaces around the typed rate did not matter.
    EXPECT_EQ(suggest_commission("Equity", WITHDRAWAL, 30000), 450);
    const auto bands = commission_bands("Equity", "withdrawal");
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_DOUBLE_EQ(bands[0].pct, 1.5);
    EXPECT_DOUBLE_EQ(bands[0].commission, 0);
    // In turn: an upper limit that is no number, an empty lower limit, limits the wrong way round,
    // a word as the sum, a word as the rate, and a negative sum. All share one message.
    for (const auto& [from, to, commission] :
         {std::tuple{"1", "x", "5"}, std::tuple{"", "10", "5"}, std::tuple{"100", "10", "5"},
          std::tuple{"1", "10", "five"}, std::tuple{"1", "10", "abc%"}, std::tuple{"1", "10", "-5"}}) {
        SCOPED_TRACE(std::string(from) + " " + to + " " + commission);
        try {
            // Must throw; reaching the next line means that the band was accepted, and the test
            // records a failure.
            add_commission_band("MTN", "deposit", from, to, commission);
            ADD_FAILURE() << "stored";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), "Check the numbers.");
        }
    }
    delete_commission_band(bands[0].id);
    EXPECT_TRUE(commission_bands("Equity", "withdrawal").empty());
}

TEST_F(AgencyTest, TypedCommissionReadsNumbersPercentagesAndBlanks) {
    struct Case {
        const char* typed;
        double amount;
        double commission;
    };
    // A rate is applied to the amount and rounded to a whole shilling, so 2 % of 150,000 is 3,000,
    // while a plain number is taken as it stands whatever the amount. A blank means 0 here because
    // commission_auto is not yet switched on.
    const Case cases[] = {
        {"2%", 150000, 3000},   {" 2 % ", 150000, 3000}, {"2.5%", 1001, 25},  // 25.025
        {"0.5%", 1100, 6},                                                    // 5.5 -> 6
        {"1,500", 90000, 1500}, {" 250 ", 90000, 250},   {"", 50000, 0},     {"0", 50000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_DOUBLE_EQ(parse_commission(c.typed, c.amount, "MTN", DEPOSIT), c.commission);
    }
    // A % sign needs a number before it, and neither trailing letters nor a minus sign are
    // accepted.
    for (const char* bad : {"abc", "12x", "%", "x%", "-100"}) {
        SCOPED_TRACE(bad);
        try {
            parse_commission(bad, 50000, "MTN", DEPOSIT);
            ADD_FAILURE() << "read";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), "Enter numbers for amount / commission (commission also accepts e.g. 2%).");
        }
    }
    // From here a blank field takes the suggestion of the matching band, 325 for an MTN deposit of
    // 50,000. Where no band matches the result is 0, not an error, and a typed 100 still wins over
    // the suggested 325.
    set_setting("commission_auto", "1");
    EXPECT_DOUBLE_EQ(parse_commission("  ", 50000, "MTN", DEPOSIT), 325);
    EXPECT_DOUBLE_EQ(parse_commission("", 50000, "Bank / other", DEPOSIT), 0);
    EXPECT_DOUBLE_EQ(parse_commission("100", 50000, "MTN", DEPOSIT), 100);
}

}  // namespace
}  // namespace tarvelo::testing
