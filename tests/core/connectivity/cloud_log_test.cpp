// What a till signed in to the shop's cloud account records, without a service: the outbox, the ids of new rows
// and the sale references.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "connectivity/cloud_account.h"
#include "connectivity/cloud_log.h"
#include "connectivity/cloud_sync.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "hospitality/kitchen.h"
#include "hospitality/tabs.h"
#include "pharmacy/lots.h"
#include "reporting/dayend.h"
#include "selling/sales.h"
#include "support/test_support.h"

namespace tarvelo::testing {
namespace {

using OJson = nlohmann::ordered_json;

// Every test starts with this till signed in as till 2, with the recorder installed, so a plain
// ex() on a shared table leaves a row in cloud_outbox. The tests then read the outbox back, or
// hand such events to _cloud_apply() as though they had come from another till.
class CloudLogTest : public InitDbTest {
protected:
    void SetUp() override {
        InitDbTest::SetUp();
        sign_in_as_till(2);
    }

    // May be called again inside a test to carry on as another till over the same database. The
    // temporary stream is destroyed at the end of its statement, so cloud.json is complete on disk
    // before the next line runs.
    void sign_in_as_till(long long till) {
        std::ofstream(data_dir() / "cloud.json") << OJson{
            {"server", "http://127.0.0.1:9"},
            {"account", "acc"},
            {"session", "1.secret"},
            {"device", "till-two"},
            {"email", "a@b.ug"},
            {"shop_name", "Shop"},
            {"last_seq", 0},
            {"till", till}}.dump();
        // Has to follow the write, so that the account in use is the one now in the file and not
        // the one from before.
        reset_cloud_account_for_tests();
        install_cloud_recorder();
    }

    static long long outbox() { return q1("SELECT COUNT(*) AS n FROM cloud_outbox")->integer("n"); }
    // Takes the row with the highest seq as the newest. The outbox must hold at least one row,
    // because the result of q1 is used unchecked.
    static OJson last_event() {
        return OJson::parse(q1("SELECT body FROM cloud_outbox ORDER BY seq DESC LIMIT 1")->text("body"));
    }
};

TEST_F(CloudLogTest, OnlyWritesToTheSharedTablesBecomeEvents) {
    struct Case {
        const char* sql;
        Params params;
        long long events;
    };
    // The cases run in this order on one database and lean on each other: the Panadol update needs
    // the insert above it, and the final delete needs the sale item 'x'. An UPDATE that matches no
    // row gives no event, and neither does a REPLACE, even on products.
    const std::vector<Case> cases = {
        {"INSERT INTO settings (key, value) VALUES ('x', '1')", {}, 0},
        {"UPDATE users SET full_name = 'A' WHERE username = 'admin'", {}, 0},
        {"INSERT INTO audit_log (ts, action) VALUES ('t', 'a')", {}, 0},
        {"UPDATE taxes SET rate = rate", {}, 0},
        {"REPLACE INTO products (id, name) VALUES (5, 'Replaced')", {}, 0},
        {"INSERT INTO products (name, stock_qty) VALUES (?, ?)", {"Panadol", 10}, 1},
        {"INSERT INTO sale_items (sale_id, product_name, qty) VALUES (1, 'x', 1)", {}, 1},
        {"UPDATE products SET stock_qty = stock_qty - ? WHERE name = ?", {2, "Panadol"}, 1},
        {"UPDATE products SET stock_qty = 1 WHERE name = 'nothing of that name'", {}, 0},
        {"DELETE FROM sale_items WHERE product_name = 'x'", {}, 1},
    };
    for (const auto& c : cases) {
        // Counting from just before each statement keeps a miscount in one case from spoiling
        // those after it.
        const long long before = outbox();
        ex(c.sql, c.params);
        EXPECT_EQ(outbox() - before, c.events) << c.sql;
    }
    // The delete was the last case to run, so it is the newest event. Its text is recorded
    // unchanged, as it has no new row that would need an id.
    const OJson e = last_event();
    EXPECT_EQ(e["sql"], "DELETE FROM sale_items WHERE product_name = 'x'");
    EXPECT_EQ(e["device"], "till-two");
    EXPECT_EQ(e["id"].get<std::string>().size(), 32u);
}

TEST_F(CloudLogTest, NewRowsTakeIdsFromTheTillsRangeAndAreRecordedWhole) {
    // A till's ids start at its number times 2^40; for till 2 that is 2199023255552, and the first
    // row gets that plus 1.
    const std::int64_t base = std::int64_t{2} << 40;
    {
        const ScopedCloudReplay copy;  // block 0: the rows of the shop copy
        ex("INSERT INTO products (id, name) VALUES (7, 'Made before sign-in')");
    }
    // The statement names no id, yet the row must not get 8, the number after the copied row 7:
    // ids in block 0 do not count for this till.
    const auto id = ex("INSERT INTO products (name, selling_price) VALUES (?, ?)", {"Panadol", 500});
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, base + 1);
    const OJson e = last_event();
    // The recorded insert differs from the one given: it carries the chosen id as its first
    // parameter, so other tills store the row under the same id, and a row already there is left
    // alone.
    EXPECT_NE(e["sql"].get<std::string>().find("ON CONFLICT(id) DO NOTHING"), std::string::npos);
    EXPECT_EQ(e["params"][0], base + 1);
    // Another till's row with a higher id does not pull this till's next id into its range.
    {
        const ScopedCloudReplay replay;
        // Highest id plus one would now give (3 << 40) + 6, an id in till 3's range that till 3
        // could hand out as well.
        ex("INSERT INTO products (id, name) VALUES (?, 'From till 3')", {(std::int64_t{3} << 40) + 5});
    }
    EXPECT_EQ(*ex("INSERT INTO products (name) VALUES ('Second')"), base + 2);
    // The range includes base and stops before base + 2^40. 'Panadol' and 'Second' fall inside it;
    // row 7 and till 3's row do not.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM products WHERE id >= ? AND id < ?", {base, base + (std::int64_t{1} << 40)})
                  ->integer("n"),
              2);
}

