/*
 * Checks the period report, the owner's text, the commission and staff reports and the balance
 * sheet against figures worked out by hand. Each test builds its own products and sales through
 * the same calls a till would make, adds expenses, invoices or payroll by SQL where needed, then
 * compares the totals. The test clock decides which day a sale belongs to, so it must be set
 * before the sale is completed. Voided sales appear throughout, because they must drop out of
 * revenue, cost and staff figures while their goods return to stock.
 */
#include <gtest/gtest.h>

#include "agency/indexes.h"
#include "foundation/clock.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "reporting/dayend.h"
#include "reporting/period.h"
#include "reporting_fixture.h"
#include "tax/tax_engine.h"

namespace tarvelo {
namespace {

using PeriodTest = testing::ReportingTest;
using testing::Item;

// Builds a service line of quantity 1, so the line total equals the unit price. With empty splits
// the commission goes to the line's staff at the product's own rate, and with no line staff either
// it falls to the person on the sale.
CartLine service_line(std::int64_t id, const std::string& name, double price, std::vector<CommissionSplit> splits,
                      const std::string& staff = "") {
    CartLine l;
    l.product_id = id;
    l.product_name = name;
    l.qty = 1;
    l.unit_price = price;
    l.line_total = price;
    l.kind = "Service";
    l.staff = staff;
    l.commissions = std::move(splits);
    return l;
}

// Every method class, a discount, a void and expenses inside and outside the period.
TEST_F(PeriodTest, PeriodFiguresClassMethodsAndLeaveVoidedGoodsOutOfCost) {
    auto id = item({.name = "Syrup", .price = 1000, .stock = 100, .cost = 400});
    // Puts the following sales in the middle of January. The clock moves to 1 February further
    // down to make one sale that the report must leave out.
    set_test_clock("2025-01-15T09:00:00");
    struct Sold {
        std::string method;
        double qty;
        double discount;
    };
    // Quantities differ per method so that a sale put in the wrong class changes a total by a
    // recognisable amount. They add up to 22 units, which is 22,000 before the discount of 100.
    const Sold sold[] = {{"Cash", 1, 100},        {"cash", 1, 0},  {"Mobile Money", 2, 0},    {"Card", 3, 0},
                         {"Bank Transfer", 4, 0}, {"Split", 5, 0}, {"Credit / Account", 6, 0}};
    for (const auto& s : sold)
        complete_sale({line(id, "Syrup", s.qty, 1000)}, "W", s.method, 0, "Jane", s.discount);
    auto gone = complete_sale({line(id, "Syrup", 7, 1000)}, "W", "Cash", 7000, "Jane");
    void_sale(sale_id(gone.sale_ref), "wrong", "Boss");
    set_test_clock("2025-02-01T09:00:00");
    complete_sale({line(id, "Syrup", 9, 1000)}, "W", "Cash", 9000, "Jane");  // after the period
    // The first and last day of January both count, giving 500 + 250.5 = 750.5, while the expense
    // of 1 February stays out.
    ex("INSERT INTO expenses (expense_date, total) VALUES ('2025-01-02', 500), ('2025-01-31', 250.5), "
       "('2025-02-01', 9999)");

    auto p = period_report("2025-01-01", "2025-01-31");
    EXPECT_DOUBLE_EQ(p.sales, 21900);
    EXPECT_EQ(p.tx, 7);
    EXPECT_DOUBLE_EQ(p.discount, 100);
    // The two cash sales give 1,000 - 100 and 1,000. The discount comes off the method that paid.
    EXPECT_DOUBLE_EQ(p.cash, 1900);  // "cash" in lower case too
    EXPECT_DOUBLE_EQ(p.momo_total, 2000);
    // Bank transfers join cards: 3,000 + 4,000. The split sale of 5,000 and the credit sale of
    // 6,000 are in total sales but in no method, so the method figures do not add up to 21,900.
    EXPECT_DOUBLE_EQ(p.card, 7000);  // card and bank; split and credit in none
    EXPECT_EQ(p.voids_n, 1);
    EXPECT_DOUBLE_EQ(p.voids_s, 7000);
    // 22 units at 400: the 7 units of the voided sale went back to stock and are no cost.
    EXPECT_DOUBLE_EQ(p.cogs, 8800);
    EXPECT_DOUBLE_EQ(p.cogs, cost_of_goods("2025-01-01", "2025-01-31"));
    EXPECT_DOUBLE_EQ(p.expenses, 750.5);
    // Gross is 21,900 - 8,800 = 13,100, and taking off expenses of 750.5 leaves the net.
    EXPECT_DOUBLE_EQ(p.gross, 13100);
    EXPECT_DOUBLE_EQ(p.net, 12349.5);
    ASSERT_EQ(p.top.size(), 1u);
    EXPECT_EQ(p.top[0].name, "Syrup");
    EXPECT_DOUBLE_EQ(p.top[0].qty, 22);
    EXPECT_DOUBLE_EQ(p.top[0].revenue, 22000);  // line totals, before the order discount
    ASSERT_EQ(p.staff.size(), 1u);              // no commissions: the cashiers
    EXPECT_EQ(p.staff[0].person, "Jane");
    // Clients counts sales here, not distinct customers: seven sales that were not voided.
    EXPECT_EQ(p.staff[0].clients, 7);
    EXPECT_DOUBLE_EQ(p.staff[0].revenue, 21900);
    EXPECT_EQ(p.staff[0].commission, 0);
}

TEST_F(PeriodTest, QuietPeriodGivesZerosAndAShortOwnersText) {
    set_setting("company_name", "Kato Pharmacy");
    auto p = period_report("2024-06-01", "2024-06-30");
    EXPECT_EQ(p.sales + p.discount + p.cash + p.momo_total + p.card + p.voids_s + p.cogs + p.expenses, 0);
    EXPECT_EQ(p.tx + p.voids_n, 0);
    EXPECT_TRUE(p.top.empty());
    EXPECT_TRUE(p.staff.empty());
    EXPECT_TRUE(p.momo.empty());
    // The void, top product and mobile money sections are left out when they have nothing to show,
    // while the main figures still print as zeros. The closing line takes its time from the test
    // clock, not from the period.
    EXPECT_EQ(business_report_text("2024-06-01", "2024-06-30"),
              "*Kato Pharmacy - Business report*\n"
              "Period: 2024-06-01 to 2024-06-30\n"
              "\n"
              "Sales: UGX 0  (0 sales)\n"
              "  Cash: UGX 0\n"
              "  Mobile Money: UGX 0\n"
              "  Card / Bank: UGX 0\n"
              "Discounts given: UGX 0\n"
              "\n"
              "Cost of goods: UGX 0\n"
              "Expenses: UGX 0\n"
              "*Gross profit: UGX 0*\n"
              "*Net profit: UGX 0*\n"
              "\n"
              "Generated 2025-01-31 10:00 - Tarvelo Business Manager");
    set_setting("company_name", "");
    // A blank company name becomes a general one, and the third argument replaces the dates in the
    // period line. The 52 characters reach exactly to the end of the word Sales.
    EXPECT_EQ(business_report_text("2024-06-01", "2024-06-01", "Today").substr(0, 52),
              "*My business - Business report*\nPeriod: Today\n\nSales");
}

TEST_F(PeriodTest, OwnersTextWithVoidsTopProductsAndMobileMoney) {
    set_setting("company_name", "Kato Pharmacy");
    std::vector<std::int64_t> ids;
    std::vector<CartLine> all;
    // P1 to P6 sell at 100 to 600 and cost half of that, so one of each makes a basket of 2,100
    // costing 1,050.
    for (int k = 1; k <= 6; ++k) {
        const std::string name = "P" + std::to_string(k);
        ids.push_back(item({.name = name, .price = 100.0 * k, .stock = 10, .cost = 50.0 * k}));
        all.push_back(line(ids.back(), name, 1, 100.0 * k));
    }
    complete_sale(all, "W", "Cash", 2100, "Jane");
    complete_sale({line(ids[0], "P1", 2.5, 100)}, "W", "Mobile Money", 250, "Jane", 0.0, "", "", "", "MTN", "T1");
    // This sale has a reference but no provider, and it was paid in cash. It therefore appears in
    // the provider list without adding to the mobile money total.
    complete_sale({line(ids[1], "P2", 1, 200)}, "W", "Cash", 200, "Jane", 0.0, "", "", "", "", "T9");
    auto gone = complete_sale({line(ids[2], "P3", 1, 300)}, "W", "Cash", 300, "Jane");
    void_sale(sale_id(gone.sale_ref), "x", "Boss");

    auto p = period_report("2025-01-31", "2025-01-31");
    ASSERT_EQ(p.momo.size(), 2u);
    EXPECT_EQ(p.momo[1].provider, "Mobile Money");  // a reference on a cash sale, without a provider
    EXPECT_DOUBLE_EQ(p.momo_total, 250);            // ... is not mobile-money takings
    // The report holds all six products, but the text below lists five and leaves out P3, the
    // lowest at 300.
    EXPECT_EQ(p.top.size(), 6u);

    // Sales are 2,100 + 250 + 200, and cost is 1,050 + 125 + 100 = 1,275. P2 and P4 both reach 400
    // and P2 stands first. A period of one day prints a single date, and whole quantities print
    // without decimals.
    EXPECT_EQ(business_report_text("2025-01-31", "2025-01-31"),
              "*Kato Pharmacy - Business report*\n"
              "Period: 2025-01-31\n"
              "\n"
              "Sales: UGX 2,550  (3 sales)\n"
              "  Cash: UGX 2,300\n"
              "  Mobile Money: UGX 250\n"
              "  Card / Bank: UGX 0\n"
              "Discounts given: UGX 0\n"
              "Voids: 1 (UGX 300)\n"
              "\n"
              "Cost of goods: UGX 1,275\n"
              "Expenses: UGX 0\n"
              "*Gross profit: UGX 1,275*\n"
              "*Net profit: UGX 1,275*\n"
              "\n"
              "*Top products:*\n"
              "• P6 - UGX 600 (1)\n"
              "• P5 - UGX 500 (1)\n"
              "• P2 - UGX 400 (2)\n"
              "• P4 - UGX 400 (1)\n"
              "• P1 - UGX 350 (3.5)\n"
              "\n"
              "*Mobile Money:*\n"
              "• MTN: UGX 250 (1)\n"
              "• Mobile Money: UGX 200 (1)\n"
              "\n"
              "Generated 2025-01-31 10:00 - Tarvelo Business Manager");
}

TEST_F(PeriodTest, StaffFiguresComeFromCommissionsWithASplitLineCountingForEach) {
    auto braids = item({.name = "Braids", .price = 50000, .kind = "Service", .commission_pct = 10});
    // The numbers in the splits are percentages of the line: 33% gives Amina 16,500 and 10% gives
    // Bella 5,000.
    complete_sale({service_line(braids, "Braids", 50000, {{"Amina", 33}, {"Bella", 10}})}, "W", "Cash", 50000, "Jane");
    // Without splits the product's own 10% applies, so Bella earns another 5,000 and ends at
    // 10,000.
    complete_sale({service_line(braids, "Braids", 50000, {}, "Bella")}, "W", "Cash", 50000, "Jane");
    auto gone = complete_sale({service_line(braids, "Braids", 50000, {}, "Cleo")}, "W", "Cash", 50000, "Jane");
    void_sale(sale_id(gone.sale_ref), "x", "Boss");

    auto staff = period_report("2025-01-31", "2025-01-31").staff;
    // Cleo is missing because her one sale was voided.
    ASSERT_EQ(staff.size(), 2u);
    EXPECT_EQ(staff[0].person, "Amina");
    EXPECT_EQ(staff[0].clients, 1);
    // Each person in a split is credited with the whole 50,000. Staff revenue here adds up to
    // 150,000 against real sales of 100,000, so it must not be summed as turnover.
    EXPECT_DOUBLE_EQ(staff[0].revenue, 50000);
    EXPECT_DOUBLE_EQ(staff[0].commission, 16500);
    EXPECT_EQ(staff[1].person, "Bella");
    EXPECT_EQ(staff[1].clients, 2);
    EXPECT_DOUBLE_EQ(staff[1].revenue, 100000);
    EXPECT_DOUBLE_EQ(staff[1].commission, 10000);

    auto c = commission_report("2025-01-31", "2025-01-31");
    ASSERT_EQ(c.rows.size(), 1u);  // the sale's own staff is empty: the cashier takes the sale
    EXPECT_EQ(c.rows[0].person, "Jane");
    EXPECT_EQ(c.rows[0].sales, 2);
    EXPECT_DOUBLE_EQ(c.rows[0].revenue, 100000);
    // This report groups by the person on the sale, so all commissions of both sales, 16,500 +
    // 5,000 + 5,000, stand under Jane and the revenue is not counted twice.
    EXPECT_DOUBLE_EQ(c.rows[0].commission, 26500);
    EXPECT_DOUBLE_EQ(c.total, 26500);
}

TEST_F(PeriodTest, WithoutCommissionsStaffFallBackToCashiers) {
    auto id = item({.name = "Syrup", .price = 1000, .stock = 100, .cost = 400});
    complete_sale({line(id, "Syrup", 1, 1000)}, "W", "Cash", 1000, "Jane");
    complete_sale({line(id, "Syrup", 2, 1000)}, "W", "Cash", 2000, "Jane");
    complete_sale({line(id, "Syrup", 5, 1000)}, "W", "Cash", 5000, "Peter");
    // A sale without a cashier is still reported, under a dash.
    complete_sale({line(id, "Syrup", 4, 1000)}, "W", "Cash", 4000, "");
    auto staff = period_report("2025-01-31", "2025-01-31").staff;
    ASSERT_EQ(staff.size(), 3u);
    // The order follows revenue, 5,000 then 4,000 then 3,000, so Jane comes last although she has
    // the most sales.
    EXPECT_EQ(staff[0].person, "Peter");
    EXPECT_EQ(staff[1].person, "-");
    EXPECT_EQ(staff[2].person, "Jane");
    EXPECT_EQ(staff[2].clients, 2);
    EXPECT_DOUBLE_EQ(staff[2].revenue, 3000);
    EXPECT_EQ(staff[2].commission, 0);
    // The fallback to cashiers belongs to the period report. The commission report stays empty
    // when nobody earned commission.
    EXPECT_TRUE(commission_report("2025-01-31", "2025-01-31").rows.empty());
}

TEST_F(PeriodTest, StaffPerformanceOrdersByRevenueThenClientsThenName) {
    auto id = item({.name = "Syrup", .price = 1000, .stock = 100, .cost = 400});
    auto braids = item({.name = "Braids", .price = 2000, .kind = "Service", .commission_pct = 10});
    // Xena: two sales of 1,000 through the sale's staff; Yusuf and Amy one of 2,000 each; Zed 500.
    complete_sale({line(id, "Syrup", 1, 1000)}, "W", "Cash", 1000, "Jane", 0.0, "", "", "", "", "", "Xena");
    // Half a unit at 2,000 gives Xena the same 1,000 as her first sale, and makes her item count
    // 1.5.
    complete_sale({line(id, "Syrup", 0.5, 2000)}, "W", "Cash", 1000, "Jane", 0.0, "", "", "", "", "", "Xena");
    complete_sale({line(id, "Syrup", 2, 1000)}, "W", "Cash", 2000, "Yusuf");
    complete_sale({service_line(braids, "Braids", 2000, {})}, "W", "Cash", 2000, "Jane", 0.0, "", "", "", "", "",
                  "Amy");
    // A staff name of blanks counts as no name, and the cashier is empty as well, so this sale
    // goes to the dash row.
    complete_sale({line(id, "Syrup", 1, 500)}, "W", "Cash", 500, "", 0.0, "", "", "", "", "", "  ");
    auto gone = complete_sale({line(id, "Syrup", 9, 1000)}, "W", "Cash", 9000, "Zed");
    void_sale(sale_id(gone.sale_ref), "x", "Boss");

    auto s = staff_performance("2025-01-31", "2025-01-31");
    ASSERT_EQ(s.rows.size(), 4u);
    // Three people tie at 2,000. Xena leads with two clients, and Amy stands before Yusuf by name
    // because each has one.
    const std::vector<std::string> order = {"Xena", "Amy", "Yusuf", "-"};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(s.rows[i].person, order[i]) << i;
    EXPECT_EQ(s.rows[0].clients, 2);
    EXPECT_DOUBLE_EQ(s.rows[0].items, 1.5);
    EXPECT_DOUBLE_EQ(s.rows[0].revenue, 2000);
    EXPECT_DOUBLE_EQ(s.rows[1].commission, 200);
    EXPECT_DOUBLE_EQ(s.rows[1].items, 1);
    // The dash row counts as a person. The totals are 2 + 1 + 1 + 1 clients, 1.5 + 1 + 2 + 1 items
    // and three times 2,000 plus 500.
    EXPECT_EQ(s.totals.people, 4);
    EXPECT_EQ(s.totals.clients, 5);
    EXPECT_DOUBLE_EQ(s.totals.items, 5.5);
    EXPECT_DOUBLE_EQ(s.totals.revenue, 6500);
    EXPECT_DOUBLE_EQ(s.totals.commission, 200);
    EXPECT_EQ(s.totals.top, "Xena");

    auto c = commission_report("2025-01-31", "2025-01-31");
    // Only Amy sold something that carries commission: 10% of 2,000.
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.rows[0].person, "Amy");

