/*
 * Checks that several tills can work one shop's float at the same moment without losing or
 * inventing money. The fixture runs a server inside the test process; some threads reach it
 * through their own RpcClient while others call the ledger functions directly, so both routes meet
 * in one set of books. Three tests race such threads, join them and then check balances and rows.
 * The last runs no race: it switches the process itself to client, makes ordinary ledger calls,
 * and finally reads the main till's data locally.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agency/float_commission.h"
#include "agency/float_ledger.h"
#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "core/agency/agency_fixture.h"
#include "core/documents/documents_fixture.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/users.h"

namespace tarvelo::testing {
namespace {

constexpr const char* SECRET = "agency-network-key";

// A main till serving on a port the system picked; other tills reach it through their own connections while
// the main till's own window works the same float.
class AgencyMainTill : public AgencyTest {
protected:
    // The base fixture comes first, then the server role and key, then the server. Port 0 lets the
    // system choose a free port, so the real one is known only from the returned value;
    // DEFAULT_PORT is just what the settings hold. Clients must connect through m_port.
    void SetUp() override {
        AgencyTest::SetUp();
        set_net_config("server", "", DEFAULT_PORT, SECRET);
        m_port = start_server_at("127.0.0.1", 0).port;
    }
    // Points this same process at the server it is already running, so one process plays both
    // ends. It needs the port that SetUp stored, and the switch holds for the ledger calls that
    // follow it.
    void become_client() {
        set_net_config("client", "127.0.0.1", m_port, SECRET);
        use_network_config();
        ASSERT_TRUE(is_client());
    }
    RpcClient till() const { return RpcClient(_net_target("127.0.0.1", m_port), SECRET); }
    // Arguments go by position, and trailing ones may be left out: the mixed test sends four for a
    // deposit where the two-till test sends seven. A refusal on the main till comes back as an
    // exception, not as a result.
    static Json call(RpcClient& till, const char* fn, Json args) {
        return till.call("/call", Json{{"fn", fn}, {"args", std::move(args)}})["result"];
    }
    int m_port = 0;
};

// The main till's window and another till take deposits on one MTN line at the same moment: the line pays out
// exactly what it held, every accepted deposit is in the drawer, and the rest are refused in the line's words.
TEST_F(AgencyMainTill, TwoTillsDepositingOnOneLineNeverOverspendOrLoseAMovement) {
    const auto mtn = add_float_account("MTN line", 500000, "MTN");
    const auto drawer = cash_account_id();
    slow_inserts("float_txns");
    constexpr int EACH = 40;
    // The text can be matched whole because 500,000 is an exact multiple of 10,000: a deposit is
    // refused only once the line stands at 0. With an opening of 505,000 the message would name a
    // balance of 5,000.
    const std::string refusal = "Not enough on MTN line: balance UGX 0, this needs UGX 10,000.";
    std::atomic<int> accepted{0}, refused{0};
    std::mutex m;
    std::vector<std::string> odd;
    // Both threads call this. The counter is atomic, but the vector needs the lock. A lock timeout
    // or a refusal quoting another balance lands in the list and fails the test.
    auto note = [&](const std::string& error) {
        if (error == refusal) {
            ++refused;
            return;
        }
        std::lock_guard lock(m);
        odd.push_back(error);
    };
    std::thread other([&] {
        auto conn = till();
        for (int i = 0; i < EACH; ++i)
            try {
                call(conn, "record_float_txn",
                     Json::array({mtn, "Customer deposit (cash in)", 10000, 175, "0772 1", "", "till-2"}));
                ++accepted;
            } catch (const std::exception& e) {
                note(e.what());
            }
    });
    std::thread main_window([&] {
        for (int i = 0; i < EACH; ++i)
            try {
                record_float_txn(mtn, "Customer deposit (cash in)", 10000, 175, "0772 2", "", "main");
                ++accepted;
            } catch (const std::exception& e) {
                note(e.what());
            }
    });
    other.join();
    main_window.join();
    // The threads are joined, so the list is read without the lock. The streamed text is evaluated
    // only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(odd.empty()) << odd.front();
    // Two tills try 40 deposits each, 80 in all. The line covers 500,000 / 10,000 = 50 of them,
    // which leaves 30 refused whichever thread gets ahead.
    EXPECT_EQ(accepted.load(), 50);
    EXPECT_EQ(refused.load(), 30);
    EXPECT_DOUBLE_EQ(balance(mtn), 0);
    EXPECT_DOUBLE_EQ(balance(drawer), 500000);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM float_txns WHERE txn_type LIKE 'Customer deposit%'")->integer("n"), 50);
    EXPECT_DOUBLE_EQ(float_summary().commission, 50 * 175);
}

// Three tills move money every way at once (deposits, withdrawals, top-ups, transfers both ways with fees): no
// shilling appears or vanishes, and each line's balance is what its own transactions say.
TEST_F(AgencyMainTill, MixedMovementsFromThreeTillsKeepTheBooksWhole) {
    const auto mtn = add_float_account("MTN line", 300000, "MTN");
    const auto airtel = add_float_account("Airtel line", 300000, "Airtel");
    set_opening_cash(300000);
    const auto drawer = cash_account_id();
    slow_inserts("float_txns");
    constexpr int ROUNDS = 6;
    std::mutex m;
    std::vector<std::string> odd;
    // Which movements run short depends on how the threads interleave, so any refusal starting
    // with "Not enough" is accepted here. Other errors are kept for the check after the joins.
    auto guarded = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const UserError& e) {
            if (std::string(e.what()).rfind("Not enough", 0) != 0) {
                std::lock_guard lock(m);
                odd.push_back(e.what());
            }
        } catch (const std::exception& e) {
            std::lock_guard lock(m);
            odd.push_back(e.what());
        }
    };
    // The seed makes one till deposit 15,000 and the other 15,001, so their rows differ in amount.
    auto remote = [&](int seed) {
        auto conn = till();
        for (int i = 0; i < ROUNDS; ++i) {
            guarded([&] {
                call(conn, "record_float_txn", Json::array({mtn, "Customer deposit (cash in)", 15000 + seed, 175}));
            });
            guarded([&] {
                call(conn, "record_float_txn", Json::array({airtel, "Customer withdrawal (cash out)", 20000, 500}));
            });
            guarded([&] { call(conn, "transfer_float", Json::array({airtel, mtn, 9000, 500, "T", "till"})); });
        }
    };
    std::thread a(remote, 0), b(remote, 1);
    std::thread main_window([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            guarded([&] { transfer_float(mtn, airtel, 7000, 300, "M", "main"); });
            guarded([&] { record_float_txn(mtn, "Buy float (top-up)", 11000); });
            guarded([&] { record_float_txn(drawer, "Customer deposit (cash in)", 4000); });
        }
    });
    a.join();
    b.join();
    main_window.join();
    EXPECT_TRUE(odd.empty()) << odd.front();
    const double fees =
        q1("SELECT COALESCE(SUM(-amount), 0) AS f FROM float_txns WHERE notes = 'Transfer fee'")->num("f");
    const double drawer_deposits =
        q1("SELECT COALESCE(SUM(amount), 0) AS d FROM float_txns WHERE account_id = ? AND txn_type LIKE 'Customer "
           "deposit%'",
           {drawer})
            ->num("d");
    // At least one transfer must have gone through, or the sum below would say nothing about fees.
    EXPECT_GT(fees, 0);
    // The three accounts open with 300,000 each. A deposit on a line moves the same sum into the
    // drawer, so the total stays put. Two things change it: a fee leaves (9,000 sent with a fee of
    // 500 takes 9,500 from one line and adds 9,000 to the other), and a deposit booked on the
    // drawer itself adds cash with no line going down.
    EXPECT_DOUBLE_EQ(balance(mtn) + balance(airtel) + balance(drawer), 900000 - fees + drawer_deposits);
    // Each e-float line: its openings, then what each of its transactions says it moved.
    const char* effect =
        "SELECT COALESCE(SUM(CASE WHEN txn_type LIKE 'Customer deposit%' OR txn_type = 'Sell float' "
        "OR txn_type LIKE 'Transfer out%' THEN -amount ELSE amount END), 0) AS e FROM float_txns "
        "WHERE account_id = ?";
    EXPECT_DOUBLE_EQ(q1(effect, {mtn})->num("e"), balance(mtn));
    EXPECT_DOUBLE_EQ(q1(effect, {airtel})->num("e"), balance(airtel));
}

// However many tills ask for the drawer at the first moment of a new shop, there is one.
TEST_F(AgencyMainTill, ManyTillsAskingForTheDrawerAtOnceMakeOne) {
    slow_inserts("float_accounts");
    ASSERT_EQ(drawers(), 0);
    constexpr int TILLS = 8;
    std::mutex m;
    std::set<std::int64_t> ids;
    std::vector<std::string> odd;
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    // The thread number is captured by value because the loop goes on changing it while the
    // threads run.
    for (int t = 0; t < TILLS; ++t)
        threads.emplace_back([&, t] {
            try {
                // Half are other tills, half the main till's own window; all ask at the same moment.
                std::optional<RpcClient> conn;
                if (t % 2 == 0)
                    conn.emplace(_net_target("127.0.0.1", m_port), SECRET);
                // A till reports ready only after its client is built, so the calls themselves
                // start together.
                ++ready;
                while (ready.load() < TILLS)
                    std::this_thread::yield();
                const std::int64_t id =
                    conn ? call(*conn, "cash_account_id", Json::array()).get<std::int64_t>() : cash_account_id();
                std::lock_guard lock(m);
                ids.insert(id);
            } catch (const std::exception& e) {
                std::lock_guard lock(m);
                odd.push_back(e.what());
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(odd.empty()) << odd.front();
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(drawers(), 1);
    // Closed drawers drop out of drawers(), so the row count is needed to show that no extra one
    // was made and then closed.
    EXPECT_EQ(count("float_accounts"), 1);
    // A till that writes the drawer itself, as older versions did, is refused by the file, not by politeness.
    auto conn = till();
    // The same kind of insert made directly throws DbError; through the server it reaches the till
    // as UserError.
    EXPECT_THROW(conn.call("/x", Json{{"sql", "INSERT INTO float_accounts (name, kind, balance, active) "
                                              "VALUES ('Till cash', 'cash', 0, 1)"},
                                      {"params", Json::array()}}),
                 UserError);
    EXPECT_EQ(drawers(), 1);
}

// A client till's float work happens on the main till, and its refusals arrive word for word.
TEST_F(AgencyMainTill, AClientTillsFloatWorkIsDoneAtTheMainTill) {
    ex("INSERT INTO users (username, password_hash, full_name, role, active) VALUES "
       "('amos', 'x', 'Amos', 'Cashier', 1)");
    become_client();
    const auto mtn = add_float_account("MTN line", 100000, "MTN");
    const auto airtel = add_float_account("Airtel line", 0, "Airtel");
    EXPECT_EQ(set_opening_cash(50000, "amos") > 0, true);
    const auto drawer = cash_account_id();
    record_float_txn(mtn, "Customer deposit (cash in)", 60000, parse_commission("", 60000, "MTN", "x"), "0772", "",
                     "amos");
    try {
        record_float_txn(mtn, "Customer deposit (cash in)", 50000, 0, "", "", "amos");
        ADD_FAILURE() << "overspent";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Not enough on MTN line: balance UGX 40,000, this needs UGX 50,000.");
    }
    transfer_float(mtn, airtel, 30000, 500, "", "amos");
    try {
        correct_float_balance(mtn, 1, "amos");
        ADD_FAILURE() << "a cashier corrected a balance";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Only a manager or an administrator can correct a balance.");
    }
    // Accounts may be given as text or number, and counts as "29,000" or 110000. Airtel should
    // hold 30,000 after the transfer, so a count of 29,000 gives -1,000; the drawer should hold
    // 50,000 + 60,000.
    const auto result = day_close_float({{std::to_string(airtel), "29,000"}, {drawer, 110000}}, "amos");
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].name, "Airtel line");
    EXPECT_DOUBLE_EQ(result[0].variance, -1000);
    EXPECT_DOUBLE_EQ(result[1].expected, 110000);
    try {
        day_close_float({{airtel, "lots"}}, "amos");
        ADD_FAILURE() << "an unreadable count was taken";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "The count for Airtel line is not a number: lots");
    }
    EXPECT_EQ(seed_commission_bands(), 54);
    EXPECT_EQ(suggest_commission("MTN", "Customer withdrawal (cash out)", 60000), 500);
    const FloatSummary s = float_summary();
    EXPECT_DOUBLE_EQ(s.deposits, 60000);
    EXPECT_DOUBLE_EQ(s.cash, 110000);
    rename_float_account(mtn, "MTN agent SIM");
    remove_float_account(airtel, "amos");

    // From here the queries read the main till's data directly, which shows that the client's work
    // really landed there.
    ScopedLocalExecution main_till;
    // 100,000 less the 60,000 deposit, the 30,000 transfer and its fee of 500. Airtel stands at
    // the counted 29,000, since the day close brings the balance to the count.
    EXPECT_DOUBLE_EQ(balance(mtn), 9500);
    EXPECT_DOUBLE_EQ(balance(airtel), 29000);
    EXPECT_EQ(drawers(), 1);
    // One check for each account in the accepted close; the unreadable count left none.
    EXPECT_EQ(count("float_checks"), 2);
    EXPECT_EQ(q1("SELECT name FROM float_accounts WHERE id = ?", {mtn})->text("name"), "MTN agent SIM");
    // The entry read is the one for the removal, so no other audited step may come after it.
    EXPECT_EQ(audit_entries(1)[0].text("details"), "Airtel line (balance UGX 29,000)");
    // Opening cash, the deposit, the transfer's out, in and fee rows, and the day-close
    // adjustment. Refused calls add no row.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM float_txns WHERE username = 'amos'")->integer("n"), 6);
}

}  // namespace
}  // namespace tarvelo::testing
