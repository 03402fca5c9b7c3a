#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "inventory/stock_analytics.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

// A small shop counted by hand. The fixture's clock stands at 2025-01-31; 30 days on is 2025-03-02, 60 days back
// 2024-12-02, the 3-month window starts 2024-11-02.
class StockAnalyticsTest : public testing::InitDbTest {
protected:
    struct P {
        const char* name;
        double stock;
        Value reorder;
        Value expiry = nullptr;
        const char* kind = "Product";
        int active = 1;
    };
    struct Sold {
        const char* product;
        const char* day;
        double qty;
        int voided = 0;
    };

    void SetUp() override {
        InitDbTest::SetUp();
        const P products[] = {
            {"Amoxil", 4, 5, "2025-01-24"},     // expired last week
            {"Bandage", 10, 10, "2025-03-02"},  // expires on the 30th day
            {"Cotton", 6, 2, "2025-03-03"},     // the 31st day
            {"Dettol", 0, 5, "2025-02-10"},     // out of stock
            {"Eye drops", 3, 3},                // sold only in a voided sale
            {"Fluid", 8, nullptr},              // last sold 90 days ago, no reorder level
            {"Gauze", 2, ""},                   // last sold on the dead-stock cutoff day, empty reorder level
            {"Haircut", 0, 5, nullptr, "Service"},
            {"Iodine", 4, 5},                               // first sold 10 days ago
            {"Jelly", 5, 1},                                // sold only before the window
            {"Kit", 0, 0},                                  // reorder level 0
            {"Lotion", 9, 20, "2024-12-01", "Product", 0},  // inactive
            {"aspirin", 1, 5},                              // lower case: sorts after every capital
            {"Mask", 7, 5, nullptr, ""},                    // empty kind counts as a product
        };
        for (const auto& p : products)
            m_ids[p.name] = *ex(
                "INSERT INTO products (name, stock_qty, reorder_level, expiry_date, kind, active, selling_price, unit) "
                "VALUES (?, ?, ?, ?, ?, ?, 100, 'pcs')",
                {p.name, p.stock, p.reorder, p.expiry, p.kind, p.active});
        const Sold sales[] = {
            {"Amoxil", "2025-01-16", 3}, {"Eye drops", "2025-01-30", 5, 1}, {"Fluid", "2024-11-02", 3},
            {"Gauze", "2024-12-02", 4},  {"Iodine", "2025-01-21", 2},       {"Iodine", "2025-01-28", 4},
            {"Jelly", "2024-10-01", 7},  {"Haircut", "2025-01-30", 1},      {"Lotion", "2025-01-30", 2},
            {"Mask", "2025-01-02", 15},
        };
        for (const auto& s : sales) {
            const auto sale =
                *ex("INSERT INTO sales (sale_ref, sale_date, voided, total) VALUES ('S', ?, ?, 0)", {s.day, s.voided});
            ex("INSERT INTO sale_items (sale_id, product_id, product_name, qty, unit_price, line_total) "
               "VALUES (?, ?, ?, ?, 100, 0)",
               {sale, m_ids[s.product], s.product, s.qty});
        }
    }

    static std::vector<std::string> names(const std::vector<Row>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.text("name"));
        return out;
    }

    std::map<std::string, std::int64_t> m_ids;
};

TEST_F(StockAnalyticsTest, ExpiringSoonTakesPastDatesAndTheLastDayButNotTheNextOrEmptyStock) {
    const auto rows = expiring_soon(30);
    EXPECT_EQ(names(rows), (std::vector<std::string>{"Amoxil", "Bandage"}));
    EXPECT_EQ(rows[0].text("expiry_date"), "2025-01-24");
    EXPECT_DOUBLE_EQ(rows[1].num("stock_qty"), 10);
    EXPECT_EQ(names(expiring_soon(31)), (std::vector<std::string>{"Amoxil", "Bandage", "Cotton"}));
    EXPECT_EQ(names(expiring_soon(0)), (std::vector<std::string>{"Amoxil"}));
}

