/*
 * Builds the dashboard's picture of the shop as one ordered JSON object, almost wholly from direct
 * queries on the sales, stock and expense tables. The day is read once at the start and bound to
 * each query about today, so the sections agree even when midnight passes during the work. Core
 * figures run unguarded, and an exception there ends the whole snapshot. Later figures go through
 * optional_key, which puts a default in place of a failed query, while the per-day history and the
 * debtors total catch their own failures.
 */
#include <cmath>
#include <functional>
#include <string>

#include "connectivity/online.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "reporting/dayend.h"

namespace tarvelo {
namespace {

using OJson = nlohmann::ordered_json;

// A null flag counts as not voided. The column has no table prefix, so queries that join sales
// under the alias s spell the condition out with s.voided instead.
constexpr const char* LIVE = "COALESCE(voided, 0) = 0";

// The query must name its result column v. No row at all gives 0.0.
double sum_of(const std::string& sql, const Params& params) {
    auto r = q1(sql, params);
    return r ? r->num("v") : 0.0;
}

// A figure added after the first dashboard version: when its query fails, the rest of the snapshot still goes.
template <class F>
void optional_key(OJson& snap, const char* key, OJson fallback, F&& work) {
    try {
        // The right side of an assignment is evaluated first, so a throwing query leaves no
        // half-made entry. Either way the key ends up in the snapshot, with the result or with the
        // fallback.
        snap[key] = work();
    } catch (const std::exception&) {
        snap[key] = std::move(fallback);
    }
}

// Quantity times the product's current cost over the day's sale movements (stored negative).
double cogs_of(const std::string& day) {
    // The sign is dropped after summing: movements of -3 and -2 at a cost of 200 give -1000,
    // reported as 1000. A movement whose product row is gone, or has no cost, adds 0.
    return std::fabs(
        sum_of("SELECT COALESCE(SUM(sa.qty * COALESCE(p.cost_price, 0)), 0) AS v "
               "FROM stock_adjustments sa LEFT JOIN products p ON p.id = sa.product_id "
               "WHERE sa.adj_date = ? AND sa.adj_type = 'Sale'",
               {day}));
}

// Builds one entry per sale date in two passes: the takings first, then the cost of goods laid
// over the days already present. A failure in either pass gives an empty object, not a partly
// filled history.
OJson history() {
    OJson out = OJson::object();
    try {
        for (const auto& r :
             q(std::string("SELECT sale_date, COALESCE(SUM(total), 0) AS sales, COUNT(*) AS tx, "
                           "COALESCE(SUM(vat), 0) AS vat, COALESCE(SUM(discount), 0) AS discount, "
                           "COALESCE(SUM(CASE WHEN payment_method LIKE 'Cash%' THEN total ELSE 0 END), 0) AS cash, "
                           "COALESCE(SUM(CASE WHEN payment_method LIKE 'Mobile%' THEN total ELSE 0 END), 0) AS momo "
                           "FROM sales WHERE ") +
               LIVE + " AND sale_date IS NOT NULL GROUP BY sale_date ORDER BY sale_date")) {
            // The ordered JSON type keeps insertion order, so the days stay in the query's date
            // order.
            out[r.text("sale_date")] =
                OJson{{"sales", r.num("sales")},       {"tx", r.integer("tx")}, {"vat", r.num("vat")},
                      {"discount", r.num("discount")}, {"cash", r.num("cash")}, {"momo", r.num("momo")}};
        }
        for (const auto& r : q("SELECT sa.adj_date AS day, "
                               "ABS(COALESCE(SUM(sa.qty * COALESCE(p.cost_price, 0)), 0)) AS cogs "
                               "FROM stock_adjustments sa LEFT JOIN products p ON p.id = sa.product_id "
                               "WHERE sa.adj_type = 'Sale' AND sa.adj_date IS NOT NULL GROUP BY sa.adj_date")) {
            const std::string day = r.text("day");
            // Stock can move on a day without a live sale. Without this check the lookup below
            // would create that day with a null "sales", reading it as a number would throw, and
            // the catch would throw away the entire history.
            if (!out.contains(day))
                continue;
            out[day]["cogs"] = round2(r.num("cogs"));
            // Works from the unrounded cost, so rounding happens once, on the result. A day
            // without 'Sale' movements gets neither "cogs" nor "profit".
            out[day]["profit"] = round2(out[day]["sales"].get<double>() - r.num("cogs"));
        }
    } catch (const std::exception&) {
        return OJson::object();
    }
    return out;
}

}  // namespace

// Fills the core sections first and the optional ones after them. The lambdas capture locals by
// reference, which holds because optional_key runs them before it returns.
OJson build_online_snapshot() {
    const std::string today = today_iso();
    // The first seven characters are the year and month, matched below against the same seven
    // characters of sale_date.
    const std::string month = today.substr(0, 7);
    OJson snap = OJson::object();
    snap["date"] = today;

    // Shared tail for queries on today's live sales. It starts with a space so it can follow a
    // select list directly, and it holds one placeholder, so each query using it binds just the
    // day. A GROUP BY may be added after it.
    const std::string live_today = std::string(" FROM sales WHERE sale_date = ? AND ") + LIVE;
    // Methods are matched by how they begin. Sales of 100 by "Cash", 50 by "Mobile" and 30 by
    // "Card" give a total of 180, cash 100 and momo 50, so the last two need not add up to the
    // total.
    auto head =
        q1("SELECT COALESCE(SUM(total), 0) AS sales_total, COUNT(*) AS tx_count, "
           "COALESCE(SUM(CASE WHEN payment_method LIKE 'Cash%' THEN total ELSE 0 END), 0) AS cash, "
           "COALESCE(SUM(CASE WHEN payment_method LIKE 'Mobile%' THEN total ELSE 0 END), 0) AS momo" +
               live_today,
           {today});
    const double sales_total = head ? head->num("sales_total") : 0.0;
    snap["sales_total"] = sales_total;
    snap["tx_count"] = head ? head->integer("tx_count") : 0;
    snap["cash"] = head ? head->num("cash") : 0.0;
    snap["momo"] = head ? head->num("momo") : 0.0;
    snap["month_total"] = sum_of(std::string("SELECT COALESCE(SUM(total), 0) AS v FROM sales "
                                             "WHERE substr(sale_date, 1, 7) = ? AND ") +
                                     LIVE,
                                 {month});
    snap["units_sold"] = sum_of(std::string("SELECT COALESCE(SUM(si.qty), 0) AS v FROM sale_items si "
                                            "JOIN sales s ON s.id = si.sale_id WHERE s.sale_date = ? AND ") +
                                    "COALESCE(s.voided, 0) = 0",
                                {today});
    // The cost comes from stock movements, not from sale lines, and is sent unrounded. Only the
    // profit is rounded: sales of 1500 against a cost of 1000 give 500.
    const double cogs = cogs_of(today);
    snap["cogs"] = cogs;
    snap["profit"] = round2(sales_total - cogs);

    OJson top = OJson::array();
    // Lines are grouped by the name stored on the sale line, so products sharing a name become one
    // entry. The name also settles equal revenues, which keeps the order stable between pushes.
    for (const auto& r : q("SELECT si.product_name AS name, COALESCE(SUM(si.qty), 0) AS qty, "
                           "COALESCE(SUM(si.line_total), 0) AS revenue FROM sale_items si "
                           "JOIN sales s ON s.id = si.sale_id WHERE s.sale_date = ? AND COALESCE(s.voided, 0) = 0 "
                           "GROUP BY si.product_name ORDER BY revenue DESC, name LIMIT 5",
                           {today}))
        top.push_back(OJson{{"name", r.text("name")}, {"qty", r.num("qty")}, {"revenue", r.num("revenue")}});
    snap["top_items"] = std::move(top);

    OJson low = OJson::array();
    // A missing reorder level counts as 0, so such a product is listed only at zero stock or
    // below. With 3 in stock, a level of 5 lists the product and an empty level does not. Services
    // are left out whatever their stock says.
    for (const auto& r : q("SELECT name, stock_qty, COALESCE(unit, '') AS unit, reorder_level FROM products "
                           "WHERE COALESCE(active, 1) = 1 AND COALESCE(kind, '') NOT IN ('Service', 'service') "
                           "AND COALESCE(stock_qty, 0) <= COALESCE(reorder_level, 0) "
                           "ORDER BY stock_qty, name LIMIT 8"))
        low.push_back(OJson{{"name", r.text("name")},
                            {"stock", r.num("stock_qty")},
                            {"unit", r.text("unit")},
                            {"reorder", r.num("reorder_level")}});
    snap["low_stock"] = std::move(low);

    // When a date has several cash-ups, the one with the highest id is used.
    auto cu =
        q1("SELECT expected_cash, counted_cash, variance FROM cash_ups WHERE business_date = ? "
           "ORDER BY id DESC LIMIT 1",
           {today});
    // Null tells "no cash-up for today" apart from a cash-up with zero variance.
    snap["cashup"] = cu ? OJson{{"expected", cu->num("expected_cash")},
                                {"counted", cu->num("counted_cash")},
                                {"variance", cu->num("variance")}}
                        : OJson(nullptr);

    OJson staff = OJson::array();
    // Clients are distinct sales, so two commission rows on one sale count as one client. The left
    // join keeps a commission that has no sale line, with no revenue from it, while the inner join
    // drops commissions whose sale is voided or gone.
    for (const auto& r : q("SELECT c.staff AS person, COUNT(DISTINCT c.sale_id) AS clients, "
                           "COALESCE(SUM(si.line_total), 0) AS revenue, COALESCE(SUM(c.amount), 0) AS commission "
                           "FROM commissions c LEFT JOIN sale_items si ON si.id = c.sale_item_id "
                           "JOIN sales s ON s.id = c.sale_id "
                           "WHERE c.sale_date = ? AND COALESCE(c.staff, '') <> '' AND COALESCE(s.voided, 0) = 0 "
                           "GROUP BY c.staff ORDER BY commission DESC, person LIMIT 6",
                           {today}))
        staff.push_back(OJson{{"person", r.text("person")},
                              {"clients", r.integer("clients")},
                              {"revenue", r.num("revenue")},
                              {"commission", r.num("commission")}});
    // With no commission rows today, the list is built from who served each sale. Each sale then
    // counts as one client, sales without a name are gathered under "-", and commission is 0.
    if (staff.empty()) {
        for (const auto& r : q("SELECT CASE WHEN COALESCE(served_by, '') = '' THEN '-' ELSE served_by END AS person, "
                               "COUNT(*) AS clients, COALESCE(SUM(total), 0) AS revenue" +
                                   live_today + " GROUP BY person ORDER BY revenue DESC, person LIMIT 6",
                               {today}))
            staff.push_back(OJson{{"person", r.text("person")},
                                  {"clients", r.integer("clients")},
                                  {"revenue", r.num("revenue")},
                                  {"commission", 0}});
    }
    snap["staff"] = std::move(staff);

    OJson moves = OJson::array();
    // Takes movements of every type, sales included, with the highest ids first.
    for (const auto& r : q("SELECT product_name AS name, adj_type AS type, qty FROM stock_adjustments "
                           "WHERE adj_date = ? ORDER BY id DESC LIMIT 25",
                           {today}))
        moves.push_back(OJson{{"name", r.text("name")}, {"type", r.text("type")}, {"qty", r.num("qty")}});
    snap["stock_moves"] = std::move(moves);
    snap["history"] = history();
    snap["schema"] = 2;

    // Cost here is worked out from the sale lines, so it can differ from "cogs", which uses stock
    // movements. The left join keeps lines whose product is gone, with an empty category and cost
    // 0. MAX picks one category when a name covers several products.
    optional_key(snap, "products", OJson::array(), [&] {
        OJson out = OJson::array();
        for (const auto& r : q("SELECT si.product_name AS name, COALESCE(MAX(p.category), '') AS category, "
                               "COALESCE(SUM(si.qty), 0) AS qty, COALESCE(SUM(si.line_total), 0) AS revenue, "
                               "COALESCE(SUM(si.qty * COALESCE(p.cost_price, 0)), 0) AS cost FROM sale_items si "
                               "JOIN sales s ON s.id = si.sale_id LEFT JOIN products p ON p.id = si.product_id "
                               "WHERE s.sale_date = ? AND COALESCE(s.voided, 0) = 0 "
                               "GROUP BY si.product_name ORDER BY revenue DESC, name LIMIT 200",
                               {today}))
            out.push_back(OJson{{"name", r.text("name")},
                                {"category", r.text("category")},
                                {"qty", r.num("qty")},
                                {"revenue", r.num("revenue")},
                                {"cost", r.num("cost")}});
        return out;
    });
    // Methods starting with "Card" or "Bank" share one figure, and a method matching no pattern
    // appears in none of the four. The fallback carries the same four keys, so the shape is the
    // same after a failure.
    optional_key(snap, "payments", OJson{{"cash", 0}, {"momo", 0}, {"card", 0}, {"credit", 0}}, [&] {
        auto r =
            q1("SELECT "
               "COALESCE(SUM(CASE WHEN payment_method LIKE 'Cash%' THEN total ELSE 0 END), 0) AS cash, "
               "COALESCE(SUM(CASE WHEN payment_method LIKE 'Mobile%' THEN total ELSE 0 END), 0) AS momo, "
               "COALESCE(SUM(CASE WHEN payment_method LIKE 'Card%' OR payment_method LIKE 'Bank%' "
               "THEN total ELSE 0 END), 0) AS card, "
               "COALESCE(SUM(CASE WHEN payment_method LIKE 'Credit%' THEN total ELSE 0 END), 0) AS credit" +
                   live_today,
               {today});
        return OJson{{"cash", r ? r->num("cash") : 0.0},
                     {"momo", r ? r->num("momo") : 0.0},
                     {"card", r ? r->num("card") : 0.0},
                     {"credit", r ? r->num("credit") : 0.0}};
    });
    optional_key(snap, "expenses", OJson::array(), [&] {
        OJson out = OJson::array();
        // A null or empty category becomes 'Other' before grouping, so it merges with expenses
        // already filed under 'Other'.
        for (const auto& r : q("SELECT CASE WHEN COALESCE(category, '') = '' THEN 'Other' ELSE category END AS cat, "
                               "COALESCE(SUM(total), 0) AS amount FROM expenses WHERE expense_date = ? "
                               "GROUP BY cat ORDER BY amount DESC, cat",
                               {today}))
            out.push_back(OJson{{"category", r.text("cat")}, {"amount", r.num("amount")}});
        return out;
    });
    optional_key(snap, "expenses_total", 0, [&] {
        return sum_of("SELECT COALESCE(SUM(total), 0) AS v FROM expenses WHERE expense_date = ?", {today});
    });
    optional_key(snap, "vat", 0, [&] { return sum_of("SELECT COALESCE(SUM(vat), 0) AS v" + live_today, {today}); });
    optional_key(snap, "discount", 0,
                 [&] { return sum_of("SELECT COALESCE(SUM(discount), 0) AS v" + live_today, {today}); });
    // Counts sales dated today that are now voided, whatever day the voiding took place.
    optional_key(snap, "voids", 0, [&] {
        auto r = q1("SELECT COUNT(*) AS v FROM sales WHERE sale_date = ? AND COALESCE(voided, 0) <> 0", {today});
        return r ? r->integer("v") : 0;
    });
    // The number of all customers on file, not of those who bought today.
    optional_key(snap, "customers", 0, [&] {
        auto r = q1("SELECT COUNT(*) AS v FROM customers");
        return r ? r->integer("v") : 0;
    });
    try {
        // The right side runs before the key is created, so when it throws the key is absent
        // rather than null.
        snap["debtors_total"] = debtors_total().total;
    } catch (const std::exception&) {
        // Left out: the dashboard then shows no debtors figure rather than a wrong one.
    }
    return snap;
}

}  // namespace tarvelo
