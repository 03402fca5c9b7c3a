/*
 * Checks how lots are dated, listed and written off, and that a write-off changes the lot, the
 * product's count, the stock movements and the audit log together. The first tests cover the
 * expiry rules and the list of lots, the next ones the write-off on one till, including refusals,
 * a failure half way and two threads at once. The last two start a server in the same process and
 * send write-offs to it over the network. Lot numbers appear in the expected messages, so the
 * order in which a test creates its lots matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "connectivity/remote_ops.h"
#include "core/pharmacy/pharmacy_fixture.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "pharmacy/lots.h"

namespace tarvelo::testing {
namespace {

// Needs no database or clock, since today's date is passed in.
TEST(LotExpiry, DaysLeftAndStatusOnScreenAndInThePack) {
    struct Case {
        const char* expiry;
        // Empty when the text is no real date, which is different from 0, a lot that expires
        // today.
        std::optional<int> days;
        const char* label;
        const char* word;
    };
    // The limits are tested on both sides: 30 days is still "<=30d" and 31 is "<=90d", 90 is still
    // "<=90d" and 91 is "OK". A lot counts as expired from the day after its date. From
    // 2025-01-31, 28 days reach the end of February, so 30 days end on 2025-03-02. 2024-02-29 is a
    // real leap day, while 2025-02-30 is none and gives "no date".
    const Case cases[] = {
        {"2025-01-31", 0, "🔴 ≤30d", "<=30d"},  // expiring today
        {"2025-01-29", -2, "⛔ Expired", "EXPIRED"},
        {"2024-02-29", -337, "⛔ Expired", "EXPIRED"},
        {"2025-03-02", 30, "🔴 ≤30d", "<=30d"},
        {"2025-03-03", 31, "🟡 ≤90d", "<=90d"},
        {"2025-05-01", 90, "🟡 ≤90d", "<=90d"},
        {"2025-05-02", 91, "🟢 OK", "OK"},
        {"2030-12-31", 2160, "🟢 OK", "OK"},
        {" 2025-02-10 ", 10, "🔴 ≤30d", "<=30d"},         // blanks around it
        {"2025-02-10T00:00:00", 10, "🔴 ≤30d", "<=30d"},  // only the first ten characters count
        {"", std::nullopt, "-", "no date"},
        {"31/12/2025", std::nullopt, "-", "no date"},
        {"2025-02-30", std::nullopt, "-", "no date"},
        {"2025-2-1", std::nullopt, "-", "no date"},
    };
    for (const auto& c : cases) {
        const LotExpiry e = lot_expiry(c.expiry, "2025-01-31");
        EXPECT_EQ(e.days_left, c.days) << c.expiry;
        EXPECT_EQ(expiry_status_label(e.status), c.label) << c.expiry;
        EXPECT_EQ(expiry_status_word(e.status), c.word) << c.expiry;
    }
}

TEST_F(PharmacyTest, StockLotsSoonestExpiryFirstLotsWithoutOneLastEmptyLotsLeftOut) {
    const auto amox = medicine("Amoxicillin 500mg caps", "POM");
    const auto para = medicine("Paracetamol 500mg", "OTC");
    // The lots are created in another order than the one expected, so a list sorted by id would
    // fail.
    const auto a_late = lot(amox, 30, "AMX-2", std::string("2026-06-30"), 150);
    const auto p_none = lot(para, 100, "", std::nullopt, 20);
    const auto a_soon = lot(amox, 12, "AMX-1", std::string("2025-01-29"), 150);
    const auto p_used = lot(para, 5, "P-OLD", std::string("2025-01-01"), 20);
    // This lot has the earliest date of them all and would head the list if empty lots weren't
    // left out.
    ex("UPDATE product_batches SET qty_remaining = 0 WHERE id = ?", {p_used});
    const auto p_blank = lot(para, 7, "P-B", std::nullopt, 20);
    // An expiry made of blanks must be treated like a missing one: it sorts to the end and has no
    // days left.
    ex("UPDATE product_batches SET expiry_date = '  ' WHERE id = ?", {p_blank});

    const auto lots = stock_lots();
    // Asserted because the lines below read four elements by index.
    ASSERT_EQ(lots.size(), 4u);
    EXPECT_EQ(lots[0].id, a_soon);
    EXPECT_EQ(lots[0].product_name, "Amoxicillin 500mg caps");
    EXPECT_EQ(lots[0].expiry_state.days_left, -2);
    // What remains times the unit cost: 12 x 150 = 1800.
    EXPECT_DOUBLE_EQ(lots[0].value(), 1800);
    EXPECT_EQ(lots[1].id, a_late);
    EXPECT_EQ(lots[2].id, p_none);
    EXPECT_EQ(lots[2].expiry, "");
    EXPECT_EQ(lots[2].expiry_state.status, ExpiryStatus::NoDate);
    // Of the two lots without a date, the one created first comes first.
    EXPECT_EQ(lots[3].id, p_blank);
}

// Each case starts from the same two lots: an expired lot of 12 on a product whose count says 10 (two were
// sold without a lot), and a good lot of 20 on a product holding 20.
struct WriteOffCase {
    const char* name;
    bool expired_lot;  // else the good lot
    WriteOffReason reason;
    // Empty means the whole lot, however much it holds.
    std::optional<double> qty;
    const char* error;  // nullptr: done
    // What the chosen lot and its product hold afterwards; a refused case repeats the starting
    // figures.
    double lot_after;
    double stock_after;
    const char* adj_type;
    // The quantity of the stock movement, below zero because units leave; 0 for a refused case,
    // which must record none.
    double moved;
};

TEST_F(PharmacyTest, WriteOffsOfExpiredAndDamagedStock) {
    // In the first case the lot holds 12 but the product counts only 10. Both end at 0 and the
    // count doesn't fall to -2, while the movement still records the full -12. The reason isn't
    // tied to the date: a lot good until 2026 can be written off as expired. NaN has its own case
    // because comparisons such as qty <= 0 are false for it.
    const WriteOffCase cases[] = {
        {"whole expired lot on a smaller count", true, WriteOffReason::Expired, std::nullopt, nullptr, 0, 0,
         "Expired write-off", -12},
        {"whole good lot as damaged", false, WriteOffReason::Damaged, std::nullopt, nullptr, 0, 0,
         "Damaged / Write-off", -20},
        {"three broken bottles", false, WriteOffReason::Damaged, 3, nullptr, 17, 17, "Damaged / Write-off", -3},
        {"a fraction", false, WriteOffReason::Damaged, 0.5, nullptr, 19.5, 19.5, "Damaged / Write-off", -0.5},
        {"exactly what the lot holds", false, WriteOffReason::Expired, 20, nullptr, 0, 0, "Expired write-off", -20},
        {"more than the lot holds", false, WriteOffReason::Damaged, 25,
         "Lot #2 holds only 20 - a write-off cannot take 25.", 20, 20, nullptr, 0},
        {"more than the expired lot holds", true, WriteOffReason::Expired, 12.5,
         "Lot #1 holds only 12 - a write-off cannot take 12.5.", 12, 10, nullptr, 0},
        {"nothing", false, WriteOffReason::Damaged, 0, "Enter a quantity above 0 to write off.", 20, 20, nullptr, 0},
        {"a negative quantity", false, WriteOffReason::Damaged, -4, "Enter a quantity above 0 to write off.", 20, 20,
         nullptr, 0},
        {"not a number", false, WriteOffReason::Damaged, std::nan(""), "Enter a quantity above 0 to write off.", 20, 20,
         nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ex("DELETE FROM product_batches");
        // SQLite keeps the last AUTOINCREMENT number in this table. Without its row the lots of
        // each case are numbered 1 and 2 again, as the messages and notes expect.
        ex("DELETE FROM sqlite_sequence WHERE name = 'product_batches'");
        ex("DELETE FROM stock_adjustments");
        ex("DELETE FROM audit_log");
        ex("DELETE FROM products");
        const auto amox = medicine("Amoxicillin 500mg caps", "POM");
        const auto syrup = medicine("Cough syrup 100ml", "OTC");
        const auto old_lot = lot(amox, 12, "AMX-1", std::string("2025-01-29"), 150);
        const auto good_lot = lot(syrup, 20, "CS-7", std::string("2026-03-31"), 2000);
        // Sets the count below the 12 units of the lot, as after two sales that named no lot.
        ex("UPDATE products SET stock_qty = 10 WHERE id = ?", {amox});
        // Cleared again after the lots are made, so that a movement found later can only come from
        // the write-off.
        ex("DELETE FROM stock_adjustments");
        const auto lot_id = c.expired_lot ? old_lot : good_lot;
        const auto product = c.expired_lot ? amox : syrup;
        try {
            const auto done = write_off_lot(lot_id, "sarah", c.reason, c.qty);
            ASSERT_EQ(c.error, nullptr) << "refused case was written off";
            ASSERT_TRUE(done);
            // The caller gets the quantity as a positive number, while the movement stores it
            // below zero.
            EXPECT_DOUBLE_EQ(done->qty, -c.moved);
            EXPECT_EQ(done->adj_type, c.adj_type);
        } catch (const UserError& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_DOUBLE_EQ(remaining(lot_id), c.lot_after);
        EXPECT_DOUBLE_EQ(stock(product), c.stock_after);
        if (c.error) {
            // A refusal must leave no trace in either table, not just leave the quantities as they
            // were.
            EXPECT_EQ(count("stock_adjustments"), 0);
            EXPECT_EQ(count("audit_log"), 0);
            continue;
        }
        const auto m =
            q("SELECT product_id, product_name, adj_date, adj_type, qty, notes, created_at "
              "FROM stock_adjustments");
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].integer("product_id"), product);
        EXPECT_EQ(m[0].text("product_name"), c.expired_lot ? "Amoxicillin 500mg caps" : "Cough syrup 100ml");
        // The movement holds the bare day for reports by period and, in created_at, the full time
        // of the test clock.
        EXPECT_EQ(m[0].text("adj_date"), "2025-01-31");
        EXPECT_EQ(m[0].text("adj_type"), c.adj_type);
        EXPECT_DOUBLE_EQ(m[0].num("qty"), c.moved);
        EXPECT_EQ(m[0].text("notes"), std::string("Lot #") + (c.expired_lot ? "1" : "2") + " written off");
        EXPECT_EQ(m[0].text("created_at"), "2025-01-31T10:00:00");
        const auto a = q("SELECT username, action, details FROM audit_log");
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].text("username"), "sarah");
        EXPECT_EQ(a[0].text("action"), "Stock write-off");
    }
}

TEST_F(PharmacyTest, TheAuditEntryNamesTheMedicineQuantityLotAndReason) {
    const auto syrup = medicine("Cough syrup 100ml", "OTC");
    const auto l = lot(syrup, 20, "CS-7", std::string("2026-03-31"), 2000);
    write_off_lot(l, "sarah", WriteOffReason::Damaged, 3);
    // No batch, no expiry date and, below, no user: the audit entry shows "-" for the batch and
    // the user. Without a quantity, all 4 units go.
    const auto blank = lot(syrup, 4, "", std::nullopt, 2000);
    write_off_lot(blank, "", WriteOffReason::Expired);
    const auto a = q("SELECT username, details FROM audit_log ORDER BY id");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].text("details"), "Cough syrup 100ml: 3 from Lot #1 (batch CS-7) - damaged");
    EXPECT_EQ(a[1].text("username"), "-");
    EXPECT_EQ(a[1].text("details"), "Cough syrup 100ml: 4 from Lot #2 (batch -) - expired");
}

TEST_F(PharmacyTest, ALotThatIsGoneOrEmptyChangesNothing) {
    const auto amox = medicine("Amoxicillin 500mg caps", "POM");
    const auto l = lot(amox, 12, "AMX-1", std::string("2025-01-29"), 150);
    // An unknown lot isn't an error: the result is empty and nothing is thrown. An empty lot,
    // tried further down, throws a UserError instead, because the person at the till should learn
    // why.
    EXPECT_FALSE(write_off_lot(l + 50, "sarah"));
    EXPECT_DOUBLE_EQ(stock(amox), 12);

    ASSERT_TRUE(write_off_lot(l, "sarah"));
    try {
        write_off_lot(l, "sarah");
        ADD_FAILURE() << "an empty lot was written off again";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(),
                     "Lot #1 holds no stock any more - it may just have been sold or written off at another till.");
    }
    EXPECT_DOUBLE_EQ(stock(amox), 0);
    // The refused second attempt must not have added a movement.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM stock_adjustments WHERE adj_type = 'Expired write-off'")->integer("n"), 1);
}

// The lot, the count, the movement and the audit entry go together: when the last of them cannot be
// written, none of the others stays.
TEST_F(PharmacyTest, AWriteOffIsWholeOrNotAtAll) {
    const auto amox = medicine("Amoxicillin 500mg caps", "POM");
    const auto l = lot(amox, 12, "AMX-1", std::string("2025-01-29"), 150);
    // Makes the audit insert fail after the test data is in place, so that the write-off breaks
    // off inside its own work.
    ex("CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Counted beforehand, because creating the lot may have left movements of its own.
    const auto moves = count("stock_adjustments");
    EXPECT_ANY_THROW(write_off_lot(l, "sarah"));
    EXPECT_DOUBLE_EQ(remaining(l), 12);
    EXPECT_DOUBLE_EQ(stock(amox), 12);
    EXPECT_EQ(count("stock_adjustments"), moves);
}

// Two tills writing off the same lot at once: the units leave the count once.
TEST_F(PharmacyTest, TwoWriteOffsOfOneLotAtOnceTakeItsUnitsOnce) {
    const auto amox = medicine("Amoxicillin 500mg caps", "POM");
    // Brings the count to 100. Without this lot it would be 12, and taking the units twice would
    // still end at 0, where the count stops, so the mistake wouldn't show. Here a double write-off
    // would leave 76 instead of 88.
    lot(amox, 88, "AMX-0", std::string("2026-01-01"), 150);
    const auto l = lot(amox, 12, "AMX-1", std::string("2025-01-29"), 150);
    // Emptying a lot takes a while, so the second write-off reads the lot while the first is between its read
    // and its writes, unless the two are kept apart.
    ex("CREATE TABLE slow_filler (x INTEGER)");
    // One transaction for the 600 rows, which avoids a separate commit for each.
    in_transaction([] {
        for (int i = 0; i < 600; ++i)
            ex("INSERT INTO slow_filler (x) VALUES (?)", {i});
    });
    // The filler is joined with itself, so each update of a lot first counts 600 x 600 = 360,000
    // pairs.
    ex("CREATE TRIGGER slow_lots BEFORE UPDATE ON product_batches "
       "BEGIN SELECT COUNT(*) FROM slow_filler a, slow_filler b; END");
    // Both threads add to these counters, so they must be atomic.
    std::atomic<int> done{0}, refused{0};
    std::vector<std::thread> tills;
    for (int t = 0; t < 2; ++t)
        tills.emplace_back([&] {
            // A UserError is the expected answer for the slower till. It has to be caught inside
            // the thread, because an exception that leaves a thread ends the whole program.
            try {
                if (write_off_lot(l, "sarah"))
                    ++done;
            } catch (const UserError&) {
                ++refused;
            }
        });
    for (auto& t : tills)
        t.join();
    // Which thread wins is left open; only the sum is fixed, one success and one refusal.
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_DOUBLE_EQ(stock(amox), 88);
    EXPECT_DOUBLE_EQ(remaining(l), 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM stock_adjustments WHERE adj_type = 'Expired write-off'")->integer("n"), 1);
}

constexpr const char* SECRET = "back-office-key";

// Plays both sides in one process: the server started in SetUp is the main till, and a test may
// then turn the process into its client.
class PharmacyMainTill : public PharmacyTest {
protected:
    void SetUp() override {
        PharmacyTest::SetUp();
        set_net_config("server", "", DEFAULT_PORT, SECRET);
        // Port 0 lets the system pick a free port, so test runs don't collide. The number it
        // picked is kept for the client.
        m_port = start_server_at("127.0.0.1", 0).port;
    }
    // Must come after the test data is made, so that products and lots are created directly at the
    // main till. From here on the process acts as a client of the server it started itself.
    void become_client() {
        set_net_config("client", "127.0.0.1", m_port, SECRET);
        use_network_config();
        ASSERT_TRUE(is_client());
    }
    int m_port = 0;
};

TEST_F(PharmacyMainTill, AClientTillsWriteOffIsDoneWholeAtTheMainTill) {
    // The main till finds the operation by this name, so it has to be registered under exactly
    // that text.
    EXPECT_NE(find_remote_op("write_off_lot"), nullptr);
    const auto syrup = medicine("Cough syrup 100ml", "OTC");
    const auto l = lot(syrup, 20, "CS-7", std::string("2026-03-31"), 2000);
    become_client();

    const auto done = write_off_lot(l, "amina", WriteOffReason::Damaged, 3);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->product_name, "Cough syrup 100ml");
    EXPECT_DOUBLE_EQ(done->qty, 3);
    EXPECT_EQ(done->adj_type, "Damaged / Write-off");
    try {
        write_off_lot(l, "amina", WriteOffReason::Damaged, 40);
        ADD_FAILURE() << "more than the lot holds was written off";
    } catch (const UserError& e) {
        // The first write-off left 20 - 3 = 17. The refusal reaches the client as the same
        // UserError, with the same words as on a single till.
        EXPECT_STREQ(e.what(), "Lot #1 holds only 17 - a write-off cannot take 40.");
    }
    // The empty result for an unknown lot has to survive the way over the network too.
    EXPECT_FALSE(write_off_lot(l + 9, "amina"));
    const auto rest = write_off_lot(l, "amina");
    ASSERT_TRUE(rest);
    EXPECT_DOUBLE_EQ(rest->qty, 17);
    EXPECT_EQ(rest->adj_type, "Expired write-off");

    // The checks below are made as the main till, on its own tables, and no longer through the
    // client.
    ScopedLocalExecution main_till;
    EXPECT_DOUBLE_EQ(remaining(l), 0);
    EXPECT_DOUBLE_EQ(stock(syrup), 0);
    // LIKE ignores the case of ASCII letters in SQLite, so this finds both "Damaged / Write-off"
    // and "Expired write-off".
    const auto m = q("SELECT adj_type, qty FROM stock_adjustments WHERE adj_type LIKE '%write-off%' ORDER BY id");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_DOUBLE_EQ(m[0].num("qty"), -3);
    EXPECT_DOUBLE_EQ(m[1].num("qty"), -17);
    // Two entries for four calls: the refused one and the one for an unknown lot left none.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM audit_log WHERE username = 'amina'")->integer("n"), 2);
}

TEST_F(PharmacyMainTill, TheMainTillRefusesAWriteOffReasonItDoesNotKnow) {
    const auto syrup = medicine("Cough syrup 100ml", "OTC");
    const auto l = lot(syrup, 20, "CS-7", std::string("2026-03-31"), 2000);
    // The call is made by hand, because the WriteOffReason type leaves no way to send a word like
    // "Stolen".
    RpcClient till(_net_target("127.0.0.1", m_port), SECRET);
    try {
        till.call("/call", Json{{"fn", "write_off_lot"}, {"args", Json::array({l, "amina", "Stolen", nullptr})}});
        ADD_FAILURE() << "an unknown reason was accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "A write-off is for expired or damaged stock, not 'Stolen'.");
    }
    // Only the lot is sent, so the main till fills in the rest: reason expired and the whole lot.
    // The answer of 20 also shows that the refused call above took nothing.
    const auto answer = till.call("/call", Json{{"fn", "write_off_lot"}, {"args", Json::array({l})}})["result"];
    EXPECT_EQ(answer["adj_type"], "Expired write-off");
    EXPECT_DOUBLE_EQ(answer["qty"].get<double>(), 20);
    EXPECT_DOUBLE_EQ(stock(syrup), 0);
}

}  // namespace
}  // namespace tarvelo::testing