TEST_F(StockAnalyticsTest, DeadStockPutsTheNeverSoldFirstAndKeepsTheCutoffDayOut) {
    const auto rows = dead_stock(60);
    // Voided sales do not count: the eye drops were never sold.
    EXPECT_EQ(names(rows), (std::vector<std::string>{"Bandage", "Cotton", "Eye drops", "aspirin", "Jelly", "Fluid"}));
    EXPECT_TRUE(rows[2]["last_sold"].is_null());
    EXPECT_EQ(rows[4].text("last_sold"), "2024-10-01");
    EXPECT_EQ(rows[5].text("last_sold"), "2024-11-02");
    EXPECT_EQ(rows[5].integer("id"), m_ids["Fluid"]);
    EXPECT_DOUBLE_EQ(rows[5].num("selling_price"), 100);
    // One day shorter and the gauze, sold on 2024-12-02, is dead too.
    EXPECT_EQ(names(dead_stock(59)).size(), 7u);
}

TEST_F(StockAnalyticsTest, RestockingGuideMatchesTheFiguresWorkedByHand) {
    const auto rows = amc_restock(3, 2);
    struct Want {
        const char* name;
        double amc;
        std::optional<double> mos;
        std::int64_t suggest;
        std::optional<std::string> last_sale;
    } want[] = {
        // 6 sold in 10 days, averaged over half a month: 12 a month; 4 on hand is 0.3 months; 24 - 4 = 20.
        {"Iodine", 12.0, 0.3, 20, "2025-01-28"},
        // 15 sold 29 days ago: 15 / (29 / 30) = 15.5; 7 / 15.517 = 0.45; 31.03 - 7 = 24.03 -> 25.
        {"Mask", 15.5, 0.5, 25, "2025-01-02"},
        // 3 sold, first 15 days ago: 6 a month; 4 / 6 = 0.67; 12 - 4 = 8.
        {"Amoxil", 6.0, 0.7, 8, "2025-01-16"},
        // 4 over 60 days of life = 2 a month; 2 on hand is 1 month; 4 - 2 = 2.
        {"Gauze", 2.0, 1.0, 2, "2024-12-02"},
        // 3 sold on the window's first day over the whole 3 months: 1 a month; 8 on hand covers 8 months.
        {"Fluid", 1.0, 8.0, 0, "2024-11-02"},
        // Nothing sells: by name, capitals first; voided sales and sales before the window count for nothing.
        {"Bandage", 0, std::nullopt, 0, std::nullopt},
        {"Cotton", 0, std::nullopt, 0, std::nullopt},
        {"Dettol", 0, std::nullopt, 0, std::nullopt},
        {"Eye drops", 0, std::nullopt, 0, std::nullopt},
        {"Jelly", 0, std::nullopt, 0, "2024-10-01"},
        {"Kit", 0, std::nullopt, 0, std::nullopt},
        {"aspirin", 0, std::nullopt, 0, std::nullopt},
    };
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_DOUBLE_EQ(rows[i].amc, want[i].amc);
        EXPECT_EQ(rows[i].mos, want[i].mos);
        EXPECT_EQ(rows[i].suggest, want[i].suggest);
        EXPECT_EQ(rows[i].last_sale, want[i].last_sale);
    }
    EXPECT_EQ(rows[0].id, m_ids["Iodine"]);
    EXPECT_EQ(rows[0].unit, "pcs");
    EXPECT_DOUBLE_EQ(rows[0].stock_qty, 4);
}

TEST_F(StockAnalyticsTest, ReorderListPutsLevelZeroFirstThenTheLowestShareAndLeavesServicesOut) {
    const auto rows = reorder_list();
    EXPECT_EQ(names(rows),
              (std::vector<std::string>{"Kit", "Dettol", "aspirin", "Amoxil", "Iodine", "Bandage", "Eye drops"}));
    EXPECT_DOUBLE_EQ(rows[3].num("reorder_level"), 5);
    EXPECT_EQ(rows[3].text("unit"), "pcs");
}

class EmptyShop : public testing::InitDbTest {};

TEST_F(EmptyShop, AnalysesGiveEmptyAnswers) {
    EXPECT_TRUE(expiring_soon().empty());
    EXPECT_TRUE(dead_stock().empty());
    EXPECT_TRUE(amc_restock().empty());
    EXPECT_TRUE(reorder_list().empty());
}

}  // namespace
}  // namespace tarvelo
