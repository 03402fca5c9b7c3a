/*
 * Builds the dashboard on a scratch database for several trades and compares its tiles, tables and
 * warnings with figures worked out by hand. All tests but the last go through Page, whose
 * constructor fixes the order: shop, window, user, trade, seeded rows, and then the page that
 * reads them. Sales are written straight into the tables, while tiles() and row() turn widgets
 * into string lists, so that one comparison covers a whole line. The expected figures take today
 * to be 2025-01-31. The last test signs in and moves through the window itself instead.
 */
#include <QFrame>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/app.h"
#include "app/builders.h"
#include "app/theme.h"
#include "dashboard/dashboard_page.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/users.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Writes the rows directly, so a test can pick any day or voided flag and products keep the
// stock_qty they were inserted with. The total is not compared with the lines: callers keep the
// two equal.
std::int64_t sale(const char* ref, const char* day, double total, const char* method, int voided,
                  const std::vector<std::pair<const char*, double>>& lines, const char* staff = "",
                  double commission = 0) {
    // The total is bound twice, also as paid_amount, so the sale counts as fully paid. served_by
    // is fixed to Jane, which the salon test relies on when staff is blank.
    const auto id =
        *ex("INSERT INTO sales (sale_ref, sale_date, customer_name, total, paid_amount, payment_method, "
            "served_by, staff, commission, voided) VALUES (?, ?, 'Walk-in', ?, ?, ?, 'Jane', ?, ?, ?)",
            {ref, day, total, total, method, staff, commission, voided});
    for (const auto& [name, line_total] : lines)
        ex("INSERT INTO sale_items (sale_id, product_name, qty, unit_price, line_total) VALUES (?, ?, 1, ?, ?)",
           {id, name, line_total, line_total});
    return id;
}

// Each tile's title and value, in order.
QStringList tiles(QWidget* page) {
    QStringList out;
    auto* row = child<QWidget>(page, "dash_tiles");
    // QLabel derives from QFrame, so it is the object name that keeps the labels inside a tile out
    // of this list.
    for (auto* tile : row->findChildren<QFrame*>("kpi_tile")) {
        // The first two labels found are taken as title and value: a label created ahead of them
        // inside a tile would shift the strings.
        const auto labels = tile->findChildren<QLabel*>();
        out << labels.at(0)->text() + " = " + labels.at(1)->text();
    }
    return out;
}

// The index must be that of an existing row, since topLevelItem gives null past the end. Tests
// compare topLevelItemCount first, and a failed QCOMPARE leaves the test before the row is read.
QStringList row(QTreeWidget* t, int i) {
    QStringList out;
    auto* item = t->topLevelItem(i);
    for (int c = 0; c < t->columnCount(); ++c)
        out << item->text(c);
    return out;
}

}  // namespace

class DashboardPageTest : public QObject {
    Q_OBJECT

    struct Page {
        // Declared first so that it is destroyed last: the window and its page go before the
        // database they read.
        DesktopDb env;
        std::unique_ptr<App> app;
        // A plain pointer, because the window owns the page once it is the central widget.
        QWidget* page = nullptr;
        explicit Page(const char* business_type, const std::function<void()>& data = {}) {
            ready_shop();
            app = std::make_unique<App>(false);  // the window writes its own trade at start
            // Set directly rather than by signing in: a sign-in makes a backup copy, and the case
            // of a shop never backed up would be lost.
            app->user = User{"admin", "Administrator", "Admin"};
            set_setting("business_type", business_type);
            if (data)
                data();
            // The page works out its figures while it is being built, so the trade and the rows
            // must be in place by now.
            page = new DashboardPage(app.get());
            app->setCentralWidget(page);
        }
    };

