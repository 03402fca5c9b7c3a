/*
 * These tests run a real main till server inside the test process and let several tills work on
 * the same tabs, rooms and tickets at once. A remote till is a thread calling through its own
 * RpcClient, while the main till calls the functions directly, so both routes meet in one
 * database. The threads only collect counts and messages under a mutex or in atomics, and after
 * both are joined the totals are checked against the stored rows. The last test instead switches
 * the whole process to client mode and follows one visit from check-in to payment.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "core/documents/documents_fixture.h"
#include "core/hospitality/hospitality_fixture.h"
#include "foundation/errors.h"
#include "foundation/routing.h"

namespace tarvelo::testing {
namespace {

constexpr const char* SECRET = "kitchen-pass-24";

// A main till on 127.0.0.1 that every till of the restaurant reaches; each thread below is one till with its own
// kept connection.
class HospitalityMainTill : public HospitalityTest {
protected:
    void SetUp() override {
        HospitalityTest::SetUp();
        // The server role and the shared secret are stored before the server starts. Port 0 then
        // lets the system pick a free port, so the tests must use m_port and not DEFAULT_PORT.
        set_net_config("server", "", DEFAULT_PORT, SECRET);
        m_port = start_server_at("127.0.0.1", 0).port;
    }
    void become_client() {
        set_net_config("client", "127.0.0.1", m_port, SECRET);
        use_network_config();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(is_client());
    }
    // Arguments are sent by position, in the order of the function's own parameters. Only the
    // "result" part of the answer is returned.
    Json call(RpcClient& till, const char* fn, Json args) {
        return till.call("/call", Json{{"fn", fn}, {"args", std::move(args)}})["result"];
    }
    Json rows(RpcClient& till, const std::string& sql, Json params) {
        return till.call("/q", Json{{"sql", sql}, {"params", std::move(params)}})["rows"];
    }
    static Json named_line(const std::string& name) {
        // There is no product id, so the line is told apart by its name alone. Each is worth
        // 1,000, which makes the tab's total a second count of the dishes.
        return Json{
            {"product_id", nullptr}, {"product_name", name}, {"qty", 1}, {"unit_price", 1000}, {"line_total", 1000}};
    }
    int m_port = 0;
};

// Two waiters adding dishes to one table at once, each writing what it read: every dish of both ends on the tab.
TEST_F(HospitalityMainTill, TwoTillsAddingToOneTabNeverLoseADish) {
    const auto tab = open_tab("Table 4");
    constexpr int EACH = 15;
    std::atomic<int> stale{0};
    std::mutex m;
    std::vector<std::string> errors;
    auto till = [&](const std::string& who) {
        RpcClient conn(_net_target("127.0.0.1", m_port), SECRET);
        try {
            // What the waiter's till loaded.
            Json row = rows(conn, "SELECT cart, version FROM open_tabs WHERE id = ?", Json::array({tab}))[0];
            // The cart column holds JSON as text inside the JSON row, so it has to be parsed once
            // more.
            Json cart = Json::parse(row["cart"].get<std::string>());
            std::int64_t version = row["version"].get<std::int64_t>();
            for (int i = 0; i < EACH; ++i) {
                cart.push_back(named_line(who + std::to_string(i)));
                // Repeats until this dish is accepted. A refusal means that the other till's write
                // got in first, and that till has only 15 to make, so the loop ends.
                for (;;) {
                    const Json w = call(conn, "update_tab", Json::array({tab, cart, version}));
                    // w[0] tells whether the write was taken. w[2] is the tab as it now stands,
                    // needed in both cases for the next version number.
                    const Json fresh = w[2];
                    if (w[0].get<bool>()) {
                        version = fresh["version"].get<std::int64_t>();
                        break;
                    }
                    // Refused: the other till's dishes come back; this till adds its own again on top.
                    ++stale;
                    // The fresh cart already holds this till's earlier dishes, so only the refused
                    // one is added. For example, both tills load version 1 and B's B0 makes it
                    // version 2; A's write for version 1 is refused, A adds A0 to the cart holding
                    // B0, and writes for version 2.
                    Json again = Json::parse(fresh["cart"].get<std::string>());
                    again.push_back(named_line(who + std::to_string(i)));
                    cart = again;
                    version = fresh["version"].get<std::int64_t>();
                }
            }
        } catch (const std::exception& e) {
            // Errors are gathered for the main thread, since an exception that leaves a thread's
            // function ends the whole program.
            std::lock_guard lock(m);
            errors.push_back(e.what());
        }
    };
    std::thread a(till, "A"), b(till, "B");
    a.join();
    b.join();
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    ASSERT_TRUE(errors.empty()) << errors.front();
    const auto t = get_tab(tab);
    std::set<std::string> names;
    for (const auto& line : t->items)
        names.insert(line.product_name);
    EXPECT_EQ(t->items.size(), 2u * EACH);
    EXPECT_EQ(names.size(), 2u * EACH);
    // A new tab has version 1 and each accepted write adds one, so 30 dishes give 31. Refused
    // writes must not count.
    EXPECT_EQ(t->version, 1 + 2 * EACH);
    EXPECT_DOUBLE_EQ(t->total, 30000);
    // Only recorded, not checked, because the number of collisions depends on how the threads
    // happen to run.
    RecordProperty("stale_writes_refused", stale.load());
}

// The front desk (the main till itself) and the bar till (through the network) check guests into the same rooms
// at the same moment.
TEST_F(HospitalityMainTill, TwoTillsNeverBookOneRoomTwice) {
    constexpr int ROOMS = 12;
    std::vector<std::int64_t> rooms;
    for (int i = 0; i < ROOMS; ++i)
        rooms.push_back(add_room(std::to_string(200 + i), "Single", Value("40,000")));
    slow_inserts("open_tabs");
    std::atomic<int> booked{0}, occupied{0};
    std::mutex m;
    std::vector<std::string> odd;
    auto till = [&](const std::string& guest, bool main_till) {
        RpcClient conn(_net_target("127.0.0.1", m_port), SECRET);
        // Both tills go through the rooms in the same order, so that they compete for the same
        // room at about the same time.
        for (auto room : rooms) {
            try {
                if (main_till)
                    check_in(room, guest, 1);
                else
                    call(conn, "check_in", Json::array({room, guest, 1}));
                ++booked;
            } catch (const UserError& e) {
                // The expected refusal is known by its exact text, which must be the same from the
                // direct call and through the network. Any other message lands in odd and fails
                // the test.
                if (std::string(e.what()) == "That room is already occupied.")
                    ++occupied;
                else {
                    std::lock_guard lock(m);
                    odd.push_back(e.what());
                }
            }
        }
    };
    std::thread a(till, "Okello", true), b(till, "Achieng", false);
    a.join();
    b.join();
    EXPECT_TRUE(odd.empty()) << odd.front();
    // 24 attempts for 12 rooms: one till gets each room and the other is refused, whichever comes
    // first.
    EXPECT_EQ(booked.load(), ROOMS);
    EXPECT_EQ(occupied.load(), ROOMS);
    EXPECT_EQ(count("open_tabs"), ROOMS);
    // Twelve tabs alone could still hide one room booked twice and another missed. Twelve
    // different room ids rule that out.
    EXPECT_EQ(q1("SELECT COUNT(DISTINCT room_id) AS n FROM open_tabs")->integer("n"), ROOMS);
}

// A waiter at the main till and one at another till sending orders at once never get the same ticket number.
TEST_F(HospitalityMainTill, TwoTillsSendingAtOnceNeverShareATicketNumber) {
    constexpr int EACH = 12;
    std::vector<std::int64_t> tabs_a, tabs_b;
    for (int i = 0; i < EACH; ++i) {
        // Each till has tabs of its own, so the ticket numbers are the only thing they compete
        // for.
        tabs_a.push_back(open_tab("A" + std::to_string(i), chips_and_soda(1, 0)));
        tabs_b.push_back(open_tab("B" + std::to_string(i), chips_and_soda(0, 1)));
    }
    slow_inserts("kitchen_tickets");
    std::mutex m;
    std::vector<std::string> messages, errors;
    auto till = [&](const std::vector<std::int64_t>& tabs, bool main_till) {
        RpcClient conn(_net_target("127.0.0.1", m_port), SECRET);
        for (auto tab : tabs) {
            try {
                // Both routes give the same pair, a flag and a message. It arrives as a
                // two-element array over the network, hence the index 1.
                const std::string said =
                    main_till ? send_to_kitchen(tab, "waiter", "").second
                              : call(conn, "send_to_kitchen", Json::array({tab, "waiter", ""}))[1].get<std::string>();
                std::lock_guard lock(m);
                messages.push_back(said);
            } catch (const std::exception& e) {
                std::lock_guard lock(m);
                errors.push_back(e.what());
            }
        }
    };
    std::thread a(till, tabs_a, true), b(till, tabs_b, false);
    a.join();
    b.join();
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(messages.size(), 2u * EACH);
    std::set<std::string> numbers;
    for (const auto& r : q("SELECT ticket_no FROM kitchen_tickets"))
        numbers.insert(r.text("ticket_no"));
    EXPECT_EQ(numbers.size(), 2u * EACH);
    // The set sorts as text, which matches number order here because the numbers have two digits.
    // With 24 different numbers running from 01 to 24, none is skipped.
    EXPECT_EQ(*numbers.begin(), "K250131-01");
    EXPECT_EQ(*numbers.rbegin(), "K250131-24");
}

// The bar till (the main till) and a waiter's till both take payment for the same tables: each is charged once.
TEST_F(HospitalityMainTill, TwoTillsSettlingOneTabChargeItOnce) {
    constexpr int TABS = 10;
    std::vector<std::int64_t> tabs;
    for (int i = 0; i < TABS; ++i)
        tabs.push_back(open_tab("T" + std::to_string(i), chips_and_soda(1, 1)));
    slow_inserts("sales");
    std::atomic<int> paid{0}, gone{0};
    std::mutex m;
    std::vector<std::string> odd;
    auto till = [&](const std::string& cashier, bool main_till) {
        RpcClient conn(_net_target("127.0.0.1", m_port), SECRET);
        for (auto tab : tabs) {
            try {
                // 6,000 is the exact price of one Chips at 4,000 and one Soda at 2,000.
                if (main_till)
                    settle_tab(tab, "Cash", 6000, cashier);
                else
                    call(conn, "settle_tab", Json::array({tab, "Cash", 6000, cashier}));
                ++paid;
            } catch (const UserError& e) {
                if (std::string(e.what()) == "That tab is no longer open.")
                    ++gone;
                else {
                    std::lock_guard lock(m);
                    odd.push_back(e.what());
                }
            }
        }
    };
    std::thread a(till, "Sarah", true), b(till, "Brian", false);
    a.join();
    b.join();
    EXPECT_TRUE(odd.empty()) << odd.front();
    EXPECT_EQ(paid.load(), TABS);
    EXPECT_EQ(gone.load(), TABS);
    EXPECT_EQ(count("sales"), TABS);
    // Ten tabs with one Chips each leave 90. A tab charged twice would also take its stock twice.
    EXPECT_DOUBLE_EQ(stock_of(chips), 100 - TABS);
    EXPECT_EQ(count("open_tabs"), 0);
}

// Two kitchen screens tap the same cards at once: every ticket moves one step.
TEST_F(HospitalityMainTill, TwoKitchenScreensTappingOneCardMoveItOneStep) {
    constexpr int TICKETS = 10;
    for (int i = 0; i < TICKETS; ++i)
        send_to_kitchen(open_tab("T" + std::to_string(i), chips_and_soda(1, 0)), "amina");
    std::vector<std::int64_t> ids;
    for (const auto& r : q("SELECT id FROM kitchen_tickets ORDER BY id"))
        ids.push_back(r.integer("id"));
    std::mutex m;
    std::vector<std::string> answers;
    auto screen = [&] {
        RpcClient conn(_net_target("127.0.0.1", m_port), SECRET);
        for (auto id : ids) {
            // "New" is the status the screen showed when it was tapped. The slower tap finds the
            // ticket already in Preparing, leaves it there and gets that status back, so all 20
            // answers are the same.
            const Json r = call(conn, "kitchen_advance", Json::array({id, "chef", "New"}));
            // The lock is taken after the call has returned, so the two screens' requests can
            // still overlap.
            std::lock_guard lock(m);
            answers.push_back(r.get<std::string>());
        }
    };
    std::thread a(screen), b(screen);
    a.join();
    b.join();
    EXPECT_EQ(answers, std::vector<std::string>(2 * TICKETS, "Preparing"));
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM kitchen_tickets WHERE status = 'Preparing'")->integer("n"), TICKETS);
}

// A request the client sends again (its first answer was lost) is answered, not run again.
TEST_F(HospitalityMainTill, ARetriedAdvanceMovesTheTicketOneStep) {
    send_to_kitchen(open_tab("Table 1", chips_and_soda(1, 0)), "amina");
    const auto id = q1("SELECT id FROM kitchen_tickets")->integer("id");
    httplib::Client raw("127.0.0.1", m_port);
    // No expected status is sent here, so only the repeated "rid" marks the second request as the
    // same one. If it ran again, the ticket would move on to Ready.
    const Json body{{"token", SECRET}, {"fn", "kitchen_advance"}, {"args", Json::array({id, "chef"})}, {"rid", "r-1"}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto res = raw.Post("/call", body.dump(), "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(Json::parse(res->body)["result"], "Preparing") << attempt;
    }
    EXPECT_EQ(q1("SELECT status FROM kitchen_tickets")->text("status"), "Preparing");
}

// A client till works the whole restaurant and guesthouse through the main till.
TEST_F(HospitalityMainTill, AClientTillsTabsRoomsAndKitchenLiveAtTheMainTill) {
    // From here on the ordinary functions are carried out at the main till, so everything below
    // also tests that arguments, results and errors survive the trip.
    become_client();
    const auto room = add_room("101", "Double", Value("150,000"));
    const auto folio = check_in(room, "Okello", Value("2"));
    EXPECT_THROW(check_in(room, "Achieng", 1), UserError);
    const auto tab = open_tab("Table 4", chips_and_soda(2, 1), "Table", "Amina");
    auto loaded = get_tab(tab);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->version, 1);

    const auto w = update_tab(tab, chips_and_soda(3, 1), loaded->version);
    EXPECT_TRUE(w.ok);
    // The tab is at version 2 by now, so a write for version 1 is refused. The answer carries the
    // stored tab, 3 x 4,000 + 2,000 = 14,000, and nothing of the refused cart.
    const auto stale = update_tab(tab, chips_and_soda(9, 9), loaded->version);
    EXPECT_FALSE(stale.ok);
    ASSERT_TRUE(stale.tab);
    EXPECT_DOUBLE_EQ(stale.tab->total, 14000);

    // The message counts lines, not portions: 3 Chips and 1 Soda are 2 items.
    EXPECT_EQ(send_to_kitchen(tab, "amina", "no onions"),
              std::make_pair(true, std::string("🍳 2 item(s) sent to the kitchen - ticket K250131-01.")));
    auto board = kitchen_board();
    ASSERT_EQ(board["New"].size(), 1u);
    EXPECT_EQ(board["New"][0].note, "no onions");
    EXPECT_EQ(board["New"][0].item_list.at(0).qty, 3);
    const auto ticket = board["New"][0].id;
    EXPECT_EQ(kitchen_advance(ticket, "chef", "New"), "Preparing");
    EXPECT_EQ(kitchen_advance(ticket, "chef", "Preparing"), "Ready");
    EXPECT_EQ(tabs_ready(), (std::set<std::int64_t>{tab}));

    // The amount and the cart are right, but the version is the one loaded before the update, so
    // payment is refused. The same call with the current version succeeds.
    EXPECT_THROW(pay_loaded_tab(tab, loaded->version, chips_and_soda(3, 1), "Walk-in", "Cash", 14000, "Sarah"),
                 UserError);
    const auto r = pay_loaded_tab(tab, w.tab->version, chips_and_soda(3, 1), "Walk-in", "Cash", 14000, "Sarah");
    EXPECT_EQ(r.sale_ref, "S20250131-001");
    // Two nights at 150,000, both of which were entered as text at check-in and room setup.
    const auto s = settle_tab(folio, "Card", 300000, "Sarah");
    EXPECT_DOUBLE_EQ(s.total, 300000);
    free_room(room);

    // Lasts to the end of the test, so the checks below look at the main till's own database and
    // not through the client.
    ScopedLocalExecution main_till;
    EXPECT_EQ(count("open_tabs"), 0);
    EXPECT_EQ(count("sales"), 2);
    EXPECT_EQ(room_status(room), "Vacant");
    EXPECT_DOUBLE_EQ(get_room(room)->num("nightly_rate"), 150000);
    EXPECT_EQ(q1("SELECT status FROM kitchen_tickets")->text("status"), "Ready");
}

}  // namespace
}  // namespace tarvelo::testing
