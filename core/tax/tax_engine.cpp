/*
 * Works out what a tax amounts to and whether the business owes it. tax_figures reads the base
 * sums of a period in one statement; compute_tax turns a calculation code, a rate and an amount
 * into money from those figures; tax_status then judges the result against the entity, the VAT
 * setting and the trailing-year turnover. Callers with many taxes can pass the figures, profile
 * and turnover in, and what they leave out is read when needed. The one write here is
 * set_tax_profile, which a network client hands to the main till.
 */
#include "tax/tax_engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "reporting/summaries.h"

namespace tarvelo {

// compute_tax and tax_status compare against these codes as literals, so a new code needs its own
// branch in compute_tax or its tax comes out as 0. Codes and labels must each stay unique, because
// they are the keys of the two maps below.
const std::array<TaxCalc, 11> TAX_CALCS = {{
    {"sales", "% of Sales (turnover)"},
    {"gross", "% of Gross profit"},
    {"net", "% of Net profit"},
    {"expenses", "% of Expenses"},
    {"payroll", "% of Payroll (gross)"},
    {"custom", "% of a custom amount"},
    {"fixed", "Fixed amount"},
    {"manual", "Manual amount (I enter it)"},
    {"vat_net", "VAT: output − input (auto)"},
    {"paye", "PAYE from payroll (auto)"},
    {"nssf", "NSSF from payroll (auto)"},
}};

// Built from TAX_CALCS, which has to stay above it in this file so that it is initialised first.
const std::map<std::string_view, std::string_view> TAX_CALC_LABELS = [] {
    std::map<std::string_view, std::string_view> m;
    for (const auto& c : TAX_CALCS)
        m.emplace(c.code, c.label);
    return m;
}();

// emplace keeps the first entry for a repeated key, so if two codes shared a label the second
// could not be found by it.
const std::map<std::string_view, std::string_view> TAX_CALC_CODES = [] {
    std::map<std::string_view, std::string_view> m;
    for (const auto& c : TAX_CALCS)
        m.emplace(c.label, c.code);
    return m;
}();

const std::array<std::string_view, 4> TAX_PERIODS = {"Monthly", "Quarterly", "Annual", "One-off"};
const std::array<std::string_view, 12> TAX_NAME_SUGGESTIONS = {"VAT",
                                                               "Income Tax",
                                                               "Corporation Tax",
                                                               "Withholding Tax",
                                                               "Local Service Tax",
                                                               "Trading License",
                                                               "Rental Income Tax",
                                                               "Presumptive Tax",
                                                               "PAYE",
                                                               "NSSF",
                                                               "Excise Duty",
                                                               "Other"};
const std::array<std::string_view, 4> ENTITY_TYPES = {"Company", "Sole proprietor", "Partnership", "NGO"};
const std::array<std::string_view, 3> VAT_REG_OPTIONS = {"Auto (from turnover)", "Yes", "No"};

namespace {

constexpr std::string_view DEFAULT_ENTITY = "Company";
// Neither "Yes" nor "No", so a business that has chosen nothing is judged by its turnover in
// vat_registered_as.
constexpr std::string_view DEFAULT_VAT = "Auto (from turnover)";

// The period in force: both days present and not empty, else all time.
struct Period {
    bool all_time = true;
    std::string start, end;

    // One day alone counts for nothing: a start without an end leaves all_time set and both
    // strings empty.
    Period(const std::optional<std::string>& s, const std::optional<std::string>& e) {
        if (s && e && !s->empty() && !e->empty()) {
            all_time = false;
            start = *s;
            end = *e;
        }
    }

    // " AND <column> BETWEEN ? AND ?" with its two values, or nothing for all time. Only the fixed column
    // name goes into the statement; the days are always bound.
    std::string day_filter(std::string_view column, Params& params) const {
        // Nothing is bound either, since the number of values must match the question marks in the
        // statement.
        if (all_time)
            return {};
        params.emplace_back(start);
        params.emplace_back(end);
        return " AND " + std::string(column) + " BETWEEN ? AND ?";
    }

