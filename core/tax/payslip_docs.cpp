/*
 * Turns saved payroll rows into payslips, either one row as fixed-width text or a whole month as
 * an HTML page that prints itself. Both read through PAYSLIP_SELECT and add up deductions the same
 * way, so the two forms show the same figures. Pay amounts come from the stored row and are not
 * worked out again from today's salary or rates. The company name and TIN, however, are read from
 * the settings when the slip is made.
 */
#include "tax/payslip_docs.h"

#include <vector>

#include "documents/doc_fields.h"
#include "documents/doc_html.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "printing/text_cells.h"
#include "selling/money.h"
#include "tax/tax_engine.h"

namespace tarvelo {

namespace {

// Centred lines, rules and amount lines all take their width from this, so they stay aligned with
// each other when it changes.
constexpr std::size_t W = 42;

// The LEFT JOIN keeps the slip of someone deleted from the staff list: the name comes from the
// payroll row, while position, department, TIN and NSSF number turn empty. The text ends in a
// space because callers append their WHERE clause to it.
constexpr const char* PAYSLIP_SELECT =
    "SELECT p.id, COALESCE(p.employee_name, '') AS employee_name, COALESCE(p.period, '') AS period, "
    "COALESCE(p.gross, 0) * 1.0 AS gross, COALESCE(p.paye, 0) * 1.0 AS paye, "
    "COALESCE(p.nssf_employee, 0) * 1.0 AS nssf_employee, COALESCE(p.nssf_employer, 0) * 1.0 AS nssf_employer, "
    "COALESCE(p.lst, 0) * 1.0 AS lst, COALESCE(p.net, 0) * 1.0 AS net, COALESCE(e.position, '') AS position, "
    "COALESCE(e.department, '') AS department, COALESCE(e.tin, '') AS tin, "
    "COALESCE(e.nssf_number, '') AS nssf_number FROM payroll p LEFT JOIN employees e ON e.id = p.employee_id ";

// A label on the left and an amount flush right, on one line of the slip.
std::string line_lr(std::string_view left, std::string_view right) {
    // A 9-character label and a 9-character amount leave 42 - 18 = 24 spaces. When the two fill
    // the line or more, one space still parts them and the line runs past the width.
    const std::size_t used = char_count(left) + char_count(right);
    return std::string(left) + std::string(used < W ? W - used : 1, ' ') + std::string(right);
}

std::string rule(char c) {
    return std::string(W, c);
}

// The payroll row holds no total, so it is added up here: 60,000 PAYE, 50,000 NSSF and 10,000 LST
// make 120,000. The employer's NSSF stays out because it is not taken from pay.
double deductions(const Row& r) {
    return r.num("paye") + r.num("nssf_employee") + r.num("lst");
}

// The result is already escaped and goes to kv as it is.
std::string shown(std::string_view value) {
    return value.empty() ? std::string("-") : html_escape(value);
}

// Only the key is escaped here. The value must arrive as HTML, since raw text would be read as
// markup and escaping it twice would show the escape codes.
std::string kv(std::string_view key, std::string_view html_value) {
    return "<tr><td class='k'>" + html_escape(key) + "</td><td>" + std::string(html_value) + "</td></tr>";
}

std::string amount_row(std::string_view key, double amount) {
    return "<tr><td class='k'>" + html_escape(key) + "</td><td class='num'>" + whole_amount(amount) + "</td></tr>";
}

// Takes company and TIN as plain text and escapes them here. They are passed in so that a month's
// page reads the settings once, not once per sheet.
std::string sheet_html(const Row& r, const std::string& company, const std::string& tin) {
    std::string h = "<div class='doc slip'><div class='title'>" + html_escape(company) + "<br>PAYSLIP - " +
                    html_escape(r.text("period")) + "</div>";
    h += "<div class='sec'>Employee</div><table>";
    h += kv("Name", shown(r.text("employee_name")));
    h += kv("Position", shown(r.text("position")));
    h += kv("Department", shown(r.text("department")));
    h += kv("TIN", shown(r.text("tin")));
    h += kv("NSSF number", shown(r.text("nssf_number")));
    h += kv("Pay period", shown(r.text("period")));
    h += "</table><div class='sec'>Pay</div><table>";
    h += amount_row("Gross pay", r.num("gross"));
    h += amount_row("PAYE", r.num("paye"));
    h += amount_row("NSSF (employee)", r.num("nssf_employee"));
    h += amount_row("Local Service Tax", r.num("lst"));
    h += amount_row("Total deductions", deductions(r));
    // Written out by hand because amount_row escapes its caption, which would print the bold tags
    // as text.
    h += "<tr><td class='k'><b>Net pay</b></td><td class='num'><b>" + html_escape(money(r.num("net"))) +
         "</b></td></tr>";
    // Kept in its own table below net pay, so the employer's share is not read as one more
    // deduction.
    h += "</table><div class='sec'>Paid by the employer</div><table>";
    h += amount_row("NSSF (employer, not deducted)", r.num("nssf_employer"));
    h += kv("Employer TIN", shown(tin));
    h += "</table><table class='sig'><tr><td>Employee signature</td><td>For the employer</td></tr></table>";
    h += "<div class='end'>*** END OF PAYSLIP ***</div></div>";
    return h;
}

}  // namespace

std::optional<std::string> payslip_text(std::int64_t payroll_id) {
    const auto r = q1(std::string(PAYSLIP_SELECT) + "WHERE p.id = ?", {payroll_id});
    if (!r)
        return std::nullopt;
    std::vector<std::string> lines;
    lines.push_back(center_text(get_setting("company_name", "Business"), W));
    // Trimmed first, so a TIN of blanks counts as none and its line is left out; the HTML sheet
    // shows a dash instead.
    const std::string tin = trim(get_setting("company_tin", ""));
    if (!tin.empty())
        lines.push_back(center_text("TIN: " + tin, W));
    lines.push_back(rule('='));
    lines.push_back(center_text("P A Y S L I P", W));
    lines.push_back(rule('='));
    lines.push_back("Employee  : " + r->text("employee_name"));
    // Captions are padded to 12 characters, like "Employee  : " and "Pay period: ", so the values
    // start in one column.
    const std::pair<const char*, const char*> details[] = {
        {"Position  : ", "position"}, {"TIN       : ", "tin"}, {"NSSF no.  : ", "nssf_number"}};
    // Empty details take up no line, so a former employee's slip goes straight from the name to
    // the pay period.
    for (const auto& [caption, column] : details)
        if (!r->text(column).empty())
            lines.push_back(caption + r->text(column));
    lines.push_back("Pay period: " + r->text("period"));
    lines.push_back(rule('-'));
    lines.push_back(line_lr("Gross pay", whole_amount(r->num("gross"))));
    lines.push_back(line_lr("PAYE", whole_amount(r->num("paye"))));
    lines.push_back(line_lr("NSSF (employee)", whole_amount(r->num("nssf_employee"))));
    lines.push_back(line_lr("Local Service Tax", whole_amount(r->num("lst"))));
    lines.push_back(line_lr("Total deductions", whole_amount(deductions(*r))));
    lines.push_back(rule('-'));
    lines.push_back(line_lr("NET PAY", money(r->num("net"))));
    lines.push_back(rule('-'));
    lines.push_back(line_lr("Employer NSSF (not deducted)", whole_amount(r->num("nssf_employer"))));
    lines.push_back("PAYE is remitted to " + tax_authority() + ".");
    return document_text(std::move(lines));
}

std::optional<std::string> payslips_html(std::string_view period) {
    const auto rows =
        q(std::string(PAYSLIP_SELECT) + "WHERE p.period = ? ORDER BY p.employee_name, p.id", {trim(period)});
    if (rows.empty())
        return std::nullopt;
    const std::string company = get_setting("company_name", "Business");
    const std::string tin = trim(get_setting("company_tin", ""));
    // Each slip ends its printed page except the last, which would otherwise push out a blank
    // sheet. The last-of-type rule works because the slips are the only div elements directly in
    // the body; another div after them would take over the match.
    std::string h = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Payslips " + html_escape(trim(period)) +
                    "</title>" + _doc_css() +
                    "<style>.slip{margin-bottom:24px;page-break-after:always;break-after:page}"
                    ".slip:last-of-type{page-break-after:auto;break-after:auto}</style></head><body>";
    for (const auto& r : rows)
        h += sheet_html(r, company, tin);
    // Printing waits for the load event, so the page is complete when the print dialog opens.
    h += "<script>window.onload=function(){window.print();};</script></body></html>";
    return h;
}

}  // namespace tarvelo