    // Panadol (2 against a level of 5) and ORS (0.5 against 5) are low, Amoxicillin (100 against
    // 10) is not. ORS has a blank kind and still counts as stock; Consultation stands at 0 against
    // 5 but is a service, so it must stay off the list.
    static void pharmacy_data() {
        ex("INSERT INTO products (name, stock_qty, reorder_level, unit, kind) VALUES ('Panadol', 2, 5, 'strip', "
           "'Product')");
        ex("INSERT INTO products (name, stock_qty, reorder_level, unit, kind) VALUES ('Amoxicillin', 100, 10, 'caps', "
           "'Product')");
        ex("INSERT INTO products (name, stock_qty, reorder_level, unit, kind) VALUES ('ORS', 0.5, 5, 'sachet', '')");
        ex("INSERT INTO products (name, stock_qty, reorder_level, kind) VALUES ('Consultation', 0, 5, 'Service')");
        // One sale last year, one earlier this month and two today, the second of them voided:
        // each period gets a different sum.
        sale("S20241231-001", "2024-12-31", 9000, "Cash", 0, {{"Amoxicillin", 9000}});
        sale("S20250105-001", "2025-01-05", 4000, "Card", 0, {{"Panadol", 4000}});
        sale("S20250131-001", "2025-01-31", 3000, "Mobile Money", 0, {{"Panadol", 2000}, {"ORS", 1000}});
        sale("S20250131-002", "2025-01-31", 50000, "Cash", 1, {{"Nebuliser", 50000}});
    }

private slots:
    void pharmacy_overview() {
        Page p("Pharmacy", pharmacy_data);
        auto* tabs = child<QTabWidget>(p.page, "dash_tabs");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QString("  Overview  "));
        QCOMPARE(tabs->tabText(1), QString("  Reports  "));
        QCOMPARE(tabs->tabText(2), QString("  Taxes  "));
        QCOMPARE(tabs->currentIndex(), 0);
        // Today is 3,000; the month adds the 4,000 of 5 January; all time adds the 9,000 of
        // December, making 16,000. The voided 50,000 is in none of them. Active products counts
        // all four, the service included.
        QCOMPARE(tiles(p.page),
                 (QStringList{"TODAY'S SALES = UGX 3,000", "THIS MONTH = UGX 7,000", "TOTAL POS REVENUE = UGX 16,000",
                              "ACTIVE PRODUCTS = 4", "LOW-STOCK ITEMS = 2"}));
        auto* low = child<QTreeWidget>(p.page, "dash_low_stock");
        QCOMPARE(low->topLevelItemCount(), 2);
        QCOMPARE(row(low, 0), (QStringList{"ORS", "0.5", "5", "sachet"}));
        QCOMPARE(row(low, 1), (QStringList{"Panadol", "2", "5", "strip"}));
        auto* top = child<QTreeWidget>(p.page, "dash_top");
        QCOMPARE(top->topLevelItemCount(), 3);  // the voided nebuliser is no best seller
        // Ranked by money, not by number of sales: one sale of 9,000 stands above Panadol's 4,000
        // + 2,000 over two.
        QCOMPARE(row(top, 0), (QStringList{"Amoxicillin", "UGX 9,000", "1"}));
        QCOMPARE(row(top, 1), (QStringList{"Panadol", "UGX 6,000", "2"}));
        auto* recent = child<QTreeWidget>(p.page, "dash_recent");
        QCOMPARE(recent->topLevelItemCount(), 4);  // voided sales stay listed
        QCOMPARE(row(recent, 0), (QStringList{"S20250131-002", "2025-01-31", "Walk-in", "UGX 50,000", "Cash"}));
        QCOMPARE(row(recent, 3).first(), QString("S20241231-001"));
        QVERIFY(!p.page->findChild<QTreeWidget*>("dash_staff"));
    }

    void low_stock_tile_grey_at_zero() {
        Page p("General Retail");
        auto* row = child<QWidget>(p.page, "dash_tiles");
        // Index 4 is the fifth tile, the place of the low-stock count in the pharmacy list above.
        auto* value = row->findChildren<QLabel*>("kpi_value").at(4);
        QCOMPARE(value->text(), QString("0"));
        QVERIFY(!value->styleSheet().contains(RED));
        QCOMPARE(child<QTreeWidget>(p.page, "dash_recent")->topLevelItemCount(), 0);
    }

    void salon_overview() {
        Page p("Salon / Barbershop", [] {
            sale("S20250131-001", "2025-01-31", 20000, "Cash", 0, {{"Haircut", 20000}}, "Brenda", 2000);
            sale("S20250131-002", "2025-01-31", 15000, "Cash", 0, {{"Braids", 15000}}, "", 0);
            sale("S20250131-003", "2025-01-31", 30000, "Cash", 1, {{"Braids", 30000}}, "Brenda", 3000);
            sale("S20250110-001", "2025-01-10", 5000, "Cash", 0, {{"Haircut", 5000}}, "Brenda", 500);
        });
        // Today is 20,000 + 15,000, and the month adds the 5,000 of 10 January. Commission today
        // is 2,000 alone: the 3,000 belongs to a voided sale and the 500 to an earlier day.
        QCOMPARE(tiles(p.page),
                 (QStringList{"TODAY'S SALES = UGX 35,000", "THIS MONTH = UGX 40,000", "TOTAL REVENUE = UGX 40,000",
                              "CLIENTS TODAY = 2", "COMMISSION TODAY = UGX 2,000"}));
        auto* staff = child<QTreeWidget>(p.page, "dash_staff");
        QCOMPARE(staff->topLevelItemCount(), 2);
        // The table covers today only, so Brenda's haircut of 10 January is missing from her row.
        QCOMPARE(row(staff, 0), (QStringList{"Brenda", "1", "UGX 20,000", "UGX 2,000"}));
        // The braids sale names no staff and falls to the one in served_by, with no commission.
        QCOMPARE(row(staff, 1), (QStringList{"Jane", "1", "UGX 15,000", "UGX 0"}));
        QVERIFY(!p.page->findChild<QTreeWidget*>("dash_low_stock"));
        QVERIFY(p.page->findChildren<QLabel*>().size() > 0);
        bool titled = false;
        for (auto* l : p.page->findChildren<QLabel*>())
            titled = titled || l->text() == "🏆  Top services & products";
        QVERIFY(titled);
    }

    void agency_overview() {
        Page p("Mobile Money / Agent Banking", [] {
            ex("INSERT INTO float_accounts (name, kind, balance, active) VALUES ('MTN line', 'efloat', 400000, 1)");
            ex("INSERT INTO float_accounts (name, kind, balance, active) VALUES ('Cash drawer', 'cash', 150000, 1)");
            ex("INSERT INTO float_txns (txn_date, txn_type, amount, commission) VALUES "
               "('2025-01-31', 'Customer deposit', 80000, 800), ('2025-01-31', 'Customer withdrawal', 20000, 300)");
        });
        // Float transactions are not sales, so the first tile stays at 0. Commission adds both
        // kinds, 800 + 300, and the drawer shows the cash account without the 400,000 of e-float.
        QCOMPARE(tiles(p.page),
                 (QStringList{"TODAY'S SALES = UGX 0", "DEPOSITS TODAY = UGX 80,000", "WITHDRAWALS TODAY = UGX 20,000",
                              "COMMISSION TODAY = UGX 1,100", "CASH DRAWER = UGX 150,000"}));
        auto* floats = child<QTreeWidget>(p.page, "dash_floats");
        QCOMPARE(floats->topLevelItemCount(), 2);
        QCOMPARE(row(floats, 0), (QStringList{"MTN line", "E-float", "UGX 400,000"}));
        QCOMPARE(row(floats, 1), (QStringList{"Cash drawer", "Cash", "UGX 150,000"}));
    }

    void backup_warning_when_a_week_has_passed() {
        struct Case {
            const char* last_backup;  // nullptr: never
            QString warning;          // empty: none
            bool demo = false;        // a demo shop makes no backups, so it is never told to
        };
        // Counted back from 31 January, the 25th is 6 days ago and stays quiet, the 24th is 7 and
        // warns: the seventh day is already too late.
        const Case cases[] = {
            {nullptr,
             "⚠️  No backup has ever been saved - copy a backup to a flash disk or Drive: Settings → Download "
             "backup."},
            {"2025-01-25", {}},
            {"2025-01-24",
             "⚠️  Last backup was 7 days ago - copy a backup to a flash disk or Drive: Settings → Download "
             "backup."},
            {nullptr, {}, true},
        };
        for (const auto& c : cases) {
            Page p("Pharmacy", [&c] {
                if (c.last_backup)
                    set_setting("last_manual_backup", c.last_backup);
                // Set here, after the window exists and before the page is built, so that the page
                // sees it.
                if (c.demo)
                    ::setenv("TARVELO_DEMO", "1", 1);
            });
            // A page without the band is a right answer for some cases, and it then compares as an
            // empty string.
            auto* band = p.page->findChild<QLabel*>("backup_warning");
            ::unsetenv("TARVELO_DEMO");
            // The variable is cleared before this comparison because a failing QCOMPARE returns at
            // once and would leave demo mode on for later tests.
            QCOMPARE(band ? band->text() : QString(), c.warning);
        }
    }

    void recent_sales_reprint_the_selected_sale() {
        Page p("Pharmacy", pharmacy_data);
        QStringList reprinted;
        // Takes the place of the real reprint and notes the sale id kept under UserRole in the
        // first column. It refers to the local list, so the hook is emptied at the end of the
        // test.
        dashboard_reprint() = [&reprinted](QWidget*, QTreeWidget* table) {
            auto* item = table->currentItem();
            reprinted << (item ? item->data(0, Qt::UserRole).toString() : QString("none"));
        };
        auto* recent = child<QTreeWidget>(p.page, "dash_recent");
        recent->setCurrentItem(recent->topLevelItem(1));
        click(child<QWidget>(p.page, "dash_reprint"));
        const QString id = QString::number(q1("SELECT id FROM sales WHERE sale_ref = 'S20250131-001'")->integer("id"));
        QCOMPARE(reprinted, QStringList{id});
        auto* oldest = recent->topLevelItem(3);
        // The hook reads the table's current item, not the one carried by the signal, so the row
        // is made current before the double click is emitted.
        recent->setCurrentItem(oldest);
        emit recent->itemDoubleClicked(oldest, 0);
        QCOMPARE(reprinted.size(), 2);
        QCOMPARE(reprinted.last(),
                 QString::number(q1("SELECT id FROM sales WHERE sale_ref = 'S20241231-001'")->integer("id")));
        dashboard_reprint() = nullptr;
    }

    void the_day_end_request_opens_the_cash_up_tab() {
        DesktopDb env;
        ready_shop();
        App app;
        sign_in(app, "admin", "secret1");
        auto* tabs = child<QTabWidget>(app.content(), "dash_tabs");
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY2(!app.content()->findChild<QLabel*>("backup_warning"), "sign-in made today's copy");
        // Outer tab, a slash, then the inner tab. The inner name has a slash of its own, so only
        // the first one separates the two.
        app.requested_tab = "Reports/Day / Cash-up";
        app._select("📊  Dashboard", "dashboard");
        settle();
        // Looked up again, because the earlier pointer may belong to a page that the selection has
        // replaced.
        tabs = child<QTabWidget>(app.content(), "dash_tabs");
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("  Reports  "));
        auto* reports = child<QTabWidget>(app.content(), "reports_tabs");
        QCOMPARE(reports->tabText(reports->currentIndex()), QString("  Day / Cash-up  "));
        QVERIFY(app.requested_tab.isEmpty());
        app._select("📊  Dashboard", "dashboard");  // asked once: the next opening is the Overview again
        settle();
        QCOMPARE(child<QTabWidget>(app.content(), "dash_tabs")->currentIndex(), 0);
    }
};

TARVELO_DESKTOP_TEST(DashboardPageTest);

}  // namespace tarvelo::testing

#include "dashboard_page_test.moc"
