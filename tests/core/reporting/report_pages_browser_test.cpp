/*
 * Prints report pages through a real browser and searches the text of the result for figures
 * counted by hand. The fixture seeds the shop, the test adds one audit row, report_html builds the
 * page for 31 January 2025, and print_html_in_browser gives back the PDF and its text for the
 * checks. On a machine without a browser the cases are skipped, not failed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "foundation/users.h"
#include "report_shop.h"
#include "reporting/report_kinds.h"
#include "support/browser_pdf.h"

namespace tarvelo {
namespace {

struct PageCase {
    const char* kind;
    std::vector<const char*> seen;  // what the printed page must show, accents and figures included
};

class ReportPageInBrowser : public testing::ReportShopTest, public ::testing::WithParamInterface<PageCase> {};

// Each kind's page, printed by a real browser, shows the shop's name with its accent and the report's figures
// as the 40-column text has them. TARVELO_SHOT_DIR keeps a picture of the first page for a person to look at.
TEST_P(ReportPageInBrowser, PrintsTheFiguresOfTheText) {
    std::string why;
    if (!testing::browser_available(&why))
        GTEST_SKIP() << why;
    // The audit case looks for this row, so it has to be stored before report_html reads the
    // database.
    log_audit("administrator", "Void", "S20250131-004 UGX 2,500 - wrong item");
    const PageCase& c = GetParam();
    std::random_device rd;
    // A random suffix keeps cases that run at the same time out of one another's files.
    const auto dir = std::filesystem::temp_directory_path() / ("tarvelo-report-" + std::to_string(rd()));
    const auto page = testing::print_html_in_browser(report_html(c.kind, "2025-01-31", "2025-01-31"), dir, c.kind);
    ASSERT_TRUE(page.ok) << page.why;
    // find compares bytes, so the accent must come back from the PDF encoded as it is in this
    // source.
    EXPECT_NE(page.text.find("KAMPALA CAFÉ"), std::string::npos) << page.text;
    EXPECT_NE(page.text.find("Printed 31 Jan 2025 10:00"), std::string::npos) << page.text;
    for (const char* s : c.seen)
        EXPECT_NE(page.text.find(s), std::string::npos) << s << "\n" << page.text;
    if (const char* shots = std::getenv("TARVELO_SHOT_DIR"))
        testing::first_page_png(page.pdf, std::filesystem::path(shots) / (std::string("report-") + c.kind), 80);
    std::filesystem::remove_all(dir);
}

// The kind also becomes the test's name, so it must be unique and made of letters, digits or
// underscores. In pl the figures agree: 10,400 less 6,300 is 4,100, which is 39.4% of 10,400.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReportPageInBrowser,
    ::testing::Values(PageCase{"sales", {"SALES SUMMARY", "UGX 10,400", "Amoxicillin 500mg caps x3", "1 (UGX 2,500)"}},
                      PageCase{"pl", {"PROFIT & LOSS", "UGX 6,300", "UGX 3,100", "39.4%"}},
                      PageCase{"day", {"DAY / Z-REPORT", "BY CASHIER", "Cashier A", "UGX 9,500"}},
                      PageCase{"momo", {"MOBILE MONEY", "MTN MoMo (1)", "UGX 7,500"}},
                      PageCase{"staff", {"PERSON", "REVENUE", "Cashier A", "UGX 9,500"}},
                      PageCase{"balance", {"BALANCE SHEET", "UGX 127,700", "UGX 1,777,700", "UGX 1,277,700"}},
                      PageCase{"stock", {"BELOW REORDER LEVEL (1)", "92 pcs left", "2025-02-15", "NOT SELLING (1)"}},
                      PageCase{"restock", {"RESTOCKING GUIDE (AMC)", "Panadol 500mg", "AMC = average sold per month."}},
                      PageCase{"agency", {"FLOAT / AGENCY", "UGX 50,000", "UGX 70,000"}},
                      PageCase{"steward", {"ANTIBIOTIC STEWARDSHIP", "50%", "sold_against_advice"}},
                      PageCase{"audit", {"AUDIT TRAIL", "S20250131-004 UGX 2,500 - wrong item"}}),
    [](const ::testing::TestParamInfo<PageCase>& param) { return std::string(param.param.kind); });

}  // namespace
}  // namespace tarvelo
