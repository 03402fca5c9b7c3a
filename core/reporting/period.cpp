#include "reporting/period.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "selling/money.h"
#include "tax/tax_engine.h"

namespace tarvelo {
namespace {

// Days are compared as text; an open side takes a bound that every day passes.
struct Days {
    std::string start;
    std::string end;
};

Days days(const std::string& start, const std::string& end) {
    return {start.empty() ? std::string("0000-00-00") : start, end.empty() ? std::string("9999-12-31") : end};
}

// Who a sale counts for: the service person chosen at checkout, else the cashier, else "-".
constexpr std::string_view SALE_PERSON = "COALESCE(NULLIF(TRIM(staff), ''), NULLIF(TRIM(served_by), ''), '-')";

// Where the period's sales lie among all sales. A till stores its sales as the days pass, so a period's sales
// normally hold one unbroken run of ids; then their lines and commissions are found by id range, read straight
// off an index, instead of sale by sale. Sales stored out of day order (a restore, a replicated till) break the
// run, and the figures are then read sale by sale.
struct SaleRun {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t count = 0;  // sales in the period, voided ones included
    bool unbroken = false;
    bool most_of_all = false;  // the run is a large part of every sale ever stored
};

SaleRun sale_run(const Row& totals) {
    SaleRun run;
    run.count = totals.integer("n_all");
    if (run.count == 0)
        return run;
    run.first = totals.integer("first_id");
    run.last = totals.integer("last_id");
    auto r =
        q1("SELECT (SELECT COUNT(*) FROM sales WHERE id BETWEEN ? AND ?) AS in_range, "
           "(SELECT COALESCE(MAX(id), 0) FROM sales) AS top_id",
           {run.first, run.last});
    run.unbroken = r->integer("in_range") == run.count;
    run.most_of_all = run.count * 4 >= r->integer("top_id");
    return run;
}

// Lines grouped by product name: every name's summed quantity and revenue, with its number of lines.
struct NameSums {
    double qty = 0;
    double revenue = 0;
    std::int64_t lines = 0;
};

void add_sums(std::map<std::string, NameSums>& into, const std::vector<Row>& rows, double sign) {
    for (const auto& r : rows) {
        auto& n = into[r.text("name")];
        n.qty += sign * r.num("qty");
        n.revenue += sign * r.num("revenue");
        n.lines += static_cast<std::int64_t>(sign) * r.integer("lines");
    }
}

std::vector<TopProduct> best_of(const std::map<std::string, NameSums>& sums) {
    std::vector<TopProduct> top;
    for (const auto& [name, n] : sums)
        if (n.lines > 0)
            top.push_back({name, round_half_even(n.qty, 6), round2(n.revenue)});
    std::stable_sort(top.begin(), top.end(),
                     [](const TopProduct& a, const TopProduct& b) { return a.revenue > b.revenue; });
    if (top.size() > 10)
        top.resize(10);
    return top;
}

constexpr const char* LINE_SUMS =
    "COALESCE(SUM(qty), 0) AS qty, COALESCE(SUM(line_total), 0) AS revenue, COUNT(*) AS lines";

}  // namespace

std::vector<TopProduct> best_sellers_in_run(std::int64_t first, std::int64_t last, bool long_run) {
    // Every line of the run, less the lines of its voided sales. Over a long run the lines are read in name order
    // and summed as they come; over a short one by sale id, then grouped.
    std::map<std::string, NameSums> sums;
    const std::string range = long_run ? "+sale_id BETWEEN ? AND ?" : "sale_id BETWEEN ? AND ?";
    add_sums(sums,
             q("SELECT product_name AS name, " + std::string(LINE_SUMS) + " FROM sale_items WHERE " + range +
                   " GROUP BY product_name",
               {first, last}),
             1);
    add_sums(sums,
             q("SELECT product_name AS name, " + std::string(LINE_SUMS) +
                   " FROM sale_items WHERE sale_id IN (SELECT id FROM sales WHERE voided <> 0 AND id BETWEEN ? AND ?) "
                   "GROUP BY product_name",
               {first, last}),
             -1);
    return best_of(sums);
}

namespace {

void top_products(PeriodSummary& p, const Days& d, const SaleRun& run) {
    if (run.count == 0)
        return;
    if (run.unbroken) {
        p.top = best_sellers_in_run(run.first, run.last, run.most_of_all);
        return;
    }
    std::map<std::string, NameSums> sums;
    add_sums(sums,
             q("SELECT si.product_name AS name, COALESCE(SUM(si.qty), 0) AS qty, "
               "COALESCE(SUM(si.line_total), 0) AS revenue, COUNT(*) AS lines "
               "FROM sales s JOIN sale_items si ON si.sale_id = s.id "
               "WHERE s.sale_date BETWEEN ? AND ? AND COALESCE(s.voided, 0) = 0 GROUP BY si.product_name",
               {d.start, d.end}),
             1);
    p.top = best_of(sums);
}

// The cost of goods of the period's sale movements, less those of voided sales (their goods went back to stock):
// the same figure as the tax figures' cost of goods, with the few voided sales' movements found by their note
// rather than every movement checked against every voided sale.
double period_cogs(const Days& d) {
    auto r =
        q1("SELECT (SELECT COALESCE(SUM(sa.qty * pr.cost_price), 0) FROM stock_adjustments sa "
           "JOIN products pr ON pr.id = sa.product_id WHERE sa.adj_type = 'Sale' AND sa.adj_date BETWEEN ?1 AND ?2) "
           "AS all_sold, "
           "(SELECT COALESCE(SUM(sa.qty * pr.cost_price), 0) FROM stock_adjustments sa "
           "JOIN products pr ON pr.id = sa.product_id WHERE sa.adj_type = 'Sale' AND sa.adj_date BETWEEN ?1 AND ?2 "
           "AND sa.notes IN (SELECT 'Sale ' || sale_ref FROM sales WHERE voided = 1 AND sale_ref IS NOT NULL)) "
           "AS returned",
           {d.start, d.end});
    return round2(std::fabs(r->num("all_sold") - r->num("returned")));
}

void staff_figures(PeriodSummary& p, const Days& d, const SaleRun& run) {
    if (run.count == 0)
        return;
    // A line split between two people counts its amount for each of them. Over an unbroken run the commission
    // rows are read by sale id (the few commissioned sales), each joined to its sale for the voided flag.
    const std::string from = run.unbroken ? "commissions c CROSS JOIN sales s ON s.id = c.sale_id "
                                            "LEFT JOIN sale_items si ON si.id = c.sale_item_id "
                                            "WHERE c.sale_id BETWEEN ?1 AND ?2"
                                          : "sales s JOIN commissions c ON c.sale_id = s.id "
                                            "LEFT JOIN sale_items si ON si.id = c.sale_item_id "
                                            "WHERE s.sale_date BETWEEN ?1 AND ?2";
    const Params params = run.unbroken ? Params{run.first, run.last} : Params{d.start, d.end};
    for (const auto& r :
         q("SELECT c.staff AS person, COUNT(DISTINCT c.sale_id) AS clients, "
           "COALESCE(SUM(COALESCE(si.line_total, 0)), 0) AS revenue, COALESCE(SUM(c.amount), 0) AS commission "
           "FROM " +
               from +
               " AND COALESCE(s.voided, 0) = 0 AND COALESCE(c.staff, '') <> '' "
               "GROUP BY c.staff ORDER BY commission DESC, person",
           params))
        p.staff.push_back(
            {r.text("person"), r.integer("clients"), round2(r.num("revenue")), round2(r.num("commission"))});
    if (!p.staff.empty())
        return;
    for (const auto& r : q("SELECT COALESCE(NULLIF(served_by, ''), '-') AS person, COUNT(*) AS clients, "
                           "COALESCE(SUM(total), 0) AS revenue FROM sales "
                           "WHERE sale_date BETWEEN ? AND ? AND COALESCE(voided, 0) = 0 "
                           "GROUP BY person ORDER BY revenue DESC, person",
                           {d.start, d.end}))
        p.staff.push_back({r.text("person"), r.integer("clients"), round2(r.num("revenue")), 0.0});
}

void momo_groups(PeriodSummary& p, const Days& d) {
    for (const auto& r : q("SELECT COALESCE(NULLIF(momo_provider, ''), 'Mobile Money') AS provider, COUNT(*) AS n, "
                           "COALESCE(SUM(total), 0) AS amount FROM sales "
                           "WHERE sale_date BETWEEN ? AND ? AND COALESCE(voided, 0) = 0 "
                           "AND COALESCE(momo_ref, '') <> '' GROUP BY provider ORDER BY provider",
                           {d.start, d.end}))
        p.momo.push_back({r.text("provider"), r.integer("n"), round2(r.num("amount"))});
}

std::string count_text(std::int64_t n) {
    return std::to_string(n);
}

}  // namespace

PeriodSummary period_report(const std::string& start, const std::string& end) {
    const Days d = days(start, end);
    PeriodSummary p;
    // One pass over the period's sales for every sales figure, voided ones included, and where their ids lie.
    auto r =
        q1("SELECT COALESCE(SUM(CASE WHEN v = 0 THEN t END), 0) AS sales, "
           "COALESCE(SUM(CASE WHEN v = 0 THEN 1 END), 0) AS tx, "
           "COALESCE(SUM(CASE WHEN v = 0 THEN dsc END), 0) AS discount, "
           "COALESCE(SUM(CASE WHEN v = 0 AND pm LIKE 'Cash%' THEN t END), 0) AS cash, "
           "COALESCE(SUM(CASE WHEN v = 0 AND pm LIKE 'Mobile%' THEN t END), 0) AS momo_total, "
           "COALESCE(SUM(CASE WHEN v = 0 AND pm LIKE 'Card%' THEN t END), 0) + "
           "COALESCE(SUM(CASE WHEN v = 0 AND pm LIKE 'Bank%' THEN t END), 0) AS card, "
           "COALESCE(SUM(CASE WHEN v <> 0 THEN 1 END), 0) AS voids_n, "
           "COALESCE(SUM(CASE WHEN v <> 0 THEN t END), 0) AS voids_s, "
           "COUNT(*) AS n_all, MIN(id) AS first_id, MAX(id) AS last_id, "
           "(SELECT COALESCE(SUM(total), 0) FROM expenses WHERE expense_date BETWEEN ? AND ?) AS expenses "
           "FROM (SELECT id, COALESCE(voided, 0) AS v, COALESCE(total, 0) AS t, COALESCE(discount, 0) AS dsc, "
           "payment_method AS pm FROM sales WHERE sale_date BETWEEN ? AND ?)",
           {d.start, d.end, d.start, d.end});
    p.sales = round2(r->num("sales"));
    p.tx = r->integer("tx");
    p.discount = round2(r->num("discount"));
    p.cash = round2(r->num("cash"));
    p.momo_total = round2(r->num("momo_total"));
    p.card = round2(r->num("card"));
    p.voids_n = r->integer("voids_n");
    p.voids_s = round2(r->num("voids_s"));
    p.expenses = round2(r->num("expenses"));

    const SaleRun run = sale_run(*r);
    staff_figures(p, d, run);
    momo_groups(p, d);
    top_products(p, d, run);
    p.cogs = period_cogs(d);
    p.gross = round2(p.sales - p.cogs);
    p.net = round2(p.sales - p.cogs - p.expenses);
    return p;
}

std::string business_report_text(const std::string& start, const std::string& end, const std::string& label) {
    const PeriodSummary p = period_report(start, end);
    std::string company = get_setting("company_name", "");
    if (company.empty())
        company = "My business";
    std::string period = label;
    if (period.empty())
        period = start == end ? start : start + " to " + end;

    std::vector<std::string> lines = {
        "*" + company + " - Business report*",
        "Period: " + period,
        "",
        "Sales: " + money(p.sales) + "  (" + count_text(p.tx) + " sales)",
        "  Cash: " + money(p.cash),
        "  Mobile Money: " + money(p.momo_total),
        "  Card / Bank: " + money(p.card),
        "Discounts given: " + money(p.discount),
    };
    if (p.voids_n > 0)
        lines.push_back("Voids: " + count_text(p.voids_n) + " (" + money(p.voids_s) + ")");
    lines.insert(lines.end(), {"", "Cost of goods: " + money(p.cogs), "Expenses: " + money(p.expenses),
                               "*Gross profit: " + money(p.gross) + "*", "*Net profit: " + money(p.net) + "*"});
    if (!p.top.empty()) {
        lines.insert(lines.end(), {"", "*Top products:*"});
        for (std::size_t i = 0; i < p.top.size() && i < 5; ++i)
            lines.push_back("• " + p.top[i].name + " - " + money(p.top[i].revenue) + " (" +
                            shortest_number(p.top[i].qty) + ")");
    }
    if (!p.momo.empty()) {
        lines.insert(lines.end(), {"", "*Mobile Money:*"});
        for (const auto& m : p.momo)
            lines.push_back("• " + m.provider + ": " + money(m.amount) + " (" + count_text(m.n) + ")");
    }
    std::string generated = now_iso().substr(0, 16);
    if (generated.size() > 10)
        generated[10] = ' ';
    lines.insert(lines.end(), {"", "Generated " + generated + " - Tarvelo Business Manager"});

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

CommissionReport commission_report(const std::string& start, const std::string& end) {
    const Days d = days(start, end);
    CommissionReport c;
    double total = 0;
    for (const auto& r : q("SELECT " + std::string(SALE_PERSON) +
                               " AS person, COUNT(*) AS sales, COALESCE(SUM(total), 0) AS revenue, "
                               "COALESCE(SUM(commission), 0) AS commission FROM sales "
                               "WHERE sale_date BETWEEN ? AND ? AND COALESCE(voided, 0) = 0 AND commission > 0 "
                               "GROUP BY person ORDER BY commission DESC, person",
                           {d.start, d.end})) {
        c.rows.push_back({r.text("person"), r.integer("sales"), round2(r.num("revenue")), round2(r.num("commission"))});
        total += c.rows.back().commission;
    }
    c.total = round2(total);
    return c;
}

StaffPerformance staff_performance(const std::string& start, const std::string& end) {
    const Days d = days(start, end);
    StaffPerformance s;
    for (const auto& r : q("SELECT person, COUNT(*) AS clients, COALESCE(SUM(items), 0) AS items, "
                           "COALESCE(SUM(total), 0) AS revenue, COALESCE(SUM(commission), 0) AS commission FROM "
                           "(SELECT " +
                               std::string(SALE_PERSON) +
                               " AS person, total, commission, "
                               "(SELECT COALESCE(SUM(qty), 0) FROM sale_items WHERE sale_id = sales.id) AS items "
                               "FROM sales WHERE sale_date BETWEEN ? AND ? AND COALESCE(voided, 0) = 0) "
                               "GROUP BY person ORDER BY revenue DESC, clients DESC, person",
                           {d.start, d.end})) {
        StaffRow row{r.text("person"), r.integer("clients"), r.num("items"), round2(r.num("revenue")),
                     round2(r.num("commission"))};
        s.totals.clients += row.clients;
        s.totals.items += row.items;
        s.totals.revenue += row.revenue;
        s.totals.commission += row.commission;
        s.rows.push_back(std::move(row));
    }
    s.totals.people = static_cast<std::int64_t>(s.rows.size());
    s.totals.revenue = round2(s.totals.revenue);
    s.totals.commission = round2(s.totals.commission);
    s.totals.top = s.rows.empty() ? "-" : s.rows.front().person;
    return s;
}

BalanceSheet balance_sheet() {
    BalanceSheet b;
    auto r =
        q1("SELECT (SELECT COALESCE(SUM(stock_qty * cost_price), 0) FROM products WHERE active = 1 "
           "AND COALESCE(NULLIF(kind, ''), 'Product') <> 'Service') AS stock, "
           "(SELECT COALESCE(SUM(COALESCE(total, 0) - COALESCE(paid_amount, 0)), 0) FROM invoices "
           "WHERE COALESCE(status, '') <> 'Paid') AS debtors, "
           "(SELECT COALESCE(SUM(balance), 0) FROM float_accounts WHERE active = 1 AND kind = 'efloat') AS floats, "
           "(SELECT COALESCE(SUM(balance), 0) FROM float_accounts WHERE active = 1 AND kind = 'cash') AS cash_drawer, "
           "(SELECT COALESCE(SUM(cost), 0) FROM fixed_assets WHERE active = 1) AS fixed_total, "
           "(SELECT COALESCE(SUM(amount), 0) FROM liabilities WHERE active = 1) AS liab_total, "
           "(SELECT COALESCE(SUM(amount), 0) FROM capital_txns WHERE kind = 'Capital in') AS capital_in, "
           "(SELECT COALESCE(SUM(amount), 0) FROM capital_txns WHERE kind = 'Drawing') AS drawings, "
           "(SELECT COALESCE(SUM(commission), 0) FROM float_txns) AS agency_commission");
    b.stock = round2(r->num("stock"));
    b.debtors = round2(r->num("debtors"));
    b.floats = round2(r->num("floats"));
    b.cash_drawer = round2(r->num("cash_drawer"));
    b.fixed_total = round2(r->num("fixed_total"));
    b.liab_total = round2(r->num("liab_total"));
    b.capital_in = round2(r->num("capital_in"));
    b.drawings = round2(r->num("drawings"));
    b.fixed_assets = q("SELECT * FROM fixed_assets WHERE active = 1 ORDER BY name, id");
    b.liabilities = q("SELECT * FROM liabilities WHERE active = 1 ORDER BY name, id");
    b.total_assets = round2(b.stock + b.debtors + b.floats + b.cash_drawer + b.fixed_total);

    const TaxFigures all_time = tax_figures();
    // The tax figures' gross is all-time sales less cost_of_goods(): the same cost of goods, read once.
    b.earnings = round2(all_time.gross - all_time.expenses - all_time.payroll + r->num("agency_commission"));
    b.equity = round2(b.capital_in - b.drawings + b.earnings);
    b.gap = round2(b.total_assets - (b.liab_total + b.equity));
    return b;
}

}  // namespace tarvelo
