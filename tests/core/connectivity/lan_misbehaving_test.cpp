#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "connectivity/answer_store.h"
#include "connectivity/lan.h"
#include "connectivity/main_till_link.h"
#include "connectivity/net_config.h"
#include "core/selling/selling_fixture.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "selling/sales.h"
#include "selling/stock.h"
#include "support/misbehaving_main_till.h"
#include "support/test_http.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

constexpr const char* SECRET = "counter-key";
using testing::AnswerEater;
using testing::HungMainTill;

class MisbehavingMainTill : public testing::SellingTest {
protected:
    void SetUp() override {
        SellingTest::SetUp();
        m_panadol = *ex("INSERT INTO products (name, selling_price) VALUES ('Panadol', 1000)");
        add_batch(m_panadol, 5, "LOT-P", "2027-01-01", 600);
        set_net_config("server", "", DEFAULT_PORT, SECRET);
        m_port = start_server_at("127.0.0.1", 0).port;
    }
    void become_client_of(int port, const std::string& password = SECRET) {
        reset_rpc_for_tests();
        set_net_config("client", "127.0.0.1", port, password);
        use_network_config();
        ASSERT_TRUE(is_client());
    }
    SaleResult sell_one() {
        return complete_sale({line(m_panadol, "Panadol", 1, 1000)}, "Walk-in", "Cash", 1000, "Sarah");
    }
    // Counted on the main till's own file.
    std::pair<std::int64_t, double> sales_and_stock() {
        ScopedLocalExecution main_till;
        return {q1("SELECT COUNT(*) AS n FROM sales")->integer("n"),
                q1("SELECT stock_qty FROM products WHERE id = ?", {m_panadol})->num("stock_qty")};
    }
    std::int64_t m_panadol = 0;
    int m_port = 0;
};

TEST_F(MisbehavingMainTill, ASaleWhoseAnswerWasLostIsStoredOnceHoweverOftenItIsRetried) {
    AnswerEater eater(m_port);
    become_client_of(eater.port);
    const std::string rid = new_request_id();
    std::string lost_rid;
    try {
        ScopedRequestId same_checkout(rid);
        sell_one();
        FAIL() << "the answer should have been lost";
    } catch (const MainTillNoAnswer& e) {
        EXPECT_EQ(std::string(e.what()), std::string(NO_ANSWER_MAY_BE_STORED));
        lost_rid = e.rid;
    }
    EXPECT_EQ(lost_rid, rid);
    EXPECT_EQ(eater.m_delivered.load(), 1);  // no second attempt after waiting the full time
    EXPECT_EQ(sales_and_stock(), std::make_pair(std::int64_t{1}, 4.0));

    // The main till answers again: the till asks about the request before selling again, and a retry of the same
    // checkout is answered with the first sale.
    become_client_of(m_port);
    const auto outcome = sale_outcome(rid);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->sale_ref, "S20250131-001");
    EXPECT_DOUBLE_EQ(outcome->total, 1000);
    for (int press = 0; press < 2; ++press) {
        ScopedRequestId same_checkout(rid);
        EXPECT_EQ(sell_one().sale_ref, "S20250131-001");
    }
    EXPECT_EQ(sales_and_stock(), std::make_pair(std::int64_t{1}, 4.0));

    // A new checkout (another id) is a new sale.
    EXPECT_EQ(sell_one().sale_ref, "S20250131-002");
    EXPECT_EQ(sales_and_stock(), std::make_pair(std::int64_t{2}, 3.0));
}

TEST_F(MisbehavingMainTill, AMainTillRestartedAfterALostAnswerStillKnowsTheSale) {
    AnswerEater eater(m_port);
    become_client_of(eater.port);
    const std::string rid = new_request_id();
    try {
        ScopedRequestId checkout(rid);
        sell_one();
        FAIL() << "the answer should have been lost";
    } catch (const MainTillNoAnswer&) {
    }
    EXPECT_EQ(sales_and_stock(), std::make_pair(std::int64_t{1}, 4.0));

    // The main till is switched off and on again before the cashier presses again: what it remembered in memory
    // is gone, the file is not.
    stop_server();
    m_port = start_server_at("127.0.0.1", 0).port;
    become_client_of(m_port);
    const auto outcome = sale_outcome(rid);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->sale_ref, "S20250131-001");
    {
        ScopedRequestId same_checkout(rid);
        EXPECT_EQ(sell_one().sale_ref, "S20250131-001");
    }
    EXPECT_EQ(sales_and_stock(), std::make_pair(std::int64_t{1}, 4.0));

    // Only writes leave an answer in the file; asking and reading do not.
    ScopedLocalExecution main_till;
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM lan_answers")->integer("n"), 1);
}

TEST_F(MisbehavingMainTill, StoredAnswersKeepTheMostRecentOnly) {
    in_transaction([] {
        for (int i = 1; i <= STORED_ANSWERS_KEPT + 3; ++i)
            store_answer("rid-" + std::to_string(i), "{}");
    });
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM lan_answers")->integer("n"), STORED_ANSWERS_KEPT);
    EXPECT_FALSE(stored_answer("rid-3"));
    EXPECT_TRUE(stored_answer("rid-4"));
    EXPECT_TRUE(stored_answer("rid-" + std::to_string(STORED_ANSWERS_KEPT + 3)));
}