    // Payroll runs are months: a period that touches a month takes that month's whole run.
    std::string month_filter(Params& params) const {
        if (all_time)
            return {};
        // The first seven characters of a day are its month: 2024-03-20 to 2024-04-05 binds
        // 2024-03 and 2024-04, so both runs count in full.
        params.emplace_back(start.substr(0, 7));
        params.emplace_back(end.substr(0, 7));
        return " AND period BETWEEN ? AND ?";
    }
};

// The cost of goods and the sales come from the sums kept beside the sales (reporting/summaries): whole months
// and all time without reading every sale. A voided sale's goods returned to stock, so its movements leave the cost
// of goods just as its total leaves the sales.
std::optional<MonthSplit> split_of(const Period& period) {
    // No split stands for all time; the callers pass it on to the summary functions as a null
    // pointer.
    if (period.all_time)
        return std::nullopt;
    return MonthSplit(period.start, period.end);
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A missing, infinite or NaN value becomes 0, so a blank rate gives a tax of 0 instead of spoiling
// the totals.
double finite_or_zero(std::optional<double> v) {
    return v && std::isfinite(*v) ? *v : 0.0;
}

}  // namespace

// Builds the statement and its values side by side. The question marks are positional, so each
// piece of SQL must be appended in the order in which its values are pushed: sales, VAT on sales,
// cost of goods, expenses, invoices, payroll. Each subselect gives one row, so joining them with
// commas gives one row as well.
TaxFigures tax_figures(const std::optional<std::string>& start, const std::optional<std::string>& end) {
    Period period(start, end);
    Params params;
    // One statement: every figure comes from the same snapshot of the file, and each table is read once.
    std::string sql =
        "SELECT s.total AS sales, s.vat AS sales_vat, c.cogs, e.total AS expenses, e.vat AS input_vat, "
        "i.paid AS collected, i.vat AS invoice_vat, p.gross AS gross_pay, p.employer, p.paye, "
        "p.employee FROM (SELECT ";
    const std::optional<MonthSplit> split = split_of(period);
    // Points into split, which has to stay alive and unchanged until the SQL has been built.
    const MonthSplit* days = split ? &*split : nullptr;
    sql += unvoided_sales_sum_sql(days, "total", params);
    sql += " AS total, ";
    sql += unvoided_sales_sum_sql(days, "vat", params);
    sql += " AS vat) s, (SELECT ABS(";
    sql += sold_cost_sql(days, params);
    sql += ") AS cogs) c, ";
    sql += "(SELECT COALESCE(SUM(total), 0) AS total, COALESCE(SUM(vat), 0) AS vat FROM expenses WHERE 1 = 1";
    // The "WHERE 1 = 1" gives the filter's AND something to attach to and keeps the statement
    // valid when the filter is empty.
    sql += period.day_filter("expense_date", params) + ") e, ";
    sql += "(SELECT COALESCE(SUM(paid_amount), 0) AS paid, COALESCE(SUM(vat), 0) AS vat FROM invoices WHERE 1 = 1";
    sql += period.day_filter("issue_date", params) + ") i, ";
    sql +=
        "(SELECT COALESCE(SUM(gross), 0) AS gross, COALESCE(SUM(nssf_employer), 0) AS employer, "
        "COALESCE(SUM(paye), 0) AS paye, COALESCE(SUM(nssf_employee), 0) AS employee FROM payroll WHERE 1 = 1";
    // Payroll goes by month while the other sums go by day, so a period of a few days still
    // carries a full month's pay.
    sql += period.month_filter(params) + ") p";

    auto row = q1(sql, params);
    auto n = [&](const char* column) { return row ? row->num(column) : 0.0; };

    TaxFigures f;
    const double sales = round2(n("sales"));
    const double cogs = round2(n("cogs"));
    const double collected = round2(n("collected"));
    f.sales = sales;
    f.expenses = round2(n("expenses"));
    // With gross pay of 1,000,000, an employee share of 50,000 and an employer share of 100,000,
    // payroll is 1,100,000 and nssf is 150,000.
    f.payroll = round2(n("gross_pay") + n("employer"));
    f.paye = round2(n("paye"));
    f.nssf = round2(n("employee") + n("employer"));
    f.gross = round2(sales - cogs);
    // Money collected on invoices counts here but not in gross. With sales 1,000, cost 600,
    // collected 200, expenses 150 and payroll 100, gross is 400 and net is 350.
    f.net = round2(sales - cogs + collected - f.expenses - f.payroll);
    f.output_vat = round2(n("sales_vat") + n("invoice_vat"));
    f.input_vat = round2(n("input_vat"));
    return f;
}

// Uses the same cost expression as tax_figures, so the two agree on a period, without reading the
// other tables. ABS makes the sum positive whichever sign it comes with.
double cost_of_goods(const std::optional<std::string>& start, const std::optional<std::string>& end) {
    const std::optional<MonthSplit> split = split_of(Period(start, end));
    Params params;
    const std::string cost = sold_cost_sql(split ? &*split : nullptr, params);
    auto row = q1("SELECT ABS(" + cost + ") AS cogs", params);
    return round2(row ? row->num("cogs") : 0.0);
}

// An empty setting reads as the default, so both fields of the result hold text.
TaxProfile tax_profile() {
    std::string entity = get_setting("tax_entity", "");
    std::string vat = get_setting("tax_vat_registered", "");
    return {entity.empty() ? std::string(DEFAULT_ENTITY) : entity, vat.empty() ? std::string(DEFAULT_VAT) : vat};
}

void set_tax_profile(std::string_view entity, std::string_view vat) {
    if (is_client()) {
        call_main_till("set_tax_profile", nlohmann::json::array({entity, vat}));
        return;
    }
    // Both settings change or neither does, so the entity of one choice is never stored beside the
    // VAT answer of another.
    in_transaction([&] {
        set_setting("tax_entity", entity);
        set_setting("tax_vat_registered", vat);
    });
}

double annual_turnover() {
    const std::string today = today_iso();
    // The date is cut by position, which relies on today_iso giving YYYY-MM-DD.
    int year = std::stoi(today.substr(0, 4));
    int month = std::stoi(today.substr(5, 2));
    int day = std::stoi(today.substr(8, 2));
    if (month == 2 && day == 29)
        day = 28;  // the year before has no 29 February
    char since[40];
    // The zero padding matters because sale_date is compared with this text: on 2025-03-05 the
    // bound must read 2024-03-05. Sales of that first day count.
    std::snprintf(since, sizeof since, "%04d-%02d-%02d", year - 1, month, day);
    auto row = q1("SELECT COALESCE(SUM(total), 0) AS total FROM sales WHERE voided = 0 AND sale_date >= ?",
                  {std::string(since)});
    return round2(row ? row->num("total") : 0.0);
}

namespace {

// Only an exact "Yes" or "No" settles it; other text leaves it to the turnover, which is queried
// only when none was given. Reaching the threshold is enough: 150,000,000 counts as registered,
// 149,999,999 does not.
bool vat_registered_as(std::string_view vat, std::optional<double> turnover) {
    if (vat == "Yes")
        return true;
    if (vat == "No")
        return false;
    return (turnover ? *turnover : annual_turnover()) >= VAT_THRESHOLD;
}

}  // namespace

bool is_vat_registered(const std::optional<TaxProfile>& profile, std::optional<double> turnover) {
    if (profile)
        return vat_registered_as(profile->vat, turnover);
    return vat_registered_as(tax_profile().vat, turnover);
}

// The rate is divided by 100 first: 6 on a custom amount of 1,000,000 gives 0.06 times 1,000,000,
// or 60,000. A code that no branch knows leaves the tax at 0.
double compute_tax(std::string_view calc, std::optional<double> rate, std::optional<double> amount,
                   const std::optional<TaxFigures>& figs) {
    const double p = finite_or_zero(rate) / 100;
    const double amt = finite_or_zero(amount);
    // Only the codes that look at the business's figures pay for reading them.
    auto f = [&]() -> TaxFigures { return figs ? *figs : tax_figures(); };

    double due = 0;
    if (calc == "sales")
        due = p * f().sales;
    else if (calc == "gross")
        due = std::max(0.0, p * f().gross);  // a loss owes no profit tax; it never lowers the total to pay
    else if (calc == "net")
        due = std::max(0.0, p * f().net);
    else if (calc == "expenses")
        due = p * f().expenses;
    else if (calc == "payroll")
        due = p * f().payroll;
    else if (calc == "custom")
        due = p * amt;
    else if (calc == "vat_net") {
        // Held in a local so that both terms come from one reading; calling f twice could query
        // the database twice.
        TaxFigures v = f();
        due = v.output_vat - v.input_vat;  // negative: VAT to reclaim
    } else if (calc == "paye")
        due = f().paye;
    else if (calc == "nssf")
        due = f().nssf;
    else if (calc == "fixed" || calc == "manual")
        due = amt;
    return round2(due);
}

// The first matching check decides, so a tax calculated as vat_net is judged as VAT even if its
// name contains "presumptive". Profile and turnover are read at first need and then kept for the
// rest of the call.
TaxStatus tax_status(std::string_view name, std::string_view calc, double due, const TaxFigures& figs,
                     const std::optional<TaxProfile>& profile_in, std::optional<double> turnover_in) {
    std::optional<TaxProfile> profile = profile_in;
    auto get_profile = [&]() -> const TaxProfile& {
        if (!profile)
            profile = tax_profile();
        return *profile;
    };
    std::optional<double> turnover = turnover_in;
    auto get_turnover = [&] {
        if (!turnover)
            turnover = annual_turnover();
        return *turnover;
    };

    if (calc == "vat_net") {
        // The turnover goes in as it stands, not through get_turnover: when the setting is "Yes"
        // or "No" there is no need to sum the sales.
        if (is_vat_registered(get_profile(), turnover))
            return {true, "Required", "VAT-registered (turnover at/above UGX 150M, or set to Yes)."};
        return {false, "Not required", "Turnover below the UGX 150M VAT threshold - registration is voluntary."};
    }
    // Recognised by its name, since its code can be an ordinary one, as "sales" is in the default
    // list.
    if (lower_ascii(name).find("presumptive") != std::string::npos) {
        if (!is_vat_registered(get_profile(), get_turnover()) && get_turnover() > 0)
            return {true, "Required", "Small business under UGX 150M and not VAT-registered."};
        return {false, "Not applicable", "Only for non-VAT businesses under UGX 150M (you appear VAT-registered)."};
    }
    if (calc == "paye" || calc == "nssf") {
        // One figure other than 0 is enough. They belong to the period passed in, so an employer
        // with no run in that period gets "No payroll".
        if (figs.payroll != 0 || figs.paye != 0 || figs.nssf != 0)
            return {true, "Required", "You have payroll - withhold and remit by the 15th."};
        return {false, "No payroll", "No payroll recorded yet for this period."};
    }
    if (calc == "net") {
        // The entity alone decides, not the size of due: a company with a loss still sees the tax
        // as required, with 0 to pay.
        const std::string& entity = get_profile().entity;
        if (entity == "Company")
            return {true, "Required", "Company - 30% of net profit."};
        if (entity == "NGO")
            return {false, "Usually exempt",
                    "NGOs are often exempt on non-business income - confirm with " + tax_authority() + "."};
        return {true, "Check rate", "Individual/partnership - graduated rates apply; adjust the rate from 30%."};
    }
    // The remaining taxes apply once they come to more than 0, so a fixed tax whose amount was
    // never entered stays out of the totals.
    if (due > 0)
        return {true, "If applicable", "Applies to this business - based on the value you entered."};
    return {false, "If applicable", "Only if it applies to you - enter the amount/value to include it."};
}

// Falls back to a phrase that still reads well inside the sentences shown to the user.
std::string tax_authority() {
    std::string authority = get_setting("tax_authority", "");
    return authority.empty() ? "your tax authority" : authority;
}

}  // namespace tarvelo
