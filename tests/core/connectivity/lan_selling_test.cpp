/*
 * Drives sales, stock changes and voids from client tills into a main till in the same process,
 * then checks what its database holds. The fixture stocks three products and starts a server on
 * loopback. Three tests switch the shared configuration to client, so that the ordinary selling
 * functions go over the network, and ScopedLocalExecution brings a thread back to the local
 * database. The last test leaves the configuration as server and runs nine selling threads against
 * the one database.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connectivity/lan.h"
#include "connectivity/main_till_link.h"
#include "connectivity/net_config.h"
#include "core/selling/selling_fixture.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "reporting/dayend.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

constexpr const char* SECRET = "counter-key";

// A main till with a few products received as lots, serving on a port the system picked.
class SellingMainTill : public testing::SellingTest {
protected:
    // start_server_at is given no password, so the configuration has to hold it beforehand. The
    // products and lots go in first, while statements still run locally.
    void SetUp() override {
        SellingTest::SetUp();
        for (const char* name : {"Panadol", "ORS", "Zinc"}) {
            auto id = *ex("INSERT INTO products (name, selling_price) VALUES (?, 1000)", {name});
            // The insert names no stock, so the 250 on hand comes from the lot alone, and the
            // product's counter and the sum over its lots start out equal.
            add_batch(id, RECEIVED, "LOT-" + std::string(name), "2027-01-01", 600);
            m_products.push_back(id);
        }
        set_net_config("server", "", DEFAULT_PORT, SECRET);
        // Port 0 asks for a free port, so DEFAULT_PORT in the configuration is not the one in use;
        // clients must be given m_port.
        m_port = start_server_at("127.0.0.1", 0).port;
    }
    static constexpr double RECEIVED = 250;
    std::vector<std::int64_t> m_products;
    int m_port = 0;
};

TEST_F(SellingMainTill, AClientTillsSaleIsStoredAtTheMainTill) {
    set_net_config("client", "127.0.0.1", m_port, SECRET);
    use_network_config();
    // Without this check a sale that ran locally would give the same figures, and the test would
    // pass with nothing sent.
    ASSERT_TRUE(is_client());
    SaleResult r = complete_sale({line(m_products[0], "Panadol", 2, 1000)}, "Walk-in", "Cash", 5000, "Sarah");
    EXPECT_EQ(r.sale_ref, "S20250131-001");
    EXPECT_DOUBLE_EQ(r.total, 2000);
    EXPECT_DOUBLE_EQ(r.change, 3000);
    add_stock(m_products[1], 5, "Purchase", "top up");
    add_batch(m_products[2], 10, "Z-2", "2026-06-30", 400);

    // From here the queries bypass the link. Of 250 received, two sold leave 248 and five added
    // make 255; the third product has its first lot and Z-2.
    ScopedLocalExecution main_till;
    EXPECT_EQ(q1("SELECT served_by FROM sales WHERE sale_ref = ?", {r.sale_ref})->text("served_by"), "Sarah");
    EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE id = ?", {m_products[0]})->num("stock_qty"), 248);
    EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE id = ?", {m_products[1]})->num("stock_qty"), 255);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM product_batches WHERE product_id = ?", {m_products[2]})->integer("n"), 2);
}

TEST_F(SellingMainTill, TheMainTillsStockErrorReachesTheCashierWordForWord) {
    std::string local_text;
    try {
        ScopedLocalExecution local;
        // 999 exceeds the 250 on hand, so this must throw. The refused sale must leave stock
        // untouched, or the client's attempt below could meet another quantity and another
        // message.
        in_transaction([&] { complete_sale({line(m_products[0], "Panadol", 999, 1000)}, "Walk-in", "Cash", 0, "x"); });
    } catch (const UserError& e) {
        local_text = e.what();
    }
    ASSERT_FALSE(local_text.empty());

    set_net_config("client", "127.0.0.1", m_port, SECRET);
    use_network_config();
    try {
        complete_sale({line(m_products[0], "Panadol", 999, 1000)}, "Walk-in", "Cash", 0, "Sarah");
        FAIL();
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), local_text);
    }
}

TEST_F(SellingMainTill, AVoidAlreadyDoneAtTheMainTillIsRefusedOnTheClientWordForWord) {
    const SaleResult r = complete_sale({line(m_products[0], "Panadol", 3, 1000)}, "Walk-in", "Cash", 3000, "Sarah");
    const auto sale_id = q1("SELECT id FROM sales WHERE sale_ref = ?", {r.sale_ref})->integer("id");
    set_net_config("client", "127.0.0.1", m_port, SECRET);
    use_network_config();
    EXPECT_TRUE(void_sale(sale_id, "wrong item", "moses"));
    try {
        void_sale(sale_id, "again", "moses");
        FAIL();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "This sale is already voided.");
    }
    ScopedLocalExecution main_till;
    // Three sold and three put back make 250; a second void that restocked again would leave 253.
    EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE id = ?", {m_products[0]})->num("stock_qty"), RECEIVED);
}

// Eight client tills and the main till's own screen selling at once. Every cart takes one of a scarce product
// after a line of a plentiful one, so exactly as many sales go through as there are scarce units, every other
// call is refused with the stock message, and a refused cart leaves nothing behind.
TEST_F(SellingMainTill, EightTillsAndTheMainTillSellExactlyTheStockThereIs) {
    constexpr int TILLS = 8, SALES_EACH = 75, MAIN_SALES = 200;
    constexpr int SCARCE = 500;  // of 800 calls
    const auto scarce = *ex("INSERT INTO products (name, selling_price) VALUES ('Scarce', 500)");
    for (int lot = 0; lot < SCARCE / 10; ++lot)  // small lots: many lot boundaries to get wrong
        add_batch(scarce, 10, "S-" + std::to_string(lot), "2027-01-01", 300);
    // Even if all 500 successful sales fell on one of these products, 750 would cover them, so a
    // stock refusal can come from the scarce product alone.
    for (auto id : m_products)
        add_batch(id, 500, "TOP-UP", "2027-06-01", 600);  // 750 each: never short

    std::mutex m;
    std::vector<std::string> refs;
    int refused = 0;
    std::vector<std::string> other_errors;
    // Runs one sale and files its outcome. Exceptions are caught here because one leaving a
    // thread's function would end the process. The lock is taken after the sale returns: held
    // during it, it would make the tills take turns and hide the contention under test.
    auto record = [&](const std::function<std::string()>& sell) {
        try {
            const std::string ref = sell();
            std::lock_guard lock(m);
            refs.push_back(ref);
        } catch (const UserError& e) {
            std::lock_guard lock(m);
            // A cart takes one scarce unit, so a stock refusal is right only when none is left; a
            // message with another count goes to the other errors.
            if (std::string(e.what()) == "Only 0 of Scarce left - another till may have just sold it.")
                ++refused;
            else
                other_errors.push_back(e.what());
        } catch (const std::exception& e) {
            std::lock_guard lock(m);
            other_errors.push_back(e.what());
        }
    };
    auto cart_for = [&](int till, int i) {
        // Spreads the tills over the three products: till 2 on its sixth sale (i = 5) gets 7 % 3 =
        // 1, ORS.
        const auto plenty = m_products[static_cast<std::size_t>((till + i) % 3)];
        return std::vector<CartLine>{line(plenty, "Plenty", 1, 1000), line(scarce, "Scarce", 1, 500)};
    };

    std::latch start(TILLS + 1);
    std::vector<std::thread> tills;
    for (int t = 0; t < TILLS; ++t) {
        tills.emplace_back([&, t] {
            // The process has one configuration, and it must stay server for the main till's own
            // sales, so a till here reaches the server through its own RpcClient instead of
            // complete_sale.
            RpcClient till(_net_target("127.0.0.1", m_port), SECRET);
            start.arrive_and_wait();
            for (int i = 0; i < SALES_EACH; ++i) {
                Json args =
                    Json::array({cart_to_json(cart_for(t, i)), "Walk-in", "Cash", 1500, "Till " + std::to_string(t)});
                // One sale, one request id. On a loaded machine nine tills' sales can queue behind the write lock
                // past a till's answer time-out; the till then asks again with the same id, as the cashier's next
                // press does, and the main till runs the sale once whichever answer gets back.
                const Json payload{{"fn", "complete_sale"}, {"args", args}, {"rid", new_request_id()}};
                record([&] {
                    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                    for (;;) {
                        try {
                            return till.call("/call", payload)["result"][0].get<std::string>();
                        } catch (const MainTillUnreachable&) {
                            if (std::chrono::steady_clock::now() > give_up)
                                throw;
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        }
                    }
                });
            }
        });
    }
    // The main till's own screen, in this process, through the same operation as its cashier.
    tills.emplace_back([&] {
        start.arrive_and_wait();
        for (int i = 0; i < MAIN_SALES; ++i)
            record([&] { return complete_sale(cart_for(TILLS, i), "Walk-in", "Cash", 1500, "Main till").sale_ref; });
    });
    for (auto& t : tills)
        t.join();

    // The message is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(other_errors.empty()) << other_errors.front();
    EXPECT_EQ(refs.size(), static_cast<std::size_t>(SCARCE));
    EXPECT_EQ(refused, TILLS * SALES_EACH + MAIN_SALES - SCARCE);
    EXPECT_EQ(std::set<std::string>(refs.begin(), refs.end()).size(), refs.size());
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), SCARCE);
    EXPECT_EQ(q1("SELECT COUNT(DISTINCT sale_ref) AS n FROM sales")->integer("n"), SCARCE);
    // Two lines per successful cart: 1000 sale items and 1000 stock movements. More would mean
    // that a refused cart left its first line behind.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sale_items")->integer("n"), 2 * SCARCE);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM stock_adjustments WHERE adj_type = 'Sale'")->integer("n"), 2 * SCARCE);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM product_batches WHERE qty_remaining < 0")->integer("n"), 0);

    struct Expect {
        std::int64_t id;
        double received;
    };
    double plenty_sold = 0;
    for (const auto& [id, received] :
         {Expect{m_products[0], 750}, Expect{m_products[1], 750}, Expect{m_products[2], 750}, Expect{scarce, SCARCE}}) {
        const double left = q1("SELECT stock_qty FROM products WHERE id = ?", {id})->num("stock_qty");
        const double sold =
            q1("SELECT COALESCE(SUM(qty), 0) AS n FROM sale_items WHERE product_id = ?", {id})->num("n");
        const double in_lots =
            q1("SELECT SUM(qty_remaining) AS n FROM product_batches WHERE product_id = ?", {id})->num("n");
        // Whole quantities are exact in a double, so plain equality is enough. Sold plus left must
        // give what was received, and the lots must add up to the product's counter.
        EXPECT_EQ(sold + left, received) << id;
        EXPECT_EQ(in_lots, left) << id;
        if (id != scarce)
            plenty_sold += sold;
    }
    EXPECT_EQ(plenty_sold, SCARCE);
    EXPECT_EQ(q1("SELECT stock_qty FROM products WHERE id = ?", {scarce})->num("stock_qty"), 0);
}

}  // namespace
}  // namespace tarvelo
