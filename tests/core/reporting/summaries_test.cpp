// The sums kept beside the sales must give every figure exactly as the plain sale-by-sale calculation does: on a
// shop with voids, credit, split and part-paid sales sold through the real sale completion, on rows written by hand
// with odd days, missing values and notes, after every kind of later change, and on a file that gets them only
// when it is opened by this version. Amounts here have whole cents: a sum that lands exactly on a half cent can be
// rounded either way by two different orders of addition (PeriodPathsTest covers that case to the cent).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "foundation/schema.h"
#include "inventory/iso_date.h"
#include "inventory/stock_analytics.h"
#include "reporting/dashboard.h"
#include "reporting/dayend.h"
#include "reporting/period.h"
#include "reporting/summaries.h"
#include "reporting_fixture.h"
#include "selling/sales.h"
#include "tax/tax_engine.h"

namespace tarvelo {
namespace {

using testing::Item;

// The figures as the definitions give them, sale by sale, each rounded as the reports round it.
struct Plain {
    double sales, discount, cash, momo, card, voids_s, cogs;
    std::int64_t tx, voids_n;
    std::vector<TopProduct> top;
};

// Both bounds are compared as text and a missing date matches no range, so odd days fall where
// their characters sort. A sale counts as voided here when its flag is anything but 0 or NULL,
// while the cost below leaves out just those with flag 1. The hand-written sale with flag 2 thus
// adds 105 to voids_s, yet its movement stays in cogs.
Plain plain_period(const std::string& a, const std::string& b) {
    Plain p{};
    auto r = q1(
        "SELECT COALESCE(SUM(CASE WHEN COALESCE(voided, 0) = 0 THEN COALESCE(total, 0) END), 0) AS sales, "
        "COALESCE(SUM(CASE WHEN COALESCE(voided, 0) = 0 THEN 1 END), 0) AS tx, "
        "COALESCE(SUM(CASE WHEN COALESCE(voided, 0) = 0 THEN COALESCE(discount, 0) END), 0) AS discount, "
        "COALESCE(SUM(CASE WHEN COALESCE(voided, 0) = 0 AND payment_method LIKE 'Cash%' THEN total END), 0) AS cash, "
        "COALESCE(SUM(CASE WHEN COALESCE(voided, 0) = 0 AND payment_method LIKE 'Mobile%' THEN total END), 0) AS momo, "
        "COALESCE(SUM(CASE WHEN COALESCE(voided, 0) = 0 AND (payment_method LIKE 'Card%' OR payment_method LIKE "
        "'Bank%') THEN total END), 0) AS card, "
        "COALESCE(SUM(CASE WHEN COALESCE(voided, 0) <> 0 THEN 1 END), 0) AS voids_n, "
        "COALESCE(SUM(CASE WHEN COALESCE(voided, 0) <> 0 THEN COALESCE(total, 0) END), 0) AS voids_s "
        "FROM sales WHERE sale_date BETWEEN ? AND ?",
        {a, b});
    p.sales = round2(r->num("sales"));
    p.tx = r->integer("tx");
    p.discount = round2(r->num("discount"));
    p.cash = round2(r->num("cash"));
    p.momo = round2(r->num("momo"));
    p.card = round2(r->num("card"));
    p.voids_n = r->integer("voids_n");
    p.voids_s = round2(r->num("voids_s"));
    // Sale movements carry negative quantities, so ABS turns their sum into a cost. A movement is
    // tied to its sale by its note, the word Sale and the reference. NULL needs care twice: a
    // missing note would make NOT IN yield NULL and drop the row, and one NULL reference in the
    // list would drop every movement that has a note.
    p.cogs = round2(q1("SELECT ABS(COALESCE(SUM(sa.qty * pr.cost_price), 0)) AS c FROM stock_adjustments sa "
                       "JOIN products pr ON pr.id = sa.product_id WHERE sa.adj_type = 'Sale' "
                       "AND sa.adj_date BETWEEN ? AND ? AND (sa.notes IS NULL OR sa.notes NOT IN "
                       "(SELECT 'Sale ' || sale_ref FROM sales WHERE voided = 1 AND sale_ref IS NOT NULL))",
                       {a, b})
                        ->num("c"));
    // Lines are grouped by the name stored on them, a missing name counting as an empty one, and
    // equal revenues go in name order so that both sides list them alike. Quantities are rounded
    // to six places because fractions added in another order can differ in the last bits.
    for (const auto& t : q("SELECT COALESCE(si.product_name, '') AS name, SUM(si.qty) AS qty, "
                           "SUM(si.line_total) AS revenue FROM sales s JOIN sale_items si ON si.sale_id = s.id "
                           "WHERE s.sale_date BETWEEN ? AND ? AND COALESCE(s.voided, 0) = 0 "
                           "GROUP BY COALESCE(si.product_name, '') ORDER BY revenue DESC, name LIMIT 10",
                           {a, b}))
        p.top.push_back({t.text("name"), round_half_even(t.num("qty"), 6), round2(t.num("revenue"))});
    return p;
}

class SummariesTest : public testing::ReportingTest {
protected:
    void SetUp() override {
        ReportingTest::SetUp();
        // The order matters: the sales need the products, and the odd rows look up a sale that
        // sell_months has voided. Shelf warmer is stocked but not sold, which gives the alerts a
        // product with no last sale.
        m_syrup = item({.name = "Syrup", .price = 1500, .stock = 500, .cost = 612.5});
        m_tabs = item({.name = "Tabs 10s", .price = 2499.5, .stock = 500, .cost = 1250.5});
        m_cream = item({.name = "Cream", .price = 7800, .stock = 500, .cost = 3900});
        m_massage = item({.name = "Massage", .price = 20000, .kind = "Service", .commission_pct = 10});
        m_shelf = item({.name = "Shelf warmer", .price = 300, .stock = 40, .cost = 100});
        sell_months();
        write_odd_rows();
    }

