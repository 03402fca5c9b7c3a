/*
 * Checks how medicine names are turned into antibiotic names and groups, and how sales decisions
 * about them are logged and summed. The matching tests run on literal names or on rows built from
 * JSON and need no database. The later tests use database fixtures: they first write settings or
 * log entries, then read the outcome back. An entry takes its time from the test clock, so a test
 * that counts by day must set the clock before it logs each entry.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "pharmacy/steward.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using nlohmann::ordered_json;

// aware_flag searches the given names for known antibiotics without regard to letter case, and the
// longest key found decides. "Ceftazidime-Avibactam" contains both the Watch key and the longer
// combination, so it must give Reserve. A brand such as "Brand X" says nothing by itself, and the
// generic name beside it then gives the group.
TEST(AwareFlag, LongestKeyWinsAndEmptyNamesAreSkipped) {
    struct Case {
        const char* name;
        const char* generic;
        // nullopt means that no name was recognised; it is not the same as an empty group name.
        std::optional<std::string> expected;
    } cases[] = {
        {"Amoxicillin-Clavulanate 625mg", "", "Access"},
        {"Ceftazidime-Avibactam", "", "Reserve"},  // not the Watch key "ceftazidime"
        {"Ceftazidime 1g", "", "Watch"},
        {"Paracetamol", "", std::nullopt},
        {"", "Ciprofloxacin", "Watch"},
        {"Panadol", "Paracetamol", std::nullopt},
        {"Brand X", "LINEZOLID", "Reserve"},
        {"Piperacillin-Tazobactam 4.5g", "", "Watch"},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aware_flag({c.name, c.generic}), c.expected) << c.name << " / " << c.generic;
    EXPECT_EQ(aware_flag({}), std::nullopt);
    // The list may be longer than a name and a generic, and an empty entry between two real ones
    // does no harm.
    EXPECT_EQ(aware_flag({"Flucloxacillin", "", "Gentamicin"}), "Access");
}

// Two kinds of match are mixed here. A short alias must stand as a whole word, so "Doxy 100mg"
// matches and "Doxylamine" does not. A catalogue name counts wherever the text contains it, and
// the longest one wins: "Ampicillin-Cloxacillin 500mg" also contains "cloxacillin", but the
// combination is longer.
TEST(StewardMatch, AliasesAreWholeWordsAndCatalogueNamesTheLongestContained) {
    struct Case {
        const char* name;
        // nullopt leaves the column out of the row altogether, whereas "" and "   " put a blank
        // generic name in it.
        std::optional<const char*> generic;
        // The result is in the catalogue's own spelling, not that of the input: "AUGMENTIN" gives
        // "Amoxicillin-clavulanate".
        std::optional<std::string> expected;
    } cases[] = {
        {"Augmentin 625", std::nullopt, "Amoxicillin-clavulanate"},
        {"AUGMENTIN", std::nullopt, "Amoxicillin-clavulanate"},
        {"Augmentin® 625", std::nullopt, "Amoxicillin-clavulanate"},  // a sign ends the word
        {"Co-Amoxiclav 1g", std::nullopt, "Amoxicillin-clavulanate"},
        // Whole words: the antihistamine is not the antibiotic, the short name still is.
        {"Doxylamine", std::nullopt, std::nullopt},
        {"Doxylamine 25mg", "Doxylamine succinate", std::nullopt},
        {"Doxy 100mg", std::nullopt, "Doxycycline"},
        {"Doxylamine + Doxy", std::nullopt, "Doxycycline"},                      // a later whole-word occurrence counts
        {"Flagyl and Augmentin pack", std::nullopt, "Amoxicillin-clavulanate"},  // aliases in table order
        {"Gentamicin / Cloxacillin kit", std::nullopt, "Cloxacillin/Flucloxacillin"},  // longest part wins
        {"doxy", std::nullopt, "Doxycycline"},
        {"Vibra (doxy) caps", std::nullopt, "Doxycycline"},
        {"Doxyé", std::nullopt, std::nullopt},  // an accented letter continues the word
        {"Cipro-500", std::nullopt, "Ciprofloxacin"},
        {"Ciprofloxacin 500mg", std::nullopt, "Ciprofloxacin"},
        {"Septrin DS", std::nullopt, "Cotrimoxazole"},
        {"Co-trimoxazole 480mg", std::nullopt, "Cotrimoxazole"},
        {"Erythro 250", std::nullopt, "Erythromycin"},
        {"Erythromycin 250mg", std::nullopt, "Erythromycin"},
        {"Ampiclox", std::nullopt, "Ampicillin-cloxacillin"},
        {"Azithromycin 500mg", std::nullopt, "Azithromycin"},
        // A catalogue name with "/" stands for each of its parts.
        {"Flucloxacillin 250mg", std::nullopt, "Cloxacillin/Flucloxacillin"},
        {"Cloxacillin 500mg caps", std::nullopt, "Cloxacillin/Flucloxacillin"},
        {"Cloxacillin/Flucloxacillin", std::nullopt, "Cloxacillin/Flucloxacillin"},
        {"Ampicillin-Cloxacillin 500mg", std::nullopt, "Ampicillin-cloxacillin"},  // longer than "cloxacillin"
        {"Ceftazidime-avibactam 2.5g", std::nullopt, "Ceftazidime-avibactam"},
        {"Ceftazidime 1g", std::nullopt, "Ceftazidime"},
        {"Amoxicillin-clavulanate 625mg", std::nullopt, "Amoxicillin-clavulanate"},
        {"Amoxicillin 500mg", std::nullopt, "Amoxicillin"},
        {"Imipenem-Cilastatin 500mg", std::nullopt, "Imipenem-cilastatin"},
        // The generic name carries the match when the brand is unknown.
        {"Quinobid 500", "Ciprofloxacin", "Ciprofloxacin"},
        {"Quinobid 500", "", std::nullopt},
        {"Quinobid 500", "   ", std::nullopt},
        {"", "Metronidazole", "Metronidazole"},
        {"Paracetamol 500mg", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", "  ", std::nullopt},
    };
    for (const auto& c : cases) {
        ordered_json row = {{"id", 7}, {"name", c.name}};
        // The key is added only when the case has a value, so that the other rows really lack the
        // column.
        if (c.generic)
            row["generic_name"] = *c.generic;
        EXPECT_EQ(steward_match(Row::from_json(row)), c.expected) << c.name << " / " << c.generic.value_or("-");
    }
}

// Columns may be absent or null without an error. The match then uses whatever text is left, and
// gives nullopt when that names no antibiotic.
TEST(StewardMatch, ARowWithoutGenericNameUsesTheNameAloneAndNullGenericIsEmpty) {
    EXPECT_EQ(steward_match(Row::from_json({{"name", "Flagyl 400"}})), "Metronidazole");
    EXPECT_EQ(steward_match(Row::from_json({{"name", "Quinobid"}, {"generic_name", nullptr}})), std::nullopt);
    EXPECT_EQ(steward_match(Row::from_json({{"id", 1}})), std::nullopt);
}

// Only "/" separates the parts of a catalogue name, and a part must be equal as a whole, apart
// from letter case. "Ampicillin" is therefore not the same as "Ampicillin-cloxacillin", because a
// hyphen joins one combined medicine. An empty name equals no part.
TEST(StewardLookups, BestChoiceComparesWithEachPartOfACatalogueName) {
    EXPECT_TRUE(steward_same_abx("Flucloxacillin", "Cloxacillin/Flucloxacillin"));
    EXPECT_TRUE(steward_same_abx("Cloxacillin", "Cloxacillin/Flucloxacillin"));
    EXPECT_TRUE(steward_same_abx("Nitrofurantoin", "nitrofurantoin"));
    EXPECT_FALSE(steward_same_abx("Nitrofurantoin", "Ciprofloxacin"));
    EXPECT_FALSE(steward_same_abx("Ampicillin", "Ampicillin-cloxacillin"));
    EXPECT_FALSE(steward_same_abx("", "Cloxacillin/Flucloxacillin"));
    EXPECT_EQ(aware_group("W"), "Watch");
    // An antibiotic outside the catalogue is logged with an empty letter, so the empty letter must
    // have an answer too.
    EXPECT_EQ(aware_group(""), "");
    // This has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(steward_abx("CEFTRIAXONE"), nullptr);
    EXPECT_EQ(steward_abx("CEFTRIAXONE")->aware, "W");
    // The lookup needs the full name; a mere beginning gives a null pointer, which a caller has to
    // check for.
    EXPECT_EQ(steward_abx("Ceftriax"), nullptr);
}

// TEST_F takes the suite name from the fixture class, so this empty subclass gives the inherited
// set-up a suite name of its own.
class StewardEnabled : public testing::InitDbTest {};

// Both conditions must hold. The feature comes with the pharmacy business type or with advanced
// features switched on, and the mode must not be "off". An unset or empty mode counts as on, but
// "off" wins even where the feature is present.
TEST_F(StewardEnabled, NeedsTheFeatureAndTheSettingNotOff) {
    struct Case {
        const char* business_type;
        const char* advanced;
        std::optional<const char*> mode;
        bool expected;
    } cases[] = {
        {"Pharmacy / Clinic", "0", std::nullopt, true}, {"Pharmacy / Clinic", "0", "on", true},
        {"Pharmacy / Clinic", "0", "off", false},       {"Pharmacy / Clinic", "0", "", true},
        {"General Retail", "0", std::nullopt, false},   {"General Retail", "1", std::nullopt, true},
        {"General Retail", "1", "off", false},
    };
    for (const auto& c : cases) {
        // All cases share one database. Without this delete, a case with no mode would read the
        // value left by the case before it.
        ex("DELETE FROM settings WHERE key = 'steward_mode'");
        set_setting("business_type", c.business_type);
        set_setting("advanced_features", c.advanced);
        if (c.mode)
            set_setting("steward_mode", *c.mode);
        EXPECT_EQ(steward_enabled(), c.expected) << c.business_type << " " << c.mode.value_or("(unset)");
    }
}

class StewardLog : public testing::InitDbTest {
protected:
    // One decision logged at a given moment.
    void log_at(const char* moment, const char* abx, const char* action, const char* ref = "S20250131-001") {
        // The log entry reads the clock when it is written, so the clock must be set first. It
        // stays at this moment for later calls in the same test.
        set_test_clock(moment);
        // A referral is logged with an empty sale reference whatever ref was passed; the other
        // actions, no_sale included, keep it.
        steward_log_entry(++m_product, abx, "Diarrhoea with blood (dysentery)", action, "amina",
                          std::string_view(action) == "referral" ? "" : ref);
    }
    // Raised before use, so the first entry of a test has product 101 and no two entries made by
    // log_at share an id.
    int m_product = 100;
};

TEST_F(StewardLog, AnEntryStoresTheMomentTheLetterAndEveryField) {
    // The group letter is not passed in: the log works it out from the antibiotic's name.
    steward_log_entry(12, "Ciprofloxacin", "Diarrhoea with blood (dysentery) · Rx verified", "sold_ok", "amina",
                      "S20250131-004");
    // Leaves out the user and the sale reference, and names an antibiotic that the catalogue does
    // not know.
    steward_log_entry(13, "Mystery-cillin", "not recorded", "referral");
    steward_log_entry(14, "ceftazidime-avibactam", "Customer has a prescription", "sold_ok");

    // The newest entry comes first, so the first one written is rows[2]. The clock is not moved
    // between the three calls, so the timestamp alone could not settle this order.
    auto rows = steward_recent();
    ASSERT_EQ(rows.size(), 3u);
    const Row& cipro = rows[2];
    EXPECT_EQ(cipro.text("ts"), "2025-01-31T10:00:00");
    EXPECT_EQ(cipro.integer("product_id"), 12);
    EXPECT_EQ(cipro.text("abx"), "Ciprofloxacin");
    EXPECT_EQ(cipro.text("aware"), "W");
    EXPECT_EQ(cipro.text("indication"), "Diarrhoea with blood (dysentery) · Rx verified");
    EXPECT_EQ(cipro.text("action"), "sold_ok");
    EXPECT_EQ(cipro.text("username"), "amina");
    EXPECT_EQ(cipro.text("sale_ref"), "S20250131-004");

    const Row& unknown = rows[1];
    EXPECT_EQ(unknown.text("aware"), "");
    // An unknown antibiotic must be stored with an empty text and not NULL, which the text
    // comparison alone might not tell apart.
    EXPECT_FALSE(unknown["aware"].is_null());
    EXPECT_EQ(unknown.text("username"), "");
    EXPECT_EQ(unknown.text("sale_ref"), "");
    EXPECT_EQ(rows[0].text("aware"), "R");  // letter case of the name does not matter
}

TEST_F(StewardLog, RecentIsNewestFirstAndAtMostTheLimit) {
    // The product id doubles as a sequence number: with ids 0 to 4 and a limit of 3, the rows must
    // be 4, 3 and 2.
    for (int i = 0; i < 5; ++i)
        steward_log_entry(i, "Amoxicillin", "not recorded", "sold_ok");
    auto rows = steward_recent(3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].integer("product_id"), 4);
    EXPECT_EQ(rows[2].integer("product_id"), 2);
    // Pins the width of a row: one column more than the eight fields read in the test above. A
    // column added to the query has to be counted here.
    EXPECT_EQ(rows[0].columns().size(), 9u);
    EXPECT_EQ(steward_recent(0).size(), 0u);
    // A negative limit gives no rows, just like zero, and not the whole log.
    EXPECT_EQ(steward_recent(-1).size(), 0u);
    EXPECT_EQ(steward_recent().size(), 5u);
}

// With no sales the share would be a division by zero, so it must come out as 0.
TEST_F(StewardLog, ADayWithNothingGivesZeros) {
    StewardSummary s = steward_summary("2025-01-31", "2025-01-31");
    EXPECT_EQ(s.sold, 0);
    EXPECT_EQ(s.watch_sold, 0);
    EXPECT_EQ(s.reserve_sold, 0);
    EXPECT_EQ(s.referrals, 0);
    EXPECT_EQ(s.against_advice, 0);
    // Comparing the whole map also demands that the three letters are present when their counts
    // are zero.
    EXPECT_EQ(s.aw, (std::map<std::string, int>{{"A", 0}, {"W", 0}, {"R", 0}}));
    EXPECT_EQ(s.watch_share, 0);
}

// Hand-counted day: 8 sold (6 Access, 1 Watch, 1 unknown), 2 referrals, 1 no_sale; 1/8 = 12.5 -> 12.
TEST_F(StewardLog, DaySummaryMatchesTheHandCount) {
    log_at("2025-01-31T08:00:00", "Amoxicillin", "sold_ok");
    // A sale against advice counts twice over: among the sold and in against_advice.
    log_at("2025-01-31T08:30:00", "Amoxicillin", "sold_against_advice");
    log_at("2025-01-31T09:00:00", "Doxycycline", "sold_ok");
    log_at("2025-01-31T10:00:00", "Metronidazole", "sold_ok");
    log_at("2025-01-31T11:00:00", "Nitrofurantoin", "sold_ok");
    log_at("2025-01-31T12:00:00", "Gentamicin", "sold_against_advice");
    log_at("2025-01-31T13:00:00", "Ciprofloxacin", "sold_ok");
    log_at("2025-01-31T23:59:59", "Mystery-cillin", "sold_ok");  // counted as sold, in no letter
    // Written after the 23:59:59 entry but with an earlier time, so the summary must select by
    // timestamp and not by order of insertion. Ceftriaxone is Watch and Linezolid Reserve, yet a
    // referral adds to neither sold count.
    log_at("2025-01-31T14:00:00", "Ceftriaxone", "referral");
    log_at("2025-01-31T15:00:00", "Linezolid", "referral");
    log_at("2025-01-31T16:00:00", "Azithromycin", "no_sale");   // counts nowhere
    log_at("2025-01-30T23:59:59", "Ciprofloxacin", "sold_ok");  // the day before
    log_at("2025-02-01T00:00:00", "Linezolid", "sold_ok");      // the day after

    StewardSummary s = steward_summary("2025-01-31", "2025-01-31");
    EXPECT_EQ(s.sold, 8);
    EXPECT_EQ(s.watch_sold, 1);
    EXPECT_EQ(s.reserve_sold, 0);
    EXPECT_EQ(s.referrals, 2);
    EXPECT_EQ(s.against_advice, 2);
    // The letters add up to 7 while sold is 8: the unknown antibiotic is in no group but still
    // enlarges the divisor of the share.
    EXPECT_EQ(s.aw, (std::map<std::string, int>{{"A", 6}, {"W", 1}, {"R", 0}}));
    // A tie goes to the even number: 12.5 becomes 12 here, while 37.5 becomes 38 in the period
    // test. Rounding halves up would fail the first, and cutting off the fraction would fail the
    // second.
    EXPECT_EQ(s.watch_share, 12);
}

// Hand-counted period 30 Jan to 1 Feb: 8 sold (5 Access, 2 Watch, 1 Reserve); 3/8 = 37.5 -> 38.
TEST_F(StewardLog, PeriodSummaryIncludesBothEndDays) {
    log_at("2025-01-29T23:59:59", "Linezolid", "sold_ok");  // before the period
    // The first second of the first day belongs to the period, as does 23:59:59 of the last day
    // below.
    log_at("2025-01-30T00:00:00", "Amoxicillin", "sold_ok");
    log_at("2025-01-30T09:00:00", "Cotrimoxazole", "sold_ok");
    log_at("2025-01-30T10:00:00", "Ciprofloxacin", "sold_against_advice");
    log_at("2025-01-31T10:00:00", "Azithromycin", "sold_ok");
    log_at("2025-01-31T11:00:00", "Cloxacillin/Flucloxacillin", "sold_ok");
    log_at("2025-01-31T12:00:00", "Ceftriaxone", "referral");
    log_at("2025-02-01T08:00:00", "Amoxicillin-clavulanate", "sold_against_advice");
    log_at("2025-02-01T09:00:00", "Erythromycin", "sold_ok");
    log_at("2025-02-01T23:59:59", "Tigecycline", "sold_against_advice");
    log_at("2025-02-02T00:00:00", "Linezolid", "sold_ok");  // after the period

    StewardSummary s = steward_summary("2025-01-30", "2025-02-01");
    EXPECT_EQ(s.sold, 8);
    EXPECT_EQ(s.watch_sold, 2);
    EXPECT_EQ(s.reserve_sold, 1);
    EXPECT_EQ(s.referrals, 1);
    EXPECT_EQ(s.against_advice, 3);
    EXPECT_EQ(s.aw, (std::map<std::string, int>{{"A", 5}, {"W", 2}, {"R", 1}}));
    // The share takes Watch and Reserve together: 2 + 1 of 8 sold.
    EXPECT_EQ(s.watch_share, 38);

    EXPECT_EQ(steward_summary("2025-02-01", "2025-01-30").sold, 0);  // reversed range holds no day
    StewardSummary one = steward_summary("2025-02-01", "2025-02-01");
    EXPECT_EQ(one.sold, 3);
    EXPECT_EQ(one.watch_share, 33);  // 1/3 = 33.3
}

}  // namespace
}  // namespace tarvelo
