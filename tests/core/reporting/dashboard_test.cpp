/*
 * Checks dashboard and period figures against data that the tests store themselves. The first half
 * completes sales on chosen days through sale_on, or inserts rows, and compares
 * dashboard_overview, dashboard_trade and voidable_sales with figures worked out by hand. The
 * second half fills the tables with a regular pattern of sales, then holds period_report and
 * best_sellers_of_all_time against plain SQL over the same rows. A voided sale stays stored but
 * adds nothing to the sales figures. Dashboard figures depend on today, so the clock must be back
 * on the fixture's day before they are read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "foundation/clock.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "reporting/dashboard.h"
#include "reporting/dayend.h"
#include "reporting_fixture.h"

namespace tarvelo {
namespace {

using DashboardTest = testing::ReportingTest;
using testing::Item;

// A sale completed on another day of the test clock, which then returns to the fixture's day.
std::string sale_on(const std::string& moment, const std::vector<CartLine>& cart, const std::string& method = "Cash",
                    const std::string& served_by = "Jane", const std::string& staff = "") {
    // The sale takes its day from the test clock, so the clock moves before complete_sale and goes
    // back after it. The payment of 1e9 covers any total used here.
    set_test_clock(moment);
    auto r = complete_sale(cart, "Walk-in", method, 1e9, served_by, 0.0, "", "", "", "", "", staff);
    set_test_clock("2025-01-31T10:00:00");
    return r.sale_ref;
}

// Today's 2 * 1,000 makes 2,000, and the first of January adds 3,000 for the month's 5,000.
// All-time revenue also takes in December's 3,000 and the 7,000 of X1, which makes 15,000. The
// voided 2,000 is in none of these.
TEST_F(DashboardTest, SalesFiguresLeaveOutVoidedSalesWhileRecentSalesKeepThem) {
    const auto panadol = item({.name = "Panadol", .price = 1000, .stock = 100, .cost = 600});
    const auto zinc = item({.name = "Zinc", .price = 500, .stock = 100, .cost = 200});
    const auto amox = item({.name = "Amoxicillin", .price = 3000, .stock = 100, .cost = 2000});
    const std::string last_month = sale_on("2024-12-31T20:00:00", {line(amox, "Amoxicillin", 1, 3000)});
    const std::string early = sale_on("2025-01-01T08:00:00", {line(panadol, "Panadol", 3, 1000)});
    const std::string today = sale_on("2025-01-31T09:00:00", {line(panadol, "Panadol", 2, 1000)}, "Mobile Money");
    const std::string voided = sale_on("2025-01-31T09:30:00", {line(zinc, "Zinc", 4, 500)});
    void_sale(sale_id(voided), "wrong item", "Boss");
    // A day text past the month, stored by hand, stays out of it.
    ex("INSERT INTO sales (sale_ref, sale_date, total, voided) VALUES ('X1', '2025-02-01', 7000, 0)");

    const DashboardOverview o = dashboard_overview(DashboardTrade::Retail);
    EXPECT_DOUBLE_EQ(o.today_sales, 2000);
    EXPECT_EQ(o.clients_today, 1);
    EXPECT_DOUBLE_EQ(o.month_sales, 5000);
    EXPECT_DOUBLE_EQ(o.total_revenue, 15000);
    EXPECT_EQ(o.active_products, 3);

    ASSERT_EQ(o.top.size(), 2u);  // the voided sale's zinc is no best seller
    // X1 has no item lines, so its 7,000 counts as revenue but appears under no product.
    EXPECT_EQ(o.top[0].name, "Panadol");
    EXPECT_DOUBLE_EQ(o.top[0].revenue, 5000);
    EXPECT_DOUBLE_EQ(o.top[0].qty, 5);
    EXPECT_EQ(o.top[1].name, "Amoxicillin");

    // X1 leads the list because it has the latest day, even though that day lies after the
    // clock's.
    ASSERT_EQ(o.recent.size(), 5u);
    EXPECT_EQ(o.recent[0].sale_ref, "X1");
    EXPECT_EQ(o.recent[1].sale_ref, voided);
    EXPECT_TRUE(o.recent[1].voided);
    EXPECT_EQ(o.recent[2].sale_ref, today);
    EXPECT_EQ(o.recent[2].payment_method, "Mobile Money");
    EXPECT_FALSE(o.recent[2].voided);
    EXPECT_EQ(o.recent[3].sale_ref, early);
    EXPECT_EQ(o.recent[4].sale_ref, last_month);
}

// The two counts follow different rules. Low stock takes active goods alone, while active_products
// counts the service as well and so reaches 5 of the 6 rows.
TEST_F(DashboardTest, LowStockCountsActiveGoodsAtOrBelowTheirReorderLevel) {
    struct P {
        const char* name;
        double stock;
        double reorder;
        const char* kind;
        int active;
        bool low;
    };
    const P products[] = {
        {"Gauze", 5, 5, "Product", 1, true},     // at the level
        {"Syringe", 0, 3, "", 1, true},          // empty kind is a product
        {"ORS", -2, 5, "Product", 1, true},      // oversold
        {"Panadol", 6, 5, "Product", 1, false},  // above
        {"Consultation", 0, 5, "Service", 1, false},
        {"Old stock", 0, 5, "Product", 0, false},  // inactive
    };
    // Direct inserts put values such as an empty kind and a negative stock into the table as they
    // stand.
    for (const auto& p : products)
        ex("INSERT INTO products (name, stock_qty, reorder_level, kind, active, unit) VALUES (?, ?, ?, ?, ?, 'pcs')",
           {p.name, p.stock, p.reorder, p.kind, p.active});
    const DashboardOverview o = dashboard_overview(DashboardTrade::Retail);
    EXPECT_EQ(o.low_stock_count, 3);
    ASSERT_EQ(o.low_stock.size(), 3u);
    EXPECT_EQ(o.low_stock[0].name, "ORS");  // lowest stock first
    EXPECT_EQ(o.low_stock[1].name, "Syringe");
    EXPECT_EQ(o.low_stock[2].name, "Gauze");
    EXPECT_DOUBLE_EQ(o.low_stock[2].reorder_level, 5);
    EXPECT_EQ(o.low_stock[2].unit, "pcs");
    EXPECT_EQ(o.active_products, 5);
    // The staff and float lists belong to the other trades and stay empty for retail.
    EXPECT_TRUE(o.staff_today.empty());
    EXPECT_TRUE(o.floats.empty());
}

// Brenda has 10,000 + 20,000 = 30,000 from two sales although Jane was the cashier for both; Jane
// gets the third sale, which names no service person. The five haircuts of the day before count
// for nobody.
TEST_F(DashboardTest, ServicesGroupTodaysSalesByTheServicePersonElseTheCashier) {
    const auto cut = item({.name = "Haircut", .price = 10000, .kind = "Service", .commission_pct = 10});
    sale_on("2025-01-31T09:00:00", {line(cut, "Haircut", 1, 10000, "Service")}, "Cash", "Jane", "Brenda");
    sale_on("2025-01-31T09:10:00", {line(cut, "Haircut", 2, 10000, "Service")}, "Cash", "Jane", "Brenda");
    sale_on("2025-01-31T09:20:00", {line(cut, "Haircut", 1, 10000, "Service")}, "Cash", "Jane", "");
    sale_on("2025-01-30T09:00:00", {line(cut, "Haircut", 5, 10000, "Service")}, "Cash", "Jane", "Brenda");
    const DashboardOverview o = dashboard_overview(DashboardTrade::Services);
    ASSERT_EQ(o.staff_today.size(), 2u);
    EXPECT_EQ(o.staff_today[0].person, "Brenda");
    EXPECT_EQ(o.staff_today[0].clients, 2);
    EXPECT_DOUBLE_EQ(o.staff_today[0].sales, 30000);
    EXPECT_EQ(o.staff_today[1].person, "Jane");
    EXPECT_DOUBLE_EQ(o.today_sales, 40000);
    EXPECT_EQ(o.clients_today, 3);
    // The expected commission is read from the stored sales. Checking that it is above zero keeps
    // the comparison from passing on two zeros.
    const double commission = q1("SELECT SUM(commission) AS c FROM sales WHERE sale_date = '2025-01-31'")->num("c");
    EXPECT_GT(commission, 0);
    EXPECT_DOUBLE_EQ(o.commission_today, commission);
    EXPECT_TRUE(o.low_stock.empty());
}

// Deposits are matched by how their type begins, with case kept: "Customer deposit (agent)" adds
// its 50,000 to the 100,000, but "customer deposit" does not add its 70,000. Commission is 1,000 +
// 500 + 300 = 1,800.
TEST_F(DashboardTest, AgencyReadsTodaysFloatMovementsAndBalancesWithoutWriting) {
    ex("INSERT INTO float_accounts (name, kind, balance, active) VALUES ('MTN line', 'efloat', 500000, 1)");
    ex("INSERT INTO float_accounts (name, kind, balance, active) VALUES ('Cash drawer', 'cash', 250000, 1)");
    ex("INSERT INTO float_accounts (name, kind, balance, active) VALUES ('Airtel line', 'efloat', 120000, 1)");
    ex("INSERT INTO float_accounts (name, kind, balance, active) VALUES ('Closed line', 'efloat', 9, 0)");
    // Amounts are held as text so that one array can take all four columns; std::stod turns them
    // into numbers for the insert.
    const char* txns[][4] = {
        {"2025-01-31", "Customer deposit", "100000", "1000"},
        {"2025-01-31", "Customer deposit (agent)", "50000", "500"},
        {"2025-01-31", "Customer withdrawal", "30000", "300"},
        {"2025-01-31", "customer deposit", "70000", "0"},  // another type: not a deposit
        {"2025-01-30", "Customer deposit", "900000", "9000"},
    };
    for (const auto& t : txns)
        ex("INSERT INTO float_txns (txn_date, txn_type, amount, commission) VALUES (?, ?, ?, ?)",
           {t[0], t[1], std::stod(t[2]), std::stod(t[3])});
    // Counting before and after the call shows that reading the dashboard adds no account rows.
    const auto accounts = count("float_accounts");
    const DashboardOverview o = dashboard_overview(DashboardTrade::Agency);
    EXPECT_DOUBLE_EQ(o.deposits_today, 150000);
    EXPECT_DOUBLE_EQ(o.withdrawals_today, 30000);
    EXPECT_DOUBLE_EQ(o.float_commission_today, 1800);
    EXPECT_DOUBLE_EQ(o.cash_drawer, 250000);
    // The closed line is inactive and so missing, which leaves three of the four accounts.
    ASSERT_EQ(o.floats.size(), 3u);
    EXPECT_EQ(o.floats[0].name, "Airtel line");  // e-float lines by name, then the drawer
    EXPECT_EQ(o.floats[1].name, "MTN line");
    EXPECT_EQ(o.floats[2].kind, "cash");
    EXPECT_EQ(count("float_accounts"), accounts);
}

// dashboard_trade answers for the business type as it is set at the time of the call, so each case
// changes the setting first. Pharmacy and general retail share one trade.
TEST_F(DashboardTest, TradeFollowsTheFeatureFlags) {
    const std::pair<const char*, DashboardTrade> cases[] = {
        {"Pharmacy / Clinic", DashboardTrade::Retail},
        {"General Retail", DashboardTrade::Retail},
        {"Salon / Barbershop", DashboardTrade::Services},
        {"Mobile Money / Agent Banking", DashboardTrade::Agency},
    };
    for (const auto& [type, trade] : cases) {
        SCOPED_TRACE(type);
        set_setting("business_type", type);
        EXPECT_EQ(dashboard_trade(), trade);
    }
}

// Sale c is voided already and the unnamed sale belongs to the day before, so neither is offered.
// An empty cashier comes back as empty text, without the dash that receipts print.
TEST_F(DashboardTest, VoidableSalesAreTheDaysLiveSalesNewestFirst) {
    const auto panadol = item({.name = "Panadol", .price = 1000, .stock = 100, .cost = 600});
    const std::string a = sale_on("2025-01-31T08:00:00", {line(panadol, "Panadol", 1, 1000)}, "Cash", "");
    const std::string b = sale_on("2025-01-31T09:00:00", {line(panadol, "Panadol", 2, 1000)}, "Card", "Jane");
    const std::string c = sale_on("2025-01-31T09:30:00", {line(panadol, "Panadol", 3, 1000)});
    sale_on("2025-01-30T09:00:00", {line(panadol, "Panadol", 1, 1000)});
    void_sale(sale_id(c), "x", "Boss");
    const auto rows = voidable_sales("2025-01-31");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("sale_ref"), b);
    EXPECT_EQ(rows[0].text("payment_method"), "Card");
    EXPECT_DOUBLE_EQ(rows[0].num("total"), 2000);
    EXPECT_EQ(rows[1].text("sale_ref"), a);
    EXPECT_EQ(rows[1].text("served_by"), "");
}

}  // namespace
}  // namespace tarvelo

namespace tarvelo {
namespace {

// The period figures read by id range and by subtraction must equal the plain sale-by-sale definitions, whether
// the period's sales are one unbroken run of ids or not. Sums of binary fractions added in another order may land
// on the other side of an exact half cent, so amounts agree to the cent.
class PeriodPathsTest : public testing::InitDbTest {
protected:
    // Lies just above one cent, so that amounts one cent apart still pass when their binary
    // difference comes out slightly over 0.01.
    static constexpr double CENT = 0.0100001;

    // Zero-padding makes text order the same as date order, on which the BETWEEN queries rest.
    static std::string day(int d) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "2025-01-%02d", d);
        return buf;
    }

    // Apart from day and voided state, the data follows from n, so it is the same in each run. For
    // n = 3 there are two lines, 0.5 of item 4 for 2,000 and 2 of item 5 for 10,000, with a total
    // of 12,000. A sale whose n divides by 4 also gets a commission of 25.
    static void store_sale(int n, const std::string& date, bool voided) {
        const std::string ref = "S" + date + "-" + std::to_string(n);
        const char* methods[] = {"Cash", "Mobile Money", "Card", "Split"};
        const auto lines = n % 2 + 1;
        double total = 0;
        std::vector<std::pair<int, double>> items;
        for (int l = 0; l < lines; ++l) {
            // Gives 1 to 5, which must be the ids of the products that SetUp stores.
            const int product = (n + l) % 5 + 1;
            const double qty = (n + l) % 3 == 0 ? 0.5 : 1 + (n + l) % 3;
            items.push_back({product, qty});
            total += qty * 1000 * product;
        }
        const auto sale =
            *ex("INSERT INTO sales (sale_ref, sale_date, total, payment_method, served_by, voided) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {ref, date, total, methods[n % 4], n % 3 ? "Jane" : "Peter", voided ? 1 : 0});
        // The sale is stored before its lines because they need its id, and a commission in turn
        // needs the id of its line.
        for (const auto& [product, qty] : items) {
            const auto line =
                *ex("INSERT INTO sale_items (sale_id, product_id, product_name, qty, line_total) "
                    "VALUES (?, ?, ?, ?, ?)",
                    {sale, product, "Item " + std::to_string(product), qty, qty * 1000 * product});
            // The adjustment holds no sale id. Its note, "Sale " and the reference, is the link by
            // which plain_cogs leaves out voided sales, so both must spell it alike. The quantity
            // is negative because stock goes out.
            ex("INSERT INTO stock_adjustments (product_id, adj_date, adj_type, qty, notes) VALUES (?, ?, 'Sale', ?, ?)",
               {product, date, -qty, "Sale " + ref});
            if (n % 4 == 0)
                ex("INSERT INTO commissions (sale_id, sale_item_id, sale_date, staff, amount) VALUES (?, ?, ?, ?, 25)",
                   {sale, line, date, n % 8 ? "Brenda" : "Moses"});
        }
    }

    // Costs in steps of 333.33 and half units bring half cents into the sums, as in 0.5 * 333.33 =
    // 166.665. That is the case for which CENT leaves room.
    void SetUp() override {
        InitDbTest::SetUp();
        for (int p = 1; p <= 5; ++p)
            ex("INSERT INTO products (name, cost_price) VALUES (?, ?)", {"Item " + std::to_string(p), 333.33 * p});
        // The loops store n = 0 to 59 in day order, three sales a day, so that a range of days is
        // one run of ids until the late sales break day 5. Sales with n % 7 == 3 are voided: 3,
        // 10, 17 and so on up to 59.
        int n = 0;
        for (int d = 1; d <= 20; ++d)
            for (int k = 0; k < 3; ++k, ++n)
                store_sale(n, day(d), n % 7 == 3);
        store_sale(n++, day(5), false);  // stored late, out of day order
        store_sale(n++, day(5), true);
    }

    // The definitions, sale by sale.
    static std::vector<TopProduct> plain_top(const std::string& a, const std::string& b) {
        std::vector<TopProduct> out;
        // Products with equal revenue are ordered by name, which gives the list one fixed order to
        // compare.
        for (const auto& r : q("SELECT si.product_name AS name, SUM(si.qty) AS qty, SUM(si.line_total) AS revenue "
                               "FROM sales s JOIN sale_items si ON si.sale_id = s.id WHERE s.sale_date BETWEEN ? AND ? "
                               "AND COALESCE(s.voided, 0) = 0 GROUP BY si.product_name ORDER BY revenue DESC, name "
                               "LIMIT 10",
                               {a, b}))
            out.push_back({r.text("name"), r.num("qty"), r.num("revenue")});
        return out;
    }
    // Sold quantities are stored as negative, hence ABS. The inner query skips missing references
    // because a single NULL in a NOT IN list would leave no adjustment with a note at all.
    // Adjustments without a note are kept.
    static double plain_cogs(const std::string& a, const std::string& b) {
        return q1("SELECT ABS(COALESCE(SUM(sa.qty * pr.cost_price), 0)) AS c FROM stock_adjustments sa "
                  "JOIN products pr ON pr.id = sa.product_id WHERE sa.adj_type = 'Sale' AND sa.adj_date BETWEEN ? AND "
                  "? "
                  "AND (sa.notes IS NULL OR sa.notes NOT IN "
                  "(SELECT 'Sale ' || sale_ref FROM sales WHERE voided = 1 AND sale_ref IS NOT NULL))",
                  {a, b})
            ->num("c");
    }
    // The left join keeps a commission whose sale line is missing, with revenue 0. Clients are
    // counted by distinct sale, so several commissions on one sale make one client.
    static std::vector<StaffFigure> plain_staff(const std::string& a, const std::string& b) {
        std::vector<StaffFigure> out;
        for (const auto& r :
             q("SELECT c.staff AS person, COUNT(DISTINCT c.sale_id) AS clients, SUM(COALESCE(si.line_total, 0)) AS "
               "revenue, SUM(c.amount) AS commission FROM sales s JOIN commissions c ON c.sale_id = s.id "
               "LEFT JOIN sale_items si ON si.id = c.sale_item_id WHERE s.sale_date BETWEEN ? AND ? "
               "AND COALESCE(s.voided, 0) = 0 AND COALESCE(c.staff, '') <> '' GROUP BY c.staff "
               "ORDER BY commission DESC, person",
               {a, b}))
            out.push_back({r.text("person"), r.integer("clients"), r.num("revenue"), r.num("commission")});
        return out;
    }
};

// Days 11 to 20 hold n = 30 to 59 without a gap, while day 5 holds 12 to 14 and then 60 and 61.
// Whichever way period_report reads such ranges, it must agree with the definitions.
TEST_F(PeriodPathsTest, RunsAndBrokenRunsGiveTheSameFiguresAsTheDefinitions) {
    const std::pair<const char*, const char*> periods[] = {
        {"2025-01-01", "2025-01-10"},  // holds the late sales: a broken run
        {"2025-01-11", "2025-01-20"},  // an unbroken run of half the sales
        {"2025-01-07", "2025-01-08"},  // a short unbroken run
        {"2025-01-05", "2025-01-05"},  // one day, broken by the late sales
        {"2025-01-01", "2025-12-31"},  // everything
        {"2025-01-21", "2025-01-31"},  // no sales
    };
    for (const auto& [a, b] : periods) {
        SCOPED_TRACE(std::string(a) + ".." + b);
        const PeriodSummary p = period_report(a, b);
        const auto top = plain_top(a, b);
        ASSERT_EQ(p.top.size(), top.size());
        for (std::size_t i = 0; i < top.size(); ++i) {
            EXPECT_EQ(p.top[i].name, top[i].name);
            // Quantities are halves and whole numbers, which binary holds exactly, so their sums
            // need no cent of slack.
            EXPECT_DOUBLE_EQ(p.top[i].qty, top[i].qty);
            EXPECT_NEAR(p.top[i].revenue, top[i].revenue, CENT);
        }
        EXPECT_NEAR(p.cogs, plain_cogs(a, b), CENT);
        const auto staff = plain_staff(a, b);
        // The staff lists are compared where the period has commissions; for the period without
        // sales nothing is asserted about p.staff.
        if (!staff.empty()) {
            ASSERT_EQ(p.staff.size(), staff.size());
            for (std::size_t i = 0; i < staff.size(); ++i) {
                EXPECT_EQ(p.staff[i].person, staff[i].person);
                EXPECT_EQ(p.staff[i].clients, staff[i].clients);
                EXPECT_NEAR(p.staff[i].revenue, staff[i].revenue, CENT);
                EXPECT_NEAR(p.staff[i].commission, staff[i].commission, CENT);
            }
        }
        const auto n = q1("SELECT COUNT(*) AS n FROM sales WHERE sale_date BETWEEN ? AND ? AND voided = 0", {a, b});
        EXPECT_EQ(p.tx, n->integer("n"));
    }
    // Makes sure that the data holds voided sales, without which leaving them out would prove
    // nothing.
    EXPECT_GT(period_report("2025-01-01", "2025-12-31").voids_n, 0);
}

TEST_F(PeriodPathsTest, BestSellersOfAllTimeLeaveOutVoidedSales) {
    const auto top = best_sellers_of_all_time();
    // Dates are compared as text, so these bounds take in every day stored here.
    const auto plain = plain_top("0000-00-00", "9999-12-31");
    ASSERT_EQ(top.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(top[i].name, plain[i].name);
        EXPECT_NEAR(top[i].revenue, plain[i].revenue, CENT);
    }
    // A product sold only in voided sales is no best seller at all.
    store_sale(1000, "2025-01-15", true);
    // The sale just stored has the highest id, so the new name goes to its line alone and occurs
    // in no live sale.
    ex("UPDATE sale_items SET product_name = 'Recalled' WHERE sale_id = (SELECT MAX(id) FROM sales)");
    for (const auto& t : best_sellers_of_all_time())
        EXPECT_NE(t.name, "Recalled");
    // On this day the late sale stands apart from n = 42 to 44, so the check covers a broken run.
    for (const auto& t : period_report("2025-01-15", "2025-01-15").top)
        EXPECT_NE(t.name, "Recalled");
}

}  // namespace
}  // namespace tarvelo