    // Three months across a year's end through the real sale completion: every method, credit with and without a
    // part payment, split, discounts, voids, a service, fractional quantities.
    void sell_months() {
        const char* methods[] = {"Cash", "Mobile Money", "Card", "Bank Transfer", "Split", "Credit / Account", "cash"};
        int n = 0;
        for (const char* day : {"2024-11-29", "2024-11-30", "2024-12-01", "2024-12-15", "2024-12-31", "2025-01-01",
                                "2025-01-05", "2025-01-16", "2025-01-31", "2025-02-01"}) {
            // complete_sale takes no date, so the clock sets the day of the sale. n runs from 0 to
            // 39, four sales a day, and is also the index in m_refs: sales 36 to 39 fall on
            // 2025-02-01.
            set_test_clock(std::string(day) + "T09:00:00");
            for (int k = 0; k < 4; ++k, ++n) {
                // The remainders make the cases meet in different combinations. Sale 0, for one,
                // has 1 Syrup, 0.5 Tabs and 1 Massage: 1500 + 1249.75 + 20000 = 22749.75.
                std::vector<CartLine> cart = {line(m_syrup, "Syrup", 1 + n % 3, 1500)};
                if (n % 2 == 0)
                    cart.push_back(line(m_tabs, "Tabs 10s", n % 4 == 0 ? 0.5 : 2, 2499.5));
                if (n % 5 == 0)
                    cart.push_back(line(m_massage, "Massage", 1, 20000, "Service"));
                if (n % 7 == 3)
                    cart.push_back(line(m_cream, "Cream", 1, 7800));
                const std::string method = methods[n % 7];
                const double discount = n % 6 == 1 ? 150.25 : 0;
                // Credit falls on n = 5, 12, 19, 26 and 33: the odd ones pay 1000 at once, the
                // even ones nothing. Other methods hand over 100000, more than any cart here
                // costs.
                const double paid = method == "Credit / Account" ? (n % 2 ? 1000.0 : 0.0) : 100000.0;
                const SaleResult r = complete_sale(cart, n % 3 ? "Walk-in" : "Kato", method, paid, "Jane", discount, "",
                                                   "", "", method == "Mobile Money" ? "MTN" : "",
                                                   method == "Mobile Money" ? "T" + std::to_string(n) : "");
                m_refs.push_back(r.sale_ref);
                if (n % 5 == 2)
                    void_sale(sale_id(r.sale_ref), "Wrong item", "Boss");
            }
        }
        set_test_clock("2025-02-01T18:00:00");
        // Sale 5 is a credit sale of a 24500 cart with 1000 paid, so there is debt left to take
        // 500 from.
        record_debt_payment(sale_id(m_refs[5]), 500, "Cash", "jane");
    }

