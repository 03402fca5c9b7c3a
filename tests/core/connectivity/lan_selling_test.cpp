#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connectivity/lan.h"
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
    void SetUp() override {
        SellingTest::SetUp();
        for (const char* name : {"Panadol", "ORS", "Zinc"}) {
            auto id = *ex("INSERT INTO products (name, selling_price) VALUES (?, 1000)", {name});
            add_batch(id, RECEIVED, "LOT-" + std::string(name), "2027-01-01", 600);
            m_products.push_back(id);
        }
        set_net_config("server", "", DEFAULT_PORT, SECRET);
        m_port = start_server_at("127.0.0.1", 0).port;
    }
    static constexpr double RECEIVED = 250;
    std::vector<std::int64_t> m_products;
    int m_port = 0;
};

TEST_F(SellingMainTill, AClientTillsSaleIsStoredAtTheMainTill) {
    set_net_config("client", "127.0.0.1", m_port, SECRET);
    use_network_config();
    ASSERT_TRUE(is_client());
    SaleResult r = complete_sale({line(m_products[0], "Panadol", 2, 1000)}, "Walk-in", "Cash", 5000, "Sarah");
    EXPECT_EQ(r.sale_ref, "S20250131-001");
    EXPECT_DOUBLE_EQ(r.total, 2000);
    EXPECT_DOUBLE_EQ(r.change, 3000);
    add_stock(m_products[1], 5, "Purchase", "top up");
    add_batch(m_products[2], 10, "Z-2", "2026-06-30", 400);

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
    EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE id = ?", {m_products[0]})->num("stock_qty"), RECEIVED);
}

// Eight tills selling the same few products at once through the main till.
TEST_F(SellingMainTill, EightTillsSellingAtOnceNeverOversellOrDoubleASale) {
    constexpr int TILLS = 8, SALES_EACH = 100;
    std::mutex m;
    std::vector<std::string> refs;
    int refused = 0;
    std::vector<std::string> other_errors;

    std::vector<std::thread> tills;
    for (int t = 0; t < TILLS; ++t) {
        tills.emplace_back([&, t] {
            RpcClient till(_net_target("127.0.0.1", m_port), SECRET);
            for (int i = 0; i < SALES_EACH; ++i) {
                const auto a = m_products[static_cast<std::size_t>((t + i) % 3)];
                const auto b = m_products[static_cast<std::size_t>((t + i + 1) % 3)];
                const std::vector<CartLine> cart = {line(a, "A", 1, 1000), line(b, "B", 1, 1000)};
                Json args = Json::array({cart_to_json(cart), "Walk-in", "Cash", 2000, "Till " + std::to_string(t)});
                try {
                    auto answer = till.call("/call", Json{{"fn", "complete_sale"}, {"args", args}});
                    std::lock_guard lock(m);
                    refs.push_back(answer["result"][0].get<std::string>());
                } catch (const UserError& e) {
                    std::lock_guard lock(m);
                    if (std::string(e.what()).starts_with("Only "))
                        ++refused;
                    else
                        other_errors.push_back(e.what());
                }
            }
        });
    }
    for (auto& t : tills)
        t.join();

    EXPECT_TRUE(other_errors.empty()) << other_errors.front();
    EXPECT_EQ(static_cast<int>(refs.size()) + refused, TILLS * SALES_EACH);
    EXPECT_GT(refs.size(), 300u);  // 750 units in stock, two a sale
    EXPECT_GT(refused, 0);
    const std::set<std::string> unique(refs.begin(), refs.end());
    EXPECT_EQ(unique.size(), refs.size());
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), static_cast<std::int64_t>(refs.size()));
    EXPECT_EQ(q1("SELECT COUNT(DISTINCT sale_ref) AS n FROM sales")->integer("n"),
              static_cast<std::int64_t>(refs.size()));
    for (auto id : m_products) {
        const double left = q1("SELECT stock_qty FROM products WHERE id = ?", {id})->num("stock_qty");
        const double sold =
            q1("SELECT COALESCE(SUM(qty), 0) AS n FROM sale_items WHERE product_id = ?", {id})->num("n");
        const double in_lots =
            q1("SELECT SUM(qty_remaining) AS n FROM product_batches WHERE product_id = ?", {id})->num("n");
        EXPECT_GE(left, 0);
        EXPECT_DOUBLE_EQ(left + sold, RECEIVED) << id;
        EXPECT_DOUBLE_EQ(in_lots, left) << id;
    }
}

}  // namespace
}  // namespace tarvelo
