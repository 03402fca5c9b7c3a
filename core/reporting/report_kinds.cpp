/*
 * Builds each printable report as a list of text lines. report_text settles and checks the period,
 * starts the list with the head, hands it to the body function for the kind, then adds the closing
 * rule and print time and joins the lines. Body functions only append, in printing order, and most
 * figures pass through _rpt_line, which sets label and value to the report width. report_html runs
 * the same path and wraps the result in a page. No report data is kept between calls.
 */
#include "reporting/report_kinds.h"

#include <cstdio>
#include <map>

#include "agency/float_report.h"
#include "foundation/clock.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "foundation/users.h"
#include "foundation/value.h"
#include "inventory/stock_analytics.h"
#include "pharmacy/steward.h"
#include "printing/text_cells.h"
#include "reporting/dayend.h"
#include "reporting/period.h"
#include "reporting/report_dates.h"
#include "selling/money.h"

namespace tarvelo {
namespace {

using Lines = std::vector<std::string>;

// The parentheses ask for 40 copies of the character; braces would choose the list constructor and
// give a string of two characters.
const std::string DOUBLE_RULE(REPORT_WIDTH, '=');
const std::string SINGLE_RULE(REPORT_WIDTH, '-');

std::string n(std::int64_t v) {
    return std::to_string(v);
}

std::string qty(double v) {
    return shortest_number(v);
}

// The first `width` characters of a text, filled with spaces to `width`.
std::string cell(std::string_view text, std::size_t width) {
    return pad_right(take_chars(text, width), width);
}

void sales_body(Lines& l, const PeriodSummary& p) {
    l.push_back(_rpt_line("Sales", money(p.sales)));
    l.push_back(_rpt_line("Transactions", n(p.tx)));
    l.push_back(_rpt_line("Discounts given", money(p.discount)));
    l.push_back("");
    l.push_back("HOW THEY PAID");
    l.push_back(_rpt_line("  Cash", money(p.cash)));
    l.push_back(_rpt_line("  Mobile money", money(p.momo_total)));
    l.push_back(_rpt_line("  Card", money(p.card)));
    l.push_back("");
    l.push_back(_rpt_line("Voided sales", n(p.voids_n) + " (" + money(p.voids_s) + ")"));
    // With no products the body ends here, so the BEST SELLERS heading never stands over nothing.
    if (p.top.empty())
        return;
    l.push_back("");
    l.push_back("BEST SELLERS");
    // At most ten products print, in the order p.top holds them; nothing is sorted here.
    for (std::size_t i = 0; i < p.top.size() && i < 10; ++i)
        l.push_back(
            _rpt_line("  " + take_chars(p.top[i].name, 22) + " x" + qty(p.top[i].qty), money(p.top[i].revenue)));
}

void pl_body(Lines& l, const PeriodSummary& p) {
    l.push_back(_rpt_line("Sales", money(p.sales)));
    l.push_back(_rpt_line("Cost of goods sold", money(p.cogs)));
    l.push_back(SINGLE_RULE);
    l.push_back(_rpt_line("Gross profit", money(p.gross)));
    l.push_back(_rpt_line("Expenses", money(p.expenses)));
    l.push_back(DOUBLE_RULE);
    l.push_back(_rpt_line("NET PROFIT", money(p.net)));
    l.push_back("");
    // Without sales there is nothing to divide by, so the margin line is left out. A gross of 250
    // on sales of 1000 prints 25.0%. The rounding is done before snprintf, which then only writes
    // the one decimal.
    if (p.sales != 0) {
        char margin[32];
        std::snprintf(margin, sizeof margin, "%.1f%%", round_half_even(p.gross * 100 / p.sales, 1));
        l.push_back(_rpt_line("Margin", margin));
    }
}

void momo_body(Lines& l, const PeriodSummary& p) {
    l.push_back(_rpt_line("Mobile money taken", money(p.momo_total)));
    l.push_back("");
    for (const auto& m : p.momo)
        l.push_back(_rpt_line("  " + take_chars(m.provider, 20) + " (" + n(m.n) + ")", money(m.amount)));
    // An empty list adds no lines in the loop above, so the report says so in words.
    if (p.momo.empty())
        l.push_back("  No mobile-money sales in this period.");
}

void staff_body(Lines& l, const PeriodSummary& p) {
    // Columns of 18, 6 and 13 characters with a space between them take 39 of the 40. The rows
    // below must use the same widths to stay under these headings.
    l.push_back(pad_right("PERSON", 18) + " " + pad_left("SALES", 6) + " " + pad_left("REVENUE", 13));
    l.push_back(SINGLE_RULE);
    for (const auto& s : p.staff) {
        l.push_back(cell(s.person, 18) + " " + pad_left(n(s.clients), 6) + " " + pad_left(money(s.revenue), 13));
        // A commission of zero gets no line, while a negative one would still show.
        if (s.commission != 0)
            l.push_back(_rpt_line("     commission", money(s.commission)));
    }
    if (p.staff.empty())
        l.push_back("  Nobody recorded sales in this period.");
}

// Reads its figures from zreport for a single day, where the sales, profit, mobile money and staff
// bodies are handed a PeriodSummary.
void day_body(Lines& l, const std::string& day) {
    const ZReport z = zreport(day);
    // Refers into z, so z must stay alive as long as s is used.
    const CashSummary& s = z.summary;
    l.push_back(_rpt_line("Sales", money(s.total)));
    l.push_back(_rpt_line("  Cash", money(s.cash)));
    l.push_back(_rpt_line("  Momo", money(s.momo)));
    l.push_back(_rpt_line("  Card", money(s.card)));
    l.push_back(_rpt_line("  Other", money(s.other)));
    l.push_back(_rpt_line("  Count", n(s.count)));
    l.push_back(_rpt_line("  Invoice Pay", money(s.invoice_pay)));
    l.push_back("");
    l.push_back(_rpt_line("Discounts", money(z.discounts)));
    l.push_back(_rpt_line("Voids", n(z.void_count) + " (" + money(z.void_total) + ")"));
    if (z.by_cashier.empty())
        return;
    l.push_back("");
    l.push_back("BY CASHIER");
    for (const auto& c : z.by_cashier)
        l.push_back(_rpt_line("  " + take_chars(c.cashier, 22), money(c.total)));
}

void balance_body(Lines& l) {
    const BalanceSheet b = balance_sheet();
    l.push_back("ASSETS");
    l.push_back(_rpt_line("  Stock at cost", money(b.stock)));
    l.push_back(_rpt_line("  Money owed to you", money(b.debtors)));
    l.push_back(_rpt_line("  Float", money(b.floats)));
    l.push_back(_rpt_line("  Cash drawer", money(b.cash_drawer)));
    l.push_back(_rpt_line("  Equipment", money(b.fixed_total)));
    l.push_back(DOUBLE_RULE);
    // This total comes ready from balance_sheet and is not added up from the lines above. A line
    // added to the list here would not change it.
    l.push_back(_rpt_line("TOTAL ASSETS", money(b.total_assets)));
    l.push_back("");
    l.push_back("LIABILITIES");
    l.push_back(_rpt_line("  Total", money(b.liab_total)));
    l.push_back(DOUBLE_RULE);
    // Net worth is worked out here: assets of 500 and liabilities of 200 give 300, and liabilities
    // above assets give a negative figure.
    l.push_back(_rpt_line("NET WORTH", money(b.total_assets - b.liab_total)));
}

void stock_body(Lines& l) {
    const auto low = reorder_list();
    // The heading counts the whole list, but at most 30 items are printed: with 45 low items it
    // says 45 and 30 follow. The two sections below work the same way.
    l.push_back("BELOW REORDER LEVEL (" + n(static_cast<std::int64_t>(low.size())) + ")");
    for (std::size_t i = 0; i < low.size() && i < 30; ++i)
        l.push_back("  " + cell(low[i].text("name"), 24) + " " + qty(low[i].num("stock_qty")) + " " +
                    low[i].text("unit") + " left");
    if (low.empty())
        l.push_back("  Nothing is below its reorder level.");
    const auto expiring = expiring_soon(30);
    // Unlike the reorder section, which prints a sentence when it is empty, this section and the
    // next disappear entirely, heading and blank line included.
    if (!expiring.empty()) {
        l.push_back("");
        l.push_back("EXPIRING SOON (" + n(static_cast<std::int64_t>(expiring.size())) + ")");
        for (std::size_t i = 0; i < expiring.size() && i < 30; ++i)
            l.push_back("  " + cell(expiring[i].text("name"), 24) + " " + expiring[i].text("expiry_date"));
    }
    const auto dead = dead_stock(60);
    if (!dead.empty()) {
        l.push_back("");
        l.push_back("NOT SELLING (" + n(static_cast<std::int64_t>(dead.size())) + ")");
        for (std::size_t i = 0; i < dead.size() && i < 30; ++i)
            l.push_back("  " + cell(dead[i].text("name"), 24) + " " + qty(dead[i].num("stock_qty")) + " left");
    }
}

void restock_body(Lines& l) {
    const auto rows = amc_restock();
    // Widths of 20, 5, 5 and 6 with three single spaces make 39 characters; the rows below repeat
    // them.
    l.push_back(pad_right("ITEM", 20) + " " + pad_left("STOCK", 5) + " " + pad_left("AMC", 5) + " " +
                pad_left("ORDER", 6));
    l.push_back(SINGLE_RULE);
    // Only the first 40 rows print, in the order amc_restock returns them, so that order decides
    // which items are left out of a longer guide.
    for (std::size_t i = 0; i < rows.size() && i < 40; ++i)
        l.push_back(cell(rows[i].name, 20) + " " + pad_left(qty(rows[i].stock_qty), 5) + " " +
                    pad_left(qty(rows[i].amc), 5) + " " + pad_left(n(rows[i].suggest), 6));
    if (rows.empty())
        l.push_back("  Not enough sales history yet.");
    l.push_back("");
    l.push_back("AMC = average sold per month.");
    l.push_back("ORDER = suggested quantity to buy.");
}

// In the account lines deposits and withdrawals are added, not set against each other: 300 in and
// 200 out show as 500.
void agency_body(Lines& l, const std::string& start, const std::string& end) {
    const FloatReport f = float_report(start, end);
    l.push_back(_rpt_line("Deposits (" + n(f.deposits_n) + ")", money(f.deposits)));
    l.push_back(_rpt_line("Withdrawals (" + n(f.withdrawals_n) + ")", money(f.withdrawals)));
    l.push_back(_rpt_line("Commission earned", money(f.commission)));
    l.push_back(_rpt_line("Fees", money(f.fees)));
    l.push_back(_rpt_line("Transactions", n(f.count)));
    if (f.per_account.empty())
        return;
    l.push_back("");
    l.push_back("BY ACCOUNT");
    // Each line's turnover: the money that went through it, which is also the order of the lines.
    for (const auto& a : f.per_account)
        l.push_back(_rpt_line("  " + take_chars(a.account_name, 22), money(a.dep + a.wd)));
}

void steward_body(Lines& l, const std::string& start, const std::string& end) {
    const StewardSummary s = steward_summary(start, end);
    l.push_back(_rpt_line("Antibiotics dispensed", n(s.sold)));
    l.push_back(_rpt_line("Watch class sold", n(s.watch_sold)));
    l.push_back(_rpt_line("Reserve class sold", n(s.reserve_sold)));
    l.push_back(_rpt_line("Referrals advised", n(s.referrals)));
    l.push_back(_rpt_line("Sold against advice", n(s.against_advice)));
    l.push_back("");
    // The share goes through n, which takes a whole number, so it prints without decimals.
    l.push_back(_rpt_line("Watch + Reserve share", n(s.watch_share) + "%"));
    l.push_back("  WHO target: at least 60% of antibiotic use");
    l.push_back("  should be Access class, so keep this share low.");
    l.push_back("");
    l.push_back("BY AWaRe CLASS");
    // The lookups with at() need the keys A, W and R to be present even when their counts are
    // zero; with a standard map a missing key throws and no report is made.
    l.push_back(_rpt_line("  Access", n(s.aw.at("A"))));
    l.push_back(_rpt_line("  Watch", n(s.aw.at("W"))));
    l.push_back(_rpt_line("  Reserve", n(s.aw.at("R"))));
    const auto recent = steward_recent(40);
    l.push_back("");
    if (recent.empty()) {
        l.push_back("No antibiotic decisions recorded in this period.");
        return;
    }
    l.push_back("RECENT DECISIONS");
    for (const auto& r : recent) {
        // A decision takes two lines. The time cut to 16 characters, two spaces and a name of up
        // to 20 make at most 38.
        l.push_back(take_chars(r.text("ts"), 16) + "  " + take_chars(r.text("abx"), 20));
        l.push_back("   " + take_chars(r.text("indication"), 34) + " - " + r.text("action"));
    }
}

void audit_body(Lines& l) {
    // With no entries nothing is added, and the head is followed directly by the closing lines.
    for (const auto& r : audit_entries(120)) {
        l.push_back(take_chars(r.text("ts"), 16) + "  " + take_chars(r.text("username"), 10));
        l.push_back("   " + r.text("action") + " - " + take_chars(r.text("details"), 60));
    }
}

// "Printed 31 Jan 2025 18:02", from the one clock.
std::string printed_line() {
    static const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string now = now_iso();  // YYYY-MM-DDTHH:MM:SS
    // stoi reads base ten by default, so "08" gives 8. Months count from 1 and the array from 0,
    // hence the subtraction below.
    const int month = std::stoi(now.substr(5, 2));
    // The pieces are cut at fixed positions: "2025-01-31T18:02:09" gives "31", "2025" and "18:02",
    // dropping the seconds.
    return "Printed " + now.substr(8, 2) + " " + MONTHS[month - 1] + " " + now.substr(0, 4) + " " + now.substr(11, 5);
}

std::string joined(const Lines& lines) {
    std::string text;
    // The break goes before each line except the first, so the text does not end with an added
    // one, and an empty list gives an empty text.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// Goes through the text once, so the ampersand of an entity just written is not escaped again:
// "<b>" becomes "&lt;b&gt;". The three characters are ASCII, so the bytes of a UTF-8 letter pass
// unchanged. Quotes are kept as they are, which suits text between tags but not an attribute
// value.
std::string html_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::vector<ReportKind> available_reports(std::string_view role) {
    const auto flags = features();
    const auto on = [&](const std::string& flag) {
        const auto it = flags.find(flag);
        return it == flags.end() || it->second;  // a flag the business doesn't know counts as on
    };
    // The opposite default to `on`: a missing agency flag counts as off.
    const bool agency = flags.count("agency") && flags.at("agency");
    const bool steward = steward_enabled();
    std::vector<ReportKind> out;
    for (const auto& k : REPORT_KINDS) {
        // A kind is dropped only by a condition that names its key, so a kind newly added to
        // REPORT_KINDS is offered to every role until a condition is written here. The role must
        // match "Admin" exactly.
        if ((k.key == "agency" && !agency) || (k.key == "steward" && !steward) ||
            ((k.key == "stock" || k.key == "restock") && !on("stock")) || (k.key == "audit" && role != "Admin"))
            continue;
        out.push_back(k);
    }
    return out;
}

std::vector<std::string> _rpt_head(std::string_view title, std::string_view start, std::string_view end) {
    // A setting that is missing and one stored empty both end up as "My business".
    std::string company = get_setting("company_name", "");
    if (company.empty())
        company = "My business";
    // A period of one day shows that day once; otherwise both days stand with "to" between them.
    return {DOUBLE_RULE,       upper_text(company),
            upper_text(title), start == end ? std::string(start) : std::string(start) + " to " + std::string(end),
            DOUBLE_RULE,       ""};
}

std::string _rpt_line(std::string_view label, std::string_view value, int width) {
    // The widths are signed because the subtractions below can go under zero; unsigned sizes would
    // wrap to huge numbers instead.
    const auto w = static_cast<std::int64_t>(width);
    const auto vlen = static_cast<std::int64_t>(char_count(value));
    std::string l(label);
    // Lengths are in characters, not bytes, so accented names still line up. In a width of 40, a
    // label of 30 and a value of 12 need 43, so the label is cut to 26 and a gap of 2 fills the
    // line. A label of 27 needs exactly 40 and stays whole with one space.
    if (static_cast<std::int64_t>(char_count(l)) + 1 + vlen > w) {
        const std::int64_t keep = w - vlen - 2;
        l = keep > 0 ? take_chars(l, static_cast<std::size_t>(keep)) : std::string();
    }
    // The value is never cut. One of 45 characters loses its whole label and still gets one space
    // before it, so that line runs past the width.
    const std::int64_t gap = std::max<std::int64_t>(1, w - static_cast<std::int64_t>(char_count(l)) - vlen);
    return l + std::string(static_cast<std::size_t>(gap), ' ') + std::string(value);
}

std::string report_text(const std::string& kind, const std::string& start_day, const std::string& end_day) {
    // Given only an end, the period starts today, so an end before today is refused by the check
    // below.
    const std::string start = start_day.empty() ? today_iso() : start_day;
    const std::string end = end_day.empty() ? start : end_day;
    // Runs before any figures are read, and also for kinds that ignore the period, such as the
    // balance sheet.
    check_report_period(start, end);

    // An unknown kind keeps its own key as the title and gets the "Unknown report." body instead
    // of an error.
    std::string title = kind;
    for (const auto& k : REPORT_KINDS)
        if (k.key == kind)
            title = k.title;
    // The day report is of one day, and its heading says which.
    Lines l = kind == "day" ? _rpt_head(title, end, end) : _rpt_head(title, start, end);
    // The keys here must match those in REPORT_KINDS; a kind listed there without a branch here
    // would print its title over "Unknown report.". Figures are fetched inside the chosen branch,
    // so no other report's queries run.
    if (kind == "sales")
        sales_body(l, period_report(start, end));
    else if (kind == "pl")
        pl_body(l, period_report(start, end));
    else if (kind == "momo")
        momo_body(l, period_report(start, end));
    else if (kind == "staff")
        staff_body(l, period_report(start, end));
    else if (kind == "day")
        day_body(l, end);
    else if (kind == "balance")
        balance_body(l);
    else if (kind == "stock")
        stock_body(l);
    else if (kind == "restock")
        restock_body(l);
    else if (kind == "agency")
        agency_body(l, start, end);
    else if (kind == "steward")
        steward_body(l, start, end);
    else if (kind == "audit")
        audit_body(l);
    else
        l.push_back("Unknown report.");
    l.push_back("");
    l.push_back(SINGLE_RULE);
    l.push_back(printed_line());
    return joined(l);
}

std::string report_page(std::string_view text) {
    // The pre-wrap style keeps line breaks and runs of spaces, which HTML would otherwise
    // collapse, and the monospace font keeps the columns straight. Escaping happens here, so
    // callers pass plain text; text already escaped would show its entities.
    return "<html><head><meta charset=\"utf-8\"></head>"
           "<body style=\"font-family:monospace;white-space:pre-wrap;font-size:12px;margin:14px\">" +
           html_text(text) + "</body></html>";
}

std::string report_html(const std::string& kind, const std::string& start, const std::string& end) {
    return report_page(report_text(kind, start, end));
}

}  // namespace tarvelo