TEST_F(CloudLogTest, TheEventIsWrittenInTheTransactionOfItsChange) {
    // The exception comes after the insert, so an event had been written by then. It must go with
    // the row, or other tills would receive a product that this one does not have.
    EXPECT_THROW(in_transaction([] {
                     ex("INSERT INTO products (name) VALUES ('Rolled back')");
                     throw UserError("no");
                 }),
                 UserError);
    EXPECT_EQ(outbox(), 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM cloud_seen")->integer("n"), 0);
    // Events are counted per statement and not per transaction: an insert and an update give two,
    // each with its own row in cloud_seen.
    in_transaction([] {
        ex("INSERT INTO products (name) VALUES ('Kept')");
        ex("UPDATE products SET stock_qty = stock_qty + 1 WHERE name = 'Kept'");
    });
    EXPECT_EQ(outbox(), 2);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM cloud_seen")->integer("n"), 2);
}

TEST_F(CloudLogTest, NothingIsRecordedSignedOutInDemoOrDuringAReplay) {
    {
        // The replay guard holds for the thread that created it. The other thread is joined inside
        // the scope, so its insert surely runs while the guard is active, and it accounts for the
        // one event counted below.
        const ScopedCloudReplay replay;
        ex("INSERT INTO products (name) VALUES ('Replayed')");
        // Another thread's write at the same moment is recorded as usual.
        std::thread([] { ex("INSERT INTO products (name) VALUES ('Sold meanwhile')"); }).join();
    }
    EXPECT_EQ(outbox(), 1);
    ::setenv("TARVELO_DEMO", "1", 1);
    ex("INSERT INTO products (name) VALUES ('Demo')");
    ::unsetenv("TARVELO_DEMO");
    EXPECT_EQ(outbox(), 1);
    // An account file without any fields counts as signed out. The recorder is still installed, so
    // it has to look at the account for each write.
    std::ofstream(data_dir() / "cloud.json") << "{}";
    reset_cloud_account_for_tests();
    ex("INSERT INTO products (name) VALUES ('Signed out')");
    EXPECT_EQ(outbox(), 1);
}

TEST_F(CloudLogTest, SaleReferencesComeFromTheTillsRangeOfTheDay) {
    set_test_clock("2025-03-14T09:00:00");
    ex("INSERT INTO sales (sale_ref) VALUES ('S20250314-001')");    // a sale of till 1
    ex("INSERT INTO sales (sale_ref) VALUES ('S20250314-30007')");  // a sale of till 4
    // Till 2's numbers for a day start at 10001, one block of 10000 above till 1's. Neither 001
    // nor 30007 lies in its block, so this is the first.
    EXPECT_EQ(next_sale_ref(), "S20250314-10001");
    ex("INSERT INTO sales (sale_ref) VALUES ('S20250314-10001')");
    EXPECT_EQ(next_sale_ref(), "S20250314-10002");
    // Back as till 1, the next number is 002: the references 10001 and 30007 are higher but belong
    // to other blocks.
    sign_in_as_till(1);
    EXPECT_EQ(next_sale_ref(), "S20250314-002");
}

TEST_F(CloudLogTest, KitchenTicketsComeFromTheTillsRangeOfTheDay) {
    set_test_clock("2025-03-14T12:00:00");
    ex("INSERT INTO kitchen_tickets (ticket_no, status) VALUES ('K250314-01', 'New')");     // till 1's
    ex("INSERT INTO kitchen_tickets (ticket_no, status) VALUES ('K250314-30001', 'New')");  // till 4's
    ex("INSERT INTO kitchen_tickets (ticket_no, status) VALUES ('K250313-10007', 'New')");  // yesterday's
    CartLine chips;
    chips.product_name = "Chips";
    chips.qty = 2;
    // The message counts lines and not units: two portions of chips are one item. The ticket is
    // till 2's first of the day, as yesterday's 10007 has another date in its number.
    const auto tab = open_tab("Table 1", {chips});
    EXPECT_EQ(send_to_kitchen(tab).second, "🍳 1 item(s) sent to the kitchen - ticket K250314-10001.");
    chips.qty = 3;
    ASSERT_TRUE(update_tab(tab, {chips}).ok);
    EXPECT_EQ(send_to_kitchen(tab).second, "🍳 1 item(s) sent to the kitchen - ticket K250314-10002.");
    // The same tab is now sent from till 1, and the ticket follows that till's own 01 and not the
    // 10002 last given for this tab.
    sign_in_as_till(1);
    chips.qty = 4;
    ASSERT_TRUE(update_tab(tab, {chips}).ok);
    EXPECT_EQ(send_to_kitchen(tab).second, "🍳 1 item(s) sent to the kitchen - ticket K250314-02.");
}

// A lot written off on one till while another sold from it: the counts each till ends with are the same, below 0
// where the two together took more than there was, as with two sales of the last units.
TEST_F(CloudLogTest, AWriteOffReplayedAfterASaleFromTheLotEndsWithTheSameCounts) {
    {
        const ScopedCloudReplay copy;
        // The product's count (10) is deliberately lower than its lot's (12). Writing off the
        // whole lot would take the product to -2, so the stop at 0 comes into play.
        ex("INSERT INTO products (id, name, stock_qty) VALUES (1, 'Amoxil', 10)");
        ex("INSERT INTO product_batches (id, product_id, batch_no, qty_received, qty_remaining) "
           "VALUES (1, 1, 'B1', 12, 12)");
    }
    const auto counts = [] {
        return std::make_pair(q1("SELECT stock_qty FROM products WHERE id = 1")->num("stock_qty"),
                              q1("SELECT qty_remaining FROM product_batches WHERE id = 1")->num("qty_remaining"));
    };
    // Remembers the end of the outbox, so that just the events of the write-off are collected
    // afterwards. COALESCE gives 0 when the outbox is empty.
    const long long before = q1("SELECT COALESCE(MAX(seq), 0) AS m FROM cloud_outbox")->integer("m");
    ASSERT_TRUE(write_off_lot(1, "admin"));
    EXPECT_EQ(counts(), std::make_pair(0.0, 0.0)) << "the count stops at 0 on the till that writes off";
    OJson write_off = OJson::array();
    for (const auto& r : q("SELECT body FROM cloud_outbox WHERE seq > ? ORDER BY seq", {before})) {
        auto e = OJson::parse(r.text("body"));
        // This till has already noted the ids of its own events as seen. Under the old ids the
        // replay further down would skip them.
        e["id"] = "w" + e["id"].get<std::string>();
        write_off.push_back(std::move(e));
    }
    // The other till's sale of 3 from the lot, as its deduction statements say it.
    const OJson sale = OJson::array(
        {OJson{{"id", "s1"},
               {"sql",
                "UPDATE product_batches SET qty_remaining = CASE WHEN ABS(qty_remaining - ?) <= ? THEN 0.0 "
                "ELSE qty_remaining - ? END WHERE id = ?"},
               {"params", {3, 1e-6, 3, 1}}},
         OJson{{"id", "s2"},
               {"sql",
                "UPDATE products SET stock_qty = CASE WHEN ABS(COALESCE(stock_qty, 0) - ?) <= ? THEN 0.0 "
                "ELSE COALESCE(stock_qty, 0) - ? END WHERE id = ?"},
               {"params", {3, 1e-6, 3, 1}}}});
    // Both counts are 0 when the sale of 3 arrives. ABS(0 - 3) is above 1e-6, so the ELSE branch
    // runs and gives 0 - 3 = -3 with no stop at 0.
    _cloud_apply(sale, 1);
    EXPECT_EQ(counts(), std::make_pair(-3.0, -3.0)) << "this till, the sale arriving after its write-off";

    // The other till: its sale first, then this till's write-off.
    {
        // Puts the rows where the other till has them after its sale: 10 - 3 = 7 for the product
        // and 12 - 3 = 9 for the lot. The guard keeps this reset out of the outbox.
        const ScopedCloudReplay rewind;
        ex("UPDATE products SET stock_qty = 7 WHERE id = 1");
        ex("UPDATE product_batches SET qty_remaining = 9 WHERE id = 1");
    }
    // The write-off's events carry what was really taken here: 10 from the product and 12 from the
    // lot. So 7 - 10 and 9 - 12 both give -3, while taking 12 from the product would leave -5.
    _cloud_apply(write_off, 2);
    EXPECT_EQ(counts(), std::make_pair(-3.0, -3.0)) << "the other till, the write-off arriving after its sale";
    EXPECT_EQ(cloud_events_refused(), 0);
}

TEST_F(CloudLogTest, AReplayedEventRunsOnceAndARefusedOneIsKeptAside) {
    {
        const ScopedCloudReplay copy;
        ex("INSERT INTO products (id, name, stock_qty) VALUES (1, 'Panadol', 10)");
    }
    ex("INSERT INTO customers (name) VALUES ('Okello')");
    // The list holds e1 twice, and between them a write to settings, which is not a shared table.
    // One pass therefore covers an event that runs, one refused and one already seen.
    const OJson events = OJson::array(
        {OJson{{"id", "e1"}, {"sql", "UPDATE products SET stock_qty = stock_qty - ? WHERE id = ?"}, {"params", {3, 1}}},
         OJson{{"id", "e2"}, {"sql", "UPDATE settings SET value = 'x'"}, {"params", OJson::array()}},
         OJson{
             {"id", "e1"}, {"sql", "UPDATE products SET stock_qty = stock_qty - ? WHERE id = ?"}, {"params", {3, 1}}}});
    // Read before applying, because the test is about the change: the first pass raises the
    // counter by one, and the second, which runs nothing, leaves it alone.
    const long long dirty = cloud_dirty();
    EXPECT_EQ(_cloud_apply(events, 42), 1);
    EXPECT_EQ(_cloud_apply(events, 42), 0);  // the same answer again, after a lost one
    // 10 - 3 = 7 after four deliveries of e1, two in each pass.
    EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE id = 1")->num("stock_qty"), 7);
    EXPECT_EQ(cloud_events_refused(), 1);
    EXPECT_EQ(cloud_dirty(), dirty + 1);
    EXPECT_EQ(q1("SELECT value FROM cloud_state WHERE key = 'last_seq'")->text("value"), "42");
    EXPECT_EQ(outbox(), 1) << "only this till's own customer; replayed writes are not recorded again";
}

// Two tills of the shop void the same sale while apart: the goods go back to stock once on each, and both keep the
// earlier void's stamp whichever event arrives last.
TEST_F(CloudLogTest, ASaleVoidedOnTwoTillsReturnsItsStockOnceAndKeepsTheEarlierVoid) {
    {
        // The state after a sale of 3 from a stock of 10, so a single return brings the stock to
        // 10 and a second would show as 13.
        const ScopedCloudReplay copy;
        ex("INSERT INTO products (id, name, stock_qty) VALUES (1, 'Panadol', 7)");
        ex("INSERT INTO sales (id, sale_ref, sale_date, total, voided) VALUES (1, 'S20250314-001', '2025-03-14', "
           "3000, 0)");
        ex("INSERT INTO sale_items (sale_id, product_id, product_name, qty, line_total) VALUES (1, 1, 'Panadol', 3, "
           "3000)");
    }
    const auto stock = [] { return q1("SELECT stock_qty FROM products WHERE id = 1")->num("stock_qty"); };
    const auto voided_by = [] { return q1("SELECT voided_by FROM sales WHERE id = 1")->text("voided_by"); };
    const long long before = q1("SELECT COALESCE(MAX(seq), 0) AS m FROM cloud_outbox")->integer("m");
    set_test_clock("2025-03-14T10:00:00");
    void_sale(1, "wrong item", "ann");
    EXPECT_DOUBLE_EQ(stock(), 10);
    OJson mine = OJson::array();
    for (const auto& r : q("SELECT body FROM cloud_outbox WHERE seq > ? ORDER BY seq", {before}))
        mine.push_back(OJson::parse(r.text("body")));
    ASSERT_GE(mine.size(), 3u);  // the stock's return, its movement, the voided sale

    // The same void as another till's cashier made it, at a moment before or after this till's.
    int n = 0;
    // Copies this till's own void events and changes just what another till would have
    // differently. The positions in params follow the statements void_sale() records, so a change
    // to those statements needs a change here.
    const auto theirs = [&](const std::string& stamp) {
        OJson out = mine;
        for (auto& e : out) {
            // n keeps counting across calls, so the second batch has new ids too and is not passed
            // over as already seen.
            e["id"] = "other-" + std::to_string(++n);
            const std::string sql = e["sql"];
            if (sql.rfind("UPDATE sales", 0) == 0) {
                // The cashier and the stamp each occur twice among the parameters of the sale's
                // update, and both places must agree for the event to look like a real one.
                e["params"][1] = e["params"][5] = "bob";
                e["params"][2] = e["params"][4] = stamp;
            } else if (sql.rfind("INSERT", 0) == 0) {
                e["params"][0] = (3LL << 40) + n;  // the other till's own movement row
            }
        }
        return out;
    };
    // 10:05 is later than this till's 10:00, so the sale keeps ann's stamp and the stock stays at
    // 10.
    _cloud_apply(theirs("2025-03-14T10:05:00"), 1);
    EXPECT_DOUBLE_EQ(stock(), 10) << "a void made later elsewhere returns nothing a second time";
    EXPECT_EQ(voided_by(), "ann");
    // 09:55 is earlier than 10:00, so the stamp changes to bob's although the sale was already
    // voided, and the stock is still not returned again.
    _cloud_apply(theirs("2025-03-14T09:55:00"), 2);
    EXPECT_DOUBLE_EQ(stock(), 10);
    EXPECT_EQ(voided_by(), "bob") << "the earlier void's stamp on every till";
    EXPECT_EQ(q1("SELECT voided_at FROM sales WHERE id = 1")->text("voided_at"), "2025-03-14T09:55:00");
    EXPECT_EQ(cloud_events_refused(), 0);
}

}  // namespace
}  // namespace tarvelo::testing
