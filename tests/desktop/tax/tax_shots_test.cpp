/*
 * Fills a test shop with one month of sales, expenses and payroll, signs in to the real
 * application window and saves pictures of its screens as PNG files. The checks only cover that
 * the widgets exist and that the files could be written; what the pictures show is not compared
 * with anything. Data goes in before the window is built, and each screen is settled before it is
 * grabbed.
 */
#include <QCoreApplication>
#include <QDir>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/app.h"
#include "app/background.h"
#include "dashboard/lazy_tab.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "tax/payroll_runs.h"
#include "tax/presets.h"
#include "tax/staff.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Pictures of the taxes tab (Uganda and Kenya presets) and the staff & payroll tabs with three staff, for a
// person to look at. Runs only when TARVELO_SHOT_DIR names a folder.
class TaxShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

    static void january() {
        set_setting("company_name", "Kampala Chemists");
        ex("INSERT INTO sales (sale_ref, sale_date, total, vat, voided) VALUES ('S20250110-001', '2025-01-10', "
           "4720000, 720000, 0), ('S20250120-002', '2025-01-20', 2360000, 360000, 0)");
        ex("INSERT INTO expenses (expense_date, total, vat) VALUES ('2025-01-12', 1180000, 180000)");
        // Salaries are held as text so that one array can carry the names too, and std::stod turns
        // them into numbers below. The third person has a salary of 0.
        const char* staff[][3] = {{"Amina Nakato", "Pharmacist", "1200000"},
                                  {"Brian Okello", "Cashier", "450000"},
                                  {"Chris Mugisha", "Sales agent", "0"}};
        for (const auto& s : staff) {
            NewEmployee e;
            e.name = s[0];
            e.position = s[1];
            e.department = "Front shop";
            e.gross_salary = std::stod(s[2]);
            add_employee(e);
        }
        // The run is saved after the staff are added, so that they are there for it to pay.
        save_payroll_run("2025-01", 0);
    }

    // Widgets are looked up by name on each call, so no pointer from the first picture is used for
    // the second.
    static void taxes_shot(App& app, const char* file) {
        app._select("📊  Dashboard", "dashboard");
        settle();
        auto* tabs = child<QTabWidget>(app.content(), "dash_tabs");
        QVERIFY(tabs);
        auto* lazy = child<LazyTab>(tabs, "dash_taxes");
        tabs->setCurrentWidget(lazy);
        // The table is filled by background jobs, so build, wait and settle must come before the
        // row is chosen.
        lazy->build();
        wait_for_background_jobs();
        settle();
        auto* table = child<QTreeWidget>(app.content(), "tax_table");
        QVERIFY(table);
        table->setCurrentItem(table->topLevelItem(2));
        QCoreApplication::processEvents();
        QVERIFY(app.grab().save(QDir(dir()).filePath(file)));
    }

private slots:
    // Qt Test calls this before each test slot, and a skip here skips that slot.
    void init() {
        if (dir().isEmpty())
            QSKIP("TARVELO_SHOT_DIR is not set");
    }

    void the_taxes_tab() {
        DesktopDb env;
        ready_shop();
        january();
        App app;
        sign_in(app, "admin", "secret1");
        app.resize(1320, 820);
        app.show();
        set_setting("tax_authority", "URA");
        taxes_shot(app, "taxes_uganda.png");
        apply_country_preset("Kenya");
        taxes_shot(app, "taxes_kenya.png");
    }

    void the_payroll_tabs() {
        DesktopDb env;
        ready_shop();
        january();
        set_setting("tax_authority", "URA");
        App app;
        sign_in(app, "admin", "secret1");
        app.resize(1320, 820);
        app.show();
        app._select("👥  Users", "users");
        settle();
        auto* users = child<QTabWidget>(app.content(), "users_tabs");
        users->setCurrentIndex(1);
        auto* tabs = child<QTabWidget>(app.content(), "payroll_tabs");
        QVERIFY(tabs);
        const char* files[] = {"payroll_staff.png", "payroll_run.png", "payroll_history.png"};
        for (int i = 0; i < 3; ++i) {
            tabs->setCurrentIndex(i);
            settle();
            // The table is found by type, not by name. A tab without one is still pictured, just
            // with no row chosen.
            if (auto* table = tabs->currentWidget()->findChild<QTreeWidget*>())
                table->setCurrentItem(table->topLevelItem(0));
            QCoreApplication::processEvents();
            QVERIFY(app.grab().save(QDir(dir()).filePath(files[i])));
        }
    }
};

TARVELO_DESKTOP_TEST(TaxShots);

}  // namespace tarvelo::testing

#include "tax_shots_test.moc"
