/*
 * Drives the staff and payroll tabs as the owner would: fill the fields, press buttons, then
 * compare whole table rows, recorded dialogs and database counts. Page builds the shop, the app
 * and the tabs, and replaces the browser opener with one that records paths. Staff saved on the
 * first tab feed the payroll preview; a saved run feeds the history, from which payslips are
 * printed or a month is deleted. Dialog answers must be queued before the press that asks for
 * them.
 */
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/app.h"
#include "app/builders.h"
#include "app/open_document.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "tax/payroll_page.h"
#include "tax/payslip_docs.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

class PayrollTabsTest : public QObject {
    Q_OBJECT

    // The staff & payroll notebook as the users page holds it, with the owner signed in.
    struct Page {
        // Declared first so that it outlives the app, which is destroyed before the database goes.
        DesktopDb env;
        std::unique_ptr<App> app;
        QTabWidget* tabs = nullptr;
        QStringList opened;
        // A copy of the opener as it was before the constructor replaces it, kept so the
        // destructor can put it back.
        std::function<bool(const QString&)> real_browser = open_in_browser();
        Page() {
            ready_shop();
            set_setting("tax_authority", "URA");
            app = std::make_unique<App>(false);
            // The user is set directly, so no sign-in window is involved.
            app->user = User{"owner", "Grace Owner", "Admin"};
            auto* holder = new QTabWidget(app.get());
            // Qt shows "&&" in a tab title as one ampersand.
            holder->addTab(build_staff_payroll(holder), "  Staff && Payroll  ");
            app->setCentralWidget(holder);
            app->resize(1320, 820);
            app->show();
            // Every later lookup searches below this widget, so the tabs must have been built
            // first.
            tabs = child<QTabWidget>(holder, "payroll_tabs");
            // The opener is shared by the whole program and the lambda holds this, so it must not
            // outlive the page. Returning true reports success without starting a browser.
            open_in_browser() = [this](const QString& path) {
                opened << path;
                return true;
            };
        }
        ~Page() { open_in_browser() = real_browser; }
        template <typename T>
        T* w(const char* name) {
            return child<T>(tabs, name);
        }
        void press(const char* name) { click(w<QWidget>(name)); }
        void type(const char* name, const QString& text) { w<QLineEdit>(name)->setText(text); }
        // Name, position and salary are always overwritten, so a position from an earlier call
        // cannot leak into this one. The department is left alone: one typed before add() is saved
        // with it.
        void add(const QString& name, const QString& salary, const QString& position = {}) {
            type("staff_name", name);
            type("staff_position", position);
            type("staff_salary", salary);
            press("staff_save");
        }
        // Joins the cells of each row with " | " so one comparison covers the table, its order
        // included. An empty cell shows as two spaces between the bars.
        QStringList rows(const char* table) {
            QStringList out;
            auto* t = w<QTreeWidget>(table);
            for (int i = 0; i < t->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < t->columnCount(); ++c)
                    cells << t->topLevelItem(i)->text(c);
                out << cells.join(" | ");
            }
            return out;
        }
        // The index is the position shown now, and it can point to someone else after a change
        // that sorts the list again.
        void select(const char* table, int i) {
            auto* t = w<QTreeWidget>(table);
            t->setCurrentItem(t->topLevelItem(i));
        }
        // A name with a salary under 1,000,000, one above it and one without any give three
        // different tax results.
        void three_staff() {
            add("Amina Nakato", "1,200,000", "Pharmacist");
            add("Brian Okello", "300000", "Cashier");
            add("Chris Mugisha", "", "Sales agent");
        }
    };