TEST_F(MisbehavingMainTill, ARequestTheMainTillNeverRanIsReportedAsNotStored) {
    become_client_of(m_port);
    EXPECT_FALSE(sale_outcome(new_request_id()));
    EXPECT_FALSE(remembered_answer(""));

    // A refusal is remembered as a refusal: asking gives the main till's words, and nothing was stored.
    const std::string rid = new_request_id();
    try {
        ScopedRequestId checkout(rid);
        complete_sale({line(m_panadol, "Panadol", 99, 1000)}, "Walk-in", "Cash", 99000, "Sarah");
        FAIL();
    } catch (const MainTillUnreachable&) {
        FAIL() << "a refusal is not a transport failure";
    } catch (const UserError&) {
    }
    EXPECT_THROW(sale_outcome(rid), UserError);
    EXPECT_EQ(sales_and_stock(), std::make_pair(std::int64_t{0}, 5.0));
}

TEST_F(MisbehavingMainTill, AHungMainTillCostsOneWaitThenFailsAtOnceInPlainWords) {
    HungMainTill hung;
    become_client_of(hung.port);
    for (int call = 0; call < 3; ++call) {
        try {
            q("SELECT 1");
            FAIL();
        } catch (const MainTillNoAnswer&) {
            FAIL() << "a read stores nothing";
        } catch (const MainTillUnreachable& e) {
            EXPECT_EQ(std::string(e.what()), std::string(MAIN_TILL_UNREACHABLE));
            EXPECT_EQ(std::string(e.what()).find("(Read)"), std::string::npos);
        }
    }
    // One connection: no second attempt after the wait, and the calls just after fail without waiting again.
    EXPECT_EQ(hung.connections(), 1);
}

// Something else answering on the main till's address with JSON nested 200,000 levels deep: reading it whole
// would run the till out of stack. Reads and the connection test fail in plain words instead.
TEST_F(MisbehavingMainTill, AnAnswerNestedTooDeepIsUnreadableNotACrash) {
    httplib::Server deep;
    const std::string body =
        R"({"ok": true, "name": "Shop", "rows": [)" + std::string(200000, '[') + std::string(200000, ']') + "]}";
    deep.Post(".*",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    const int port = deep.bind_to_any_port("127.0.0.1");
    std::thread serving = testing::serve_in_background(deep);
    become_client_of(port);
    EXPECT_THROW(q("SELECT 1"), MainTillUnreachable);
    const auto [ok, said] = ping_server("127.0.0.1", std::to_string(port), SECRET, 5);
    EXPECT_FALSE(ok);
    EXPECT_NE(said.find("unreadable answer"), std::string::npos) << said;
    deep.stop();
    serving.join();
}

TEST_F(MisbehavingMainTill, AWriteToAHungMainTillMayBeStoredButOneToASwitchedOffMainTillIsNot) {
    {
        HungMainTill hung;
        become_client_of(hung.port);
        EXPECT_THROW(sell_one(), MainTillNoAnswer);
    }
    int closed_port = 0;
    {
        HungMainTill gone;  // bound and closed again: nothing listens there any more
        closed_port = gone.port;
    }
    become_client_of(closed_port);
    try {
        sell_one();
        FAIL();
    } catch (const MainTillNoAnswer&) {
        FAIL() << "nothing was sent, so nothing can have been stored";
    } catch (const MainTillUnreachable& e) {
        EXPECT_EQ(std::string(e.what()), std::string(MAIN_TILL_UNREACHABLE));
    }
    EXPECT_EQ(sales_and_stock(), std::make_pair(std::int64_t{0}, 5.0));
}

TEST_F(MisbehavingMainTill, ADifferentNetworkPasswordIsNamedAsSuch) {
    become_client_of(m_port, "not-the-shops-key");
    try {
        q("SELECT 1");
        FAIL();
    } catch (const NetworkPasswordMismatch& e) {
        EXPECT_STREQ(e.what(),
                     "The network password on this till differs from the main till's. Type the main till's network "
                     "password in Settings → \"🌐  Network & cloud\".");
    }
    EXPECT_EQ(ping_server("127.0.0.1", std::to_string(m_port), "not-the-shops-key"),
              std::make_pair(false, std::string("The network password differs from the main till's.")));
}

TEST_F(MisbehavingMainTill, ACancelledWaitOnASaleSaysItMayBeStored) {
    HungMainTill hung;
    become_client_of(hung.port);
    // The cancelled calls go on by themselves, as they do behind the window; joined before the test ends.
    struct LeftRunning {
        std::vector<std::thread> calls;
        ~LeftRunning() {
            set_call_waiter(nullptr);
            for (auto& t : calls)
                t.join();
        }
    } left;
    set_call_waiter([&left](std::function<Json()> run) -> std::optional<Json> {
        left.calls.emplace_back([run] {
            try {
                run();
            } catch (...) {
            }
        });
        return std::nullopt;  // the person pressed Cancel at once
    });
    const std::string rid = new_request_id();
    try {
        ScopedRequestId checkout(rid);
        sell_one();
        FAIL();
    } catch (const MainTillNoAnswer& e) {
        EXPECT_EQ(e.rid, rid);
    }
    EXPECT_THROW(q("SELECT 1"), MainTillUnreachable);
}

}  // namespace
}  // namespace tarvelo
