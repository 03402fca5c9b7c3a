/*
 * Exercises the physical stock count, the signed stock adjustment and the movement log against a
 * test database. The tests create products, call apply_stock_take or adjust_stock, then read the
 * stock figure, stock_adjustments and audit_log back to see that they agree. The two calls log the
 * floor at zero differently: a count records what really left, an adjustment records the quantity
 * as entered. Two tests race the calls against sales on a second thread, and one reaches them
 * through the remote operation table with JSON arguments. Expected dates rely on a test clock
 * standing at 2025-01-31 10:00:00.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../selling/selling_fixture.h"
#include "connectivity/remote_ops.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "inventory/stock_take.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

class StockTakeTest : public testing::SellingTest {
protected:
    // Sorted by id, so rows come back in the order they were written and a test can match them by
    // index.
    static std::vector<Row> movements() {
        return q(
            "SELECT product_id, product_name, adj_date, adj_type, qty, notes, created_at FROM stock_adjustments "
            "ORDER BY id");
    }
    static std::vector<Row> audit() { return q("SELECT username, action, details FROM audit_log ORDER BY id"); }
    // Each sale stays open a little longer inside its transaction (the fiscal queue runs there), so the office's
    // work keeps landing while a sale is under way: a read-then-write that ignored the sale would lose it.
    static void slow_sales() {
        // Fiscal queueing is switched on so that sales reach the hook below, whose 3 ms sleep runs
        // on the selling thread.
        set_setting("efris_enabled", "1");
        set_efris_queue_hook([](const std::string&, const std::string&, double, double, double) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        });
    }
};

TEST_F(StockTakeTest, CountsSetTheFigureLogTheDifferenceAndAuditOnce) {
    const auto a = product({.name = "Amoxil", .stock = 10});
    const auto b = product({.name = "Bandage", .stock = 4});
    const auto c = product({.name = "Cotton", .stock = 2.5});
    // The cases run in order on the same three products, so each starts from the stock the
    // previous one left: a goes 10, 7, 9, which makes the last logged difference +2. A count with
    // two fields carries no on-screen figure and is compared with the stock on hand.
    const struct Case {
        const char* what;
        std::vector<StockCount> counts;
        const char* user;
        int changed;
        double a, b, c;
        std::vector<std::pair<std::int64_t, double>> logged;
        const char* note;
        const char* audit_user;
    } cases[] = {
        {"every count agrees", {{a, 10}, {b, 4}, {c, 2.5}}, "amina", 0, 10, 4, 2.5, {}, "", "amina"},
        {"7 where 10 stood, an unknown id ignored",
         {{a, 7}, {999, 3}, {b, 4}},
         "amina",
         1,
         7,
         4,
         2.5,
         {{a, -3}},
         "Physical count by amina",
         "amina"},
        {"two up, one down, no user",
         {{a, 9}, {b, 0}, {c, 3}},
         "",
         3,
         9,
         0,
         3,
         {{a, 2}, {b, -4}, {c, 0.5}},
         "Physical count by -",
         "-"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Both logs are emptied per case while the stock is not, so the row counts below belong to
        // this case alone.
        ex("DELETE FROM stock_adjustments");
        ex("DELETE FROM audit_log");
        EXPECT_EQ(apply_stock_take(k.counts, k.user), k.changed);
        EXPECT_DOUBLE_EQ(stock_of(a), k.a);
        EXPECT_DOUBLE_EQ(stock_of(b), k.b);
        EXPECT_DOUBLE_EQ(stock_of(c), k.c);
        const auto logged = movements();
        ASSERT_EQ(logged.size(), k.logged.size());
        for (std::size_t i = 0; i < logged.size(); ++i) {
            EXPECT_EQ(logged[i].integer("product_id"), k.logged[i].first);
            EXPECT_DOUBLE_EQ(logged[i].num("qty"), k.logged[i].second);
            EXPECT_EQ(logged[i].text("adj_type"), "Stock Take");
            EXPECT_EQ(logged[i].text("notes"), k.note);
            EXPECT_EQ(logged[i].text("adj_date"), "2025-01-31");
            EXPECT_EQ(logged[i].text("created_at"), "2025-01-31T10:00:00");
        }
        const auto entries = audit();
        // A count is audited once even when nothing changed: the first case reads "0 product(s)
        // adjusted".
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].text("username"), k.audit_user);
        EXPECT_EQ(entries[0].text("action"), "Stock take");
        EXPECT_EQ(entries[0].text("details"), std::to_string(k.changed) + " product(s) adjusted");
    }
    // The last case's three rows are still there, because the logs are cleared at the start of a
    // round and not at its end.
    EXPECT_EQ(movements().size(), 3u);
    EXPECT_EQ(q1("SELECT product_name FROM stock_adjustments WHERE product_id = ?", {b})->text("product_name"),
              "Bandage");
}

TEST_F(StockTakeTest, LotsKeepTheirRemainingQuantities) {
    const auto id = product({.name = "Lotted"});
    add_batch(id, 6, "L1", "2026-01-01");
    add_batch(id, 4, "L2", "2026-06-01");
    // The count lowers the product's figure to 3 while the two lots still add up to 6 + 4 = 10, so
    // after a count the figure and the lot sum may differ.
    EXPECT_EQ(apply_stock_take({{id, 3}}, "amina"), 1);
    EXPECT_DOUBLE_EQ(stock_of(id), 3);
    EXPECT_DOUBLE_EQ(q1("SELECT SUM(qty_remaining) AS s FROM product_batches")->num("s"), 10);
}

TEST_F(StockTakeTest, ABadFigureRefusesTheWholeCountBeforeAnythingIsWritten) {
    const auto a = product({.name = "A", .stock = 5});
    const double inf = std::numeric_limits<double>::infinity();
    // The list opens with a valid count of 2 for the same product. Had that been kept when the bad
    // one was met, the stock would end at 2 and not 5. 1e13 is finite, so the refusal needs an
    // upper bound as well as a check for NaN and infinity.
    for (double bad : {std::nan(""), inf, -1.0, 1e13})
        EXPECT_THROW(apply_stock_take({{a, 2}, {a, bad}}, "amina"), UserError) << bad;
    // The figure on screen may be below 0 (a count that no lower bound stopped), never unreadable.
    for (double bad : {std::nan(""), -inf, 1e13})
        EXPECT_THROW(apply_stock_take({{a, 2}, {a, 2, bad}}, "amina"), UserError) << bad;
    EXPECT_DOUBLE_EQ(stock_of(a), 5);
    EXPECT_EQ(count("stock_adjustments"), 0);
    EXPECT_EQ(count("audit_log"), 0);
}

// The count was typed against the figure on screen; a sale rung up meanwhile must stay sold.
TEST_F(StockTakeTest, ACountAgainstTheFigureOnScreenKeepsASaleMadeSince) {
    const auto id = product({.name = "Panadol", .price = 500, .stock = 10});
    complete_sale({line(id, "Panadol", 2, 500)}, "W", "Cash", 1000, "J");  // 8 on hand now
    // The third field is the figure on screen. The difference 7 - 10 = -3 is applied to the 8 now
    // on hand, which gives 5; setting the figure to 7 would undo the sale of 2.
    EXPECT_EQ(apply_stock_take({{id, 7, 10.0}}, "amina"), 1);              // three missing from the shelf
    EXPECT_DOUBLE_EQ(stock_of(id), 5);
    // The filter is needed because the sale logged a movement of its own in this table.
    EXPECT_DOUBLE_EQ(q1("SELECT qty FROM stock_adjustments WHERE adj_type = 'Stock Take'")->num("qty"), -3);
    // A count that agreed with the screen changes nothing, whatever sold since.
    EXPECT_EQ(apply_stock_take({{id, 10, 10.0}}, "amina"), 0);
    EXPECT_DOUBLE_EQ(stock_of(id), 5);
    // More missing than is left: the figure stops at 0 and the movement says what really left.
    EXPECT_EQ(apply_stock_take({{id, 0, 9.0}}, "amina"), 1);
    // 0 counted against 9 asks for -9, but 5 are on hand, so the movement is -5.
    EXPECT_DOUBLE_EQ(stock_of(id), 0);
    EXPECT_DOUBLE_EQ(q1("SELECT qty FROM stock_adjustments ORDER BY id DESC LIMIT 1")->num("qty"), -5);
}

TEST_F(StockTakeTest, AdjustmentsMoveStockByTheQuantityAsEnteredAndStopAtZero) {
    const auto id = product({.name = "Gauze", .stock = 4});
    // Each case starts from the stock the one before it left: 4 - 10 stops at 0, then 5, 1005 and
    // 1004.5. The sign of the quantity decides the direction, not the type, so a write-off entered
    // as +5 raises the stock. In the audit text the brackets disappear when there are no notes.
    const struct Case {
        const char* type;
        double qty;
        const char* notes;
        double after;
        const char* audit;
    } cases[] = {
        {"Correction", -10, "shelf recount", 0, "Gauze: Correction -10 (shelf recount)"},
        {"Damaged / Write-off", 5, "", 5, "Gauze: Damaged / Write-off +5"},
        {"Purchase / Receiving", 1000, "INV 12", 1005, "Gauze: Purchase / Receiving +1000 (INV 12)"},
        {"Transfer out", -0.5, "to branch", 1004.5, "Gauze: Transfer out -0.5 (to branch)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_DOUBLE_EQ(adjust_stock(id, c.qty, c.type, c.notes, "amina"), c.after);
        EXPECT_DOUBLE_EQ(stock_of(id), c.after);
        const auto m = *q1("SELECT * FROM stock_adjustments ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(m.text("adj_type"), c.type);
        EXPECT_DOUBLE_EQ(m.num("qty"), c.qty);  // as entered, also when the floor cut it short
        EXPECT_EQ(m.text("notes"), c.notes);
        EXPECT_EQ(m.text("product_name"), "Gauze");
        const auto a = *q1("SELECT * FROM audit_log ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(a.text("action"), "Stock adjustment");
        EXPECT_EQ(a.text("details"), c.audit);
        EXPECT_EQ(a.text("username"), "amina");
    }
    // Nothing to do, and refusals that write nothing.
    EXPECT_DOUBLE_EQ(adjust_stock(id, 0, "Correction", "", "amina"), 1004.5);
    EXPECT_THROW(adjust_stock(id, 3, "Gift", "", "amina"), UserError);
    EXPECT_THROW(adjust_stock(id, std::nan(""), "Correction", "", "amina"), UserError);
    EXPECT_THROW(adjust_stock(9999, 3, "Correction", "", "amina"), UserError);
    // One row per case of the table above, and none from the four calls after it.
    EXPECT_EQ(count("stock_adjustments"), 4);
    EXPECT_EQ(count("audit_log"), 4);
}

// Two tills at once: one sells unit by unit, the other books corrections. Every unit of both must show.
TEST_F(StockTakeTest, AnAdjustmentRacingSalesLosesNoUnit) {
    // 200 units are more than the 60 sold, so the floor at 0 cannot come into play and hide a lost
    // unit.
    const auto id = product({.name = "Racing", .price = 100, .stock = 200});
    slow_sales();
    constexpr int ROUNDS = 60;
    // Both threads spin on this flag, so neither gets a head start while the other is still being
    // created.
    std::atomic<bool> go{false};
    std::thread till([&] {
        while (!go) {
        }
        for (int i = 0; i < ROUNDS; ++i)
            complete_sale({line(id, "Racing", 1, 100)}, "W", "Cash", 100, "J");
    });
    std::thread office([&] {
        while (!go) {
        }
        for (int i = 0; i < ROUNDS; ++i)
            adjust_stock(id, 2, "Correction", "", "amina");
    });
    go = true;
    till.join();
    office.join();
    // 200 - 60 + 120 = 260. A read-then-write on either side that overlapped the other would miss
    // this total.
    EXPECT_DOUBLE_EQ(stock_of(id), 200 - ROUNDS + 2 * ROUNDS);
    // A sale writes a movement too, so 60 sales and 60 corrections make 120 rows.
    EXPECT_EQ(count("stock_adjustments"), 2 * ROUNDS);
}

TEST_F(StockTakeTest, AStockTakeRacingSalesLosesNoSale) {
    const auto id = product({.name = "Counted", .price = 100, .stock = 200});
    slow_sales();
    constexpr int ROUNDS = 60;
    std::atomic<bool> go{false};
    std::thread till([&] {
        while (!go) {
        }
        for (int i = 0; i < ROUNDS; ++i)
            complete_sale({line(id, "Counted", 1, 100)}, "W", "Cash", 100, "J");
    });
    std::thread office([&] {
        while (!go) {
        }
        // Each count finds one unit more on the shelf than the screen showed.
        for (int i = 0; i < ROUNDS; ++i)
            apply_stock_take({{id, 51, 50.0}}, "amina");
    });
    go = true;
    till.join();
    office.join();
    // 60 counts add 51 - 50 = 1 each and 60 sales take 1 each, so the stock ends where it began.
    // That the screen's 50 is far from the real figure does not matter, as only the difference is
    // applied.
    EXPECT_DOUBLE_EQ(stock_of(id), 200);
}

TEST_F(StockTakeTest, MovementsAreListedNewestFirstAndByProductId) {
    // Two products of one name: the log of one never shows the other's movements.
    const auto first = product({.name = "Twin", .stock = 0});
    const auto second = product({.name = "Twin", .stock = 0});
    // Odd numbers go to the first product and even ones to the second, which therefore gets 2, 4
    // and so on up to 304: 152 movements.
    for (int i = 1; i <= 305; ++i)
        add_stock(i % 2 ? first : second, i, "Purchase", "n" + std::to_string(i));
    // Without arguments the list stops at 300 rows, so the oldest five of 305 drop out and the
    // last one is n6. A limit of 0 returns them all.
    const auto recent = stock_movements();
    ASSERT_EQ(recent.size(), 300u);
    EXPECT_EQ(recent.front().text("notes"), "n305");
    EXPECT_EQ(recent.back().text("notes"), "n6");
    EXPECT_EQ(stock_movements(0).size(), 305u);
    const auto mine = stock_movements(0, second);
    ASSERT_EQ(mine.size(), 152u);
    for (const auto& m : mine)
        EXPECT_EQ(m.integer("product_id"), second);
    EXPECT_EQ(mine.front().text("notes"), "n304");
    const auto choices = adjustable_products();
    ASSERT_EQ(choices.size(), 2u);
    // With equal names the id decides the order, which keeps the choices stable.
    EXPECT_EQ(choices[0].integer("id"), first);
    EXPECT_EQ(choices[1].integer("id"), second);
}

TEST_F(StockTakeTest, SignedQuantitiesAsTheLogShowsThem) {
    // Zero carries no sign, and fractions are shown without padding zeros.
    const std::pair<double, const char*> cases[] = {{5, "+5"}, {-3, "-3"}, {0, "0"}, {2.5, "+2.5"}, {-0.25, "-0.25"}};
    for (const auto& [qty, text] : cases)
        EXPECT_EQ(signed_quantity(qty), text);
}

TEST_F(StockTakeTest, TheMainTillServesBothAsRemoteCalls) {
    const auto id = product({.name = "Remote", .stock = 10});
    const auto* take = find_remote_op("apply_stock_take");
    const auto* adjust = find_remote_op("adjust_stock");
    ASSERT_TRUE(take && adjust);
    // Arguments are positional: the list of counts, then the user. The unknown id 424242 is
    // skipped, so the result is 1.
    EXPECT_EQ((*take)(nlohmann::json::parse(R"([[[)" + std::to_string(id) + R"(, 7], [424242, 1]], "amina"])")), 1);
    // 9 counted against 7 on screen adds 2 to the 7 on hand. The user is left out here, which the
    // audit log shows as "-" in the last check.
    EXPECT_EQ((*take)(nlohmann::json::parse(R"([[[)" + std::to_string(id) + R"(, 9, 7]]])")), 1);
    EXPECT_DOUBLE_EQ(stock_of(id), 9);
    // The adjustment returns the new figure, 9 - 4 = 5, where the count returns how many products
    // changed.
    EXPECT_EQ((*adjust)(nlohmann::json::array({id, -4, "Correction", "x", "amina"})), 5.0);
    // Malformed arguments end in the same UserError as a bad figure: a count holding just an id, a
    // number where the list of counts belongs, and text as a quantity.
    EXPECT_THROW((*take)(nlohmann::json::parse(R"([[[1]]])")), UserError);
    EXPECT_THROW((*take)(nlohmann::json::parse(R"([5])")), UserError);
    EXPECT_THROW((*adjust)(nlohmann::json::array({id, "many", "Correction"})), UserError);
    EXPECT_EQ(q1("SELECT username FROM audit_log WHERE action = 'Stock take' ORDER BY id DESC")->text("username"), "-");
}

}  // namespace
}  // namespace tarvelo
