// A till killed at random moments during a stream of sales must leave every stored sale whole and the stock
// adding up: the child process sells on the shared file until the parent SIGKILLs it, again and again.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>

#include "foundation/db.h"
#include "selling/money.h"
#include "selling/stock.h"
#include "selling_fixture.h"

namespace tarvelo {
namespace {

// A round waits between 0 and 149999 microseconds, about 75 ms on average, so 250 rounds spend
// some 19 seconds waiting; raising KILLS or MAX_DELAY_US lengthens the test in proportion.
constexpr int KILLS = 250;
constexpr unsigned SEED = 20250131;
constexpr int MAX_DELAY_US = 150000;

// Product ids by kind. The child gets its copy through fork(), and the parent uses the same lists
// afterwards to tell goods lines from service lines.
struct Catalogue {
    std::vector<std::int64_t> goods;
    std::vector<std::int64_t> services;
};

// The child: sells random carts (some with a discount, some with services) and now and then receives a lot,
// until it is killed. It never returns into the test framework.
[[noreturn]] void sell_until_killed(const Catalogue& cat, unsigned seed) {
    // An exception must not unwind into the forked copy of the test runner, so every one ends in
    // _exit(3), which also skips the exit handlers inherited from the parent.
    try {
        std::mt19937 rng(seed);
        for (unsigned n = 0;; ++n) {
            // Rounds 2, 7, 12 and so on receive 40 units in place of a sale. Seed and round number
            // together keep lot numbers apart between children.
            if (n % 5 == 2) {
                add_batch(cat.goods[rng() % cat.goods.size()], 40, "R" + std::to_string(seed) + "-" + std::to_string(n),
                          std::string("2026-0") + std::to_string(1 + rng() % 9) + "-01");
                continue;
            }
            std::vector<CartLine> cart;
            const int lines = 1 + static_cast<int>(rng() % 5);
            for (int i = 0; i < lines; ++i) {
                CartLine l;
                const bool service = rng() % 4 == 0;
                l.product_id =
                    service ? cat.services[rng() % cat.services.size()] : cat.goods[rng() % cat.goods.size()];
                l.product_name = service ? "Service" : "Good";
                l.kind = service ? "Service" : "Product";
                l.qty = 1 + rng() % 3;
                l.unit_price = 100 + rng() % 900;
                l.line_total = l.qty * l.unit_price;
                l.vat_applicable = rng() % 2 == 0;
                cart.push_back(l);
            }
            // A cart is worth at least 100 (one unit at 100), so a discount of 50 never exceeds
            // it, and at most 5 x 3 x 999 = 14985, which the 100000 paid covers.
            const double disc = rng() % 3 == 0 ? 50.0 : 0.0;
            // The line count travels in the notes of the sale itself, which gives the parent a
            // figure to hold the stored items against.
            complete_sale(cart, "Walk-in", "Cash", 100000, "Jane", disc, "lines=" + std::to_string(lines));
        }
    } catch (...) {
    }
    _exit(3);  // only reached when a sale failed, which the parent reports
}

class SaleCrashTest : public testing::SellingTest {};

TEST_F(SaleCrashTest, AKilledTillLeavesEverySaleWholeAndStockAddsUp) {
    Catalogue cat;
    for (int i = 0; i < 6; ++i) {
        auto id = product({.name = "Good " + std::to_string(i)});
        // Three lots of 2000 for six goods make the 18 opening lots that the closing message
        // subtracts.
        for (int lot = 0; lot < 3; ++lot)
            add_batch(id, 2000, "L" + std::to_string(lot), "2025-0" + std::to_string(3 + lot) + "-01");
        cat.goods.push_back(id);
    }
    for (int i = 0; i < 2; ++i)
        cat.services.push_back(
            product({.name = "Service " + std::to_string(i), .kind = "Service", .commission_pct = 10}));

    std::mt19937 rng(SEED);
    int kills = 0;
    for (int k = 0; k < KILLS; ++k) {
        const auto delay = std::chrono::microseconds(rng() % MAX_DELAY_US);
        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0)
            sell_until_killed(cat, SEED + static_cast<unsigned>(k));
        const auto deadline = std::chrono::steady_clock::now() + delay;
        int status = 0;
        bool exited = false;
        // Polling notices a child that ends before its time, which a plain sleep would not; with
        // WNOHANG waitpid returns 0 while the child still runs.
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            sched_yield();
        }
        // Leaving here matters: an early child has already been reaped, so its pid must not be
        // signalled any more.
        ASSERT_FALSE(exited) << "the selling child stopped by itself, status " << status;
        ::kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child that exits with 3 between the last poll and the kill is caught here, as its
        // status then shows a normal exit.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        ++kills;
    }