private slots:
    void staff_are_added_listed_switched_and_deleted() {
        Page p;
        p.press("staff_save");
        QCOMPARE(p.env.dialogs.warns, QStringList{"Enter the staff member's name."});
        p.three_staff();
        // Typed before add(), so of the staff saved here only Dora has a department.
        p.type("staff_department", "Front shop");
        p.add("Dora Achieng", "800000", "Cleaner");
        // Names are compared without regard to case or outer spaces, so this is Amina again. The
        // message quotes the name as typed, but trimmed.
        p.add("  amina NAKATO ", "1");
        QCOMPARE(p.env.dialogs.warns.last(), QString("An employee named 'amina NAKATO' already exists."));
        QCOMPARE(p.w<QLineEdit>("staff_name")->text(), QString("  amina NAKATO "));  // kept to correct
        QCOMPARE(p.rows("staff_table"), (QStringList{"Amina Nakato | Pharmacist |  | UGX 1,200,000 | ✅ Active",
                                                     "Brian Okello | Cashier |  | UGX 300,000 | ✅ Active",
                                                     "Chris Mugisha | Sales agent |  | Commission only | ✅ Active",
                                                     "Dora Achieng | Cleaner | Front shop | UGX 800,000 | ✅ Active"}));

        p.env.dialogs.clear();
        p.press("staff_toggle");
        QCOMPARE(p.env.dialogs.infos, QStringList{"Select an employee first."});
        p.select("staff_table", 3);
        p.press("staff_toggle");
        QCOMPARE(p.rows("staff_table")[3], QString("Dora Achieng | Cleaner | Front shop | UGX 800,000 | ❌ Inactive"));
        p.select("staff_table", 0);
        p.press("staff_toggle");
        // Inactive staff are listed after active ones: switched off at row 0, Amina moves to row
        // 2, behind Brian and Chris and ahead of Dora.
        QCOMPARE(p.rows("staff_table")[2], QString("Amina Nakato | Pharmacist |  | UGX 1,200,000 | ❌ Inactive"));
        // The preview follows the list: only Brian and Chris are paid now.
        QCOMPARE(p.w<QTreeWidget>("payroll_table")->topLevelItemCount(), 2);

        // Row 0 is now Brian, since Amina has moved down.
        p.select("staff_table", 0);
        p.env.dialogs.answers = {true};
        p.press("staff_delete");
        QCOMPARE(p.env.dialogs.questions.last(), QString("Delete this employee?"));
        QCOMPARE(p.w<QTreeWidget>("staff_table")->topLevelItemCount(), 3);
    }

    // A salary or an LST typed in a form that cannot be read is said and nothing is stored: read as 0, it
    // would make a commission-only employee or a month without LST.
    void unreadable_salary_and_lst_are_refused_not_taken_as_zero() {
        Page p;
        const QString salary_warn =
            "Enter the salary as a number, for example 1,200,000 (0 or empty = commission-only).";
        // The employees field is the running total after the case, not the number added by it.
        struct SalaryCase {
            const char* typed;
            QStringList warns;
            int employees;
        };
        // The second entry has the letter O in place of zeros. Blank is accepted as
        // commission-only, and spaces around a number are ignored.
        const SalaryCase salaries[] = {
            {"1.200.000", {salary_warn}, 0},
            {"1,2OO,OOO", {salary_warn}, 0},
            {"1.2m", {salary_warn}, 0},
            {"UGX 900000", {salary_warn}, 0},
            {"  ", {}, 1},
            {" 900,000 ", {}, 2},
        };
        int n = 0;
        for (const auto& c : salaries) {
            p.env.dialogs.clear();
            // The number rises for refused entries too, so the two that are saved are Staff 5 and
            // Staff 6.
            p.add(QString("Staff %1").arg(++n), c.typed);
            QCOMPARE(p.env.dialogs.warns, c.warns);
            QCOMPARE(q1("SELECT COUNT(*) AS n FROM employees")->integer("n"), c.employees);
        }
        QCOMPARE(p.rows("staff_table"),
                 (QStringList{"Staff 5 |  |  | Commission only | ✅ Active", "Staff 6 |  |  | UGX 900,000 | ✅ Active"}));

        const QString lst_warn = "Enter the LST per employee as a number, for example 10,000.";
        // Each warning is expected twice because preview and save both check the field on their
        // own.
        struct LstCase {
            const char* typed;
            QStringList warns;
            int saved_rows;
        };
        const LstCase lsts[] = {
            {"10k", {lst_warn, lst_warn}, 0},
            {"25.000.00", {lst_warn, lst_warn}, 0},
            {"-5,000", {"The LST per employee cannot be below 0.", "The LST per employee cannot be below 0."}, 0},
            {"25,000", {}, 2},
        };
        p.type("payroll_period", "2025-02");
        for (const auto& c : lsts) {
            p.env.dialogs.clear();
            p.type("payroll_lst", c.typed);
            p.press("payroll_preview");
            p.press("payroll_save");
            QCOMPARE(p.env.dialogs.warns, c.warns);
            // A refused LST must leave the payroll table empty; the valid one stores a row for
            // each of the two employees.
            QCOMPARE(q1("SELECT COUNT(*) AS n FROM payroll")->integer("n"), c.saved_rows);
        }
        // 900,000 less 25,000 LST: 25,000 + 30 % of 465,000 = 164,500 PAYE.
        QCOMPARE(p.rows("payroll_table"),
                 (QStringList{"Staff 5 | 0 | 0 | 0 | 25,000 | -25,000 | 0",
                              "Staff 6 | 900,000 | 164,500 | 45,000 | 25,000 | 665,500 | 90,000"}));
        // The stored net must equal the one shown: 900,000 - 164,500 - 45,000 - 25,000 = 665,500.
        QCOMPARE(q1("SELECT paye, lst, net FROM payroll WHERE employee_name = 'Staff 6'")->num("net"), 665500.0);
    }

    // A month's run of three staff: previewed with the LST typed, saved once, then asked about the second time.
    void a_months_run_is_previewed_saved_and_never_doubled() {
        Page p;
        p.three_staff();
        QCOMPARE(p.w<QLineEdit>("payroll_period")->text(), QString("2025-01"));
        QCOMPARE(p.w<QLineEdit>("payroll_lst")->text(), QString("0"));
        p.type("payroll_lst", "10,000");
        p.press("payroll_preview");
        // LST comes off before PAYE is worked out: Brian is taxed on 290,000, and 10 % of the
        // 55,000 above 235,000 is 5,500. Social security is 5 % and 10 % of the full gross, so
        // 15,000 and 30,000. Only the 5 % lowers his net of 269,500. Without a salary Chris still
        // owes the LST, so his net is negative.
        QCOMPARE(p.rows("payroll_table"),
                 (QStringList{"Amina Nakato | 1,200,000 | 259,000 | 60,000 | 10,000 | 871,000 | 120,000",
                              "Brian Okello | 300,000 | 5,500 | 15,000 | 10,000 | 269,500 | 30,000",
                              "Chris Mugisha | 0 | 0 | 0 | 10,000 | -10,000 | 0"}));
        // Chris's negative net counts in the sum: 871,000 + 269,500 - 10,000 = 1,130,500. Social
        // security joins both shares, 75,000 + 150,000.
        QCOMPARE(p.w<QLabel>("payroll_summary")->text(),
                 QString("Net wages: UGX 1,130,500   ·   PAYE to URA: UGX 264,500   ·   Social security: UGX 225,000"));

        // Here saved_rows is the number of rows in the whole payroll table after the case, and
        // brian_paye is compared only when that is not 0.
        struct Case {
            const char* period;
            std::deque<bool> answers;
            QStringList questions, infos, warns;
            int saved_rows;
            double brian_paye;
        };
        const QString asked =
            "Payroll for 2025-01 is already saved.\n\nReplace it with this run? The saved payslips of 2025-01 are "
            "deleted and made again from the staff list now.";
        // The cases build on each other, so their order matters: a first save, a refused
        // replacement that must leave the figures alone, then an accepted one. A blank period
        // saves nothing and says nothing.
        const Case cases[] = {
            {"  ", {}, {}, {}, {}, 0, 0},
            {"January", {}, {}, {}, {"The pay period must be a month written YYYY-MM, for example 2025-03."}, 0, 0},
            {"2025-01", {}, {}, {"Payroll for 2025-01 saved."}, {}, 3, 5500},
            {"2025-01", {false}, {asked}, {}, {}, 3, 5500},
            {" 2025-01 ", {true}, {asked}, {"Payroll for 2025-01 saved."}, {}, 3, 21000},
        };
        for (const auto& c : cases) {
            // The raise is made only before the accepted replacement, and straight in the
            // database. PAYE on 390,000 is 10,000 + 20 % of 55,000 = 21,000, which proves the run
            // is computed again from the staff records and not copied from the old one.
            if (c.answers.size() == 1 && c.answers.front())
                ex("UPDATE employees SET gross_salary = 400000 WHERE name = 'Brian Okello'");  // a raise
            p.env.dialogs.clear();
            p.env.dialogs.answers = c.answers;
            p.type("payroll_period", c.period);
            p.press("payroll_save");
            QCOMPARE(p.env.dialogs.questions, c.questions);
            QCOMPARE(p.env.dialogs.infos, c.infos);
            QCOMPARE(p.env.dialogs.warns, c.warns);
            // Still 3 after the replacement: the old rows are gone and not added to.
            QCOMPARE(q1("SELECT COUNT(*) AS n FROM payroll")->integer("n"), c.saved_rows);
            if (c.saved_rows)
                QCOMPARE(q1("SELECT paye FROM payroll WHERE employee_name = 'Brian Okello'")->num("paye"),
                         c.brian_paye);
        }
        // The history shows the run as saved last.
        QCOMPARE(p.rows("payroll_history_table"),
                 (QStringList{"2025-01 | Amina Nakato | 1,200,000 | 259,000 | 60,000 | 10,000 | 871,000",
                              "2025-01 | Brian Okello | 400,000 | 21,000 | 20,000 | 10,000 | 349,000",
                              "2025-01 | Chris Mugisha | 0 | 0 | 0 | 10,000 | -10,000"}));
    }

    void saved_runs_print_and_are_deleted_by_month() {
        Page p;
        p.three_staff();
        // The older month is saved first, yet the history lists the newest month on top, so rows 0
        // to 2 are 2025-01 and rows 3 to 5 are 2024-12.
        p.type("payroll_period", "2024-12");
        p.press("payroll_save");
        p.type("payroll_period", "2025-01");
        p.press("payroll_save");
        QCOMPARE(p.w<QTreeWidget>("payroll_history_table")->topLevelItemCount(), 6);
        QCOMPARE(p.w<QTreeWidget>("payroll_history_table")->topLevelItem(0)->text(0), QString("2025-01"));

        p.env.dialogs.clear();
        // Both buttons need a selected payslip and must give the same message without one.
        p.press("payslip_print");
        p.press("payslip_page");
        QCOMPARE(p.env.dialogs.infos,
                 (QStringList{"Select a payslip in the list first.", "Select a payslip in the list first."}));

        p.select("payroll_history_table", 4);  // Brian, 2024-12
        // The first column carries the payslip's id as hidden data, which lets the preview be
        // compared with the text made for exactly that record.
        const auto id = p.w<QTreeWidget>("payroll_history_table")->topLevelItem(4)->data(0, Qt::UserRole).toLongLong();
        p.press("payslip_print");
        auto* dialog = visible_window("print_window");
        QVERIFY(dialog);
        const QString slip = child<QPlainTextEdit>(dialog, "print_preview")->toPlainText();
        QCOMPARE(slip, QString::fromStdString(*payslip_text(id)));
        QVERIFY(slip.contains("Employee  : Brian Okello"));
        QVERIFY(slip.contains("Pay period: 2024-12"));
        dialog->close();

        // One selected payslip opens the page for its whole month, so the file is named after
        // 2024-12 and compared with that month's HTML.
        p.press("payslip_page");
        QCOMPARE(p.opened.size(), 1);
        QVERIFY(p.opened[0].endsWith("/documents/payslips-2024-12.html"));
        QFile saved(p.opened[0]);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), QString::fromStdString(*payslips_html("2024-12")));

        // The spaces must be gone in the question. Answering no has to leave all six rows.
        p.type("payroll_delete_period", " 2024-12 ");
        p.env.dialogs.answers = {false};
        p.press("payroll_delete");
        QCOMPARE(p.env.dialogs.questions.last(), QString("Delete all payroll records for 2024-12?"));
        QCOMPARE(p.w<QTreeWidget>("payroll_history_table")->topLevelItemCount(), 6);
        p.type("payroll_delete_period", "2024-12");
        p.env.dialogs.answers = {true};
        p.press("payroll_delete");
        // Only the month named is deleted, which leaves the three rows of 2025-01, and the field
        // is emptied afterwards.
        QCOMPARE(p.w<QTreeWidget>("payroll_history_table")->topLevelItemCount(), 3);
        QCOMPARE(p.w<QLineEdit>("payroll_delete_period")->text(), QString());
    }
};

TARVELO_DESKTOP_TEST(PayrollTabsTest);

}  // namespace tarvelo::testing

#include "payroll_tabs_test.moc"
