/*
 * Checks the reports notebook as text: which tabs a role and trade get, and what tables, banners
 * and messages say for a small shop whose figures can be added up by hand. A Reports object sets
 * up the shop and builds the notebook, open() builds one tab, and the helpers turn labels and tree
 * rows into strings to compare. Clicks drive the tabs, while dialogs are answered from and
 * recorded in env.dialogs. Extra rows go into the database before the tab is opened, because its
 * contents are computed then. The expected dates rest on the clock fixed at 2025-01-31.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/app.h"
#include "app/builders.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/lazy_tab.h"
#include "desktop/desktop_test.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "reporting/report_kinds.h"
#include "support/report_shop_data.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Reads the cells as displayed, so the comparisons cover number formats and column order as well
// as values. The index must exist, since the item is not checked for null.
QStringList row(QTreeWidget* t, int i) {
    QStringList out;
    auto* item = t->topLevelItem(i);
    for (int c = 0; c < t->columnCount(); ++c)
        out << item->text(c);
    return out;
}

// Joins each top-level row into one string with " | "; an empty cell still leaves its separators,
// so a missing value shows up as a gap.
QStringList all_rows(QTreeWidget* t) {
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        out << row(t, i).join(" | ");
    return out;
}

QStringList tab_titles(QTabWidget* tabs) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i).trimmed().replace("&&", "&");  // "&&" draws one "&"
    return out;
}

// When the lookup gives null, the returned placeholder names the label, so a failed comparison
// says what was absent.
QString text_of(QWidget* root, const QString& name) {
    auto* l = child<QLabel>(root, name);
    return l ? l->text() : QString("<missing %1>").arg(name);
}

}  // namespace

class ReportsTabsTest : public QObject {
    Q_OBJECT

    // The hand-counted shop of report_shop_data.h, a pharmacy, and the reports notebook for a user.
    struct Reports {
        // Declared first, so it is set up before the App and destroyed after it. The App is then
        // gone before ~DesktopDb deletes the remaining top-level widgets and the database folder.
        DesktopDb env;
        std::unique_ptr<App> app;
        QTabWidget* tabs = nullptr;
        explicit Reports(const char* role = "Admin", const char* business_type = "Pharmacy") {
            ready_shop();
            app = std::make_unique<App>(false);
            // The user is set directly, without the sign-in screen, so a test can pick a role. The
            // trade and the shop's data also have to be in place before _reports builds the
            // notebook.
            app->user = User{"admin", "Administrator", role};
            set_setting("business_type", business_type);
            seed_report_shop();
            tabs = static_cast<QTabWidget*>(_reports(*app, app.get()));
            // The window takes ownership of the notebook, so tabs is a plain pointer that stays
            // valid as long as app does.
            app->setCentralWidget(tabs);
        }
        // The tab's contents, built as when it is first shown.
        QWidget* open(const QString& name) {
            auto* page = child<LazyTab>(tabs, name);
            // Built by a direct call because the window is not shown in these tests.
            page->build();
            tabs->setCurrentWidget(page);
            return page;
        }
    };

private slots:
    void tabs_follow_the_trade_and_role_and_wait_to_be_opened() {
        {
            // Each shop lives in its own block because DesktopDb changes process-wide state, such
            // as TARVELO_DB and the dialog seams, and its destructor resets it. Two of them alive
            // at once would disturb each other.
            Reports r;
            QCOMPARE(tab_titles(r.tabs),
                     (QStringList{"Business Report", "Profit & Loss", "Sales Report", "Inventory Valuation",
                                  "Day / Cash-up", "Mobile Money", "Stock Alerts", "Stewardship", "Staff Performance",
                                  "Balance Sheet", "Audit Log", "Printable Reports"}));
            // Nothing is computed until a tab is opened.
            for (auto* page : r.tabs->findChildren<LazyTab*>())
                QVERIFY2(!page->built(), qPrintable(page->objectName()));
            // Opening one tab must leave its neighbours unbuilt.
            r.open("tab_pl");
            QVERIFY(child<LazyTab>(r.tabs, "tab_pl")->built());
            QVERIFY(!child<LazyTab>(r.tabs, "tab_sales")->built());
        }
        {
            Reports r("Manager");
            QVERIFY(!tab_titles(r.tabs).contains("Audit Log"));
            // The printable audit trail is an administrator's too.
            auto* kinds = child<QComboBox>(r.open("tab_printable"), "print_kind");
            // The combo box keeps each report's key as item data, so this compares keys and not
            // the titles a user reads.
            QStringList keys;
            for (int i = 0; i < kinds->count(); ++i)
                keys << kinds->itemData(i).toString();
            QCOMPARE(keys,
                     (QStringList{"sales", "pl", "day", "momo", "staff", "balance", "stock", "restock", "steward"}));
        }
        {
            Reports r("Admin", "Mobile Money Agent");
            // A money agent loses the Inventory Valuation, Stock Alerts and Stewardship tabs and
            // gains Agency Report.
            QCOMPARE(
                tab_titles(r.tabs),
                (QStringList{"Business Report", "Profit & Loss", "Sales Report", "Day / Cash-up", "Mobile Money",
                             "Staff Performance", "Agency Report", "Balance Sheet", "Audit Log", "Printable Reports"}));
        }
    }

    void the_dashboard_builds_no_report_until_reports_is_chosen() {
        Reports r;
        DashboardPage page(r.app.get());
        auto* lazy = child<LazyTab>(&page, "dash_reports");
        QVERIFY(!lazy->built());
        // findChild is used here because null is the expected answer: the notebook must not exist
        // inside the page yet.
        QVERIFY(!page.findChild<QTabWidget*>("reports_tabs"));
    }

    void business_report_of_today_and_of_wrong_dates() {
        Reports r;
        auto* tab = r.open("tab_business");
        // Sales of 10,400 less a cost of 6,300 give the gross 4,100, and 1,000 of expenses leaves
        // the net 3,100. The voided 2,500 is in none of these.
        QCOMPARE(text_of(tab, "business_banner"),
                 QString("   Sales UGX 10,400   ·   3 transactions   ·   Net profit UGX 3,100   ·   Gross UGX 4,100"));
        // Cash, mobile money and card add up to the sales: 2,000 + 7,500 + 900 = 10,400. Discounts
        // and voids are listed for information and do not enter that sum.
        QCOMPARE(all_rows(child<QTreeWidget>(tab, "business_money_in")),
                 (QStringList{"Cash | UGX 2,000", "Mobile Money | UGX 7,500", "Card / Bank | UGX 900",
                              "Discounts given | UGX 100", "Voided sales (1) | UGX 2,500"}));
        QCOMPARE(all_rows(child<QTreeWidget>(tab, "business_profit")),
                 (QStringList{"Sales revenue | UGX 10,400", "Cost of goods sold | -UGX 6,300",
                              "Gross profit | UGX 4,100", "Expenses | -UGX 1,000", "Net profit / (loss) | UGX 3,100"}));
        // Product figures are before discount: 7,500 + 3,000 = 10,500, which is the 10,400 of
        // sales plus the 100 discount.
        QCOMPARE(all_rows(child<QTreeWidget>(tab, "business_top")),
                 (QStringList{"Amoxicillin 500mg capsules 10s  (3) | UGX 7,500", "Panadol 500mg  (3) | UGX 3,000"}));
        QCOMPARE(all_rows(child<QTreeWidget>(tab, "business_staff")),
                 (QStringList{"Cashier A  (2) | UGX 9,500", "Bob  (1) | UGX 900"}));
        QCOMPARE(all_rows(child<QTreeWidget>(tab, "business_momo")), (QStringList{"MTN MoMo  (1) | UGX 7,500"}));

        // Yesterday is counted from the fixed clock, hence the 30th. That day has no expenses, so
        // net and gross are both 2,000.
        click(child<QPushButton>(tab, "business_yesterday"));
        QCOMPARE(child<QLineEdit>(tab, "business_from")->text(), QString("2025-01-30"));
        QCOMPARE(text_of(tab, "business_banner"),
                 QString("   Sales UGX 5,000   ·   1 transactions   ·   Net profit UGX 2,000   ·   Gross UGX 2,000"));
        QVERIFY(!tab->findChild<QTreeWidget*>("business_staff"));  // one person: no By staff block
        click(child<QWidget>(tab, "business_copy"));
        const QString copied = QApplication::clipboard()->text();
        QVERIFY2(copied.startsWith("*Kampala Café - Business report*\nPeriod: 2025-01-30\n"), qPrintable(copied));

        struct Wrong {
            const char *from, *to, *message;
        };
        // One case for each kind of refusal: a month without its leading zero, a day that February
        // does not have, and two real dates in the wrong order.
        const Wrong wrong[] = {
            {"2025-1-31", "2025-01-31",
             "The From date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
            {"2025-01-01", "2025-02-30", "The To date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
            {"2025-01-31", "2025-01-01", "The From date (2025-01-31) is after the To date (2025-01-01)."},
        };
        for (const auto& w : wrong) {
            child<QLineEdit>(tab, "business_from")->setText(w.from);
            child<QLineEdit>(tab, "business_to")->setText(w.to);
            click(child<QPushButton>(tab, "business_show"));
            QCOMPARE(text_of(tab, "business_error"), QString("Check the dates (YYYY-MM-DD): ") + w.message);
            // The error replaces the report, so figures from the earlier period cannot be read as
            // the answer to the wrong dates.
            QVERIFY(!tab->findChild<QLabel*>("business_banner"));
        }
        // No report shown: nothing to copy or save.
        r.env.dialogs.clear();
        click(child<QWidget>(tab, "business_save"));
        QCOMPARE(r.env.dialogs.warns, QStringList{"Show a report with real dates (YYYY-MM-DD) first."});
    }

    void profit_and_loss_over_all_data() {
        Reports r;
        ex("INSERT INTO payroll (employee_name, period, gross, nssf_employer) VALUES ('Amina', '2025-01', 2000, 200)");
        auto* tab = r.open("tab_pl");
        // Covers both trading days: 10,400 + 5,000 = 15,400 of sales, with costs of 6,300 + 3,000
        // = 9,300. Payroll is gross plus the employer's share, 2,000 + 200, so the net is 6,100 -
        // 1,000 - 2,200 = 2,900.
        QCOMPARE(all_rows(child<QTreeWidget>(tab, "pl_table")),
                 (QStringList{"POS Sales Revenue | UGX 15,400", "Cost of Goods Sold (POS) | UGX -9,300",
                              "Gross Profit (POS) | UGX 6,100", "Operating Expenses | UGX -1,000",
                              "Payroll Cost (gross + employer NSSF) | UGX -2,200", "Net Profit / (Loss) | UGX 2,900"}));
    }

    void sales_list_holds_voided_sales_and_refuses_wrong_dates() {
        Reports r;
        auto* tab = r.open("tab_sales");
        auto* table = child<QTreeWidget>(tab, "sales_table");
        // Four sales that count and one voided. The total is therefore 15,400 + 2,500 = 17,900,
        // above the revenue that the profit and loss tab gives.
        QCOMPARE(table->topLevelItemCount(), 5);
        QCOMPARE(text_of(tab, "sales_total"), QString("Sales in period: UGX 17,900"));
        // The newest sale comes first. mid(3) passes over the three leading columns, and the row
        // left is the voided sale of 2,500.
        QCOMPARE(row(table, 0).mid(3), (QStringList{"UGX 2,500", "Cash", "Bob"}));
        QCOMPARE(row(table, 4).first(), QString("2025-01-30"));
        child<QLineEdit>(tab, "sales_from")->setText("2025-01-31");
        child<QLineEdit>(tab, "sales_to")->setText("2025-1-31");
        click(child<QPushButton>(tab, "sales_apply"));
        QCOMPARE(r.env.dialogs.warns,
                 QStringList{"The To date must be a real date written YYYY-MM-DD, for example 2025-03-31."});
        // A refused period empties the same table and turns the total into a dash, so the old rows
        // do not stay beside the new dates.
        QCOMPARE(table->topLevelItemCount(), 0);
        QCOMPARE(text_of(tab, "sales_total"), QString("Sales in period: -"));
    }

    void mobile_money_by_provider() {
        Reports r;
        auto* tab = r.open("tab_momo");
        QCOMPARE(text_of(tab, "momo_total"), QString("Total mobile money: UGX 7,500    (MTN MoMo UGX 7,500)"));
        auto* table = child<QTreeWidget>(tab, "momo_table");
        QCOMPARE(table->topLevelItemCount(), 1);
        // The first column is left out of the comparison.
        QCOMPARE(row(table, 0).mid(1), (QStringList{"2025-01-31", "MTN MoMo", "MP123", "UGX 7,500", "Cashier A"}));
        child<QLineEdit>(tab, "momo_from")->setText("2024-06-01");
        child<QLineEdit>(tab, "momo_to")->setText("2024-06-30");
        click(child<QPushButton>(tab, "momo_show"));
        // A period without payments is a valid answer: the total is 0 and the provider list
        // between the brackets is empty.
        QCOMPARE(text_of(tab, "momo_total"), QString("Total mobile money: UGX 0    ()"));
    }

    void inventory_valuation_and_stock_alerts() {
        Reports r;
        // Adds two products that have never been sold, one of them with a selling price of 0.
        ex("INSERT INTO products (name, category, selling_price, cost_price, stock_qty, active) VALUES "
           "('Brush', 'Z', 1000, 800, 1, 1), ('Free sample', 'Z', 0, 50, 4, 1)");
        auto* inv = r.open("tab_inventory");
        QStringList tiles;
        // The tiles share one object name, so they are collected together and compared in order:
        // value at cost, value at selling price, and the difference, 215,500 - 128,700 = 86,800.
        for (auto* value : child<QWidget>(inv, "rep_inventory")->findChildren<QLabel*>("kpi_value"))
            tiles << value->text();
        QCOMPARE(tiles, (QStringList{"UGX 128,700", "UGX 215,500", "UGX 86,800"}));
        // The last column is the margin on the selling price, (2,500 - 1,500) / 2,500 = 40%. A
        // price of 0 gives 0% where the division would have no result.
        QCOMPARE(all_rows(child<QTreeWidget>(inv, "inventory_table")),
                 (QStringList{"Amoxicillin 500mg capsules 10s |  | 47 | 1,500 | 2,500 | 70,500 | 117,500 | 40%",
                              "Panadol 500mg |  | 92 | 600 | 1,000 | 55,200 | 92,000 | 40%",
                              "Vitamin C |  | 10 | 200 | 500 | 2,000 | 5,000 | 60%",
                              "Brush | Z | 1 | 800 | 1,000 | 800 | 1,000 | 20%",
                              "Free sample | Z | 4 | 50 | 0 | 200 | 0 | 0%"}));
        auto* alerts = r.open("tab_alerts");
        // Products that sell first, by months of stock; then the rest by name.
        QCOMPARE(all_rows(child<QTreeWidget>(alerts, "alerts_restock")),
                 (QStringList{"Panadol 500mg | 16 | 92 pcs | 5.8 | ",
                              "Amoxicillin 500mg capsules 10s | 6 | 47 pcs | 7.8 | ", "Brush | no sales | 1 pcs | - | ",
                              "Free sample | no sales | 4 pcs | - | ", "Vitamin C | no sales | 10 pcs | - | "}));
        QCOMPARE(all_rows(child<QTreeWidget>(alerts, "alerts_expiring")),
                 (QStringList{"Amoxicillin 500mg capsules 10s | 2025-02-15 | 47 pcs"}));
        // The two products added above were given no reorder level and are listed against 5.
        // Panadol is here because 92 is below its 100.
        QCOMPARE(all_rows(child<QTreeWidget>(alerts, "alerts_reorder")),
                 (QStringList{"Brush | 1 pcs | 5", "Free sample | 4 pcs | 5", "Panadol 500mg | 92 pcs | 100"}));
        QCOMPARE(all_rows(child<QTreeWidget>(alerts, "alerts_dead")),
                 (QStringList{"Brush | 1 | never", "Free sample | 4 | never", "Vitamin C | 10 | never"}));
    }

    void stewardship_staff_and_audit() {
        Reports r;
        auto* st = r.open("tab_steward");
        // Three decisions are on record, but the referral sold nothing. The two sold are one
        // Access and one Watch medicine, which gives the 50% share and the mix below.
        QCOMPARE(text_of(st, "steward_sold_value"), QString("2"));
        QCOMPARE(text_of(st, "steward_share_value"), QString("50%"));
        QVERIFY(child<QLabel>(st, "steward_share_value")->styleSheet().contains("#B9770E"));  // 40 % or more: amber
        QVERIFY(child<QLabel>(st, "steward_against_value")->styleSheet().contains("#C0392B"));
        QCOMPARE(text_of(st, "steward_mix"),
                 QString("AWaRe mix: Access 1 · Watch 1 · Reserve 0 (WHO target: at least 60% Access)"));
        QCOMPARE(all_rows(child<QTreeWidget>(st, "steward_table")),
                 (QStringList{"2025-01-31 08:00 | Ciprofloxacin | Watch | Bloody diarrhoea | Referral advised",
                              "2025-01-31 08:00 | Ciprofloxacin | Watch | Cough and cold | Sold AGAINST advice",
                              "2025-01-31 08:00 | Amoxicillin | Access | Ear infection, child | Sold as advised"}));

        auto* staff = r.open("tab_staff");
        // The voided sale is left out: 2 + 2 clients, and 9,500 + 5,900 = 15,400. Bob's 5,900 is
        // 900 today and 5,000 the day before.
        QCOMPARE(text_of(staff, "staff_banner"),
                 QString("   2 staff    ·    4 clients served    ·    UGX 15,400 sales    ·    UGX 0 commission"));
        // Both served two clients; Cashier A has the higher sales.
        QCOMPARE(text_of(staff, "staff_top"), QString("🏆  Top performer:  Cashier A   -   2 clients, UGX 9,500 sales"));
        QCOMPARE(all_rows(child<QTreeWidget>(staff, "staff_table")),
                 (QStringList{"Cashier A | 2 | 5 | UGX 9,500 | UGX 0", "Bob | 2 | 6 | UGX 5,900 | UGX 0"}));

        // Setting up the shop may have logged entries of its own, so the log is emptied before the
        // one line that the tab must show.
        ex("DELETE FROM audit_log");
        log_audit("grace", "Void", "S20250131-004 - wrong item");
        auto* audit = r.open("tab_audit");
        QCOMPARE(all_rows(child<QTreeWidget>(audit, "audit_table")),
                 (QStringList{"2025-01-31 10:00:00 | grace | Void | S20250131-004 - wrong item"}));
    }

    void agency_period() {
        Reports r("Admin", "Mobile Money Agent");
        auto* tab = r.open("tab_agency");
        // Commission is 500 + 300 = 800. The adjustment counts as a transaction but is neither
        // deposit nor withdrawal, and its -1,000 matches the fees paid.
        QCOMPARE(text_of(tab, "agency_banner"),
                 QString("   3 transactions   ·   Deposits UGX 50,000 (1)   ·   Withdrawals UGX 20,000 (1)   ·   "
                         "Commission UGX 800   ·   Fees paid UGX 1,000"));
        QCOMPARE(all_rows(child<QTreeWidget>(tab, "agency_accounts")),
                 (QStringList{"MTN line | UGX 50,000 | UGX 20,000 | UGX 800 | 3"}));
        QCOMPARE(
            all_rows(child<QTreeWidget>(tab, "agency_txns")),
            (QStringList{
                "2025-01-31 | 08:30 | MTN line | Adjustment (+/-) | UGX -1,000 |  |  | amina",
                "2025-01-31 | 08:20 | MTN line | Customer withdrawal (cash out) | UGX 20,000 | UGX 300 | W1 | amina",
                "2025-01-31 | 08:10 | MTN line | Customer deposit (cash in) | UGX 50,000 | UGX 500 | D1 | amina"}));
        // The month takes in one more transaction than today's three.
        click(child<QPushButton>(tab, "agency_month"));
        QVERIFY(text_of(tab, "agency_banner").startsWith("   4 transactions"));
    }

    void balance_sheet_with_its_ledger() {
        Reports r;
        auto* tab = r.open("tab_balance");
        auto* sheet = child<QTreeWidget>(tab, "balance_table");
        const QStringList rows = all_rows(sheet);
        QVERIFY(rows.contains("   Cash drawer / till float | UGX 150,000"));
        QVERIFY(rows.contains("   Fixed asset: Fridge | UGX 1,200,000"));
        QVERIFY(rows.contains("TOTAL ASSETS | UGX 1,777,700"));
        QVERIFY(rows.contains("   Loan: Bank loan | UGX 500,000"));
        QVERIFY(rows.contains("   Drawings | -UGX 0"));

        // A wrong amount is refused with a reason and nothing is written.
        const auto add_asset = [&](const char* name, const char* cost) {
            child<QLineEdit>(tab, "asset_name")->setText(name);
            child<QLineEdit>(tab, "asset_amount")->setText(cost);
            click(child<QPushButton>(tab, "asset_add"));
        };
        add_asset("Shelves", "-300");
        add_asset("Shelves", "three hundred");
        QCOMPARE(r.env.dialogs.warns, (QStringList{"The cost must be a number of 0 or more, for example 1,500,000.",
                                                   "The cost must be a number of 0 or more, for example 1,500,000."}));
        // The database is checked as well as the message, since a warning alone would not prove
        // that nothing was stored.
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM fixed_assets WHERE name = 'Shelves'")->integer("n"), 0);
        add_asset("Shelves", "");  // an empty cost is 0
        QVERIFY(all_rows(child<QTreeWidget>(tab, "balance_table")).contains("   Fixed asset: Shelves | UGX 0"));

        // Correct the fridge, then remove the loan; each leaves an audit entry.
        auto* entries = child<QTreeWidget>(tab, "balance_entries");
        QCOMPARE(row(entries, 0).mid(0, 3), (QStringList{"Fixed asset", "Fridge", "UGX 1,200,000"}));
        entries->setCurrentItem(entries->topLevelItem(0));
        // The correction asks two questions, answered from the queue in order. The second answer
        // is the new amount; the name stays Fridge.
        r.env.dialogs.texts << ""
                            << "1,150,000";
        click(child<QWidget>(tab, "balance_correct"));
        QVERIFY(all_rows(child<QTreeWidget>(tab, "balance_table")).contains("   Fixed asset: Fridge | UGX 1,150,000"));
        // The audit entry holds the old and the new state, and the highest id is the latest entry.
        QCOMPARE(q1("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1")->text("details"),
                 std::string("Fixed asset Fridge UGX 1,200,000 -> Fixed asset Fridge UGX 1,150,000"));
        // Fetched again after the correction. The loan is now row 2, because Shelves, added above,
        // comes after Fridge.
        entries = child<QTreeWidget>(tab, "balance_entries");
        entries->setCurrentItem(entries->topLevelItem(2));
        QCOMPARE(row(entries, 2).mid(0, 2), (QStringList{"Loan", "Bank loan"}));
        // The yes has to be queued before the click: with no answer waiting, the question is
        // answered no and the loan would stay.
        r.env.dialogs.answers.push_back(true);
        click(child<QWidget>(tab, "balance_remove"));
        QVERIFY(!all_rows(child<QTreeWidget>(tab, "balance_table")).contains("   Loan: Bank loan | UGX 500,000"));
        QCOMPARE(q1("SELECT username || ' ' || action AS a FROM audit_log ORDER BY id DESC LIMIT 1")->text("a"),
                 std::string("admin Balance sheet removal"));
    }

    void printable_reports_show_save_and_refuse_wrong_dates() {
        Reports r;
        auto* tab = r.open("tab_printable");
        auto* kinds = child<QComboBox>(tab, "print_kind");
        QCOMPARE(kinds->count(), 10);  // the pharmacy's kinds, agency left out
        kinds->setCurrentIndex(kinds->findData("pl"));
        auto* preview = child<QPlainTextEdit>(tab, "print_preview");
        // The preview must equal report_text for today, which is the default period. Choosing the
        // kind is enough to fill it, without a click on Show.
        QCOMPARE(preview->toPlainText().toStdString(), report_text("pl", "2025-01-31", "2025-01-31"));
        QVERIFY(preview->toPlainText().contains("NET PROFIT                     UGX 3,100"));

        const QString file = QString::fromStdString((r.env.dir / "pl.html").string());
        // The save dialog takes this path from the queue; without one it would count as cancelled.
        r.env.dialogs.files << file;
        click(child<QWidget>(tab, "print_save_page"));
        QCOMPARE(r.env.dialogs.infos, QStringList{"Saved:\n" + file});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(f.readAll());
        QVERIFY(page.startsWith("<html><head><meta charset=\"utf-8\"></head>"));
        // The ampersand is escaped for HTML, and the accented capital shows that the file was
        // written as UTF-8.
        QVERIFY(page.contains("KAMPALA CAFÉ\nPROFIT &amp; LOSS"));

        child<QLineEdit>(tab, "print_from")->setText("2025-02-01");
        click(child<QPushButton>(tab, "print_show"));
        // This refusal appears in the preview itself. With no report there, sharing is refused by
        // a warning.
        QCOMPARE(preview->toPlainText(), QString("The From date (2025-02-01) is after the To date (2025-01-31)."));
        click(child<QWidget>(tab, "print_share"));
        QCOMPARE(r.env.dialogs.warns, QStringList{"Show a report with real dates (YYYY-MM-DD) first."});
    }
};

TARVELO_DESKTOP_TEST(ReportsTabsTest);

}  // namespace tarvelo::testing

#include "reports_tabs_test.moc"
