/*
 * Checks open tabs from opening to payment, mostly as two tills working on the same tab see them.
 * Each successful update_tab raises the tab's version by one, and a write that names an older
 * version is refused and handed the current tab. settle_tab charges what the stored tab holds,
 * while pay_loaded_tab charges the till's own cart, provided the version it loaded is still
 * current. merge_tab_cart lays one till's changes over a newer copy of the tab. Failed payments
 * must leave the tab, the room and the sales as they were.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hospitality/hospitality_fixture.h"
#include "foundation/errors.h"
#include "foundation/schema.h"

namespace tarvelo::testing {
namespace {

using TabsTest = HospitalityTest;

// Puts the result, version and line count into one string. The tab is added to a refusal as well,
// since a version conflict returns the current one, while a write to a closed tab returns none.
std::string outcome(const TabWrite& w) {
    std::string s = w.ok ? "ok" : w.message;
    if (w.tab)
        s += " | v" + std::to_string(w.tab->version) + " " + std::to_string(w.tab->items.size()) + " line(s)";
    return s;
}

// Gives the refusal's text, or "no error" when the call went through; exceptions other than
// UserError are not caught.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const UserError& e) {
        return e.what();
    }
    return "no error";
}

// The life of one tab as two tills see it: each step's outcome, in order.
TEST_F(TabsTest, TabStateMachine) {
    const auto tab = open_tab("Table 4");
    struct Step {
        const char* what;
        std::function<std::string()> act;
        std::string expected;
    };
    // The version is the thread through these steps: 1 when opened, 2 after till A, still 2 after
    // B's refused write, 3 after B's second try, 5 after the two name changes and 6 after the
    // write without a version.
    const std::vector<Step> steps = {
        {"opened empty",
         [&] {
             return "v" + std::to_string(get_tab(tab)->version) + " total " +
                    std::to_string(static_cast<int>(get_tab(tab)->total));
         },
         "v1 total 0"},
        {"till A writes at the version it read", [&] { return outcome(update_tab(tab, chips_and_soda(2, 1), 1)); },
         "ok | v2 2 line(s)"},
        {"till B still holds version 1: refused, gets A's order",
         [&] { return outcome(update_tab(tab, chips_and_soda(0, 3), 1)); },
         "Another till changed 'Table 4' since you opened it, so nothing was written. Its latest order is shown "
         "now - add your changes again. | v2 2 line(s)"},
        {"the refused write changed nothing", [&] { return std::to_string(get_tab(tab)->total); }, "10000.000000"},
        {"B writes again on the fresh version", [&] { return outcome(update_tab(tab, chips_and_soda(3, 1), 2)); },
         "ok | v3 2 line(s)"},
        {"staff and customer change; a missing one stays",
         [&] {
             // Each write names the version the one before it left, 3 and then 4. The second
             // passes no staff, and Amina must survive it.
             update_tab(tab, chips_and_soda(3, 1), 3, std::string("Amina"));
             update_tab(tab, chips_and_soda(3, 1), 4, std::nullopt, std::string("Mr Okello"));
             const auto t = get_tab(tab);
             return t->staff + " / " + t->customer + " / v" + std::to_string(t->version);
         },
         "Amina / Mr Okello / v5"},
        {"a write without a version always lands", [&] { return outcome(update_tab(tab, chips_and_soda(1, 0))); },
         "ok | v6 1 line(s)"},
        {"settled: one sale, the tab gone",
         [&] {
             // The payment has to finish before the tabs are counted, so its reference is stored
             // first.
             const std::string ref = settle_tab(tab, "Cash", 5000, "Sarah").sale_ref;
             return ref + " " + std::to_string(count("open_tabs"));
         },
         "S20250131-001 0"},
        {"paid a second time", [&] { return error_of([&] { settle_tab(tab, "Cash", 5000, "Sarah"); }); },
         "That tab is no longer open."},
        {"written after it was paid", [&] { return outcome(update_tab(tab, chips_and_soda(1, 0), 6)); },
         "That table/tab is no longer open."},
    };
    for (const auto& s : steps)
        EXPECT_EQ(s.act(), s.expected) << s.what;
    const auto sale = q1("SELECT customer_name, total, staff FROM sales");
    // The names come from the tab: the sale is put down to Amina, although Sarah took the payment.
    // The total is the one chips left by the last write.
    EXPECT_EQ(sale->text("customer_name"), "Mr Okello");
    EXPECT_DOUBLE_EQ(sale->num("total"), 4000);
    EXPECT_EQ(sale->text("staff"), "Amina");
}

TEST_F(TabsTest, ATabReadsBackItsCartAndBadJsonAsEmpty) {
    const auto a = open_tab("Bar 1", chips_and_soda(2, 1), "Table", "", "");
    const auto b = open_tab("Bar 2");
    // Damages the stored cart directly, as a tab with unreadable JSON must still be listed.
    ex("UPDATE open_tabs SET cart = '{not json' WHERE id = ?", {b});
    const auto tabs = list_tabs(std::string("Table"));
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].id, a);
    // An empty customer name falls back to Walk-in.
    EXPECT_EQ(tabs[0].customer, "Walk-in");
    // 2 chips at 4000 and 1 soda at 2000.
    EXPECT_DOUBLE_EQ(tabs[0].total, 10000);
    EXPECT_EQ(tabs[0].items[1].product_name, "Soda");
    EXPECT_TRUE(tabs[1].items.empty());
    EXPECT_DOUBLE_EQ(tabs[1].total, 0);
    EXPECT_TRUE(list_tabs(std::string("Room")).empty());
    EXPECT_EQ(list_tabs().size(), 2u);
    EXPECT_FALSE(get_tab(999));
    EXPECT_EQ(error_of([] { open_tab("   "); }), "Type a name or number for the table first.");
}

TEST_F(TabsTest, SettlingChargesWhatTheTabHoldsOrNothing) {
    const auto empty = open_tab("Table 1");
    EXPECT_EQ(error_of([&] { settle_tab(empty, "Cash", 0, "Sarah"); }), "This tab is empty.");
    // A refused payment leaves the empty tab open.
    EXPECT_TRUE(get_tab(empty));

    // Too little stew: the sale is refused and the tab stays as it was.
    const auto hungry = open_tab("Table 2", {dish(stew, 3)});
    // The cash matches 3 stews at 9000 exactly, so only the stock of 2 stands in the way.
    EXPECT_EQ(error_of([&] { settle_tab(hungry, "Cash", 27000, "Sarah"); }),
              "Only 2 of Beef stew left - another till may have just sold it.");
    EXPECT_TRUE(get_tab(hungry));
    EXPECT_EQ(count("sales"), 0);

    const auto ok = open_tab("Table 3", chips_and_soda(1, 2), "Table", "Brian", "Kato");
    const auto r = settle_tab(ok, "Mobile Money", 8000, "Sarah", 1000, "MTN Mobile Money", "TX1");
    EXPECT_EQ(r.sale_ref, "S20250131-001");
    // 4000 for the chips and 4000 for two sodas, less the discount of 1000. The 8000 handed over
    // therefore leaves 1000 in change.
    EXPECT_DOUBLE_EQ(r.total, 7000);
    EXPECT_DOUBLE_EQ(r.change, 1000);
    const auto sale = q1("SELECT customer_name, staff, momo_ref, discount FROM sales");
    EXPECT_EQ(sale->text("customer_name"), "Kato");
    EXPECT_EQ(sale->text("staff"), "Brian");
    EXPECT_EQ(sale->text("momo_ref"), "TX1");
    // Both started at 100, and settling took off the 1 chips and 2 sodas sold.
    EXPECT_DOUBLE_EQ(stock_of(chips), 99);
    EXPECT_DOUBLE_EQ(stock_of(soda), 98);
    EXPECT_FALSE(get_tab(ok));
}

// Paying the tab the till loaded: what the till holds is charged only while nobody else has changed the tab.
TEST_F(TabsTest, PayingALoadedTabNeverDeletesADishAnotherTillAdded) {
    const auto tab = open_tab("Table 7", chips_and_soda(1, 0));  // loaded by this till at version 1
    const auto till_cart = chips_and_soda(1, 1);                 // and a soda added here
    update_tab(tab, chips_and_soda(2, 0), 1);                    // another till adds a chips meanwhile

    // The till would have charged 6000 for its own cart and closed a tab holding 8000, losing the
    // other till's chips.
    EXPECT_EQ(error_of([&] { pay_loaded_tab(tab, 1, till_cart, "Walk-in", "Cash", 6000, "Sarah"); }),
              "Another till changed 'Table 7' since you opened it, so nothing was charged. Open it again from the "
              "tables to see everything on it, then take payment.");
    EXPECT_EQ(count("sales"), 0);
    // Stops here if the tab is gone, because the next check reads through the result.
    ASSERT_TRUE(get_tab(tab));
    EXPECT_DOUBLE_EQ(get_tab(tab)->total, 8000);

    // Loaded again (version 2) with the soda: paid, and the tab goes.
    const auto r = pay_loaded_tab(tab, 2, chips_and_soda(2, 1), "Walk-in", "Cash", 10000, "Sarah");
    EXPECT_DOUBLE_EQ(r.total, 10000);
    EXPECT_FALSE(get_tab(tab));

    // The same payment again finds no tab, and the sales count below shows it was not charged
    // twice.
    EXPECT_EQ(error_of([&] { pay_loaded_tab(tab, 2, chips_and_soda(2, 1), "Walk-in", "Cash", 10000, "Sarah"); }),
              "This tab was closed at another till (paid or discarded), so nothing was charged here. Clear the "
              "basket, or open the table again if the guest is still to pay.");
    EXPECT_EQ(count("sales"), 1);
}

TEST_F(TabsTest, AFailedPaymentOfALoadedFolioLeavesTabAndRoomAlone) {
    const auto room = add_room("101", "Double", Value("50,000"));
    const auto tab = check_in(room, "Okello", 1);
    // Starts from the folio's own lines, so the night's charge stays in the cart that is paid.
    auto cart = get_tab(tab)->items;
    cart.push_back(dish(stew, 3));
    // The cart comes to 50000 + 27000 = 77000, which the cash covers, so the refusal is about the
    // stew alone.
    EXPECT_EQ(error_of([&] { pay_loaded_tab(tab, 1, cart, "Okello", "Cash", 80000, "Sarah"); }),
              "Only 2 of Beef stew left - another till may have just sold it.");
    EXPECT_TRUE(get_tab(tab));
    EXPECT_EQ(room_status(room), "Occupied");
    cart.back().qty = 2;
    // Changed along with the quantity, since setting one field of a line does not update the
    // other: 2 stews at 9000.
    cart.back().line_total = 18000;
    // Version 1 is still accepted, so the refused payment did not count as a change to the tab.
    pay_loaded_tab(tab, 1, cart, "Okello", "Cash", 68000, "Sarah");
    EXPECT_FALSE(get_tab(tab));
    EXPECT_EQ(room_status(room), "Needs cleaning");
    EXPECT_DOUBLE_EQ(q1("SELECT total FROM sales")->num("total"), 68000);
}

// What a till changed since it loaded a tab, laid over the tab as another till left it.
TEST_F(TabsTest, MergingATillsChangesOverAFreshTab) {
    // Takes the chips, sodas and stews in that order. A stew line is added only when there is one,
    // always at the end.
    auto cart = [&](double c, double s, double st) {
        std::vector<CartLine> out = chips_and_soda(c, s);
        if (st > 0)
            out.push_back(dish(stew, st));
        return out;
    };
    auto text = [](const std::vector<CartLine>& lines) {
        std::string t;
        for (const auto& l : lines)
            t += l.product_name + " " + number_text(l.qty) + " = " +
                 std::to_string(static_cast<long long>(l.line_total)) + "; ";
        return t;
    };
    struct Case {
        const char* what;
        // Listed in the order things happened; merge_tab_cart takes them as fresh, loaded, mine.
        std::vector<CartLine> loaded, mine, fresh;
        std::string merged;
    };
    // The difference between mine and loaded is added to fresh for each dish. Chips raised from 2
    // to 3 here and to 4 there give 4 + 1 = 5. A dish that falls to zero or below is dropped, and
    // one the other till removed does not come back through a lowering here. The fresh order is
    // kept, with dishes new to it at the end.
    const std::vector<Case> cases = {
        {"each till added a different dish", cart(2, 0, 0), cart(2, 1, 0), cart(2, 0, 1),
         "Chips 2 = 8000; Beef stew 1 = 9000; Soda 1 = 2000; "},
        {"both raised the chips", cart(2, 0, 0), cart(3, 0, 0), cart(4, 0, 0), "Chips 5 = 20000; "},
        {"this till removed the soda", cart(2, 1, 0), cart(2, 0, 0), cart(2, 1, 1),
         "Chips 2 = 8000; Beef stew 1 = 9000; "},
        {"lowered here, gone there: stays gone", cart(3, 1, 0), cart(1, 1, 0), cart(0, 1, 0), "Soda 1 = 2000; "},
        {"nothing changed here", cart(2, 1, 0), cart(2, 1, 0), cart(5, 0, 0), "Chips 5 = 20000; "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(merge_tab_cart(c.fresh, c.loaded, c.mine)), c.merged) << c.what;

    // Lines without a product (a room's nights, a dish typed by hand) match by name.
    CartLine night;
    night.product_name = "Room 101 - Double (2 night(s))";
    night.qty = 2;
    night.unit_price = 50000;
    night.line_total = 100000;
    // Copied from the night, so it has no product either and only the name tells the two lines
    // apart.
    CartLine fish = night;
    fish.product_name = "Room service - fish";
    fish.qty = 1;
    fish.unit_price = fish.line_total = 25000;
    // The night is the same in all three carts and stays at 2, not 4. The fish follows the soda
    // because only this till added it.
    EXPECT_EQ(text(merge_tab_cart({night, dish(soda, 1)}, {night}, {night, fish})),
              "Room 101 - Double (2 night(s)) 2 = 100000; Soda 1 = 2000; Room service - fish 1 = 25000; ");
}

TEST_F(TabsTest, AnOldFileGainsTheVersionColumnAndItsTabsCanBeWritten) {
    // The table as files from before the version column have it.
    ex("DROP TABLE open_tabs");
    ex("CREATE TABLE open_tabs (id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT, tab_kind TEXT DEFAULT 'Table', "
       "cart TEXT, staff TEXT, customer TEXT DEFAULT 'Walk-in', room_id INTEGER, opened_at TEXT, kitchen_sent TEXT)");
    ex("INSERT INTO open_tabs (label, tab_kind, cart, customer, opened_at) VALUES ('Table 9', 'Table', '[]', "
       "'Walk-in', '2025-01-30T20:00:00')");
    // Run over a table that already holds a tab, it has to add the column and keep the row.
    init_db();
    const auto tab = list_tabs().at(0);
    // Tabs from before the column start at version 0, unlike new ones, which start at 1. A write
    // naming 0 must match and move the tab to 1.
    EXPECT_EQ(tab.version, 0);
    EXPECT_EQ(outcome(update_tab(tab.id, chips_and_soda(1, 0), 0)), "ok | v1 1 line(s)");
}

}  // namespace
}  // namespace tarvelo::testing
