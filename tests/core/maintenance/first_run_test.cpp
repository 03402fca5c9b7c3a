/*
 * Tests the start-up and end-of-day prompts: the licence agreement, the set-up wizard and the
 * evening reminder. Their state lives in settings, so the tests prepare it with set_setting, call
 * one function and read the stored values back. The reminder also depends on the clock, the role,
 * the day's sales and the cash_ups table.
 */
#include "maintenance/first_run.h"

#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

class FirstRun : public testing::InitDbTest {};

TEST_F(FirstRun, AgreementIsAcceptedOnce) {
    EXPECT_FALSE(eula_accepted());
    accept_eula();
    EXPECT_TRUE(eula_accepted());
}

// The check can also write: for a real name it stores setup_done as 1, while an empty or
// placeholder name, in either spelling, leaves it empty.
TEST_F(FirstRun, WizardForAnUnnamedBusinessOnly) {
    for (const char* name : {"", "My Business", "My Bussiness"}) {
        set_setting("setup_done", "");
        set_setting("company_name", name);
        EXPECT_TRUE(needs_first_run_wizard()) << name;
        EXPECT_EQ(get_setting("setup_done", ""), "");
    }
    set_setting("company_name", "Kampala Chemists");
    EXPECT_FALSE(needs_first_run_wizard());
    EXPECT_EQ(get_setting("setup_done", ""), "1") << "a named business counts as set up";
}

TEST_F(FirstRun, FinishingStoresTheBusinessAndThePreset) {
    EXPECT_THROW(finish_first_run("   ", "Kenya", "", ""), UserError);
    EXPECT_EQ(get_setting("setup_done", ""), "");
    set_setting("company_phone", "0700 000000");
    // Values are trimmed before use, so the blank phone counts as empty. Kenya brings the currency
    // KES.
    finish_first_run("  Nairobi Chem  ", "Kenya", "  ", " Moi Avenue ");
    EXPECT_EQ(get_setting("company_name", ""), "Nairobi Chem");
    EXPECT_EQ(get_setting("business_type", ""), "Pharmacy");
    EXPECT_EQ(get_setting("currency", ""), "KES");
    EXPECT_EQ(get_setting("company_phone", ""), "0700 000000") << "an empty phone leaves the old one";
    EXPECT_EQ(get_setting("company_address", ""), "Moi Avenue");
    EXPECT_EQ(get_setting("setup_done", ""), "1");
}

class EveningReminder : public testing::InitDbTest {
protected:
    // Dates the sale by the test clock, so the clock must stand on the intended day before the
    // call.
    void sale(int voided = 0) {
        ex("INSERT INTO sales (sale_ref, sale_date, voided) VALUES ('S', ?, ?)", {today_iso(), voided});
    }
};

TEST_F(EveningReminder, FromFivePmOnceADayForManagersWithOpenSales) {
    sale();
    set_test_clock("2025-01-31T16:59:59");
    EXPECT_FALSE(take_evening_reminder("Manager"));
    set_test_clock("2025-01-31T17:00:00");
    // A refused role must not use up the day's reminder: the manager still gets it on the next
    // line.
    EXPECT_FALSE(take_evening_reminder("Cashier"));
    EXPECT_TRUE(take_evening_reminder("Manager"));
    EXPECT_EQ(get_setting("eod_prompt_date", ""), "2025-01-31");
    EXPECT_FALSE(take_evening_reminder("Admin")) << "once a day, whatever the answer";
    set_test_clock("2025-02-01T18:00:00");
    EXPECT_FALSE(take_evening_reminder("Admin")) << "no sales today";
}

TEST_F(EveningReminder, NotWhenOnlyVoidedSalesOrTheDayIsClosed) {
    set_test_clock("2025-01-31T19:00:00");
    sale(1);
    EXPECT_FALSE(take_evening_reminder("Admin"));
    sale();
    ex("INSERT INTO cash_ups (business_date) VALUES (?)", {today_iso()});
    EXPECT_FALSE(take_evening_reminder("Admin"));
    // Refusals record no date, so the reminder is not spent.
    EXPECT_EQ(get_setting("eod_prompt_date", ""), "");
}

}  // namespace
}  // namespace tarvelo