    // What a till never writes but a file may hold: odd and missing days, methods and flags, a line of no sale, a
    // movement noted for a voided sale after its void, a movement of a deleted product.
    void write_odd_rows() {
        auto sale = [](const Value& date, const Value& method, const Value& voided, double total) {
            return *ex(
                "INSERT INTO sales (sale_ref, sale_date, payment_method, voided, total, discount, vat) "
                "VALUES (?, ?, ?, ?, ?, 10, 1)",
                {"ODD-" + std::to_string(total), date, method, voided, total});
        };
        // As text, 2025-01 sorts before 2025-01-01, while 2025-01-xx and 2024-12-32 sort after the
        // last real day of their month. They miss the range of the calendar month but still begin
        // with its year and month, which is where sums kept by month could part from the rows.
        const std::int64_t odd[] = {sale(Value(), "Cash", 0, 101),
                                    sale("2025-01", "Cash", 0, 102),
                                    sale("2025-01-xx", "Card", Value(), 103),
                                    sale("2024-12-32", Value(), 0, 104),
                                    sale("2025-02-30", "Mobile Money", 2, 105),
                                    sale("2025-01-05", "Cash", 1, 106)};
        for (auto id : odd) {
            ex("INSERT INTO sale_items (sale_id, product_id, product_name, qty, line_total) VALUES (?, ?, ?, 1, 50)",
               {id, m_cream, id % 2 ? Value() : Value("Cream")});
            ex("INSERT INTO stock_adjustments (product_id, adj_date, adj_type, qty, notes) "
               "SELECT ?, sale_date, 'Sale', -1, 'Sale ' || sale_ref FROM sales WHERE id = ?",
               {m_cream, id});
        }
        ex("INSERT INTO sale_items (sale_id, product_id, product_name, qty, line_total) "
           "VALUES (99999, ?, 'Orphan', 1, 70)",
           {m_syrup});
        const std::string voided_ref =
            q1("SELECT sale_ref FROM sales WHERE voided = 1 ORDER BY id LIMIT 1")->text("sale_ref");
        // Dated 2024-12-15 although its sale was made and voided on 2024-11-29: the note alone
        // must keep these 2 Syrup out of the cost.
        ex("INSERT INTO stock_adjustments (product_id, adj_date, adj_type, qty, notes) "
           "VALUES (?, '2024-12-15', 'Sale', -2, ?)",
           {m_syrup, "Sale " + voided_ref});
        // The movement without a note counts as a cost, the one without a date counts in the
        // all-time cost alone, and product 424242 has no row to take a cost price from, so it adds
        // nothing.
        ex("INSERT INTO stock_adjustments (product_id, adj_date, adj_type, qty, notes) "
           "VALUES (?, '2025-01-16', 'Sale', -1, NULL), (?, NULL, 'Sale', -3, 'Sale'), (424242, '2025-01-16', "
           "'Sale', -9, 'Sale')",
           {m_tabs, m_cream});
    }

    static void expect_period(const std::string& a, const std::string& b) {
        SCOPED_TRACE("period " + a + " .. " + b);
        const PeriodSummary p = period_report(a, b);
        const Plain want = plain_period(a.empty() ? "0000-00-00" : a, b.empty() ? "9999-12-31" : b);
        EXPECT_EQ(p.sales, want.sales);
        EXPECT_EQ(p.tx, want.tx);
        EXPECT_EQ(p.discount, want.discount);
        EXPECT_EQ(p.cash, want.cash);
        EXPECT_EQ(p.momo_total, want.momo);
        EXPECT_EQ(p.card, want.card);
        EXPECT_EQ(p.voids_n, want.voids_n);
        EXPECT_EQ(p.voids_s, want.voids_s);
        EXPECT_EQ(p.cogs, want.cogs);
        ASSERT_EQ(p.top.size(), want.top.size());
        for (std::size_t i = 0; i < want.top.size(); ++i) {
            EXPECT_EQ(p.top[i].name, want.top[i].name);
            EXPECT_EQ(p.top[i].qty, want.top[i].qty);
            EXPECT_EQ(p.top[i].revenue, want.top[i].revenue);
        }
    }

