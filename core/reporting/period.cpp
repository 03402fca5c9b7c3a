/*
 * Turns the stored sales, expenses, stock movements and ledger tables into the owner's reports.
 * For a period, empty days first become open bounds, then the period is split into whole months,
 * read from stored sums, and edge days, read from the sales themselves; the two are added before
 * rounding. The profit figures come last because they need sales, cost of goods and expenses
 * already filled in. The text report only formats that summary, while the commission, staff and
 * balance-sheet figures run their own queries.
 */
#include "reporting/period.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "reporting/summaries.h"
#include "selling/money.h"
#include "tax/tax_engine.h"

namespace tarvelo {
namespace {

// Days are compared as text; an open side takes a bound that every day passes.
struct Days {
    // Both are filled in by days(), so each query can use one BETWEEN form whether or not a side
    // is open.
    std::string start;
    std::string end;
};

Days days(const std::string& start, const std::string& end) {
    return {start.empty() ? std::string("0000-00-00") : start, end.empty() ? std::string("9999-12-31") : end};
}

// Who a sale counts for: the service person chosen at checkout, else the cashier, else "-".
constexpr std::string_view SALE_PERSON = "COALESCE(NULLIF(TRIM(staff), ''), NULLIF(TRIM(served_by), ''), '-')";

// Where the period's sales lie among all sales. A till stores its sales as the days pass, so a period's sales
// normally hold one unbroken run of ids; then their commissions are found by id range, read straight off an index,
// instead of sale by sale. Sales stored out of day order (a restore, a replicated till) break the run, and the
// figures are then read sale by sale.
struct SaleRun {
    // first and last mean something only when count is above 0; an empty period leaves them at 0.
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t count = 0;  // sales in the period, voided ones included
    bool unbroken = false;
};

// Tests the run by counting twice: the sales of the days, and the sales of every day whose ids lie
// between the lowest and highest found. Ids 10, 11 and 15, with 12 to 14 sold on other days, give
// 3 against 6, so the run is broken. An id that no sale holds does no harm, as it is missing from
// both counts.
SaleRun sale_run(const Days& d) {
    SaleRun run;
    auto r =
        q1("SELECT COUNT(*) AS n, MIN(id) AS first_id, MAX(id) AS last_id FROM sales "
           "WHERE sale_date BETWEEN ? AND ?",
           {d.start, d.end});
    run.count = r->integer("n");
    // MIN and MAX are NULL when there are no sales, so the id range must not be read; unbroken
    // stays false.
    if (run.count == 0)
        return run;
    run.first = r->integer("first_id");
    run.last = r->integer("last_id");
    run.unbroken =
        q1("SELECT COUNT(*) AS n FROM sales WHERE id BETWEEN ? AND ?", {run.first, run.last})->integer("n") ==
        run.count;
    return run;
}

// Lines grouped by product name: every name's summed quantity and revenue, with its number of lines.
struct NameSums {
    // The sums stay unrounded here, since further parts may still be added; best_of() rounds them.
    double qty = 0;
    double revenue = 0;
    std::int64_t lines = 0;
};

// Adds to what the map already holds, so a product sold in a whole month and on edge days ends as
// one entry. With 4 pieces from the months and 1 from an edge day, its qty is 5.
void add_sums(std::map<std::string, NameSums>& into, const std::vector<Row>& rows) {
    for (const auto& r : rows) {
        auto& n = into[r.text("name")];
        n.qty += r.num("qty");
        n.revenue += r.num("revenue");
        n.lines += r.integer("lines");
    }
}

// Names whose line count comes to 0 are dropped. The rest are rounded first and then sorted, so
// the order follows the revenue that is shown. The map yields names in ascending order and the
// stable sort keeps that order for equal revenue: A and B at 500 each stay A, then B.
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

// Per product name from the sums kept beside the sales (the empty blob stands for a line without a name).
constexpr const char* SUMMED_BY_NAME =
    "SELECT NULLIF(product_name, x'') AS name, SUM(qty) AS qty, SUM(revenue) AS revenue, SUM(lines) AS lines ";

// Whole months from their sums, the other days of the period from the sales and their lines.
void top_products(PeriodSummary& p, const MonthSplit& split) {
    std::map<std::string, NameSums> sums;
    Params params;
    // buckets() gets the parameter list along with the column name, so its condition and its bound
    // values must go into the same query.
    const std::string months = split.buckets("bucket", params);
    add_sums(sums,
             q(std::string(SUMMED_BY_NAME) + "FROM product_sales_by_month WHERE " + months + " GROUP BY product_name",
               params));
    for (const auto& e : split.edges()) {
        // The two days go in first because the BETWEEN stands before the condition from
        // outside_buckets(), which is handed the same list. Changing the order of the conditions
        // means changing the order of the parameters.
        Params edge{e.from, e.to};
        const std::string outside = split.outside_buckets("s.sale_date", edge);
        add_sums(sums, q("SELECT si.product_name AS name, COALESCE(SUM(si.qty), 0) AS qty, "
                         "COALESCE(SUM(si.line_total), 0) AS revenue, COUNT(*) AS lines "
                         "FROM sales s JOIN sale_items si ON si.sale_id = s.id WHERE s.sale_date BETWEEN ? AND ? AND " +
                             outside + " AND COALESCE(s.voided, 0) = 0 GROUP BY si.product_name",
                         edge));
    }
    // The cut to ten has to wait until all parts are merged: a product ranked eleventh in the
    // whole months can still reach the top ten through its edge days.
    p.top = best_of(sums);
}

// Every sales figure of the period, voided ones included: whole months from their sums, the rest from the sales.
void sales_figures(PeriodSummary& p, const MonthSplit& split) {
    // v is 0 for a sale that counts, as COALESCE(voided, 0) reads it; pm the method; t and dsc the amounts; n the
    // number of sales.
    const std::string figures =
        "SELECT COALESCE(SUM(CASE WHEN v = 0 THEN t END), 0) AS sales, "
        "COALESCE(SUM(CASE WHEN v = 0 THEN n END), 0) AS tx, "
        "COALESCE(SUM(CASE WHEN v = 0 THEN dsc END), 0) AS discount, "
        "COALESCE(SUM(CASE WHEN v = 0 AND pm LIKE 'Cash%' THEN t END), 0) AS cash, "
        "COALESCE(SUM(CASE WHEN v = 0 AND pm LIKE 'Mobile%' THEN t END), 0) AS momo_total, "
        "COALESCE(SUM(CASE WHEN v = 0 AND pm LIKE 'Card%' THEN t END), 0) AS card, "
        "COALESCE(SUM(CASE WHEN v = 0 AND pm LIKE 'Bank%' THEN t END), 0) AS bank, "
        "COALESCE(SUM(CASE WHEN v <> 0 THEN n END), 0) AS voids_n, "
        "COALESCE(SUM(CASE WHEN v <> 0 THEN t END), 0) AS voids_s FROM ";
    std::vector<Row> parts;
    Params params;
    const std::string months = split.buckets("bucket", params);
    // Here one row stands for many sales: t and dsc are already sums and n is the stored number of
    // sales. An aggregate without GROUP BY gives one row even when nothing matches, so the result
    // can be dereferenced.
    parts.push_back(*q1(figures +
                            "(SELECT COALESCE(NULLIF(voided, x''), 0) AS v, NULLIF(payment_method, x'') AS pm, "
                            "total AS t, discount AS dsc, sales AS n FROM sales_by_month WHERE " +
                            months + ")",
                        params));
    for (const auto& e : split.edges()) {
        Params edge{e.from, e.to};
        const std::string outside = split.outside_buckets("sale_date", edge);
        // Here each row is a single sale, so n is 1. A month row with n = 30 and two edge sales
        // therefore add up to a count of 32.
        parts.push_back(*q1(figures +
                                "(SELECT COALESCE(voided, 0) AS v, payment_method AS pm, COALESCE(total, 0) AS t, "
                                "COALESCE(discount, 0) AS dsc, 1 AS n FROM sales WHERE sale_date BETWEEN ? AND ? AND " +
                                outside + ")",
                            edge));
    }
    // The parts are added unrounded and rounded once at the end, so that the number of parts does
    // not add rounding differences. The two counts are whole numbers and go straight into p, which
    // must arrive with them at 0.
    double sales = 0, discount = 0, cash = 0, momo = 0, card = 0, bank = 0, voids_s = 0;
    for (const auto& r : parts) {
        sales += r.num("sales");
        discount += r.num("discount");
        cash += r.num("cash");
        momo += r.num("momo_total");
        card += r.num("card");
        bank += r.num("bank");
        voids_s += r.num("voids_s");
        p.tx += r.integer("tx");
        p.voids_n += r.integer("voids_n");
    }
    // A payment method that fits none of the four patterns, or is missing, counts in sales but in
    // no class, so cash, mobile, card and bank together can be less than sales.
    p.sales = round2(sales);
    p.discount = round2(discount);
    p.cash = round2(cash);
    p.momo_total = round2(momo);
    p.card = round2(card + bank);
    p.voids_s = round2(voids_s);
}

// Tries the commission rows first and falls back to cashiers only if they give nobody. In the
// first reading clients are distinct sales: two lines of one sale make 1 client but add both line
// totals. The LEFT JOIN keeps a commission that has no matching sale line, with 0 revenue. In
// SQLite, CROSS JOIN keeps the written table order, so the id range on commissions is read before
// sales.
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
    // ?1 and ?2 are sale ids over an unbroken run and days otherwise, so this choice must follow
    // the same flag as the FROM text above.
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
    // One commissioned person is enough to skip the fallback; cashiers are not mixed into a list
    // of commissioned staff, whose revenue is counted by line and not by sale.
    if (!p.staff.empty())
        return;
    // Here a sale counts whole for its cashier, and the commission is 0 because no commission row
    // was found.
    for (const auto& r : q("SELECT COALESCE(NULLIF(served_by, ''), '-') AS person, COUNT(*) AS clients, "
                           "COALESCE(SUM(total), 0) AS revenue FROM sales "
                           "WHERE sale_date BETWEEN ? AND ? AND COALESCE(voided, 0) = 0 "
                           "GROUP BY person ORDER BY revenue DESC, person",
                           {d.start, d.end}))
        p.staff.push_back({r.text("person"), r.integer("clients"), round2(r.num("revenue")), 0.0});
}

// Picks sales by their reference, whereas momo_total goes by payment method, so the groups need
// not add up to momo_total.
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

// The split is built from the filled-in bounds, not the raw arguments, so the month sums and the
// queries that use the days directly cover the same period.
PeriodSummary period_report(const std::string& start, const std::string& end) {
    const Days d = days(start, end);
    const MonthSplit split(d.start, d.end);
    PeriodSummary p;
    sales_figures(p, split);
    p.expenses = round2(
        q1("SELECT COALESCE(SUM(total), 0) AS t FROM expenses WHERE expense_date BETWEEN ? AND ?", {d.start, d.end})
            ->num("t"));
    staff_figures(p, d, sale_run(d));
    momo_groups(p, d);
    top_products(p, split);
    // The cost of goods of the period's sale movements, less those of voided sales: their goods went back to stock.
    Params params;
    // The expression comes with its own parameters and must be run with this list. Its size is
    // taken with fabs, so cogs is never negative, whatever sign the movements add up to.
    const std::string cost = sold_cost_sql(&split, params);
    p.cogs = round2(std::fabs(q1("SELECT " + cost + " AS c", params)->num("c")));
    // Both profits use the already rounded figures, so they agree with the lines of the report:
    // sales of 1,000,000, goods of 600,000 and expenses of 150,000 give 400,000 gross and 250,000
    // net.
    p.gross = round2(p.sales - p.cogs);
    p.net = round2(p.sales - p.cogs - p.expenses);
    return p;
}

// Needs no month split, as product_sales is read without a period; ties and the limit of ten work
// as in the period's list.
std::vector<TopProduct> best_sellers_of_all_time() {
    std::map<std::string, NameSums> sums;
    add_sums(sums, q(std::string(SUMMED_BY_NAME) + "FROM product_sales GROUP BY product_name"));
    return best_of(sums);
}

std::string business_report_text(const std::string& start, const std::string& end, const std::string& label) {
    const PeriodSummary p = period_report(start, end);
    std::string company = get_setting("company_name", "");
    if (company.empty())
        company = "My business";
    // A given label wins over the days. Without one, a single day is written once and a longer
    // period as "start to end".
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
        // The summary holds up to ten products, but the message lists the first five at most.
        for (std::size_t i = 0; i < p.top.size() && i < 5; ++i)
            lines.push_back("• " + p.top[i].name + " - " + money(p.top[i].revenue) + " (" +
                            shortest_number(p.top[i].qty) + ")");
    }
    if (!p.momo.empty()) {
        lines.insert(lines.end(), {"", "*Mobile Money:*"});
        for (const auto& m : p.momo)
            lines.push_back("• " + m.provider + ": " + money(m.amount) + " (" + count_text(m.n) + ")");
    }
    // Keeps the time to the minute: the first 16 characters of an ISO time are "YYYY-MM-DDTHH:MM".
    // Index 10 is the T, which becomes a space; the size check keeps the write inside the string.
    std::string generated = now_iso().substr(0, 16);
    if (generated.size() > 10)
        generated[10] = ' ';
    lines.insert(lines.end(), {"", "Generated " + generated + " - Tarvelo Business Manager"});

