#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo {

// The printable reports: each kind as plain text 40 characters wide (a thermal printer, a text file, a message)
// and the same text as a printable page for the web browser.

struct ReportKind {
    std::string_view key;
    std::string_view title;
};

inline constexpr std::array<ReportKind, 11> REPORT_KINDS = {{
    {"sales", "Sales summary"},
    {"pl", "Profit & loss"},
    {"day", "Day / Z-report"},
    {"momo", "Mobile money"},
    {"staff", "Staff performance"},
    {"balance", "Balance sheet"},
    {"stock", "Stock alerts"},
    {"restock", "Restocking guide (AMC)"},
    {"agency", "Float / agency"},
    {"steward", "Antibiotic stewardship"},
    {"audit", "Audit trail"},
}};

inline constexpr int REPORT_WIDTH = 40;

// The kinds that suit this business, in their order. The audit trail is offered to administrators only, like the
// audit log itself.
std::vector<ReportKind> available_reports(std::string_view role);

// start empty: today; end empty: start. Days must be real "YYYY-MM-DD" days with start <= end (UserError
// otherwise). The balance sheet, the stewardship decisions and the audit trail are not limited by the period; the
// day report covers the last day.
std::string report_text(const std::string& kind, const std::string& start = "", const std::string& end = "");
// The same text on a printable page, declared UTF-8 so names such as "Kampala Café" print as written.
std::string report_html(const std::string& kind, const std::string& start = "", const std::string& end = "");
// The page around any report text.
std::string report_page(std::string_view text);

// Layout pieces: the head (rules, business name, title, period, blank line) and a figure line, the label cut so
// that two spaces stand before a value that would not otherwise fit.
std::vector<std::string> _rpt_head(std::string_view title, std::string_view start, std::string_view end);
std::string _rpt_line(std::string_view label, std::string_view value, int width = REPORT_WIDTH);

}  // namespace tarvelo