    // Every period shape: whole months, parts of months, a day, all time, odd bounds, an empty and a reversed one.
    static void expect_every_period() {
        // The odd bounds sort as text: 2025-01 to 2025-01-99 takes in the sale dated 2025-01,
        // which the range from 2025-01-01 leaves out. 2024-12-32 on both sides holds just the odd
        // sale of that date, and 2025-02-01 to 2025-01-01 holds nothing.
        const std::pair<const char*, const char*> periods[] = {
            {"2024-12-01", "2024-12-31"},
            {"2024-12-15", "2025-01-10"},
            {"2024-11-01", "2025-02-28"},
            {"2024-11-30", "2025-02-01"},
            {"2025-01-05", "2025-01-05"},
            {"0000-00-00", "9999-12-31"},
            {"", ""},
            {"2025-01", "2025-01-99"},
            {"2025-01-01", "2025-01-31T23"},
            {"2025-03-01", "2025-03-31"},
            {"2025-02-01", "2025-01-01"},
            {"2024-12-32", "2024-12-32"},
        };
        for (const auto& [a, b] : periods)
            expect_period(a, b);
    }

    static void expect_all_time_figures() {
        set_test_clock("2025-01-16T18:00:00");
        const DashboardOverview o = dashboard_overview(DashboardTrade::Retail);
        // Neither sum needs a real day. The month is a text range from 2025-01 up to 2025-02, so
        // 2025-01 and 2025-01-xx are in it, and the all-time sum also holds the sale with no date.
        auto plain =
            q1("SELECT (SELECT COALESCE(SUM(total), 0) FROM sales WHERE COALESCE(voided, 0) = 0) AS all_time, "
               "(SELECT COALESCE(SUM(total), 0) FROM sales WHERE sale_date >= '2025-01' "
               "AND sale_date < '2025-02' AND COALESCE(voided, 0) = 0) AS month");
        EXPECT_EQ(o.total_revenue, round2(plain->num("all_time")));
        EXPECT_EQ(o.month_sales, round2(plain->num("month")));
        auto no_day =
            q("SELECT COALESCE(si.product_name, '') AS name, SUM(si.qty) AS qty, SUM(si.line_total) AS revenue "
              "FROM sales s JOIN sale_items si ON si.sale_id = s.id WHERE COALESCE(s.voided, 0) = 0 "
              "GROUP BY COALESCE(si.product_name, '') ORDER BY revenue DESC, name LIMIT 10");
        ASSERT_EQ(o.top.size(), no_day.size());
        for (std::size_t i = 0; i < no_day.size(); ++i) {
            EXPECT_EQ(o.top[i].name, no_day[i].text("name"));
            EXPECT_EQ(o.top[i].revenue, round2(no_day[i].num("revenue")));
            EXPECT_EQ(o.top[i].qty, round_half_even(no_day[i].num("qty"), 6));
        }

        const auto quick = top_sellers(20);
        // Quick sellers go by product id, not by the name on the line, and a product with no sales
        // stays in with 0. Both revenues are rounded before they are compared because the raw sums
        // may differ in their last bits.
        const auto want =
            q("SELECT p.id, COALESCE(r.rev, 0) AS rev FROM products p LEFT JOIN (SELECT si.product_id, "
              "SUM(si.line_total) AS rev FROM sale_items si JOIN sales s ON s.id = si.sale_id "
              "WHERE COALESCE(s.voided, 0) = 0 GROUP BY si.product_id) r ON r.product_id = p.id "
              "WHERE p.active = 1 AND (p.stock_qty > 0 OR p.kind = 'Service') "
              "ORDER BY rev DESC, p.name LIMIT 20");
        ASSERT_EQ(quick.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(quick[i].integer("id"), want[i].integer("id"));
            EXPECT_EQ(round2(quick[i].num("rev")), round2(want[i].num("rev")));
        }

        for (const auto& [a, b] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
                 {std::nullopt, std::nullopt}, {"2024-12-15", "2025-01-10"}, {"2024-12-01", "2025-01-31"}}) {
            const TaxFigures t = tax_figures(a, b);
            const std::string from = a.value_or(""), to = b.value_or("");
            const bool all = !a;
            Params params;
            // Tax figures ask for voided = 0, so a missing flag is not a sale here though the
            // dashboard counts it. The all-time pass shows the difference: it leaves out the sale
            // of 103 with a NULL flag, which the two dated ranges miss anyway because of its odd
            // day.
            std::string where = "voided = 0";
            if (!all) {
                where += " AND sale_date BETWEEN ? AND ?";
                params = {from, to};
            }
            auto s = q1("SELECT COALESCE(SUM(total), 0) AS t FROM sales WHERE " + where, params);
            EXPECT_EQ(t.sales, round2(s->num("t")));
            // All time has no date test at all. Passing the widest range to plain_period would
            // lose the undated movements, such as 3 Cream at 3900, worth 11700.
            const double cogs = all ? round2(q1("SELECT ABS(COALESCE(SUM(sa.qty * pr.cost_price), 0)) AS c "
                                                "FROM stock_adjustments sa JOIN products pr ON pr.id = sa.product_id "
                                                "WHERE sa.adj_type = 'Sale' AND (sa.notes IS NULL OR sa.notes NOT IN "
                                                "(SELECT 'Sale ' || sale_ref FROM sales WHERE voided = 1 "
                                                "AND sale_ref IS NOT NULL))")
                                                 ->num("c"))
                                    : plain_period(from, to).cogs;
            EXPECT_EQ(cost_of_goods(a, b), cogs);
            EXPECT_EQ(t.gross, round2(t.sales - cogs));
        }
    }

