/*
 * Checks how a tab's cart becomes kitchen tickets, and how a ticket then moves through New,
 * Preparing and Ready to Served. send_to_kitchen compares the cart with the quantities recorded in
 * the tab's kitchen_sent column and puts only the increase on a new ticket. kitchen_advance moves
 * that ticket on, while kitchen_board and tabs_ready read back where it stands. Where a table of
 * cases shares one tab or one ticket, each row builds on what the rows before it wrote, so their
 * order matters. Ticket numbering, the printed text and the choice of printing till are covered
 * separately.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/hospitality/hospitality_fixture.h"
#include "foundation/clock.h"
#include "foundation/settings.h"

namespace tarvelo::testing {
namespace {

using KitchenTest = HospitalityTest;

using Sent = std::pair<bool, std::string>;

// Each row changes the tab's cart and sends: what the kitchen is told, as the ticket's items.
TEST_F(KitchenTest, OnlyWhatIsNewSinceTheLastSendGoesToTheKitchen) {
    // One tab serves every row, so a row's ticket depends on all the carts sent before it, and the
    // ticket numbers run on from 01 to 07.
    const auto tab = open_tab("Table 4");
    struct Case {
        const char* what;
        std::vector<CartLine> cart;
        Sent answer;
        std::string items;  // the new ticket's items; empty when none was made
    };
    // The record of what was sent follows the cart down as well as up. After 3 chips, lowering to
    // 1 sends nothing for the chips but leaves 1 on record, so going back to 3 sends 2. The
    // message counts ticket items, not portions: 2 chips and a soda are 2 items. In the two-line
    // row, 4 + 0.333 chips less the 4 already sent leaves 0.333, stored as 0.33.
    const std::vector<Case> cases = {
        {"2 chips and a soda",
         chips_and_soda(2, 1),
         {true, "🍳 2 item(s) sent to the kitchen - ticket K250131-01."},
         R"([{"name":"Chips","qty":2.0},{"name":"Soda","qty":1.0}])"},
        {"one more chips",
         chips_and_soda(3, 1),
         {true, "🍳 1 item(s) sent to the kitchen - ticket K250131-02."},
         R"([{"name":"Chips","qty":1.0}])"},
        {"nothing changed",
         chips_and_soda(3, 1),
         {false, "Nothing new to send - the kitchen already has this order."},
         ""},
        {"chips lowered to 1 and a second soda",
         chips_and_soda(1, 2),
         {true, "🍳 1 item(s) sent to the kitchen - ticket K250131-03."},
         R"([{"name":"Soda","qty":1.0}])"},
        {"chips back to 3",
         chips_and_soda(3, 2),
         {true, "🍳 1 item(s) sent to the kitchen - ticket K250131-04."},
         R"([{"name":"Chips","qty":2.0}])"},
        {"soda removed and one more chips",
         chips_and_soda(4, 0),
         {true, "🍳 1 item(s) sent to the kitchen - ticket K250131-05."},
         R"([{"name":"Chips","qty":1.0}])"},
        {"the soda added again is sent again",
         chips_and_soda(4, 1),
         {true, "🍳 1 item(s) sent to the kitchen - ticket K250131-06."},
         R"([{"name":"Soda","qty":1.0}])"},
        {"two lines of one dish are one item",
         {dish(chips, 4), dish(soda, 1), dish(chips, 0.333)},
         {true, "🍳 1 item(s) sent to the kitchen - ticket K250131-07."},
         R"([{"name":"Chips","qty":0.33}])"},
        {"an empty cart", {}, {false, "Nothing new to send - the kitchen already has this order."}, ""},
    };
    for (const auto& c : cases) {
        // Taken before the send, so that a refused row can show that no ticket was added.
        const auto before = count("kitchen_tickets");
        // Stops the test on a failed write, because the later rows would otherwise compare against
        // the wrong cart.
        ASSERT_TRUE(update_tab(tab, c.cart).ok) << c.what;
        EXPECT_EQ(send_to_kitchen(tab, "amina", ""), c.answer) << c.what;
        // A refused row cannot be checked through the last ticket, which would still be the one
        // from an earlier row.
        if (c.items.empty())
            EXPECT_EQ(count("kitchen_tickets"), before) << c.what;
        else
            EXPECT_EQ(last_ticket_items(), c.items) << c.what;
    }
    // A missing tab is reported through the returned pair, not by an exception.
    EXPECT_EQ(send_to_kitchen(999, "amina", ""), Sent(false, "That table/tab is no longer open."));
    // Unreadable records count as empty, never as an error.
    ex("UPDATE open_tabs SET kitchen_sent = 'garbage', cart = ? WHERE id = ?",
       {R"([{"product_name":"Chips","qty":1}])", tab});
    // With the sent record unreadable, the whole cart counts as new. The cart line here has only a
    // name and a quantity, which is enough for a ticket.
    EXPECT_TRUE(send_to_kitchen(tab).first);
    EXPECT_EQ(last_ticket_items(), R"([{"name":"Chips","qty":1.0}])");
}

TEST_F(KitchenTest, TwoLinesOfOneDishAreSentAsOneItem) {
    // The chips are split around the soda, so the lines must be added up by dish even when they
    // are not neighbours.
    const auto tab = open_tab("Table 2", {dish(chips, 2), dish(soda, 1), dish(chips, 1)});
    EXPECT_TRUE(send_to_kitchen(tab, "amina", "rush").first);
    EXPECT_EQ(last_ticket_items(), R"([{"name":"Chips","qty":3.0},{"name":"Soda","qty":1.0}])");
    // The record holds one total per dish name, here 2 + 1 = 3 chips, and the next send is
    // measured against it.
    EXPECT_EQ(q1("SELECT kitchen_sent FROM open_tabs")->text("kitchen_sent"), R"({"Chips":3.0,"Soda":1.0})");
    EXPECT_EQ(q1("SELECT waiter || '/' || note AS w FROM kitchen_tickets")->text("w"), "amina/rush");
}

TEST_F(KitchenTest, TicketsAreNumberedPerDayWhateverEarlierDaysHeld) {
    // Yesterday's 07 and 08 must not push today's first ticket to 09.
    ex("INSERT INTO kitchen_tickets (ticket_no, status) VALUES ('K250130-07', 'Served')");
    ex("INSERT INTO kitchen_tickets (ticket_no, status) VALUES ('K250130-08', 'New')");
    const auto tab = open_tab("Table 1", chips_and_soda(1, 0));
    EXPECT_EQ(send_to_kitchen(tab).second, "🍳 1 item(s) sent to the kitchen - ticket K250131-01.");
    // Something new has to be on the tab before each further send, or no ticket would be made and
    // no number used.
    update_tab(tab, chips_and_soda(1, 1));
    EXPECT_EQ(send_to_kitchen(tab).second, "🍳 1 item(s) sent to the kitchen - ticket K250131-02.");
    // The hundredth of a day gets three digits.
    for (int i = 3; i <= 99; ++i)
        ex("INSERT INTO kitchen_tickets (ticket_no, status) VALUES (?, 'Served')", {"K250131-" + std::to_string(i)});
    // With 01, 02 and the inserted 3 to 99 present, one more chips brings the next number to 100.
    update_tab(tab, chips_and_soda(2, 1));
    EXPECT_EQ(send_to_kitchen(tab).second, "🍳 1 item(s) sent to the kitchen - ticket K250131-100.");
    // Picked by ticket number, as the table now also holds the inserted rows and the later
    // tickets.
    const auto t =
        q1("SELECT tab_label, waiter, note, status, created_at, updated_at FROM kitchen_tickets "
           "WHERE ticket_no = 'K250131-01'");
    EXPECT_EQ(t->text("tab_label"), "Table 1");
    EXPECT_EQ(t->text("status"), "New");
    EXPECT_EQ(t->text("created_at"), "2025-01-31T10:00:00");
    // Equal to the creation time because nothing has advanced this ticket yet.
    EXPECT_EQ(t->text("updated_at"), "2025-01-31T10:00:00");
}

// The steps of a ticket: each row advances it once (with the status the tap saw, when given).
TEST_F(KitchenTest, TicketStateMachine) {
    const auto tab = open_tab("Table 4", chips_and_soda(1, 0));
    send_to_kitchen(tab, "amina");
    // No filter is needed, since this send made the only ticket in the table.
    const auto id = q1("SELECT id FROM kitchen_tickets")->integer("id");
    // Reads the database on each call, so the stored status is checked apart from the answer
    // kitchen_advance returns.
    auto status = [&] { return q1("SELECT status FROM kitchen_tickets WHERE id = ?", {id})->text("status"); };
    struct Step {
        const char* what;
        std::string from;  // what the tapping till saw; empty: no guard
        std::string answer;
        std::string stored;
        bool on_board;
        bool ready;
    };
    // A given status acts as a guard: the ticket moves only if it still has that status, otherwise
    // the current one is returned. The second row passes New while Preparing is stored, so the
    // answer stays Preparing and the repeated tap does not skip ahead to Ready. Served is the end,
    // with or without a guard.
    const std::vector<Step> steps = {
        {"start cooking", "New", "Preparing", "Preparing", true, false},
        {"a repeated tap on the old card", "New", "Preparing", "Preparing", true, false},
        {"ready", "Preparing", "Ready", "Ready", true, true},
        {"a second kitchen screen taps Preparing too", "Preparing", "Ready", "Ready", true, true},
        {"served", "Ready", "Served", "Served", false, false},
        {"served again", "Ready", "Served", "Served", false, false},
        {"unguarded advance of a served ticket", "", "Served", "Served", false, false},
    };
    for (const auto& s : steps) {
        // Five minutes after the ticket was made, so that a changed updated_at can be told from
        // the creation time.
        set_test_clock("2025-01-31T10:05:00");
        EXPECT_EQ(kitchen_advance(id, "chef", s.from), s.answer) << s.what;
        EXPECT_EQ(status(), s.stored) << s.what;
        const auto board = kitchen_board();
        // Added up over all columns, because a served ticket must not turn up in any of them.
        std::size_t shown = 0;
        for (const auto& [column, tickets] : board)
            shown += tickets.size();
        EXPECT_EQ(shown, s.on_board ? 1u : 0u) << s.what;
        // The tab is listed only while its ticket is Ready: not before, and no longer once it is
        // served.
        EXPECT_EQ(tabs_ready().count(tab), s.ready ? 1u : 0u) << s.what;
    }
    const auto audit = q("SELECT username, details FROM audit_log WHERE action = 'Kitchen'");
    ASSERT_EQ(audit.size(), 1u);  // served once, whatever the repeats
    EXPECT_EQ(audit[0].text("username"), "chef");
    EXPECT_EQ(audit[0].text("details"), "K250131-01 served (Table 4)");
    EXPECT_EQ(q1("SELECT updated_at FROM kitchen_tickets")->text("updated_at"), "2025-01-31T10:05:00");
    // An unknown ticket gives an empty answer instead of a status.
    EXPECT_EQ(kitchen_advance(999, "chef"), "");
}

TEST_F(KitchenTest, TheBoardHasItsThreeColumnsAndOddStatusesGoToNew) {
    auto board = kitchen_board();
    // The size is checked before the lookups below, because [] on a standard map would add a
    // missing column.
    ASSERT_EQ(board.size(), 3u);
    EXPECT_TRUE(board["New"].empty() && board["Preparing"].empty() && board["Ready"].empty());
    // This row is odd twice over: its status matches no column and its items cannot be read.
    ex("INSERT INTO kitchen_tickets (ticket_no, tab_id, items, status) VALUES ('K1', 5, 'nonsense', 'Cooking')");
    ex("INSERT INTO kitchen_tickets (ticket_no, tab_id, items, status) VALUES ('K2', 5, '[]', 'Ready')");
    ex("INSERT INTO kitchen_tickets (ticket_no, tab_id, items, status) VALUES ('K3', 6, ?, 'New')",
       {R"([{"name":"Chips","qty":2},{"qty":1}])"});
    ex("INSERT INTO kitchen_tickets (ticket_no, tab_id, items, status) VALUES ('K4', 7, '[]', 'Served')");
    board = kitchen_board();
    ASSERT_EQ(board["New"].size(), 2u);
    EXPECT_EQ(board["New"][0].ticket_no, "K1");
    // Unreadable items leave an empty list, but the ticket itself stays on the board.
    EXPECT_TRUE(board["New"][0].item_list.empty());
    EXPECT_EQ(board["New"][1].item_list.size(), 2u);
    // An item without a name is kept and shown as a question mark, so the kitchen still sees that
    // something was ordered.
    EXPECT_EQ(board["New"][1].item_list[1].name, "?");
    EXPECT_EQ(board["Ready"].at(0).ticket_no, "K2");
    // One Ready ticket is enough for tab 5, although its other ticket is not ready. Tab 6 has only
    // a New ticket and tab 7 only a Served one.
    EXPECT_EQ(tabs_ready(), (std::set<std::int64_t>{5}));
    // Advancing a status outside the flow ends it.
    EXPECT_EQ(kitchen_advance(board["New"][0].id), "Served");
}

TEST_F(KitchenTest, TicketTextAsTheKitchenPrinterGetsIt) {
    BoardTicket t;
    t.ticket_no = "K250131-07";
    t.tab_label = "Table 4";
    t.waiter = "amina";
    t.created_at = "2025-01-31T19:42:10";
    // Covers each form of quantity: 2.0 prints as 2, 0.5 keeps its fraction, and a missing one
    // counts as 1.
    t.items = R"([{"name":"Chips","qty":2.0},{"name":"Soda","qty":0.5},{"name":"Tea"},{"qty":1}])";
    t.note = "no onions";
    // Lines are 32 characters wide. The 19 characters of the title leave 13 spaces, split 6 before
    // and 7 after, and the time is cut to hours and minutes.
    EXPECT_EQ(kitchen_ticket_text(t),
              "********************************\n"
              "      KITCHEN  K250131-07       \n"
              "********************************\n"
              "Table : Table 4\n"
              "Waiter: amina\n"
              "Time  : 19:42\n"
              "--------------------------------\n"
              "  2 x Chips\n"
              "  0.5 x Soda\n"
              "  1 x Tea\n"
              "  1 x ?\n"
              "--------------------------------\n"
              "NOTE: no onions\n"
              "********************************\n"
              " \n \n \n \n ");
    // Missing table and waiter print as dashes, and unreadable items print nothing. The second
    // dashed rule belongs to the note, so it goes when there is no note.
    BoardTicket bare;
    bare.ticket_no = "K250131-1000";
    bare.items = "not json";
    EXPECT_EQ(kitchen_ticket_text(bare),
              "********************************\n"
              "     KITCHEN  K250131-1000      \n"
              "********************************\n"
              "Table : -\n"
              "Waiter: -\n"
              "Time  : \n"
              "--------------------------------\n"
              "********************************\n"
              " \n \n \n \n ");
}

// Which till prints new tickets: the named one, or when none is named the till that holds the database.
TEST_F(KitchenTest, OnlyTheKitchenPrintersTillPrints) {
    struct Case {
        const char* printer;
        const char* till;
        const char* here;
        bool prints;
    };
    // Without a printer no till prints, even the named one, and a printer name of spaces counts as
    // none. Spaces around the till's name are ignored.
    const Case cases[] = {
        {"", "", "KITCHEN-PC", false},
        {"  ", "KITCHEN-PC", "KITCHEN-PC", false},
        {"EPSON_TM", "", "BAR-PC", true},  // a till working alone
        {"EPSON_TM", "KITCHEN-PC", "KITCHEN-PC", true},
        {"EPSON_TM", "KITCHEN-PC", "BAR-PC", false},
        {"EPSON_TM", " KITCHEN-PC ", "KITCHEN-PC", true},
    };
    for (const auto& c : cases) {
        // Both settings are written for each row, so none carries over from the row before.
        set_setting("kitchen_printer", c.printer);
        set_setting("kitchen_print_till", c.till);
        EXPECT_EQ(kitchen_prints_here(c.here), c.prints) << c.printer << " / " << c.till << " / " << c.here;
    }
}

}  // namespace
}  // namespace tarvelo::testing