    auto none = staff_performance("2024-01-01", "2024-01-31");
    EXPECT_TRUE(none.rows.empty());
    EXPECT_EQ(none.totals.top, "-");
    EXPECT_EQ(none.totals.people, 0);
}

TEST_F(PeriodTest, BalanceSheetAddsWhatIsOwnedAndOwedAndReportsTheGap) {
    auto goods = item({.name = "Syrup", .price = 1000, .stock = 10, .cost = 400});
    // A product with an empty kind is valued as goods, so Unkinded adds 2 x 50, while the service
    // and the inactive product add nothing.
    ex("INSERT INTO products (name, cost_price, stock_qty, kind) VALUES ('Massage', 100, 5, 'Service'), "
       "('Unkinded', 50, 2, ''), ('Hidden', 999, 3, 'Product')");
    ex("UPDATE products SET active = 0 WHERE name = 'Hidden'");
    complete_sale({line(goods, "Syrup", 2, 1000)}, "W", "Cash", 2000, "Jane");
    auto gone = complete_sale({line(goods, "Syrup", 3, 1000)}, "W", "Cash", 3000, "Jane");
    void_sale(sale_id(gone.sale_ref), "x", "Boss");
    // Debtors are what remains unpaid: 68,000 + 6,000 + 0 = 74,000.
    ex("INSERT INTO invoices (total, paid_amount, status) VALUES (118000, 50000, 'Unpaid'), (10000, 4000, "
       "'Partially Paid'), (5000, 5000, 'Paid')");
    // The kind decides the balance sheet line: efloat goes to floats and cash to the drawer.
    // Inactive accounts are skipped.
    ex("INSERT INTO float_accounts (name, kind, balance, active) VALUES ('MTN', 'efloat', 300000, 1), "
       "('Old', 'efloat', 999, 0), ('Drawer', 'cash', 50000, 1)");
    ex("INSERT INTO fixed_assets (name, cost, active) VALUES ('Fridge', 800000, 1), ('Counter', 200000, 1), "
       "('Scrapped', 5, 0)");
    ex("INSERT INTO liabilities (name, amount, active) VALUES ('Loan', 500000, 1), ('Repaid', 77, 0)");
    ex("INSERT INTO capital_txns (kind, amount) VALUES ('Capital in', 1000000), ('Drawing', 100000)");
    ex("INSERT INTO expenses (expense_date, total) VALUES ('2025-01-31', 300)");
    // Payroll costs the gross plus the employer's contribution, 1,100 in all.
    ex("INSERT INTO payroll (period, gross, nssf_employer) VALUES ('2025-01', 1000, 100)");
    ex("INSERT INTO float_txns (amount, commission) VALUES (10000, 250)");

    auto b = balance_sheet();
    EXPECT_DOUBLE_EQ(b.stock, 8 * 400 + 2 * 50);  // services and inactive products never count
    EXPECT_DOUBLE_EQ(b.debtors, 74000);
    EXPECT_DOUBLE_EQ(b.floats, 300000);
    EXPECT_DOUBLE_EQ(b.cash_drawer, 50000);
    ASSERT_EQ(b.fixed_assets.size(), 2u);
    // Counter is listed first although Fridge was inserted before it.
    EXPECT_EQ(b.fixed_assets[0].text("name"), "Counter");
    EXPECT_DOUBLE_EQ(b.fixed_total, 1000000);
    // 3,300 of stock, 74,000 owed by customers, 300,000 of float, 50,000 in the drawer and
    // 1,000,000 of fixed assets.
    EXPECT_DOUBLE_EQ(b.total_assets, 1427300);
    ASSERT_EQ(b.liabilities.size(), 1u);
    EXPECT_DOUBLE_EQ(b.liab_total, 500000);
    EXPECT_DOUBLE_EQ(b.capital_in, 1000000);
    EXPECT_DOUBLE_EQ(b.drawings, 100000);
    // 2,000 of sales less their goods' 800 (the voided sale's goods are back in stock), 300 of expenses,
    // 1,100 of payroll, plus 250 of agency commission.
    EXPECT_DOUBLE_EQ(b.earnings, 50);
    // Capital of 1,000,000 less drawings of 100,000 plus earnings of 50.
    EXPECT_DOUBLE_EQ(b.equity, 900050);
    // The gap is what assets exceed liabilities and equity by: 1,427,300 - 500,000 - 900,050.
    // Amounts entered by hand on one side show up here.
    EXPECT_DOUBLE_EQ(b.gap, 27250);
}

TEST_F(PeriodTest, AgencyCommissionOfAllTimeFollowsEveryChangeAndIsRemadeForAnOlderFile) {
    // With nothing else in the books the earnings are the agency commission alone.
    ex("INSERT INTO float_txns (amount, commission) VALUES (10000, 250), (50000, 700.5), (3000, NULL)");
    // A missing commission counts as 0, so the sum is 250 + 700.5.
    EXPECT_DOUBLE_EQ(balance_sheet().earnings, 950.5);
    ex("UPDATE float_txns SET commission = 300 WHERE amount = 10000");
    ex("UPDATE float_txns SET commission = 49.5 WHERE amount = 3000");
    ex("UPDATE float_txns SET notes = 'checked'");  // no commission changed
    // The first change adds 50 and the one from NULL adds 49.5. The update of the notes must leave
    // the sum alone.
    EXPECT_DOUBLE_EQ(balance_sheet().earnings, 1050);
    ex("DELETE FROM float_txns WHERE amount = 50000");
    EXPECT_DOUBLE_EQ(balance_sheet().earnings, 349.5);

    // A file from before the sum was kept: its transactions are counted when it is made.
    ex("DROP TRIGGER float_commission_on_insert");
    ex("DROP TABLE float_commission_sum");
    // With the trigger and the sum table gone, this row exists in the transactions alone. The 150
    // can reach the earnings only if the rebuild adds up the existing rows: 349.5 + 150 = 499.5.
    ex("INSERT INTO float_txns (amount, commission) VALUES (8000, 150)");
    ensure_agency_indexes();
    EXPECT_DOUBLE_EQ(balance_sheet().earnings, 499.5);
    // One more row shows that inserts are followed again after the rebuild.
    ex("INSERT INTO float_txns (amount, commission) VALUES (1000, 0.5)");
    EXPECT_DOUBLE_EQ(balance_sheet().earnings, 500);

    // Opening the file again keeps the sum as it stands: it is made again only when missing or changed.
    ex("UPDATE float_commission_sum SET commission = commission + 1000");
    init_db();
    EXPECT_DOUBLE_EQ(balance_sheet().earnings, 1500);
}

TEST_F(PeriodTest, BalanceSheetOfAnEmptyShopIsAllZero) {
    auto b = balance_sheet();
    EXPECT_EQ(b.total_assets + b.liab_total + b.equity + b.earnings + b.gap, 0);
    EXPECT_TRUE(b.fixed_assets.empty());
    EXPECT_TRUE(b.liabilities.empty());
}

}  // namespace
}  // namespace tarvelo
