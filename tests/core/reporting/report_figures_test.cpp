/*
 * Checks the figures behind the reports, namely profit and loss, the list of sales and the stock
 * valuation, on the ready-made shop of the fixture. Extra rows are inserted only where a rule
 * needs them, such as payroll, an old expense or a product without a price. The comments beside
 * the totals show how each is made up.
 */
#include <gtest/gtest.h>

#include "report_shop.h"
#include "reporting/report_figures.h"

namespace tarvelo {
namespace {

using ReportFiguresTest = testing::ReportShopTest;

TEST_F(ReportFiguresTest, ProfitAndLossOverAllDataTakesPayrollOff) {
    ex("INSERT INTO payroll (employee_name, period, gross, nssf_employer) VALUES ('Amina', '2025-01', 2000, 200)");
    // This expense lies outside January, and it counts because profit_and_loss takes no period.
    // With the shop's own 1,000 it makes 1,500.
    ex("INSERT INTO expenses (expense_date, total) VALUES ('2024-12-01', 500)");
    const ProfitAndLoss p = profit_and_loss();
    EXPECT_DOUBLE_EQ(p.revenue, 15400);  // 5,000 + 10,400; the voided 2,500 left out
    EXPECT_DOUBLE_EQ(p.cogs, 9300);      // 8 Panadol at 600 and 3 Amoxicillin at 1,500
    EXPECT_DOUBLE_EQ(p.gross, 6100);
    EXPECT_DOUBLE_EQ(p.expenses, 1500);
    EXPECT_DOUBLE_EQ(p.payroll, 2200);
    // 6,100 of gross profit less 1,500 of expenses and 2,200 of payroll, which is the gross of
    // 2,000 plus the employer's 200.
    EXPECT_DOUBLE_EQ(p.net, 2400);
}

TEST_F(ReportFiguresTest, SalesListHoldsVoidedSalesNewestFirst) {
    const auto rows = sales_list("2025-01-31", "2025-01-31");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].voided);
    EXPECT_DOUBLE_EQ(rows[0].total, 2500);
    EXPECT_EQ(rows[1].payment_method, "Card");
    EXPECT_DOUBLE_EQ(rows[1].total, 900);
    EXPECT_EQ(rows[3].served_by, "Cashier A");
    double sum = 0;
    for (const auto& r : rows)
        sum += r.total;
    // The sum includes the voided 2,500. Anyone totalling this list as revenue must skip voided
    // rows to arrive at 10,400.
    EXPECT_DOUBLE_EQ(sum, 12900);
    EXPECT_EQ(sales_list("2025-01-30", "2025-01-31").size(), 5u);
    EXPECT_EQ(sales_list("2025-02-01", "2025-02-28").size(), 0u);
}

TEST_F(ReportFiguresTest, InventoryValuationAtCostAndAtSellingPrice) {
    // The free sample has a selling price of 0, where a margin would divide by zero, and the
    // inactive product must not appear.
    ex("INSERT INTO products (name, category, selling_price, cost_price, stock_qty, active) VALUES "
       "('Free sample', 'Z', 0, 50, 4, 1), ('Brush', 'Z', 1000, 800, 1, 1), ('Gone', 'Z', 1, 1, 100, 0)");
    const auto v = inventory_valuation();
    EXPECT_DOUBLE_EQ(v.at_cost, 128700);     // 55,200 + 70,500 + 2,000 + 200 + 800
    EXPECT_DOUBLE_EQ(v.at_selling, 215500);  // 92,000 + 117,500 + 5,000 + 0 + 1,000
    EXPECT_DOUBLE_EQ(v.potential_profit, 86800);
    ASSERT_EQ(v.rows.size(), 5u);
    struct Expect {
        const char* name;
        double cost_value, sell_value, margin;
    };
    // Rows run from the highest value at cost to the lowest. Margin is a share of the selling
    // price, so Vitamin C gives 3,000 / 5,000 = 60%, and the unpriced sample gives 0.
    const Expect expected[] = {{"Amoxicillin 500mg capsules 10s", 70500, 117500, 40},
                               {"Panadol 500mg", 55200, 92000, 40},
                               {"Vitamin C", 2000, 5000, 60},
                               {"Brush", 800, 1000, 20},
                               {"Free sample", 200, 0, 0}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(v.rows[i].name, expected[i].name);
        EXPECT_DOUBLE_EQ(v.rows[i].cost_value, expected[i].cost_value);
        EXPECT_DOUBLE_EQ(v.rows[i].sell_value, expected[i].sell_value);
        EXPECT_DOUBLE_EQ(v.rows[i].margin_pct, expected[i].margin);
    }
}

}  // namespace
}  // namespace tarvelo
