#include <gtest/gtest.h>

#include "agency/float_ledger.h"
#include "agency/indexes.h"
#include "agency_fixture.h"
#include "foundation/db.h"
#include "foundation/errors.h"

namespace tarvelo::testing {

// A file from before the drawer was kept to one, holding three active drawers: at start the first takes the
// cash of all three, the others close, and every move is a recorded row, so the money is neither lost nor
// counted twice.
TEST_F(AgencyTest, SeveralDrawersOfAnOlderFileAreFoldedIntoTheFirstAtStart) {
    const std::int64_t first = cash_account_id();
    ex("DROP INDEX idx_float_one_drawer");
    ex("DROP INDEX idx_float_active_name");
    ex("UPDATE float_accounts SET balance = 100000 WHERE id = ?", {first});
    const std::int64_t second =
        *ex("INSERT INTO float_accounts (name, kind, balance, active, provider) VALUES ('Cash drawer', 'cash', "
            "30000, 1, '')");
    const std::int64_t third =
        *ex("INSERT INTO float_accounts (name, kind, balance, active, provider) VALUES ('Till 2 cash', 'cash', "
            "20500, 1, '')");
    const std::int64_t mtn = add_float_account("MTN line", 400000, "MTN");
    ASSERT_EQ(drawers(), 3);

    ensure_agency_indexes();

    EXPECT_EQ(drawers(), 1);
    EXPECT_EQ(cash_account_id(), first);
    EXPECT_EQ(balance(first), 150500.0);
    EXPECT_EQ(balance(second), 0.0);
    EXPECT_EQ(balance(third), 0.0);
    EXPECT_EQ(balance(mtn), 400000.0);
    struct Move {
        std::int64_t account;
        double amount;
        const char* notes;
    };
    const Move moves[] = {{second, -30000, "Merged into the Cash drawer"},
                          {first, 30000, "Merged from another Cash drawer"},
                          {third, -20500, "Merged into the Cash drawer"},
                          {first, 20500, "Merged from another Cash drawer"}};
    const auto rows =
        q("SELECT account_id, amount, notes, txn_type FROM float_txns WHERE notes LIKE 'Merged%' ORDER BY id");
    ASSERT_EQ(rows.size(), std::size(moves));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].integer("account_id"), moves[i].account);
        EXPECT_EQ(rows[i].num("amount"), moves[i].amount);
        EXPECT_EQ(rows[i].text("notes"), moves[i].notes);
        EXPECT_EQ(rows[i].text("txn_type"), "Adjustment (+/-)");
    }

    // The next start finds one drawer and moves nothing; the index now refuses a second active drawer.
    const std::string before = ledger_state();
    ensure_agency_indexes();
    EXPECT_EQ(ledger_state(), before);
    EXPECT_THROW(ex("INSERT INTO float_accounts (name, kind, balance, active, provider) VALUES ('Spare cash "
                    "box', 'cash', 0, 1, '')"),
                 DbError);
}

}  // namespace tarvelo::testing