    std::string text;
    // The newline goes before every line but the first, so the text does not end in one.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// Uses the commission stored on the sale, not the commissions table, so a sale counts whole for
// one person. Sales without commission are left out of the count and the revenue too: sales of
// 50,000 and 30,000 with commissions of 5,000 and 0 give 1 sale, 50,000 and 5,000.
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
        // Adds the rounded row, so the total equals the sum of the rows as shown.
        total += c.rows.back().commission;
    }
    c.total = round2(total);
    return c;
}

// Items are summed in a subquery per sale because a join would repeat the sale once per line: a
// 30,000 sale with 3 lines would read as 3 clients and 90,000. Each sale that counts is one
// client, with or without commission.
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
        // Built from the rounded rows so that the totals match them. Items are not rounded, as
        // quantities may be fractions.
        s.totals.clients += row.clients;
        s.totals.items += row.items;
        s.totals.revenue += row.revenue;
        s.totals.commission += row.commission;
        s.rows.push_back(std::move(row));
    }
    s.totals.people = static_cast<std::int64_t>(s.rows.size());
    s.totals.revenue = round2(s.totals.revenue);
    s.totals.commission = round2(s.totals.commission);
    // The query sorts by revenue, so the first row is the top person; an empty period has none.
    s.totals.top = s.rows.empty() ? "-" : s.rows.front().person;
    return s;
}