    // SQLite answers with the single row "ok" for a sound file. This covers the structure only;
    // whether the rows agree is tested below.
    ASSERT_EQ(q1("PRAGMA integrity_check")->values().front().text(), "ok");

    // Every sale that is there is whole.
    const auto sales = q("SELECT id, sale_ref, subtotal, discount, notes FROM sales ORDER BY id");
    for (const auto& s : sales) {
        const std::string ref = s.text("sale_ref");
        // substr(6) skips "lines=", so "lines=4" gives 4.
        const auto lines = std::stoi(s.text("notes").substr(6));
        const auto items =
            q("SELECT product_id, qty, line_total, commission FROM sale_items WHERE sale_id = ?", {s["id"]});
        ASSERT_EQ(static_cast<int>(items.size()), lines) << ref;
        double subtotal = 0;
        int stocked = 0, served = 0;
        for (const auto& it : items) {
            subtotal += it.num("line_total");
            const bool service =
                std::find(cat.services.begin(), cat.services.end(), it.integer("product_id")) != cat.services.end();
            (service ? served : stocked)++;
        }
        EXPECT_DOUBLE_EQ(subtotal, s.num("subtotal")) << ref;
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM stock_adjustments WHERE notes = ?", {"Sale " + ref})->integer("n"),
                  stocked)
            << ref;
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM commissions WHERE sale_id = ?", {s["id"]})->integer("n"), served)
            << ref;
        const auto discount_entries =
            q1("SELECT COUNT(*) AS n FROM audit_log WHERE action = 'Discount' AND details = ?",
               {money(s.num("discount")) + " on " + ref + " (Walk-in)"})
                ->integer("n");
        EXPECT_EQ(discount_entries, s.num("discount") > 0 ? 1 : 0) << ref;
    }
    // Nothing of a sale that is not there.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sale_items WHERE sale_id NOT IN (SELECT id FROM sales)")->integer("n"), 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM commissions WHERE sale_id NOT IN (SELECT id FROM sales)")->integer("n"), 0);
    // SQLite counts characters from 1, so substr(notes, 6) drops the five characters "Sale " and
    // leaves the reference.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM stock_adjustments WHERE adj_type = 'Sale' "
                 "AND substr(notes, 6) NOT IN (SELECT sale_ref FROM sales)")
                  ->integer("n"),
              0);
    // The loop above looks from sales to the audit log; equal totals also rule out a discount
    // entry whose sale is gone.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM audit_log WHERE action = 'Discount'")->integer("n"),
              q1("SELECT COUNT(*) AS n FROM sales WHERE discount > 0")->integer("n"));
    EXPECT_EQ(q1("SELECT COUNT(DISTINCT sale_ref) AS n FROM sales")->integer("n"),
              static_cast<std::int64_t>(sales.size()));

    // Stock on hand plus units sold is what was received, in the count, the movements and the lots alike.
    for (auto id : cat.goods) {
        const double received =
            q1("SELECT SUM(qty) AS n FROM stock_adjustments WHERE product_id = ? AND adj_type = 'Batch received'", {id})
                ->num("n");
        const double in_lots =
            q1("SELECT SUM(qty_received) AS n FROM product_batches WHERE product_id = ?", {id})->num("n");
        // A good that was never sold has no rows and SUM would give null, hence COALESCE; the
        // other sums have at least the three opening lots.
        const double sold =
            q1("SELECT COALESCE(SUM(qty), 0) AS n FROM sale_items WHERE product_id = ?", {id})->num("n");
        const double moved = q1("SELECT SUM(qty) AS n FROM stock_adjustments WHERE product_id = ?", {id})->num("n");
        const double remaining =
            q1("SELECT SUM(qty_remaining) AS n FROM product_batches WHERE product_id = ?", {id})->num("n");
        EXPECT_DOUBLE_EQ(received, in_lots) << id;
        EXPECT_DOUBLE_EQ(stock_of(id) + sold, received) << id;
        // Sales are booked as negative movements, so with 6000 received and 100 sold the movements
        // add up to 5900, as do the count and the lots.
        EXPECT_DOUBLE_EQ(moved, stock_of(id)) << id;
        EXPECT_DOUBLE_EQ(remaining, stock_of(id)) << id;
    }
    // With no sale stored the checks on sales would pass without testing anything.
    EXPECT_GT(sales.size(), 0u);
    std::cout << "[ crash ] " << kills << " kills, " << sales.size() << " sales checked, "
              << count("product_batches") - 18 << " lots received by the killed tills\n";
    RecordProperty("kills", kills);
    RecordProperty("sales_checked", static_cast<int>(sales.size()));
}

}  // namespace
}  // namespace tarvelo