    // The stock alerts as one pass over every line gives them, on days that read the lately sold products from the
    // rows, those sold long ago from the sums, and a mix.
    static void expect_stock_alerts() {
        // ?1 is the first day whose quantities count as recently sold. There is no upper limit, so
        // with today at 2025-01-16 the later sales are included. The first and last dates come
        // from the whole history and may be odd text.
        const std::string sold_by_product =
            "SELECT si.product_id AS pid, COALESCE(SUM(CASE WHEN s.sale_date >= ?1 THEN si.qty END), 0) AS sold, "
            "MIN(s.sale_date) AS first_sale, MAX(s.sale_date) AS last_sale FROM sale_items si "
            "JOIN sales s ON s.id = si.sale_id WHERE COALESCE(s.voided, 0) = 0 GROUP BY si.product_id";
        for (const char* today : {"2025-01-16", "2025-02-20", "2025-03-31", "2025-04-20", "2025-06-30"}) {
            SCOPED_TRACE(std::string("today ") + today);
            set_test_clock(std::string(today) + "T18:00:00");
            const auto dead = dead_stock(60);
            // The query below does not use sold, but ?1 still has to be bound for ?2 to be the
            // cutoff. With the sales as seeded, Syrup was last sold on 2025-02-01: for 2025-03-31
            // the cutoff is 2025-01-30 and it is not dead stock, for 2025-04-20 it is 2025-02-19
            // and it is. Products without a sale come first.
            const auto want_dead = q("SELECT p.id, a.last_sale FROM products p LEFT JOIN (" + sold_by_product +
                                         ") a ON a.pid = p.id WHERE p.active = 1 AND p.stock_qty > 0 "
                                         "AND (a.last_sale IS NULL OR a.last_sale < ?2) "
                                         "ORDER BY a.last_sale IS NOT NULL, a.last_sale, p.name, p.id",
                                     {"9999-12-31", add_days(today, -60)});
            ASSERT_EQ(dead.size(), want_dead.size());
            for (std::size_t i = 0; i < dead.size(); ++i) {
                EXPECT_EQ(dead[i].integer("id"), want_dead[i].integer("id"));
                EXPECT_EQ(dead[i]["last_sold"].is_null(), want_dead[i]["last_sale"].is_null());
                EXPECT_EQ(dead[i].text("last_sold"), want_dead[i].text("last_sale"));
            }

            std::map<std::int64_t, Row> plain;
            for (auto& r : q("SELECT p.id, a.sold, a.first_sale, a.last_sale FROM products p LEFT JOIN (" +
                                 sold_by_product + ") a ON a.pid = p.id",
                             {add_days(today, -90)}))
                plain[r.integer("id")] = r;
            const auto restock = amc_restock();
            ASSERT_EQ(restock.size(), 4u);  // the service is no stock
            for (const auto& row : restock) {
                SCOPED_TRACE(row.name);
                const Row& want = plain.at(row.id);
                // Three months is the divisor for a product that has no sale or whose first sale
                // has no valid date. Otherwise it is the days since the first sale over 30, held
                // between 0.5 and 3. From 2024-11-29 to 2025-01-16 is 48 days, so 1.6 months; by
                // 2025-03-31 it is 122 days and 3 applies.
                double months = 3;
                const std::string first = want.text("first_sale").substr(0, 10);
                if (is_iso_date(first)) {
                    using namespace std::chrono;
                    auto as_days = [](const std::string& d) {
                        return sys_days{year{std::stoi(d.substr(0, 4))} / std::stoi(d.substr(5, 2)) /
                                        std::stoi(d.substr(8, 2))};
                    };
                    // The floor of 15 days keeps a product first sold today from dividing by zero.
                    const auto life = (as_days(today) - as_days(first)).count();
                    months = std::min(3.0, static_cast<double>(std::max<long>(life, 15)) / 30.0);
                }
                EXPECT_EQ(row.amc, round_half_even(want.num("sold") / months, 1));
                EXPECT_EQ(row.last_sale.has_value(), !want["last_sale"].is_null());
                EXPECT_EQ(row.last_sale.value_or(""), want.text("last_sale"));
            }
        }
    }

