/*
 * Follows a month's pay from the staff list to printed payslips. preview_payroll() works out a
 * payslip for each active employee, save_payroll_run() stores them under a month, and the history,
 * tax figures, text slips and print page read them back. The tests hold a save to three rules: one
 * run per month, replaced only on request, written whole or not at all. The last fixture sends
 * staff, payroll and tax writes from a client till over a local connection, then looks at the main
 * till's data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "support/browser_pdf.h"
#include "support/test_support.h"
#include "tax/payroll_runs.h"
#include "tax/payslip_docs.h"
#include "tax/presets.h"
#include "tax/staff.h"
#include "tax/tax_engine.h"
#include "tax/tax_list.h"
#include "tax/taxes.h"

namespace tarvelo {
namespace {

// Only UserError becomes text; any other exception passes through and fails the test. The fixed
// text for no error makes a call that was wrongly accepted show up as a readable mismatch.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const UserError& e) {
        return e.what();
    }
    return "(no error)";
}

// Three staff on the built-in Uganda rules (NSSF 5 % + 10 %), clock at 2025-01-31, and one who has left.
class PayrollRuns : public testing::InitDbTest {
protected:
    void SetUp() override {
        InitDbTest::SetUp();
        set_setting("company_name", "Kato Family Pharmacy");
        set_setting("tax_authority", "URA");
        m_amina = staff("Amina Nakato", 1200000, "Pharmacist", "CM1234567", "NS-001");
        m_brian = staff("Brian Okello", 300000, "Cashier");
        m_chris = staff("Chris Mugisha", 0, "Sales agent");
        m_dora = staff("Dora Achieng", 800000, "Cleaner");
        // New staff start active, so a single toggle makes Dora the one who has left.
        toggle_employee(m_dora);
    }
    static std::int64_t staff(const char* name, double salary, const char* position, const char* tin = "",
                              const char* nssf = "") {
        NewEmployee e;
        e.name = name;
        e.gross_salary = salary;
        e.position = position;
        e.tin = tin;
        e.nssf_number = nssf;
        return add_employee(e);
    }
    static long long rows(const char* period) {
        return q1("SELECT COUNT(*) AS n FROM payroll WHERE period = ?", {period})->integer("n");
    }
    std::int64_t m_amina = 0, m_brian = 0, m_chris = 0, m_dora = 0;
};

TEST_F(PayrollRuns, StaffAreListedActiveFirstAndNamesAreUnique) {
    const auto list = list_employees();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].text("name"), "Amina Nakato");
    EXPECT_EQ(list[2].text("name"), "Chris Mugisha");
    EXPECT_EQ(list[3].text("name"), "Dora Achieng");
    EXPECT_EQ(list[3].integer("active"), 0);

    struct Case {
        const char* name;
        double salary;
        const char* error;
    };
    // Names are trimmed and compared without regard to case. The message quotes the name as typed,
    // less its outer blanks, not the stored spelling.
    const Case cases[] = {
        {"", 100, "Enter the staff member's name."},
        {"   ", 100, "Enter the staff member's name."},
        {"amina nakato", 100, "An employee named 'amina nakato' already exists."},
        {"  BRIAN OKELLO ", 100, "An employee named 'BRIAN OKELLO' already exists."},
        {"Eva Namubiru", -5, "The salary cannot be below 0."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { staff(c.name, c.salary, ""); }), c.error) << c.name;
    EXPECT_EQ(list_employees().size(), 4u);

    // The result says whether the employee was found, not the new state: the client test below
    // gets true while switching someone off.
    EXPECT_TRUE(toggle_employee(m_dora));
    EXPECT_EQ(q1("SELECT active FROM employees WHERE id = ?", {m_dora})->integer("active"), 1);
    EXPECT_FALSE(toggle_employee(9999));
}

// A month's run: every active employee by name, the leaver left out, commission-only staff on zeros with the LST
// making net pay negative.
TEST_F(PayrollRuns, AMonthsRunHasAPayslipPerActiveEmployee) {
    struct Line {
        const char* name;
        double gross, paye, nssf_employee, lst, net, nssf_employer;
    };
    // LST comes off the gross before PAYE but not before NSSF. For Brian, 300,000 - 10,000 =
    // 290,000, of which 55,000 lies above 235,000 and is taxed at 10 %, giving 5,500. NSSF is 5 %
    // of the full 300,000 = 15,000, so net is 300,000 - 5,500 - 15,000 - 10,000 = 269,500.
    const Line expected[] = {
        {"Amina Nakato", 1200000, 259000, 60000, 10000, 871000, 120000},
        {"Brian Okello", 300000, 5500, 15000, 10000, 269500, 30000},
        {"Chris Mugisha", 0, 0, 0, 10000, -10000, 0},
    };
    const PayrollRun run = preview_payroll(10000);
    ASSERT_EQ(run.lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& s = run.lines[i].slip;
        EXPECT_EQ(run.lines[i].name, expected[i].name);
        EXPECT_DOUBLE_EQ(s.gross, expected[i].gross);
        EXPECT_DOUBLE_EQ(s.paye, expected[i].paye);
        EXPECT_DOUBLE_EQ(s.nssf_employee, expected[i].nssf_employee);
        EXPECT_DOUBLE_EQ(s.lst, expected[i].lst);
        EXPECT_DOUBLE_EQ(s.net, expected[i].net);
        EXPECT_DOUBLE_EQ(s.nssf_employer, expected[i].nssf_employer);
    }
    // Chris's negative pay lowers the total: 871,000 + 269,500 - 10,000. The social figure joins
    // both NSSF shares, 75,000 from staff and 150,000 from the employer.
    EXPECT_DOUBLE_EQ(run.net, 1130500);
    EXPECT_DOUBLE_EQ(run.paye, 264500);
    EXPECT_DOUBLE_EQ(run.social, 225000);

    EXPECT_EQ(save_payroll_run(" 2025-01 ", 10000), 3);
    const auto saved = payroll_history();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].text("employee_name"), "Amina Nakato");
    EXPECT_EQ(saved[0].text("period"), "2025-01");
    EXPECT_EQ(saved[0].text("created_at"), "2025-01-31T10:00:00");
    EXPECT_DOUBLE_EQ(saved[2].num("net"), -10000);
    EXPECT_EQ(saved[0].integer("employee_id"), m_amina);

    // The tax engine finds the run by its month.
    const TaxFigures f = tax_figures(std::string("2025-01-10"), std::string("2025-01-20"));
    // The range covers eleven days of January, yet the month's run counts in full. The payroll
    // figure is gross plus the employer's NSSF: 1,500,000 + 150,000.
    EXPECT_DOUBLE_EQ(f.paye, 264500);
    EXPECT_DOUBLE_EQ(f.nssf, 225000);
    EXPECT_DOUBLE_EQ(f.payroll, 1650000);
}

TEST_F(PayrollRuns, TheSameMonthTwiceIsRefusedOrReplacedNeverDoubled) {
    ASSERT_EQ(save_payroll_run("2025-01", 0), 3);
    EXPECT_TRUE(payroll_period_saved("2025-01"));
    EXPECT_EQ(error_of([] { save_payroll_run("2025-01", 0); }),
              "Payroll for 2025-01 is already saved. Delete it in History to re-run.");
    EXPECT_EQ(rows("2025-01"), 3);

    // A raise for Brian and Dora back at work: the replacing run holds the new figures, once each.
    ex("UPDATE employees SET gross_salary = 400000 WHERE id = ?", {m_brian});
    toggle_employee(m_dora);
    EXPECT_EQ(save_payroll_run("2025-01", 0, true), 4);
    EXPECT_EQ(rows("2025-01"), 4);
    // With LST at 0, PAYE is worked on the full gross: Brian's 400,000 gives 10,000 + 13,000 over
    // two bands. Adding Amina's 262,000 and Dora's 142,000 makes 427,000; a payslip left over from
    // the first run would push that higher.
    EXPECT_DOUBLE_EQ(q1("SELECT paye FROM payroll WHERE employee_id = ?", {m_brian})->num("paye"), 23000);
    EXPECT_DOUBLE_EQ(tax_figures(std::string("2025-01-01"), std::string("2025-01-31")).paye, 427000);

    // Another month stands apart; deleting a month lets it be saved again.
    EXPECT_EQ(save_payroll_run("2025-02", 0), 4);
    EXPECT_EQ(delete_payroll_period(" 2025-01 "), 4);
    EXPECT_EQ(rows("2025-01"), 0);
    EXPECT_EQ(rows("2025-02"), 4);
    EXPECT_EQ(save_payroll_run("2025-01", 0), 4);
    // A blank month matches nothing, so it cannot wipe the history.
    EXPECT_EQ(delete_payroll_period(""), 0);
}

TEST_F(PayrollRuns, APayPeriodMustBeARealMonth) {
    struct Case {
        const char* typed;
        const char* error;  // nullptr: accepted
    };
    const char* bad = "The pay period must be a month written YYYY-MM, for example 2025-03.";
    // 2025-13 and 2025-00 have the right shape but name no month, and abcd-ef has only the length
    // and the dash. One entry holds a full-width 5, three bytes in UTF-8, which must not pass for
    // a digit.
    const Case cases[] = {{"2025-03", nullptr}, {"  2025-12 ", nullptr}, {"2025-3", bad},
                          {"March 2025", bad},  {"2025-13", bad},        {"2025-00", bad},
                          {"2025/03", bad},     {"2025-03-01", bad},     {"", bad},
                          {"202５-03", bad},    {"abcd-ef", bad}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string got = error_of([&] { check_pay_period(c.typed); });
        EXPECT_EQ(got, c.error ? c.error : "(no error)");
        // Saving has to make the same check itself, so a caller that skips check_pay_period()
        // cannot store a bad month.
        if (c.error) {
            EXPECT_EQ(error_of([&] { save_payroll_run(c.typed, 0); }), c.error);
        }
    }
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM payroll")->integer("n"), 0);
    EXPECT_EQ(error_of([] { save_payroll_run("2025-04", -1); }), "The LST per employee cannot be below 0.");
}

TEST_F(PayrollRuns, NoActiveStaffSavesNothing) {
    for (auto id : {m_amina, m_brian, m_chris})
        toggle_employee(id);
    EXPECT_EQ(error_of([] { save_payroll_run("2025-01", 0); }), "Add active employees first.");
    EXPECT_EQ(rows("2025-01"), 0);
}

// A run that fails half-way (here a trigger refuses the third payslip) stores none of its payslips, and a
// replacing run that fails leaves the old run whole.
TEST_F(PayrollRuns, ARunIsAllOrNothing) {
    ASSERT_EQ(save_payroll_run("2025-01", 0), 3);
    ex("CREATE TRIGGER refuse_chris BEFORE INSERT ON payroll WHEN NEW.employee_name = 'Chris Mugisha' "
       "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    // Amina's and Brian's payslips come before Chris's, so they must be rolled back when his is
    // refused.
    EXPECT_ANY_THROW(save_payroll_run("2025-02", 0));
    EXPECT_EQ(rows("2025-02"), 0);
    // Replacing also deletes the old January run. The deletion must share one transaction with the
    // inserts, or a failure would leave January without its payslips.
    EXPECT_ANY_THROW(save_payroll_run("2025-01", 0, true));
    EXPECT_EQ(rows("2025-01"), 3);
}

// Two tills saving the same month at once: one run is stored, the other is told it is already saved.
TEST_F(PayrollRuns, TwoSavesOfOneMonthAtOnceStoreOneRun) {
    // Slow payslip inserts widen the gap between the test for an earlier run and the writing of this one.
    ex("CREATE TABLE slow_filler (x INTEGER)");
    in_transaction([] {
        for (int i = 0; i < 600; ++i)
            ex("INSERT INTO slow_filler (x) VALUES (?)", {i});
    });
    // Each payslip insert now counts 600 x 600 = 360,000 row pairs. Without the delay one thread
    // could finish before the other starts, and the test would pass even if the check for an
    // earlier run stood outside the write transaction.
    ex("CREATE TRIGGER slow_payroll AFTER INSERT ON payroll BEGIN SELECT COUNT(*) FROM slow_filler a, slow_filler b; "
       "END");
    // The first counter adds up payslips, the other two count tills. A refused call throws before
    // the addition, so one winner gives 3 and one loser gives 1.
    std::atomic<int> saved{0}, refused{0}, other{0};
    std::vector<std::thread> tills;
    for (int t = 0; t < 2; ++t)
        tills.emplace_back([&] {
            try {
                saved += save_payroll_run("2025-01", 0);
            } catch (const UserError& e) {
                (std::string(e.what()).find("already saved") != std::string::npos ? refused : other) += 1;
            } catch (...) {
                // An exception that leaves a thread's function ends the whole program, so each one
                // is caught here and counted.
                other += 1;
            }
        });
    for (auto& t : tills)
        t.join();
    EXPECT_EQ(saved.load(), 3);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(rows("2025-01"), 3);
}

TEST_F(PayrollRuns, APayslipPrintsAsText) {
    save_payroll_run("2025-01", 10000);
    const auto id = q1("SELECT id FROM payroll WHERE employee_name = 'Amina Nakato'")->integer("id");
    const auto text = payslip_text(id);
    ASSERT_TRUE(text);
    // Total deductions are 259,000 + 60,000 + 10,000 = 329,000; the employer's 120,000 is shown
    // but not taken off. Blanks are compared too, so the column widths are fixed by this list.
    const char* seen[] = {"          Kato Family Pharmacy",
                          "P A Y S L I P",
                          "Employee  : Amina Nakato",
                          "Position  : Pharmacist",
                          "TIN       : CM1234567",
                          "NSSF no.  : NS-001",
                          "Pay period: 2025-01",
                          "Gross pay                        1,200,000",
                          "PAYE                               259,000",
                          "NSSF (employee)                     60,000",
                          "Local Service Tax                   10,000",
                          "Total deductions                   329,000",
                          "NET PAY                        UGX 871,000",
                          "Employer NSSF (not deducted)       120,000",
                          "PAYE is remitted to URA."};
    for (const char* s : seen)
        EXPECT_NE(text->find(s), std::string::npos) << s << "\n" << *text;
    // Brian has no TIN on file: no empty TIN line.
    const auto brian = payslip_text(q1("SELECT id FROM payroll WHERE employee_id = ?", {m_brian})->integer("id"));
    EXPECT_EQ(brian->find("TIN       :"), std::string::npos);
    // Deleting the employee keeps the payslip under the saved name.
    delete_employee(m_amina);
    EXPECT_NE(payslip_text(id)->find("Employee  : Amina Nakato"), std::string::npos);
    EXPECT_FALSE(payslip_text(99999));
}

TEST_F(PayrollRuns, PayslipsPageEscapesNamesAndDeclaresUtf8) {
    // The tag must come out as plain text, while ë stays as it is and is not turned into an
    // entity.
    staff("Zoë <script>alert(1)</script>", 500000, "Dispenser & cashier");
    save_payroll_run("2025-01", 0);
    const auto page = payslips_html("2025-01");
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(page->find("<script>alert"), std::string::npos);
    EXPECT_NE(page->find("Zoë &lt;script&gt;"), std::string::npos);
    EXPECT_NE(page->find("Dispenser &amp; cashier"), std::string::npos);
    // A month without payslips gives no page, not an empty one.
    EXPECT_FALSE(payslips_html("2024-12"));
}

// What a shop owner's printer shows: every payslip of the month, the accented name whole.
TEST_F(PayrollRuns, PayslipsPrintInARealBrowser) {
    std::string why;
    if (!testing::browser_available(&why))
        GTEST_SKIP() << why;
    staff("Zoë Nansubuga", 500000, "Dispenser");
    save_payroll_run("2025-01", 10000);
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() / ("tarvelo-payslips-" + std::to_string(rd()));
    // The page's own script opens the print dialog as it loads; a headless browser takes that as a print of
    // its own and drops the PDF, so it is left out here (the page test above checks the page is whole).
    std::string html = *payslips_html("2025-01");
    const std::string script = "<script>window.onload=function(){window.print();};</script>";
    const auto at = html.find(script);
    // If the page's script changes, the test stops here and the copy above must follow; erase()
    // would throw on a position that was not found.
    ASSERT_NE(at, std::string::npos);
    html.erase(at, script.size());
    const auto printed = testing::print_html_in_browser(html, dir, "payslips");
    ASSERT_TRUE(printed.ok) << printed.why;
    for (const char* s : {"Kato Family Pharmacy", "PAYSLIP - 2025-01", "Zoë Nansubuga", "Amina Nakato", "1,200,000",
                          "259,000", "UGX 871,000", "Chris Mugisha", "UGX -10,000"})
        EXPECT_NE(printed.text.find(s), std::string::npos) << s << "\n" << printed.text;
    // One sheet per employee: four payslips, four pages, each with its own title.
    int pages = 0;
    std::size_t start = 0;
    // Form feeds part the pages in the extracted text. When none is left, min() turns npos into
    // the text's length, so the last piece is still read and start then passes the end. A blank
    // piece after the final form feed is not counted.
    while (start < printed.text.size()) {
        const std::size_t end = std::min(printed.text.find('\f', start), printed.text.size());
        const std::string page = printed.text.substr(start, end - start);
        if (page.find_first_not_of(" \n\r\t") != std::string::npos) {
            ++pages;
            EXPECT_NE(page.find("PAYSLIP - 2025-01"), std::string::npos) << page;
        }
        start = end + 1;
    }
    EXPECT_EQ(pages, 4) << printed.text;
    if (const char* shots = std::getenv("TARVELO_SHOT_DIR"))
        testing::first_page_png(printed.pdf, std::filesystem::path(shots) / "payslips", 80);
    std::filesystem::remove_all(dir);
}

// A client till's staff and payroll writes are made by the main till, whole.
class PayrollOverLan : public PayrollRuns {
protected:
    void SetUp() override {
        PayrollRuns::SetUp();
        // The server settings go in first so that the server starts with the shared key. Port 0
        // lets the system pick a free port, and the client settings need that number.
        set_net_config("server", "", DEFAULT_PORT, "payroll-key");
        m_port = start_server_at("127.0.0.1", 0).port;
        set_net_config("client", "127.0.0.1", m_port, "payroll-key");
        use_network_config();
        // If the switch did not take, later calls would run locally and the tests could pass
        // without using the connection.
        ASSERT_TRUE(is_client());
    }
    int m_port = 0;
};

TEST_F(PayrollOverLan, AClientTillRunsPayrollAtTheMainTill) {
    const auto eva = staff("Eva Namubiru", 235000, "Cashier");
    // A refusal made at the main till must reach the client as a UserError with its wording
    // intact.
    EXPECT_EQ(error_of([] { staff("eva namubiru", 1, ""); }), "An employee named 'eva namubiru' already exists.");
    EXPECT_EQ(save_payroll_run("2025-01", 0), 4);
    EXPECT_EQ(error_of([] { save_payroll_run("2025-01", 0); }),
              "Payroll for 2025-01 is already saved. Delete it in History to re-run.");
    // Eva is switched off here, so the replacing run drops from four payslips to three.
    EXPECT_TRUE(toggle_employee(eva));
    EXPECT_EQ(save_payroll_run("2025-01", 0, true), 3);
    EXPECT_EQ(delete_payroll_period("2025-01"), 3);
    delete_employee(eva);

    // Until the end of the scope, queries run on this process's own database. The server runs in
    // the same process, so that is the main till's data.
    ScopedLocalExecution main_till;
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM payroll")->integer("n"), 0);
    EXPECT_FALSE(q1("SELECT 1 FROM employees WHERE id = ?", {eva}));
}

// The taxes screen's writes from a client till land at the main till, each whole.
TEST_F(PayrollOverLan, AClientTillEditsTheTaxListAtTheMainTill) {
    TaxEntry t;
    t.name = " Market dues ";
    t.calc = "fixed";
    t.amount = 30000;
    t.period = "Monthly";
    const auto id = add_tax(t);
    EXPECT_GT(id, 0);
    EXPECT_EQ(error_of([] { add_tax(TaxEntry{}); }), "Enter a tax name.");
    // The id ties the update to the stored row, since the name itself is changing.
    t.id = id;
    t.name = "Market dues (KCCA)";
    update_tax(t);
    set_tax_profile("NGO", "Yes");
    apply_country_preset("Rwanda");
    // Rwanda's VAT and income tax share Uganda's names; the other twelve Uganda taxes are added.
    EXPECT_EQ(apply_default_taxes(), std::make_pair(12, 2));
    EXPECT_EQ(error_of([] { apply_country_preset("Atlantis"); }), "Unknown country preset: Atlantis");

    ScopedLocalExecution main_till;
    // The entity was set before the preset and must outlast it, while the currency and the tax
    // list change.
    EXPECT_EQ(get_setting("tax_entity", ""), "NGO");
    EXPECT_EQ(get_setting("currency", ""), "RWF");
    EXPECT_FALSE(q1("SELECT 1 FROM taxes WHERE name LIKE 'Market dues%'"));  // the preset replaced the list
    // Five Rwanda taxes and the twelve added make 17; the two with shared names are not doubled.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM taxes")->integer("n"), 17);
    // The refused Atlantis preset leaves no entry of its own.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM audit_log WHERE action = 'Country preset'")->integer("n"), 1);
}

}  // namespace
}  // namespace tarvelo
