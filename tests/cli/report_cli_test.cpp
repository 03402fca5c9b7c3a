/*
 * Runs the `report` command in-process through run_admin against the books its fixture prepares,
 * and compares exit code, standard output and standard error. One test reads the text report for a
 * day and for a period, one follows the report into an HTML file, and one feeds a table of bad
 * argument lists. Amounts and column spacing are matched literally, so a change of layout or of
 * the fixture's figures shows up here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/reporting/report_shop.h"
#include "run_admin.h"

namespace tarvelo {
namespace {

using testing::run_admin;
using ReportCommand = testing::ReportShopTest;

TEST_F(ReportCommand, PrintsAKindForADayOrAPeriod) {
    auto r = run_admin({"report", "pl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // rfind with position 0 can match only at the start of the text, so a result of 0 means the
    // output begins with this heading. No dates were given, and the heading names a single day.
    EXPECT_EQ(r.out.rfind("========================================\nKAMPALA CAFÉ\nPROFIT & LOSS\n2025-01-31\n", 0),
              0u);
    EXPECT_NE(r.out.find("NET PROFIT                     UGX 3,100\n"), std::string::npos) << r.out;

    r = run_admin({"report", "sales", "--from", "2025-01-30", "--to", "2025-01-31"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\n2025-01-30 to 2025-01-31\n"), std::string::npos);
    EXPECT_NE(r.out.find("Sales                         UGX 15,400\n"), std::string::npos) << r.out;

    r = run_admin({"report", "day", "--to", "2025-01-30"});
    ASSERT_EQ(r.code, 0) << r.err;
    // This has one space more than the period's Sales line because "UGX 5,000" is one character
    // shorter than "UGX 15,400": amounts end at the same column.
    EXPECT_NE(r.out.find("Sales                          UGX 5,000\n"), std::string::npos) << r.out;
}

TEST_F(ReportCommand, SavesThePrintablePage) {
    const auto file = m_dir / "balance.html";
    auto r = run_admin({"report", "balance", "--html", file.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // With --html the report goes to the file, and standard output holds nothing but this line.
    EXPECT_EQ(r.out, "Saved: " + file.string() + "\n");
    std::ifstream in(file);
    std::stringstream page;
    page << in.rdbuf();
    EXPECT_EQ(page.str().rfind("<html><head><meta charset=\"utf-8\"></head>", 0), 0u);
    EXPECT_NE(page.str().find("NET WORTH                  UGX 1,277,700"), std::string::npos);
}

TEST_F(ReportCommand, RefusesBadKindsDatesAndArguments) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string usage =
        "tarvelo-admin: usage: tarvelo-admin report KIND [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--html FILE]\n";
    // The five usage cases are a missing kind, an option without its value, a second kind, a
    // repeated option and an unknown option. The rest parse but fail on their values, and each has
    // its own message; the list of kinds is spelled out in one of them.
    const Case cases[] = {
        {{"report"}, usage},
        {{"report", "pl", "--from"}, usage},
        {{"report", "pl", "sales"}, usage},
        {{"report", "pl", "--from", "2025-01-01", "--from", "2025-01-02"}, usage},
        {{"report", "pl", "--week"}, usage},
        {{"report", "weekly"},
         "tarvelo-admin: unknown report kind 'weekly' (kinds: sales, pl, day, momo, staff, balance, stock, "
         "restock, agency, steward, audit)\n"},
        {{"report", "pl", "--from", "2025-3-31"},
         "tarvelo-admin: The From date must be a real date written YYYY-MM-DD, for example 2025-03-31.\n"},
        {{"report", "pl", "--from", "2025-02-01", "--to", "2025-01-31"},
         "tarvelo-admin: The From date (2025-02-01) is after the To date (2025-01-31).\n"},
    };
    for (const auto& c : cases) {
        // The first case has one argument, so args[1] exists only from the second case on.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "");
        const auto r = run_admin(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tarvelo
