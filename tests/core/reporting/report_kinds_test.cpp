/*
 * Compares the printed text of the report kinds, character by character, with expected texts
 * worked out from the fixture shop. Further tests cover default days, quiet periods, empty shops,
 * unknown kinds, the audit list, date checks, the choice of reports by trade and role, and the
 * HTML page. The text comes from report_text, and report_html wraps the same kind of text in a
 * page. The expected texts depend on the fixture's clock and data, so a change to the shop means
 * recounting them together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "printing/text_cells.h"
#include "report_shop.h"
#include "reporting/report_dates.h"
#include "reporting/report_kinds.h"

namespace tarvelo {
namespace {

using ReportKindsTest = testing::ReportShopTest;
using testing::InitDbTest;

// Hand-counted texts of the shop in report_shop.h, 2025-01-31.
const char* const EXPECT_SALES =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "SALES SUMMARY\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "Sales                         UGX 10,400\n"
    "Transactions                           3\n"
    "Discounts given                  UGX 100\n"
    "\n"
    "HOW THEY PAID\n"
    "  Cash                         UGX 2,000\n"
    "  Mobile money                 UGX 7,500\n"
    "  Card                           UGX 900\n"
    "\n"
    "Voided sales               1 (UGX 2,500)\n"
    "\n"
    "BEST SELLERS\n"
    "  Amoxicillin 500mg caps x3    UGX 7,500\n"
    "  Panadol 500mg x3             UGX 3,000\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// Cost is 3 Panadol at 600 plus 3 Amoxicillin at 1,500. The margin is gross profit over sales,
// 4,100 / 10,400 = 39.4%, not net profit over sales.
const char* const EXPECT_PL =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "PROFIT & LOSS\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "Sales                         UGX 10,400\n"
    "Cost of goods sold             UGX 6,300\n"
    "----------------------------------------\n"
    "Gross profit                   UGX 4,100\n"
    "Expenses                       UGX 1,000\n"
    "========================================\n"
    "NET PROFIT                     UGX 3,100\n"
    "\n"
    "Margin                             39.4%\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// The number in brackets is the count of sales for that provider, and the provider lines add up to
// the amount taken.
const char* const EXPECT_MOMO =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "MOBILE MONEY\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "Mobile money taken             UGX 7,500\n"
    "\n"
    "  MTN MoMo (1)                 UGX 7,500\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// Cashier A made the cash sale of 2,000 and the mobile money sale of 7,500. The voided sale counts
// for nobody, so the rows add up to 10,400.
const char* const EXPECT_STAFF =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "STAFF PERFORMANCE\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "PERSON              SALES       REVENUE\n"
    "----------------------------------------\n"
    "Cashier A               2     UGX 9,500\n"
    "Bob                     1       UGX 900\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// Both breakdowns add up to the same sales: 2,000 + 7,500 + 900 by method and 9,500 + 900 by
// cashier. Methods with nothing taken still print, as a zero line, and the voided sale stands
// apart with its count and amount.
const char* const EXPECT_DAY =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "DAY / Z-REPORT\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "Sales                         UGX 10,400\n"
    "  Cash                         UGX 2,000\n"
    "  Momo                         UGX 7,500\n"
    "  Card                           UGX 900\n"
    "  Other                            UGX 0\n"
    "  Count                                3\n"
    "  Invoice Pay                      UGX 0\n"
    "\n"
    "Discounts                        UGX 100\n"
    "Voids                      1 (UGX 2,500)\n"
    "\n"
    "BY CASHIER\n"
    "  Cashier A                    UGX 9,500\n"
    "  Bob                            UGX 900\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// The five asset lines add up to 1,777,700, and net worth is that less the 500,000 of liabilities.
// Stock is valued at cost: 55,200 + 70,500 + 2,000.
const char* const EXPECT_BALANCE =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "BALANCE SHEET\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "ASSETS\n"
    "  Stock at cost              UGX 127,700\n"
    "  Money owed to you                UGX 0\n"
    "  Float                      UGX 300,000\n"
    "  Cash drawer                UGX 150,000\n"
    "  Equipment                UGX 1,200,000\n"
    "========================================\n"
    "TOTAL ASSETS               UGX 1,777,700\n"
    "\n"
    "LIABILITIES\n"
    "  Total                      UGX 500,000\n"
    "========================================\n"
    "NET WORTH                  UGX 1,277,700\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// One product falls into each section. Names are cut at 24 characters to leave room for the
// right-hand column, which is why the capsules lose their ending.
const char* const EXPECT_STOCK =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "STOCK ALERTS\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "BELOW REORDER LEVEL (1)\n"
    "  Panadol 500mg            92 pcs left\n"
    "\n"
    "EXPIRING SOON (1)\n"
    "  Amoxicillin 500mg capsul 2025-02-15\n"
    "\n"
    "NOT SELLING (1)\n"
    "  Vitamin C                10 left\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// Names are cut at 20 characters here because three number columns follow. Panadol is below its
// reorder level in the stock report and still gets an order of 0, since 92 in stock far exceeds 16
// a month. A product that does not sell is listed with an average of 0.
const char* const EXPECT_RESTOCK =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "RESTOCKING GUIDE (AMC)\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "ITEM                 STOCK   AMC  ORDER\n"
    "----------------------------------------\n"
    "Panadol 500mg           92    16      0\n"
    "Amoxicillin 500mg ca    47     6      0\n"
    "Vitamin C               10     0      0\n"
    "\n"
    "AMC = average sold per month.\n"
    "ORDER = suggested quantity to buy.\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// The account line adds deposits and withdrawals, 50,000 + 20,000, instead of netting them. The
// third transaction is neither of the two, so it shows in the count alone.
const char* const EXPECT_AGENCY =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "FLOAT / AGENCY\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "Deposits (1)                  UGX 50,000\n"
    "Withdrawals (1)               UGX 20,000\n"
    "Commission earned                UGX 800\n"
    "Fees                           UGX 1,000\n"
    "Transactions                           3\n"
    "\n"
    "BY ACCOUNT\n"
    "  MTN line                    UGX 70,000\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// The referral is a decision but not a sale, so two antibiotics were dispensed out of three
// decisions. The share is one Watch sale and no Reserve sale out of those two, which gives 50%.
// The list of decisions includes the referral as well.
const char* const EXPECT_STEWARD =
    "========================================\n"
    "KAMPALA CAFÉ\n"
    "ANTIBIOTIC STEWARDSHIP\n"
    "2025-01-31\n"
    "========================================\n"
    "\n"
    "Antibiotics dispensed                  2\n"
    "Watch class sold                       1\n"
    "Reserve class sold                     0\n"
    "Referrals advised                      1\n"
    "Sold against advice                    1\n"
    "\n"
    "Watch + Reserve share                50%\n"
    "  WHO target: at least 60% of antibiotic use\n"
    "  should be Access class, so keep this share low.\n"
    "\n"
    "BY AWaRe CLASS\n"
    "  Access                               1\n"
    "  Watch                                1\n"
    "  Reserve                              0\n"
    "\n"
    "RECENT DECISIONS\n"
    "2025-01-31T08:00  Ciprofloxacin\n"
    "   Bloody diarrhoea - referral\n"
    "2025-01-31T08:00  Ciprofloxacin\n"
    "   Cough and cold - sold_against_advice\n"
    "2025-01-31T08:00  Amoxicillin\n"
    "   Ear infection, child - sold_ok\n"
    "\n"
    "----------------------------------------\n"
    "Printed 31 Jan 2025 10:00";

// Splits at each line feed and keeps empty lines, so positions match the printed page. The heading
// takes 0 to 5, with the name at 1, the title at 2 and the days at 3, and the body starts at 6. A
// text without a line feed comes back as one line, and a final line feed would add an empty one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const auto nl = text.find('\n', at);
        out.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos)
            return out;
        at = nl + 1;
    }
}

TEST_F(ReportKindsTest, EachKindPrintsItsHandCountedFiguresAtFortyColumns) {
    struct Case {
        const char* kind;
        const char* expected;
    };
    const Case cases[] = {
        {"sales", EXPECT_SALES},   {"pl", EXPECT_PL},           {"momo", EXPECT_MOMO},   {"staff", EXPECT_STAFF},
        {"day", EXPECT_DAY},       {"balance", EXPECT_BALANCE}, {"stock", EXPECT_STOCK}, {"restock", EXPECT_RESTOCK},
        {"agency", EXPECT_AGENCY}, {"steward", EXPECT_STEWARD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string text = report_text(c.kind, "2025-01-31", "2025-01-31");
        // Comparing the whole text also catches a change in spacing, order or section breaks that
        // a search for single figures would miss.
        EXPECT_EQ(text, c.expected);
        for (const auto& l : lines_of(text)) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (l.rfind("  WHO", 0) != 0 && l.rfind("  should", 0) != 0) {  // the two fixed advice lines
                // Width is counted in characters, since an accented letter takes more than one
                // byte in UTF-8 but one column on paper.
                EXPECT_LE(char_count(l), 40u) << l;
            }
        }
    }
}

TEST_F(ReportKindsTest, DaysDefaultToTodayAndTheDayKindNamesItsOwnDay) {
    // No days: today; only a start: that day.
    EXPECT_EQ(report_text("pl"), EXPECT_PL);
    EXPECT_EQ(report_text("pl", "2025-01-31"), EXPECT_PL);
    // Over two days the day report still covers only the last one, and its heading says so.
    const auto day = lines_of(report_text("day", "2025-01-30", "2025-01-31"));
    EXPECT_EQ(day[3], "2025-01-31");
    EXPECT_EQ(day[6], "Sales                         UGX 10,400");
    const auto two = lines_of(report_text("sales", "2025-01-30", "2025-01-31"));
    EXPECT_EQ(two[3], "2025-01-30 to 2025-01-31");
    // The earlier day adds one sale of 5,000 to the 10,400 and 3 transactions of the last day.
    EXPECT_EQ(two[6], "Sales                         UGX 15,400");
    EXPECT_EQ(two[7], "Transactions                           4");
}

TEST_F(ReportKindsTest, QuietPeriodsSayNothingHappened) {
    const auto pl = report_text("pl", "2024-06-01", "2024-06-30");
    // With no sales there is nothing to divide by, so the margin line is left out instead of
    // printing a percentage.
    EXPECT_EQ(pl.find("Margin"), std::string::npos);
    EXPECT_NE(pl.find("NET PROFIT                         UGX 0\n"), std::string::npos);
    EXPECT_NE(report_text("momo", "2024-06-01", "2024-06-30").find("\n  No mobile-money sales in this period.\n"),
              std::string::npos);
    EXPECT_NE(report_text("staff", "2024-06-01", "2024-06-30").find("\n  Nobody recorded sales in this period.\n"),
              std::string::npos);
    const auto sales = report_text("sales", "2024-06-01", "2024-06-30");
    EXPECT_EQ(sales.find("BEST SELLERS"), std::string::npos);
    // The line for voided sales is printed even at zero, unlike the best sellers, whose heading
    // disappears with its list.
    EXPECT_NE(sales.find("Voided sales                   0 (UGX 0)"), std::string::npos);
    EXPECT_EQ(report_text("day", "2024-06-01").find("BY CASHIER"), std::string::npos);
    // The period does not limit the balance sheet.
    EXPECT_NE(report_text("balance", "2024-06-01", "2024-06-30").find("TOTAL ASSETS               UGX 1,777,700"),
              std::string::npos);
    // The shop's decisions date from January 2025, yet the section still prints for June 2024.
    EXPECT_NE(report_text("steward", "2024-06-01", "2024-06-30").find("RECENT DECISIONS"), std::string::npos);
}

TEST_F(InitDbTest, UnknownKindsAndEmptyShopsPrintTheirOwnLines) {
    set_setting("company_name", "");
    // An unknown kind is no error: its key in capitals becomes the title and one line stands in
    // for the body.
    const auto unknown = lines_of(report_text("weekly"));
    // Stops the test here if the text is too short, because the checks below read up to index 6.
    ASSERT_GE(unknown.size(), 7u);
    EXPECT_EQ(unknown[1], "MY BUSINESS");
    EXPECT_EQ(unknown[2], "WEEKLY");
    EXPECT_EQ(unknown[6], "Unknown report.");
    // This database has no products or sales, so each report prints its own sentence where the
    // figures would stand.
    EXPECT_NE(report_text("stock").find("\n  Nothing is below its reorder level.\n"), std::string::npos);
    EXPECT_NE(report_text("restock").find("\n  Not enough sales history yet.\n"), std::string::npos);
    EXPECT_NE(report_text("steward").find("\n\nNo antibiotic decisions recorded in this period.\n"), std::string::npos);
}

TEST_F(InitDbTest, AuditKindShowsTheLatestEntriesInTwoLinesEach) {
    // Clears whatever setup may have logged, so that the exact line count below depends on the two
    // entries made here.
    ex("DELETE FROM audit_log");
    // An entry takes its time from the clock, so the clock must be set before each call.
    set_test_clock("2025-01-30T17:45:12");
    log_audit("administrator", "Void", "S20250130-001 UGX 2,500 - wrong item");
    set_test_clock("2025-01-31T09:05:00");
    log_audit("bob", "Cash-up", std::string(70, 'x'));
    // The period asked for is 31 January alone, yet the entry of the 30th is listed too: this kind
    // shows the latest entries, newest first, whatever the days.
    const auto l = lines_of(report_text("audit", "2025-01-31"));
    // Six heading lines, two lines for each of the two entries, then a blank, a rule and the
    // printing time.
    ASSERT_EQ(l.size(), 13u);
    EXPECT_EQ(l[6], "2025-01-31T09:05  bob");
    // Details are cut to 60 characters, so 10 of the 70 are lost. The line is wider than 40
    // columns even so.
    EXPECT_EQ(l[7], "   Cash-up - " + std::string(60, 'x'));
    // User names are cut to 10 characters and the time loses its seconds.
    EXPECT_EQ(l[8], "2025-01-30T17:45  administra");
    EXPECT_EQ(l[9], "   Void - S20250130-001 UGX 2,500 - wrong item");
}

// A line is 40 characters wide with the value at the right edge. A label that does not fit with
// one space before the value is cut to 40 less the value less 2, so a value of 9 leaves 29. The
// value itself is kept whole: at 39 characters no room is left for the label, and at 45 the line
// runs over. The accented label shows that padding goes by characters, not bytes.
TEST(ReportLine, LabelsAreCutSoTwoSpacesStandBeforeTheValue) {
    struct Case {
        std::string label, value, expected;
    };
    const Case cases[] = {
        {"Sales", "UGX 10", "Sales                             UGX 10"},
        // 33 characters and a value of 6 make exactly 40 with one space; one more character cuts the label to 32.
        {"Thirty-three characters of labels", "UGX 10", "Thirty-three characters of labels UGX 10"},
        {"Thirty-three characters of labelsX", "UGX 10", "Thirty-three characters of label  UGX 10"},
        {"A much longer label than the line can hold", "UGX 1,000", "A much longer label than the   UGX 1,000"},
        {"Café au lait", "1", "Café au lait                           1"},
        {"Any", std::string(39, '9'), std::string(" ") + std::string(39, '9')},
        {"Any", std::string(45, '9'), std::string(" ") + std::string(45, '9')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(_rpt_line(c.label, c.value), c.expected);
    }
}

// A day must have the full YYYY-MM-DD form and exist in the calendar, so 29 February passes in
// 2024 and fails in 2025. The same day at both ends is a valid period. The message names the field
// at fault, and a wrong order gets a message of its own that quotes both dates.
TEST_F(InitDbTest, ReportDaysMustBeRealCalendarDaysInOrder) {
    struct Case {
        std::string from, to, message;  // empty message: accepted
    };
    const Case cases[] = {
        {"2025-01-01", "2025-01-31", ""},
        {"2024-02-29", "2024-02-29", ""},
        {"2025-03-31", "2025-03-31", ""},
        {"2025-3-31", "2025-03-31", "The From date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
        {"2025-03-01", "2025-3-31", "The To date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
        {"2025-02-29", "2025-03-01", "The From date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
        {"2025-01-01", "2025-13-01", "The To date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
        {"31/01/2025", "2025-01-31", "The From date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
        {"2025-01-01", "2025-01-31x", "The To date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
        {"2025-02-01", "2025-01-31", "The From date (2025-02-01) is after the To date (2025-01-31)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " .. " + c.to);
        if (c.message.empty()) {
            EXPECT_NO_THROW(check_report_period(c.from, c.to));
            // An accepted period must also print without error in a database that holds no sales.
            EXPECT_NO_THROW(report_text("sales", c.from, c.to));
            continue;
        }
        try {
            report_text("sales", c.from, c.to);
            // Reached only when nothing was thrown. It marks the case as failed and lets the
            // remaining cases run.
            ADD_FAILURE() << "accepted";
        } catch (const UserError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // The page applies the same check as the text, tried here with another kind of report.
        EXPECT_THROW(report_html("pl", c.from, c.to), UserError);
    }
}

TEST_F(InitDbTest, AvailableKindsFollowTheTradeAndTheRole) {
    // Joins the keys with spaces, so one comparison checks both which reports are offered and
    // their order.
    const auto keys = [](std::string_view role) {
        std::string out;
        for (const auto& k : available_reports(role))
            out += (out.empty() ? "" : " ") + std::string(k.key);
        return out;
    };
    struct Case {
        std::string business_type, steward_mode, role, expected;
    };
    // The audit report is offered to Admin but not to Manager or Cashier. The steward report needs
    // a pharmacy with the mode switched on, whatever the role, and the agency report appears for
    // the mobile money agent.
    const Case cases[] = {
        {"General Retail", "on", "Admin", "sales pl day momo staff balance stock restock audit"},
        {"General Retail", "on", "Manager", "sales pl day momo staff balance stock restock"},
        {"Pharmacy", "on", "Admin", "sales pl day momo staff balance stock restock steward audit"},
        {"Pharmacy", "off", "Admin", "sales pl day momo staff balance stock restock audit"},
        {"Pharmacy", "on", "Cashier", "sales pl day momo staff balance stock restock steward"},
        {"Mobile Money Agent", "on", "Admin", "sales pl day momo staff balance stock restock agency audit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.business_type + " / " + c.role);
        // Settings stay in the database from one case to the next, so both are written each time.
        set_setting("business_type", c.business_type);
        set_setting("steward_mode", c.steward_mode);
        EXPECT_EQ(keys(c.role), c.expected);
    }
}

TEST_F(ReportKindsTest, HtmlPageDeclaresUtf8AndShowsMarkupCharactersLiterally) {
    // The name mixes markup characters with a symbol outside ASCII. It must be put in capitals
    // before escaping, since the other order would turn the entities into capitals as well.
    set_setting("company_name", "Tom & Jerry <Ltd> 🐭");
    const std::string html = report_html("pl", "2025-01-31", "2025-01-31");
    // A result of 0 means that the page begins with this text, so the character set is declared
    // before any report text.
    EXPECT_EQ(html.rfind("<html><head><meta charset=\"utf-8\"></head><body style=\"font-family:monospace;"
                         "white-space:pre-wrap;font-size:12px;margin:14px\">========================================\n"
                         "TOM &amp; JERRY &lt;LTD&gt; 🐭\nPROFIT &amp; LOSS\n",
                         0),
              0u);
    // The last 39 characters are the 25 of the printing line and the 14 of the closing tags, which
    // shows that no line feed stands between them.
    EXPECT_EQ(html.substr(html.size() - 39), "Printed 31 Jan 2025 10:00</body></html>");
    // Text that already looks escaped is escaped again, so callers must hand over plain text.
    EXPECT_EQ(report_page("a&lt;b"),
              "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family:monospace;"
              "white-space:pre-wrap;font-size:12px;margin:14px\">a&amp;lt;b</body></html>");
}

}  // namespace
}  // namespace tarvelo
