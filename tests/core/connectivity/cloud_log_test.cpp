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
#include "selling/sales.h"
#include "support/test_support.h"

namespace tarvelo::testing {
namespace {

using OJson = nlohmann::ordered_json;

class CloudLogTest : public InitDbTest {
protected:
    void SetUp() override {
        InitDbTest::SetUp();
        sign_in_as_till(2);
    }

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
        reset_cloud_account_for_tests();
        install_cloud_recorder();
    }

    static long long outbox() { return q1("SELECT COUNT(*) AS n FROM cloud_outbox")->integer("n"); }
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
        const long long before = outbox();
        ex(c.sql, c.params);
        EXPECT_EQ(outbox() - before, c.events) << c.sql;
    }
    const OJson e = last_event();
    EXPECT_EQ(e["sql"], "DELETE FROM sale_items WHERE product_name = 'x'");
    EXPECT_EQ(e["device"], "till-two");
    EXPECT_EQ(e["id"].get<std::string>().size(), 32u);
}

TEST_F(CloudLogTest, NewRowsTakeIdsFromTheTillsRangeAndAreRecordedWhole) {
    const std::int64_t base = std::int64_t{2} << 40;
    {
        const ScopedCloudReplay copy;  // block 0: the rows of the shop copy
        ex("INSERT INTO products (id, name) VALUES (7, 'Made before sign-in')");
    }
    const auto id = ex("INSERT INTO products (name, selling_price) VALUES (?, ?)", {"Panadol", 500});
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, base + 1);
    const OJson e = last_event();
    EXPECT_NE(e["sql"].get<std::string>().find("ON CONFLICT(id) DO NOTHING"), std::string::npos);
    EXPECT_EQ(e["params"][0], base + 1);
    // Another till's row with a higher id does not pull this till's next id into its range.
    {
        const ScopedCloudReplay replay;
        ex("INSERT INTO products (id, name) VALUES (?, 'From till 3')", {(std::int64_t{3} << 40) + 5});
    }
    EXPECT_EQ(*ex("INSERT INTO products (name) VALUES ('Second')"), base + 2);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM products WHERE id >= ? AND id < ?", {base, base + (std::int64_t{1} << 40)})
                  ->integer("n"),
              2);
}

TEST_F(CloudLogTest, TheEventIsWrittenInTheTransactionOfItsChange) {
    EXPECT_THROW(in_transaction([] {
                     ex("INSERT INTO products (name) VALUES ('Rolled back')");
                     throw UserError("no");
                 }),
                 UserError);
    EXPECT_EQ(outbox(), 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM cloud_seen")->integer("n"), 0);
    in_transaction([] {
        ex("INSERT INTO products (name) VALUES ('Kept')");
        ex("UPDATE products SET stock_qty = stock_qty + 1 WHERE name = 'Kept'");
    });
    EXPECT_EQ(outbox(), 2);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM cloud_seen")->integer("n"), 2);
}

TEST_F(CloudLogTest, NothingIsRecordedSignedOutInDemoOrDuringAReplay) {
    {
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
    std::ofstream(data_dir() / "cloud.json") << "{}";
    reset_cloud_account_for_tests();
    ex("INSERT INTO products (name) VALUES ('Signed out')");
    EXPECT_EQ(outbox(), 1);
}

TEST_F(CloudLogTest, SaleReferencesComeFromTheTillsRangeOfTheDay) {
    set_test_clock("2025-03-14T09:00:00");
    ex("INSERT INTO sales (sale_ref) VALUES ('S20250314-001')");    // a sale of till 1
    ex("INSERT INTO sales (sale_ref) VALUES ('S20250314-30007')");  // a sale of till 4
    EXPECT_EQ(next_sale_ref(), "S20250314-10001");
    ex("INSERT INTO sales (sale_ref) VALUES ('S20250314-10001')");
    EXPECT_EQ(next_sale_ref(), "S20250314-10002");
    sign_in_as_till(1);
    EXPECT_EQ(next_sale_ref(), "S20250314-002");
}

TEST_F(CloudLogTest, AReplayedEventRunsOnceAndARefusedOneIsKeptAside) {
    {
        const ScopedCloudReplay copy;
        ex("INSERT INTO products (id, name, stock_qty) VALUES (1, 'Panadol', 10)");
    }
    ex("INSERT INTO customers (name) VALUES ('Okello')");
    const OJson events = OJson::array(
        {OJson{{"id", "e1"}, {"sql", "UPDATE products SET stock_qty = stock_qty - ? WHERE id = ?"}, {"params", {3, 1}}},
         OJson{{"id", "e2"}, {"sql", "UPDATE settings SET value = 'x'"}, {"params", OJson::array()}},
         OJson{
             {"id", "e1"}, {"sql", "UPDATE products SET stock_qty = stock_qty - ? WHERE id = ?"}, {"params", {3, 1}}}});
    const long long dirty = cloud_dirty();
    EXPECT_EQ(_cloud_apply(events, 42), 1);
    EXPECT_EQ(_cloud_apply(events, 42), 0);  // the same answer again, after a lost one
    EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE id = 1")->num("stock_qty"), 7);
    EXPECT_EQ(cloud_events_refused(), 1);
    EXPECT_EQ(cloud_dirty(), dirty + 1);
    EXPECT_EQ(q1("SELECT value FROM cloud_state WHERE key = 'last_seq'")->text("value"), "42");
    EXPECT_EQ(outbox(), 1) << "only this till's own customer; replayed writes are not recorded again";
}

}  // namespace
}  // namespace tarvelo::testing