    std::int64_t m_syrup = 0, m_tabs = 0, m_cream = 0, m_massage = 0, m_shelf = 0;
    std::vector<std::string> m_refs;
};

TEST_F(SummariesTest, EveryFigureIsThePlainPerSaleCalculation) {
    // These counts make sure the shop still has the hard cases, since the comparisons would also
    // pass on plain cash sales. The till gives eight voids and the odd rows one more.
    ASSERT_GT(q1("SELECT COUNT(*) AS n FROM sales WHERE voided = 1")->integer("n"), 3);
    ASSERT_GT(q1("SELECT COUNT(*) AS n FROM sales WHERE status = 'Credit'")->integer("n"), 2);
    ASSERT_GT(q1("SELECT COUNT(*) AS n FROM sales WHERE payment_method = 'Split'")->integer("n"), 3);
    expect_every_period();
    expect_all_time_figures();
    expect_stock_alerts();
}

// Changes no till makes but a file can see (a main till's client runs any statement): each one must move the sums
// exactly as it moves the rows.
TEST_F(SummariesTest, FiguresFollowEveryKindOfChange) {
    // Sales 8, 13 and 20 are not voided when the test starts and fall on 2024-12-01, 2024-12-15
    // and 2025-01-01. Their ids are read now because later steps change references and delete
    // rows.
    const std::int64_t a = sale_id(m_refs[8]), b = sale_id(m_refs[13]), c = sale_id(m_refs[20]);
    const std::string voided_ref =
        q1("SELECT sale_ref FROM sales WHERE voided = 1 ORDER BY id LIMIT 1")->text("sale_ref");
    struct Change {
        const char* what;
        std::function<void()> run;
    };
    // The steps run in this order on one database and build on each other: a is voided before a
    // line is moved to it, and c loses two of its three lines and then its own row. A new step
    // must allow for what the earlier ones left behind.
    const Change changes[] = {
        {"void through the till", [&] { void_sale(a, "Changed mind", "Boss"); }},
        {"void undone by hand", [&] { ex("UPDATE sales SET voided = 0 WHERE sale_ref = ?", {voided_ref}); }},
        {"sale moved to another day", [&] { ex("UPDATE sales SET sale_date = '2025-02-10' WHERE id = ?", {b}); }},
        {"sale moved to an odd day", [&] { ex("UPDATE sales SET sale_date = '2025-1-3' WHERE id = ?", {b}); }},
        {"total and method changed",
         [&] { ex("UPDATE sales SET total = total + 0.75, payment_method = 'Card' WHERE id = ?", {c}); }},
        {"line changed and moved",
         [&] {
             ex("UPDATE sale_items SET qty = 3, line_total = 4500.5, product_name = 'Syrup XL' "
                "WHERE id = (SELECT MIN(id) FROM sale_items WHERE sale_id = ?)",
                {c});
             // The last line of c is its Massage, and a has been voided by now, so its 20000 must
             // leave the sold figures.
             ex("UPDATE sale_items SET sale_id = ? WHERE id = (SELECT MAX(id) FROM sale_items WHERE sale_id = ?)",
                {a, c});
         }},
        {"line deleted",
         [&] { ex("DELETE FROM sale_items WHERE id = (SELECT MIN(id) FROM sale_items WHERE sale_id = ?)", {c}); }},
        {"sale deleted, its lines left", [&] { ex("DELETE FROM sales WHERE id = ?", {c}); }},
        {"orphan lines adopted",
         [&] {
             // The Orphan line written at the start names sale 99999, so its 70 begins to count on
             // 2025-01-16 though the line itself does not change.
             ex("INSERT INTO sales (id, sale_ref, sale_date, total, payment_method) VALUES (99999, 'LATE', "
                "'2025-01-16', 70, 'Cash')");
         }},
        {"reference renamed on a voided sale",
         [&] { ex("UPDATE sales SET sale_ref = 'RENAMED' WHERE id = (SELECT MIN(id) FROM sales WHERE voided = 1)"); }},
        {"a second sale with a voided sale's reference",
         [&] {
             // The last voided sale is the hand-written one of 106. Once it is deleted no voided
             // sale bears the reference, so its movement of 1 Cream at 3900 comes back into the
             // cost of 2025-01-05.
             const auto ref =
                 q1("SELECT sale_ref FROM sales WHERE voided = 1 ORDER BY id DESC LIMIT 1")->text("sale_ref");
             ex("INSERT INTO sales (sale_ref, sale_date, total, voided) VALUES (?, '2025-01-05', 5, 0)", {ref});
             ex("DELETE FROM sales WHERE sale_ref = ? AND voided = 1", {ref});
         }},
        {"sale replaced whole",
         [&] {
             // SQLite runs delete triggers for a row displaced by REPLACE only when recursive
             // triggers are on, so the old amounts could easily stay in the sums. The lines of b
             // keep their sale id and move to 2024-12-15 with it.
             ex("INSERT OR REPLACE INTO sales (id, sale_ref, sale_date, total, payment_method, voided) "
                "VALUES (?, 'REPLACED', '2024-12-15', 12345.5, 'Mobile Money', 0)",
                {b});
         }},
        {"movements changed and removed",
         [&] {
             ex("UPDATE stock_adjustments SET qty = qty * 2, adj_date = '2025-01-20' "
                "WHERE id = (SELECT MIN(id) FROM stock_adjustments WHERE adj_type = 'Sale')");
             // The pattern picks movements of till sales; the plain highest id could be the one of
             // product 424242, whose change shows in no cost. Once its type is Correction, a
             // movement no longer belongs to the cost of sales.
             ex("UPDATE stock_adjustments SET adj_type = 'Correction' "
                "WHERE id = (SELECT MAX(id) FROM stock_adjustments WHERE adj_type = 'Sale' AND notes LIKE 'Sale S%')");
             ex("DELETE FROM stock_adjustments WHERE id = (SELECT MIN(id) FROM stock_adjustments "
                "WHERE adj_type = 'Sale' AND notes LIKE 'Sale S%')");
         }},
        {"cost price changed", [&] { ex("UPDATE products SET cost_price = 700.35 WHERE id = ?", {m_syrup}); }},
        {"the last sale of a month voided",
         [&] {
             // The stock alerts leave the clock at 2025-06-30, so it is set back to the day of the
             // sale. Sales 36 and 38 still stand, and Syrup's last sale stays 2025-02-01.
             set_test_clock("2025-02-01T19:00:00");
             void_sale(sale_id(m_refs[39]), "Changed mind", "Boss");
         }},
        {"every sale of a month voided",
         [&] {
             set_test_clock("2025-02-01T19:00:00");
             // With 37 voided from the start and 39 in the step before, this leaves February with
             // no live sale, and Syrup's last sale falls back to 2025-01-31.
             for (int n : {36, 38})
                 void_sale(sale_id(m_refs[static_cast<std::size_t>(n)]), "Changed mind", "Boss");
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.run();
        expect_every_period();
        expect_all_time_figures();
        expect_stock_alerts();
    }
}

// A file from before the sums: opening it makes them from the rows, and they then hold what the triggers kept
// (rows emptied by later changes aside; amounts to a millionth, as other orders of addition give them).
TEST_F(SummariesTest, AnOlderFileGetsTheSumsWhenOpened) {
    struct Table {
        const char* name;
        std::vector<const char*> keys, counts, amounts;
    };
    const std::vector<Table> tables = {
        {"sales_by_month", {"bucket", "payment_method", "voided"}, {"sales"}, {"total", "discount", "vat"}},
        {"product_sales_by_month",
         {"bucket", "product_id", "product_name"},
         {"lines", "moves"},
         {"qty", "revenue", "sold_qty"}},
        {"product_sales", {"product_id", "product_name"}, {"lines", "moves"}, {"qty", "revenue", "sold_qty"}},
        {"voided_sale_notes", {"note"}, {}, {}},
    };
    using Snapshot = std::map<std::string, std::pair<std::vector<std::int64_t>, std::vector<double>>>;
    auto snapshot = [&] {
        Snapshot out;
        for (const auto& t : tables)
            for (const auto& r : q(std::string("SELECT * FROM ") + t.name)) {
                // Written as JSON, a NULL key and an empty text give different strings, so two
                // such rows do not fall together.
                std::string key = t.name;
                for (const char* k : t.keys)
                    key += "|" + r[k].to_json().dump();
                std::vector<std::int64_t> counts;
                // A row is taken as emptied when its counts are all 0; the triggers can leave such
                // rows behind, while a rebuild has no rows to make them from. A table without
                // counts, as voided_sale_notes, starts as not empty, so its rows are kept.
                bool empty = !t.counts.empty();
                for (const char* c : t.counts) {
                    counts.push_back(r.integer(c));
                    empty = empty && counts.back() == 0;
                }
                std::vector<double> amounts;
                for (const char* a : t.amounts)
                    amounts.push_back(r.num(a));
                if (!empty)
                    out[key] = {counts, amounts};
            }
        return out;
    };
    // A month's last day of a product, where the triggers still know it, is the one the rows give.
    auto known_days = [] {
        std::map<std::string, std::string> out;
        for (const auto& r : q("SELECT * FROM product_sales_by_month WHERE last_day IS NOT NULL AND lines > 0"))
            out[r["bucket"].to_json().dump() + "|" + r["product_id"].to_json().dump() + "|" +
                r["product_name"].to_json().dump()] = r.text("last_day");
        return out;
    };
    // Both pictures are taken before the tables are dropped. At least eight known days are asked
    // for so that the comparison below has something to compare.
    const auto kept_days = known_days();
    EXPECT_GE(kept_days.size(), 8u);
    const Snapshot kept = snapshot();
    for (const auto& sql : sales_summary_drop_sql())
        ex(sql);
    ASSERT_FALSE(q1("SELECT 1 FROM sqlite_master WHERE name = 'product_sales'"));
    init_db();
    const Snapshot made = snapshot();
    const auto made_days = known_days();
    // Checked in one direction: the rebuilt sums may know days that the triggers no longer did.
    for (const auto& [key, day] : kept_days) {
        ASSERT_TRUE(made_days.count(key)) << key;
        EXPECT_EQ(made_days.at(key), day) << key;
    }
    // Equal sizes, together with each kept key being found, mean that neither side has a row of
    // its own.
    ASSERT_EQ(made.size(), kept.size());
    for (const auto& [key, values] : kept) {
        SCOPED_TRACE(key);
        auto it = made.find(key);
        ASSERT_NE(it, made.end());
        EXPECT_EQ(it->second.first, values.first);
        for (std::size_t i = 0; i < values.second.size(); ++i)
            EXPECT_NEAR(it->second.second[i], values.second[i], 1e-6);
    }
    expect_every_period();
    expect_all_time_figures();
    expect_stock_alerts();
}

// Opening a file that has the sums leaves them alone: no rebuild at every start.
TEST_F(SummariesTest, OpeningAgainKeepsTheSums) {
    // Makes the counts wrong on purpose: a rebuild from the rows would bring the true ones back,
    // so the mark survives only if init_db leaves the table as it is.
    ex("UPDATE sales_by_month SET sales = sales + 1000");
    const auto marked = q1("SELECT SUM(sales) AS n FROM sales_by_month")->integer("n");
    init_db();
    EXPECT_EQ(q1("SELECT SUM(sales) AS n FROM sales_by_month")->integer("n"), marked);
}

}  // namespace
}  // namespace tarvelo
