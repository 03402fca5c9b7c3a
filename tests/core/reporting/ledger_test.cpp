/*
 * Exercises the ledger of fixed assets, liabilities and capital entries against a test database.
 * Entries go in through the add functions, whose returned ids are then used to correct or remove
 * them. Results are read back as ledger rows, as balance sheet totals and as the newest audit
 * line, so each change is checked both in the figures and in the trail it leaves.
 */
#include <gtest/gtest.h>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "reporting/ledger.h"
#include "reporting/period.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using LedgerTest = testing::InitDbTest;

// Ordering by id picks the row inserted last, even when several entries carry the same time. An
// empty log gives an empty string.
std::string last_audit() {
    auto r = q1("SELECT username || ' | ' || action || ' | ' || details AS d FROM audit_log ORDER BY id DESC LIMIT 1");
    return r ? r->text("d") : "";
}

TEST_F(LedgerTest, TypedAmountsAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        std::string typed;
        bool ok;
        double stored;
    };
    // Commas pass only as proper thousands groups, so 1,500,000 is taken while 1,50,000 and ,500
    // are refused. Blank input counts as 0, trailing letters are refused, and 1e400 is too large
    // for a double.
    const Case cases[] = {
        {"1500000", true, 1500000},
        {"1,500,000", true, 1500000},
        {" 1,500,000.50 ", true, 1500000.5},
        {"", true, 0},
        {"0", true, 0},
        {"-5", false, 0},
        {"abc", false, 0},
        {"12abc", false, 0},
        {"1,50,000", false, 0},
        {",500", false, 0},
        {"1e400", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.typed + "'");
        // Each case starts with an empty table, so a count of 0 after a refusal proves that this
        // very case wrote nothing.
        ex("DELETE FROM fixed_assets");
        if (c.ok) {
            const auto id = add_fixed_asset("Fridge", c.typed);
            EXPECT_DOUBLE_EQ(q1("SELECT cost FROM fixed_assets WHERE id = ?", {id})->num("cost"), c.stored);
        } else {
            try {
                add_fixed_asset("Fridge", c.typed);
                ADD_FAILURE() << "accepted";
            } catch (const UserError& e) {
                EXPECT_STREQ(e.what(), "The cost must be a number of 0 or more, for example 1,500,000.");
            }
            EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM fixed_assets")->integer("n"), 0);
        }
    }
}

TEST_F(LedgerTest, EntriesNeedANameOrAPositiveCapitalAmount) {
    EXPECT_THROW(add_fixed_asset("   ", "100"), UserError);
    EXPECT_THROW(add_liability("", "100"), UserError);
    EXPECT_THROW(add_liability("Bank", "-1"), UserError);
    // Capital needs an amount above 0, so a blank, which reads as 0, is refused here although a
    // fixed asset accepts it.
    EXPECT_THROW(add_capital_txn("Capital in", ""), UserError);
    EXPECT_THROW(add_capital_txn("Capital in", "0"), UserError);
    EXPECT_THROW(add_capital_txn("Gift", "100"), UserError);
    EXPECT_EQ(ledger_entries().size(), 0u);

    add_fixed_asset("  Kiosk  ", "2,000,000");
    add_liability("Bank loan", "500,000");
    add_capital_txn("Capital in", "3,000,000");
    add_capital_txn("Drawing", "250,000");
    const auto entries = ledger_entries();
    ASSERT_EQ(entries.size(), 4u);
    // The blanks around the typed name are gone, and the date was filled in without being passed.
    EXPECT_EQ(entries[0].name, "Kiosk");
    EXPECT_EQ(entries[0].date, "2025-01-31");
    // The list runs assets, then liabilities, then capital in the order entered, which puts the
    // loan at 1 and the drawing at 3.
    EXPECT_EQ(entries[1].type, "Loan");
    EXPECT_EQ(entries[3].type, "Drawing");
    const auto b = balance_sheet();
    EXPECT_DOUBLE_EQ(b.fixed_total, 2000000);
    EXPECT_DOUBLE_EQ(b.liab_total, 500000);
    EXPECT_DOUBLE_EQ(b.capital_in, 3000000);
    EXPECT_DOUBLE_EQ(b.drawings, 250000);
}

TEST_F(LedgerTest, CorrectionsAndRemovalsChangeTheSheetAndLeaveAnAuditEntry) {
    const auto kiosk = add_fixed_asset("Kiosk", "2,000,000");
    const auto loan = add_liability("Bank loan", "500,000");
    const auto cap = add_capital_txn("Capital in", "3,000,000");

    correct_ledger_entry(LedgerKind::FixedAsset, kiosk, "Kiosk and shelves", "2,400,000", "owner");
    EXPECT_EQ(last_audit(),
              "owner | Balance sheet correction | Fixed asset Kiosk UGX 2,000,000 -> Fixed asset Kiosk and shelves "
              "UGX 2,400,000");
    // A capital entry has no name, so its kind is corrected instead. The 3,000,000 leaves capital
    // in and 300,000 lands under drawings.
    correct_ledger_entry(LedgerKind::Capital, cap, "Drawing", "300,000", "owner");
    EXPECT_EQ(last_audit(), "owner | Balance sheet correction | Capital in UGX 3,000,000 -> Drawing UGX 300,000");
    // A wrong amount in a correction changes nothing and logs nothing.
    EXPECT_THROW(correct_ledger_entry(LedgerKind::Liability, loan, "Bank loan", "-500", "owner"), UserError);
    EXPECT_DOUBLE_EQ(balance_sheet().liab_total, 500000);

    remove_ledger_entry(LedgerKind::Liability, loan, "owner");
    EXPECT_EQ(last_audit(), "owner | Balance sheet removal | Loan Bank loan UGX 500,000");
    // The audit line shows the entry as last corrected, not as first entered.
    remove_ledger_entry(LedgerKind::Capital, cap, "owner");
    EXPECT_EQ(last_audit(), "owner | Balance sheet removal | Drawing UGX 300,000");
    EXPECT_THROW(remove_ledger_entry(LedgerKind::Liability, loan, "owner"), UserError);  // already gone

    const auto b = balance_sheet();
    // Only the corrected kiosk still counts.
    EXPECT_DOUBLE_EQ(b.fixed_total, 2400000);
    EXPECT_DOUBLE_EQ(b.liab_total, 0);
    EXPECT_DOUBLE_EQ(b.capital_in, 0);
    EXPECT_DOUBLE_EQ(b.drawings, 0);
    // The removed loan stays in the file, inactive.
    EXPECT_EQ(q1("SELECT active FROM liabilities WHERE id = ?", {loan})->integer("active"), 0);
}

}  // namespace
}  // namespace tarvelo