BalanceSheet balance_sheet() {
    BalanceSheet b;
    // One statement reads all these sums, and each falls back to 0 on an empty table. Debtors
    // count only what is still owed: an invoice of 500,000 with 200,000 paid adds 300,000, and one
    // marked Paid adds nothing.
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
    // These lists use the same active = 1 filter as fixed_total and liab_total; change one and the
    // other must follow, or the items no longer add up to their total.
    b.fixed_assets = q("SELECT * FROM fixed_assets WHERE active = 1 ORDER BY name, id");
    b.liabilities = q("SELECT * FROM liabilities WHERE active = 1 ORDER BY name, id");
    b.total_assets = round2(b.stock + b.debtors + b.floats + b.cash_drawer + b.fixed_total);

    // Earnings start from the tax figures' gross, take off expenses and payroll, and add the
    // agency commission from the float transactions read above.
    const TaxFigures all_time = tax_figures();
    // The tax figures' gross is all-time sales less cost_of_goods(): the same cost of goods, read once.
    b.earnings = round2(all_time.gross - all_time.expenses - all_time.payroll + r->num("agency_commission"));
    b.equity = round2(b.capital_in - b.drawings + b.earnings);
    // Positive when assets exceed liabilities plus equity. Capital of 10,000,000 less drawings of
    // 2,000,000 plus earnings of 3,500,000 is an equity of 11,500,000; with liabilities of
    // 4,000,000 and assets of 15,000,000 the gap is -500,000.
    b.gap = round2(b.total_assets - (b.liab_total + b.equity));
    return b;
}

}  // namespace tarvelo
