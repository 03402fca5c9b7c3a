/*
 * Checks the taxes tab from the outside: the tests type into its fields, press its buttons and
 * pick from its lists, then compare labels, table rows, stored settings and database rows with
 * figures worked out by hand. Most tests go through the Tab fixture, which builds the tab alone in
 * a window; loading a country goes through the signed-in application because it redraws the whole
 * dashboard. The tab works its figures out in background jobs, so each action is followed by a
 * wait before anything is read. Questions are answered in advance through the scripted dialogs.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/app.h"
#include "app/background.h"
#include "app/builders.h"
#include "dashboard/lazy_tab.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "tax/efris_entry.h"
#include "tax/tax_engine.h"
#include "tax/taxes_tab.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// January 2025 of a small pharmacy (clock at 2025-01-31): sales 1,180,000 with 180,000 VAT, an expense of 59,000
// with 9,000 input VAT and a saved payslip (PAYE 52,000, NSSF 25,000 + 50,000); and a sale of 2024.
void january() {
    set_setting("tax_authority", "URA");
    // The 2024 sale lies outside January, so it only shows up in all-time figures (1,180,000 +
    // 100,000 = 1,280,000) and in the June 2024 period.
    ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) VALUES ('S20250110-001', '2025-01-10', 1180000, "
       "180000, 0), ('S20240610-001', '2024-06-10', 100000, 0, 0)");
    ex("INSERT INTO expenses (expense_date, total, vat) VALUES ('2025-01-12', 59000, 9000)");
    // The payslip is written directly, so its amounts stay fixed whatever the payroll code would
    // work out. Net is 500,000 - 52,000 - 25,000 = 423,000; the employer's 50,000 is not taken
    // from the employee.
    ex("INSERT INTO payroll (employee_id, employee_name, period, gross, paye, nssf_employee, nssf_employer, lst, net) "
       "VALUES (1, 'Amina', '2025-01', 500000, 52000, 25000, 50000, 0, 423000)");
}

}  // namespace

class TaxesTabTest : public QObject {
    Q_OBJECT

    // The taxes tab by itself in a window, for someone of a role.
    struct Tab {
        // Declared first so that it is destroyed last: members go in reverse order, and the App
        // must be gone before the database environment it works on.
        DesktopDb env;
        std::unique_ptr<App> app;
        QWidget* tab = nullptr;
        // A copy of the EFRIS opener as it was before the test. The opener is shared by the whole
        // program, so the destructor puts it back after a test has replaced it.
        std::function<void(QWidget*)> real_efris = efris_window_opener();
        explicit Tab(const char* role = "Admin") {
            ready_shop();
            january();
            // Built without a sign-in; the user is set by hand, which lets a test pick the role.
            // This must come before build_taxes_tab, since what the tab enables depends on the
            // role.
            app = std::make_unique<App>(false);
            app->user = User{"owner", "Grace Owner", role};
            auto* tabs = new QTabWidget(app.get());
            tab = build_taxes_tab(*app, tabs);
            tabs->addTab(tab, "tab");
            app->setCentralWidget(tabs);
            app->resize(1320, 820);
            app->show();
            wait_for_background_jobs();  // the figures are worked out off the window thread
        }
        ~Tab() { efris_window_opener() = real_efris; }
        template <typename T>
        T* w(const char* name) {
            return child<T>(tab, name);
        }
        // The wait belongs to the press: a button may start a new calculation, and reading the tab
        // before it ends would give the old figures.
        void press(const char* name) {
            click(w<QWidget>(name));
            wait_for_background_jobs();
        }
        // Finds a row by its exact name in the first column, capitals included, or gives null when
        // there is none. Look rows up again after a refresh instead of keeping the pointer.
        QTreeWidgetItem* row(const QString& name) {
            auto* t = w<QTreeWidget>("tax_table");
            for (int i = 0; i < t->topLevelItemCount(); ++i)
                if (t->topLevelItem(i)->text(0) == name)
                    return t->topLevelItem(i);
            return nullptr;
        }
        // Columns 1 to 4 in order: status, basis, rate and amount. A missing row gives an empty
        // list, so a comparison fails with a message instead of reading through null.
        QStringList cells(const QString& name) {
            QStringList out;
            if (auto* r = row(name))
                for (int c = 1; c < 5; ++c)
                    out << r->text(c);
            return out;
        }
        // A name that is not in the list passes null, which leaves no row chosen.
        void select(const QString& name) { w<QTreeWidget>("tax_table")->setCurrentItem(row(name)); }
        QString text(const char* name) { return w<QLabel>(name)->text(); }
        void choose(const char* combo, const QString& value) {
            auto* box = w<QComboBox>(combo);
            // Setting the text from code does not send activated, which Qt keeps for a choice made
            // by the user. It is sent by hand so that the tab's handler runs as it would for a
            // real pick.
            box->setCurrentText(value);
            emit box->activated(box->currentIndex());
            wait_for_background_jobs();
        }
    };

private slots:
    // Every Uganda default tax of January, as the list shows it, and the cards they add up to.
    void each_tax_shows_its_status_basis_rate_and_amount() {
        Tab t;
        QCOMPARE(t.text("tax_period_line"), QString("Showing what's accrued for 2025-01-01 → 2025-01-31"));
        // One expected line of the list: the four cells as cells() returns them, and whether the
        // row is drawn in grey.
        struct Row {
            const char* name;
            QStringList cells;
            bool grey;
        };
        // Nine of the 14 rows are checked in full. Income tax of 171,300 is 30% of 571,000, which
        // is 1,180,000 - 59,000 - 500,000 - 50,000. Presumptive tax is 1.5% of 1,180,000 = 17,700,
        // and NSSF is 25,000 + 50,000. The grey rows are the ones with no amount to pay.
        const Row rows[] = {
            {"Capital Gains Tax", {"➖ If applicable", "% of a custom amount", "30% of UGX 0", "-"}, true},
            {"Import Duty / Customs", {"➖ If applicable", "Manual amount (I enter it)", "UGX 0", "-"}, true},
            {"Income / Corporation Tax", {"✅ Required", "% of Net profit", "30%", "UGX 171,300"}, false},
            {"Local Service Tax (LST)", {"➖ If applicable", "Fixed amount", "UGX 0", "-"}, true},
            {"NSSF", {"✅ Required", "NSSF from payroll (auto)", "auto", "UGX 75,000"}, false},
            {"PAYE", {"✅ Required", "PAYE from payroll (auto)", "auto", "UGX 52,000"}, false},
            {"Presumptive Tax", {"✅ Required", "% of Sales (turnover)", "1.5%", "UGX 17,700"}, false},
            {"Stamp Duty", {"➖ If applicable", "% of a custom amount", "1.5% of UGX 0", "-"}, true},
            {"VAT", {"➖ Not required", "VAT: output − input (auto)", "auto", "-"}, true},
        };
        QCOMPARE(t.w<QTreeWidget>("tax_table")->topLevelItemCount(), 14);
        QCOMPARE(t.w<QTreeWidget>("tax_table")->topLevelItem(0)->text(0), QString("Capital Gains Tax"));
        for (const auto& r : rows) {
            QCOMPARE(t.cells(r.name), r.cells);
            const bool grey = t.row(r.name)->foreground(0).color() == QColor("#98A4AA");
            QCOMPARE(grey, r.grey);
        }
        // 171,300 + 75,000 + 52,000 + 17,700 = 316,000. The payroll card is the PAYE and NSSF part
        // of it, 52,000 + 75,000 = 127,000.
        QCOMPARE(t.text("tax_card_total"), QString("UGX 316,000"));
        // Zero because VAT is not required for this profile, although the figures below still show
        // the net VAT of 180,000 - 9,000 = 171,000.
        QCOMPARE(t.text("tax_card_vat"), QString("UGX 0"));
        QCOMPARE(t.text("tax_card_payroll"), QString("UGX 127,000"));
        QCOMPARE(t.text("tax_card_income"), QString("UGX 171,300"));
        QCOMPARE(t.text("tax_total_line"), QString("Total tax to pay: UGX 316,000"));
        const QString figures = t.text("tax_figures");
        // The spaces are part of the check: they line the amounts up in a column.
        QVERIFY2(figures.contains("   Sales (turnover):   UGX 1,180,000\n"), qPrintable(figures));
        QVERIFY2(figures.contains("   PAYE / NSSF:        UGX 52,000 / UGX 75,000\n"), qPrintable(figures));
        QVERIFY2(figures.contains("   Output / Input VAT: UGX 180,000 / UGX 9,000\n"), qPrintable(figures));
        QVERIFY2(figures.endsWith("   Net VAT payable:    UGX 171,000"), qPrintable(figures));
    }

    // Profile changes: each choice is stored at once and the list follows it.
    void profile_changes_recompute_the_list() {
        Tab t;
        struct Case {
            const char* entity;
            const char* vat;
            QString vat_row, presumptive_row, income_row, total;
        };
        // Each case sets both choices, so none depends on the one before. Registering a company
        // for VAT adds 171,000 and drops the presumptive 17,700: 316,000 + 171,000 - 17,700 =
        // 469,300. The NGO also drops the income tax of 171,300, leaving 298,000. "Check rate"
        // still counts towards the total, so the last two stay at 316,000.
        const Case cases[] = {
            {"Company", "Yes", "✅ Required|UGX 171,000", "➖ Not applicable|-", "✅ Required|UGX 171,300", "UGX 469,300"},
            {"NGO", "Yes", "✅ Required|UGX 171,000", "➖ Not applicable|-", "➖ Usually exempt|-", "UGX 298,000"},
            {"Partnership", "No", "➖ Not required|-", "✅ Required|UGX 17,700", "✅ Check rate|UGX 171,300",
             "UGX 316,000"},
            {"Sole proprietor", "Auto (from turnover)", "➖ Not required|-", "✅ Required|UGX 17,700",
             "✅ Check rate|UGX 171,300", "UGX 316,000"},
        };
        // Joins status and amount, the two cells that a profile change moves. It indexes the list
        // directly, so the row must exist.
        auto brief = [&](const char* name) { return t.cells(name)[0] + "|" + t.cells(name)[3]; };
        for (const auto& c : cases) {
            t.choose("tax_entity", c.entity);
            t.choose("tax_vat_registered", c.vat);
            // The empty default makes a choice that was never stored fail the comparison.
            QCOMPARE(QString::fromStdString(get_setting("tax_entity", "")), QString(c.entity));
            QCOMPARE(QString::fromStdString(get_setting("tax_vat_registered", "")), QString(c.vat));
            QCOMPARE(brief("VAT"), c.vat_row);
            QCOMPARE(brief("Presumptive Tax"), c.presumptive_row);
            QCOMPARE(brief("Income / Corporation Tax"), c.income_row);
            QCOMPARE(t.text("tax_card_total"), c.total);
        }
        t.select("Income / Corporation Tax");
        // The profile is still the last case, Sole proprietor, so the first line of the note
        // carries the advice to check the rate. The eligibility text starts on the second line.
        QCOMPARE(
            t.text("tax_note").section('\n', 0, 0),
            QString("ℹ️  Income / Corporation Tax - Check rate: Individual/partnership - graduated rates apply; "
                    "adjust the rate from 30%."));
        QVERIFY(t.text("tax_note").section('\n', 1).startsWith("     Eligibility: companies pay 30%"));
    }

    void periods_are_real_days_in_order() {
        Tab t;
        t.press("tax_all_time");
        QCOMPARE(t.text("tax_period_line"), QString("Showing what's accrued: all time"));
        // All time is shown as an empty From field, not as a very early date.
        QCOMPARE(t.w<QLineEdit>("tax_from")->text(), QString());
        QVERIFY(t.text("tax_figures").contains("Sales (turnover):   UGX 1,280,000"));
        // The quarter runs only up to the test's today, 2025-01-31, and not to the end of March.
        t.press("tax_this_quarter");
        QCOMPARE(t.w<QLineEdit>("tax_from")->text(), QString("2025-01-01"));
        QCOMPARE(t.w<QLineEdit>("tax_to")->text(), QString("2025-01-31"));
        t.press("tax_this_year");
        QCOMPARE(t.text("tax_period_line"), QString("Showing what's accrued for 2025-01-01 → 2025-01-31"));

        struct Case {
            const char* from;
            const char* to;
            QString warning;  // empty: taken
            QString line;
        };
        // The order matters: the first case puts June 2024 on screen, and the three refused ones
        // after it must leave that period as it was. Spaces around a date raise no warning, and a
        // From date without a To date counts as all time.
        const Case cases[] = {
            {"2024-06-01", "2024-06-30", {}, "Showing what's accrued for 2024-06-01 → 2024-06-30"},
            {"2024-6-1", "2024-06-30", "The From date must be a real date written YYYY-MM-DD, for example 2025-03-31.",
             "Showing what's accrued for 2024-06-01 → 2024-06-30"},
            {"2024-06-01", "2024-02-30", "The To date must be a real date written YYYY-MM-DD, for example 2025-03-31.",
             "Showing what's accrued for 2024-06-01 → 2024-06-30"},
            {"2025-01-31", "2025-01-01", "The From date (2025-01-31) is after the To date (2025-01-01).",
             "Showing what's accrued for 2024-06-01 → 2024-06-30"},
            {" 2025-01-01 ", "", {}, "Showing what's accrued: all time"},
            {"", "", {}, "Showing what's accrued: all time"},
        };
        for (const auto& c : cases) {
            // Warnings pile up in the list, so it is emptied to leave only those of this case.
            t.env.dialogs.clear();
            t.w<QLineEdit>("tax_from")->setText(c.from);
            t.w<QLineEdit>("tax_to")->setText(c.to);
            t.press("tax_apply");
            QCOMPARE(t.env.dialogs.warns, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
            QCOMPARE(t.text("tax_period_line"), c.line);
        }
        t.w<QLineEdit>("tax_from")->setText("2024-06-01");
        t.w<QLineEdit>("tax_to")->setText("2024-06-30");
        t.press("tax_apply");
        QVERIFY(t.text("tax_figures").contains("Sales (turnover):   UGX 100,000"));
        // The only payslip is for 2025-01, so June 2024 has no payroll to take PAYE from.
        QCOMPARE(t.cells("PAYE")[0], QString("➖ No payroll"));
    }

    void taxes_are_added_edited_and_deleted() {
        Tab t;
        t.press("tax_add");
        QCOMPARE(t.env.dialogs.warns, QStringList{"Enter a tax name."});
        QCOMPARE(t.w<QTreeWidget>("tax_table")->topLevelItemCount(), 14);

        // The name is typed with spaces around it and found below without them. The amount is
        // typed with commas and still counts as a number: 6% of 1,000,000 = 60,000.
        t.w<QComboBox>("tax_add_name")->setCurrentText("  Rent levy ");
        t.w<QComboBox>("tax_add_calc")->setCurrentText("% of a custom amount");
        t.w<QLineEdit>("tax_add_rate")->setText("6");
        t.w<QLineEdit>("tax_add_amount")->setText("1,000,000");
        t.w<QLineEdit>("tax_add_note")->setText("Shop rent");
        t.press("tax_add");
        QCOMPARE(t.cells("Rent levy"),
                 (QStringList{"✅ If applicable", "% of a custom amount", "6% of UGX 1,000,000", "UGX 60,000"}));
        // A successful add empties the form, ready for the next tax.
        QCOMPARE(t.w<QComboBox>("tax_add_name")->currentText(), QString());
        QCOMPARE(t.w<QLineEdit>("tax_add_rate")->text(), QString());
        // 316,000 + 60,000 = 376,000: a tax the user adds counts in the total at once.
        QCOMPARE(t.text("tax_card_total"), QString("UGX 376,000"));

        t.w<QComboBox>("tax_add_name")->setCurrentText("Odd levy");
        t.w<QLineEdit>("tax_add_rate")->setText("ten");
        t.press("tax_add");
        // A rate that is not a number does not stop the tax from being added; it is stored as 0.
        QCOMPARE(q1("SELECT rate, period FROM taxes WHERE name = 'Odd levy'")->num("rate"), 0.0);

        // Editing: nothing chosen, then a rate with more digits than the list shows survives an untouched save.
        t.env.dialogs.clear();
        // With no row chosen, Edit gives a message and does not open the dialog.
        t.w<QTreeWidget>("tax_table")->setCurrentItem(nullptr);
        t.press("tax_edit");
        QCOMPARE(t.env.dialogs.infos, QStringList{"Select a tax first."});
        ex("UPDATE taxes SET rate = 12.125 WHERE name = 'Rental Income Tax'");
        // The rate was changed behind the tab's back, so a period button is pressed to make it
        // read the taxes again. The all-time period also stays in force for the edits below.
        t.press("tax_all_time");
        t.select("Rental Income Tax");
        t.press("tax_edit");
        auto* dialog = visible_window("tax_edit_dialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Edit - Rental Income Tax"));
        // The dialog must show all the digits, because saving writes back what the field holds: a
        // rounded 12.13 would replace 12.125 even though nobody touched it.
        QCOMPARE(child<QLineEdit>(dialog, "tax_edit_rate")->text(), QString("12.125"));
        QCOMPARE(child<QComboBox>(dialog, "tax_edit_calc")->currentText(), QString("% of a custom amount"));
        QCOMPARE(child<QComboBox>(dialog, "tax_edit_period")->currentText(), QString("Annual"));
        click(child<QWidget>(dialog, "tax_edit_save"));
        wait_for_background_jobs();
        QCOMPARE(q1("SELECT rate FROM taxes WHERE name = 'Rental Income Tax'")->num("rate"), 12.125);

        // The row is chosen again by name, so the test does not count on the selection surviving
        // the refresh after a save.
        t.select("Rental Income Tax");
        t.press("tax_edit");
        dialog = visible_window("tax_edit_dialog");
        // A name of spaces only does not replace the old one; the row is still found as Rental
        // Income Tax below.
        child<QLineEdit>(dialog, "tax_edit_name")->setText("   ");
        child<QLineEdit>(dialog, "tax_edit_amount")->setText("2,000,000");
        child<QComboBox>(dialog, "tax_edit_calc")->setCurrentText("Fixed amount");
        child<QPlainTextEdit>(dialog, "tax_edit_notes")->setPlainText("  Kiosk on Main Street  ");
        click(child<QWidget>(dialog, "tax_edit_save"));
        wait_for_background_jobs();
        // As a fixed amount the 2,000,000 is the tax itself, and the stored rate of 12.125 no
        // longer plays a part.
        QCOMPARE(t.cells("Rental Income Tax"),
                 (QStringList{"✅ If applicable", "Fixed amount", "UGX 2,000,000", "UGX 2,000,000"}));
        QCOMPARE(QString::fromStdString(q1("SELECT notes FROM taxes WHERE name = 'Rental Income Tax'")->text("notes")),
                 QString("Kiosk on Main Street"));

        // Deleting asks first.
        t.select("Stamp Duty");
        // Answers are lined up before the press that asks the question. After a No the row must
        // still be there, and after a Yes it must be gone.
        t.env.dialogs.answers = {false};
        t.press("tax_delete");
        QVERIFY(t.row("Stamp Duty"));
        t.select("Stamp Duty");
        t.env.dialogs.answers = {true};
        t.press("tax_delete");
        QCOMPARE(t.env.dialogs.questions.last(), QString("Delete this tax?"));
        QVERIFY(!t.row("Stamp Duty"));
    }

    void uganda_defaults_come_back_without_touching_rates() {
        Tab t;
        // Renamed in small letters and given another rate, to show that defaults are matched
        // without regard to capitals: otherwise a second VAT would be added.
        ex("UPDATE taxes SET name = 'vat', rate = 16 WHERE name = 'VAT'");
        ex("DELETE FROM taxes WHERE name = 'Stamp Duty'");
        t.env.dialogs.answers = {true};
        t.press("tax_load_defaults");
        QCOMPARE(t.env.dialogs.questions,
                 QStringList{"Add any missing Uganda default taxes and refresh their eligibility notes?\n\nYour own "
                             "rates/amounts are kept - only notes are updated, and missing taxes are added."});
        // 14 taxes less the deleted Stamp Duty leaves 13 to update, the renamed vat among them,
        // and 1 to add.
        QCOMPARE(t.env.dialogs.infos, QStringList{"Done - 1 tax(es) added, 13 updated."});
        QVERIFY(t.row("Stamp Duty"));
        QCOMPARE(q1("SELECT rate FROM taxes WHERE name = 'vat'")->num("rate"), 16.0);
    }

    // An Admin loads Kenya: asked, told, and the dashboard is drawn again on its taxes tab with Kenya's list.
    void an_admin_loads_a_country() {
        // The environment comes before the App here too, so that it outlives the window.
        DesktopDb env;
        ready_shop();
        january();
        App app;
        sign_in(app, "admin", "secret1");
        app._select("📊  Dashboard", "dashboard");
        settle();
        auto* tabs = child<QTabWidget>(app.content(), "dash_tabs");
        auto* lazy = child<LazyTab>(tabs, "dash_taxes");
        QVERIFY(!lazy->built());  // nothing read until someone opens it
        tabs->setCurrentWidget(lazy);
        lazy->build();
        wait_for_background_jobs();
        auto* tab = child<QWidget>(app.content(), "taxes_tab");
        QVERIFY(tab);
        QCOMPARE(child<QComboBox>(tab, "tax_country")->currentText(), QString("Uganda"));
        QVERIFY(child<QLabel>(tab, "tax_footer")
                    ->text()
                    .startsWith("These are starting figures for Uganda - verify current rates with URA."));

        child<QComboBox>(tab, "tax_country")->setCurrentText("Other / Custom");
        // Refusing must leave the Uganda list of 14 in place. This country also covers the wording
        // for a preset that has no currency of its own.
        env.dialogs.answers = {false};
        click(child<QWidget>(tab, "tax_load_country"));
        QCOMPARE(env.dialogs.questions.last(),
                 QString("Load the tax setup for Other / Custom?\n\nThis sets the currency (unchanged) and authority "
                         "(custom), and REPLACES the tax list with that country's defaults. You can edit every tax "
                         "afterwards."));
        QCOMPARE(child<QTreeWidget>(tab, "tax_table")->topLevelItemCount(), 14);

        child<QComboBox>(tab, "tax_country")->setCurrentText("Kenya");
        env.dialogs.answers = {true};
        click(child<QWidget>(tab, "tax_load_country"));
        QCOMPARE(env.dialogs.questions.last(),
                 QString("Load the tax setup for Kenya?\n\nThis sets the currency (KES) and authority (KRA), and "
                         "REPLACES the tax list with that country's defaults. You can edit every tax afterwards."));
        QCOMPARE(env.dialogs.infos.last(),
                 QString("Tax setup loaded for Kenya. Every tax is editable - select one and use ✏️ Edit."));
        // The dashboard is drawn again after the load, so the earlier tabs and tab pointers must
        // not be used any more; both are looked up afresh once the new tab has its figures.
        settle();
        wait_for_background_jobs();
        tabs = child<QTabWidget>(app.content(), "dash_tabs");
        QCOMPARE(tabs->currentWidget()->objectName(), QString("dash_taxes"));
        tab = child<QWidget>(app.content(), "taxes_tab");
        QVERIFY(tab);
        auto* table = child<QTreeWidget>(tab, "tax_table");
        // Six rows instead of 14 show that the list was replaced and not added to. VAT is the last
        // of them, at index 5.
        QCOMPARE(table->topLevelItemCount(), 6);
        QCOMPARE(table->topLevelItem(5)->text(0), QString("VAT"));
        QCOMPARE(table->topLevelItem(5)->text(3), QString("auto"));
        // The amounts now carry the preset's currency. 75,000 equals the NSSF of the saved
        // payslip, 25,000 + 50,000.
        QCOMPARE(child<QLabel>(tab, "tax_card_payroll")->text(), QString("KES 75,000"));
        QCOMPARE(child<QComboBox>(tab, "tax_country")->currentText(), QString("Kenya"));
        QVERIFY(child<QLabel>(tab, "tax_footer")
                    ->text()
                    .startsWith("These are starting figures for Kenya - verify current rates with KRA."));
    }

    // A Manager sees the country presets but cannot load one: the settings it writes are an Admin's.
    void a_manager_cannot_load_a_country() {
        Tab t("Manager");
        auto* load = t.w<QWidget>("tax_load_country");
        QVERIFY(!load->isEnabled());
        QVERIFY(!t.w<QComboBox>("tax_country")->isEnabled());
        QVERIFY(t.w<QLabel>("tax_country_hint")->text().startsWith("Only an Admin can load"));
        // Clicked all the same: a disabled button must neither ask the question nor store a
        // country.
        click(load);
        QCOMPARE(t.env.dialogs.questions, QStringList());
        QCOMPARE(QString::fromStdString(get_setting("country", "")), QString());
        // The rest of the screen is theirs to use.
        QVERIFY(t.w<QWidget>("tax_add")->isEnabled());
    }

    void efris_button_opens_the_queue_window() {
        Tab t;
        t.press("tax_efris");
        auto* window = visible_window("efris_window");
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QString("EFRIS e-invoicing (URA)"));
        // The real window hangs on the application window, so it closes with it and not with the
        // tab.
        QCOMPARE(window->parentWidget(), static_cast<QWidget*>(t.app.get()));
        window->close();
        QWidget* opened_from = nullptr;
        // The lambda holds a reference to a local variable, so it must not stay in the shared
        // opener after this test; the Tab destructor takes it out again.
        efris_window_opener() = [&](QWidget* parent) { opened_from = parent; };
        t.press("tax_efris");
        // The opener is handed the tab itself, not the application window.
        QCOMPARE(opened_from, t.tab);
    }
};

TARVELO_DESKTOP_TEST(TaxesTabTest);

}  // namespace tarvelo::testing

#include "taxes_tab_test.moc"
