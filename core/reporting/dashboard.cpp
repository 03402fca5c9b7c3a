/*
 * Collects the figures and lists of the landing page into one DashboardOverview. The feature flags
 * are turned into a trade, and that trade picks which one of three helpers runs: float accounts,
 * staff or low stock. Sales figures, best sellers and recent sales are filled for every trade, so
 * the fields of the two trades not picked keep their defaults. Each helper writes its own fields
 * and reads none of another's, so they depend only on the day text they are given.
 */
#include "reporting/dashboard.h"

#include "agency/float_ledger.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "foundation/trades.h"

namespace tarvelo {
namespace {

// The first day text after every day of a month: "2025-01" gives "2025-02" ("2025-12" gives "2025-13", still
// above every December day), so the month is a range over the day index rather than a pattern match.
std::string after_month(const std::string& month) {
    std::string next = month;
    // back() on an empty string is undefined, so an empty month comes back unchanged.
    if (!next.empty())
        next.back() = static_cast<char>(next.back() + 1);
    return next;
}

// Today's figures from the day's sales; the month and all time from the sums kept beside the sales (a month's
// sum, and the sales whose odd day text begins with the month).
void sales_figures(DashboardOverview& o, const std::string& today) {
    // The first seven characters of the day are its month: "2025-03-14" gives "2025-03".
    const std::string month = today.substr(0, 7);
    // In March 2025 the month sum takes bucket "2025-03" and those from "D2025-03" up to but not
    // including "D2025-04". An empty blob in voided is read as not voided. COALESCE around each
    // SUM gives 0 instead of null when no sale matches.
    auto r =
        q1("SELECT (SELECT COALESCE(SUM(total), 0) FROM sales WHERE sale_date = ?1 AND COALESCE(voided, 0) = 0) "
           "AS today_sales, "
           "(SELECT COUNT(*) FROM sales WHERE sale_date = ?1 AND COALESCE(voided, 0) = 0) AS clients_today, "
           "(SELECT COALESCE(SUM(commission), 0) FROM sales WHERE sale_date = ?1 AND COALESCE(voided, 0) = 0) "
           "AS commission_today, "
           "(SELECT COALESCE(SUM(total), 0) FROM sales_by_month WHERE COALESCE(NULLIF(voided, x''), 0) = 0 "
           "AND (bucket = ?2 OR (bucket >= 'D' || ?2 AND bucket < 'D' || ?3))) AS month_sales, "
           "(SELECT COALESCE(SUM(total), 0) FROM sales_by_month WHERE COALESCE(NULLIF(voided, x''), 0) = 0) "
           "AS total_revenue, "
           "(SELECT COUNT(*) FROM products WHERE active = 1) AS active_products",
           {today, month, after_month(month)});
    // The outer SELECT has no FROM, so it yields one row even without sales, and r is read without
    // a test.
    o.today_sales = round2(r->num("today_sales"));
    o.clients_today = r->integer("clients_today");
    o.commission_today = round2(r->num("commission_today"));
    o.month_sales = round2(r->num("month_sales"));
    o.total_revenue = round2(r->num("total_revenue"));
    o.active_products = r->integer("active_products");
}

// A product at its reorder level is already low: 5 in stock at level 5 is listed, 6 is not.
// Missing amounts count as 0, so a product with neither amount set is listed too. An empty kind
// counts as 'Product'.
void low_stock(DashboardOverview& o) {
    for (const auto& r : q("SELECT name, COALESCE(stock_qty, 0) AS stock_qty, COALESCE(reorder_level, 0) AS reorder, "
                           "COALESCE(unit, '') AS unit FROM products WHERE active = 1 "
                           "AND COALESCE(NULLIF(kind, ''), 'Product') <> 'Service' "
                           "AND COALESCE(stock_qty, 0) <= COALESCE(reorder_level, 0) ORDER BY stock_qty, name, id"))
        o.low_stock.push_back({r.text("name"), r.num("stock_qty"), r.num("reorder"), r.text("unit")});
    // The query has no LIMIT, so the size of the list is the full count.
    o.low_stock_count = static_cast<std::int64_t>(o.low_stock.size());
}

// A sale goes to its staff name, or to served_by when that is blank. Sales with neither share one
// "-" line. Trimming comes before grouping, so a name with stray spaces around it does not form a
// second person.
void staff_today(DashboardOverview& o, const std::string& today) {
    for (const auto& r :
         q("SELECT COALESCE(NULLIF(TRIM(staff), ''), NULLIF(TRIM(served_by), ''), '-') AS person, "
           "COUNT(*) AS clients, COALESCE(SUM(total), 0) AS sales, COALESCE(SUM(commission), 0) AS commission "
           "FROM sales WHERE sale_date = ? AND COALESCE(voided, 0) = 0 GROUP BY person ORDER BY sales DESC, person",
           {today}))
        o.staff_today.push_back(
            {r.text("person"), r.integer("clients"), round2(r.num("sales")), round2(r.num("commission"))});
}

// The agency page's own day summary, so the two never disagree.
void agency_figures(DashboardOverview& o, const std::string& today) {
    // Balances are rounded here; the other sums are taken over just as float_summary gives them.
    const FloatSummary s = float_summary(today);
    for (const auto& a : s.accounts)
        o.floats.push_back({a.name, a.kind, round2(a.balance)});
    o.deposits_today = s.deposits;
    o.withdrawals_today = s.withdrawals;
    o.float_commission_today = s.commission;
    o.cash_drawer = s.cash;
}

void top_products(DashboardOverview& o) {
    o.top = best_sellers_of_all_time();
}

// The order goes by id, not by day: a sale with an older sale_date but a higher id still comes
// first.
void recent_sales(DashboardOverview& o) {
    for (const auto& r : q("SELECT id, COALESCE(sale_ref, '') AS sale_ref, COALESCE(sale_date, '') AS sale_date, "
                           "COALESCE(customer_name, '') AS customer_name, COALESCE(total, 0) AS total, "
                           "COALESCE(payment_method, '') AS payment_method, COALESCE(voided, 0) AS voided "
                           "FROM sales ORDER BY id DESC LIMIT 100"))
        o.recent.push_back({r.integer("id"), r.text("sale_ref"), r.text("sale_date"), r.text("customer_name"),
                            r.num("total"), r.text("payment_method"), r.num("voided") != 0});
}

}  // namespace

DashboardTrade dashboard_trade() {
    const auto f = features();
    // A flag that is not in the map counts as off.
    auto on = [&](const char* name) {
        auto it = f.find(name);
        return it != f.end() && it->second;
    };
    if (on("agency"))
        return DashboardTrade::Agency;
    if (on("services"))
        return DashboardTrade::Services;
    // With neither flag on, the page falls back to the shop view.
    return DashboardTrade::Retail;
}

DashboardOverview dashboard_overview(DashboardTrade trade) {
    // The day is read once and passed on, so a page built across midnight does not mix two days.
    const std::string today = today_iso();
    DashboardOverview o;
    sales_figures(o, today);
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a trade is added.
    switch (trade) {
        case DashboardTrade::Agency:
            agency_figures(o, today);
            break;
        case DashboardTrade::Services:
            staff_today(o, today);
            break;
        case DashboardTrade::Retail:
            low_stock(o);
            break;
    }
    top_products(o);
    recent_sales(o);
    return o;
}

}  // namespace tarvelo
