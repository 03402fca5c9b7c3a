/*
 * Drives the Inventory page through its real widgets and checks the outcome in three places:
 * widget texts, recorded dialogs and database rows. A test builds a Screen for one trade, which
 * prepares the shop, starts and signs in the app, adds stock and only then opens the page. The
 * test then selects a row by name, types into fields and presses buttons by object name. Dialogs
 * are scripted beforehand through queued answers and file paths, and their texts are read back
 * afterwards. Expected expiry lines and received dates rest on a test day of 2025-01-31, so new
 * dates must be chosen relative to that day.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeWidget>
#include <fstream>

#include "app/app.h"
#include "app/builders.h"
#include "app/theme.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "inventory/add_product_tab.h"
#include "inventory/inventory_page.h"
#include "inventory/product_import.h"
#include "inventory/product_import_run.h"
#include "inventory/product_list_tab.h"
#include "inventory/product_photo.h"
#include "inventory/products.h"
#include "selling/stock.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Inserts straight into the table, past the app's own stock code, so the row has a stock figure
// but no lot and no stock adjustment. Tests that count lots or adjustments depend on that. The
// returned id can be handed on to calls such as add_batch. The unit is fixed to 'pcs', and an
// expiry left out is stored as null.
std::int64_t put(const QString& name, const QString& category, double price, double cost, double stock,
                 const Value& reorder, const Value& expiry = nullptr, const QString& kind = "Product") {
    return *ex(
        "INSERT INTO products (name, category, selling_price, cost_price, stock_qty, reorder_level, "
        "expiry_date, kind, unit) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pcs')",
        {name.toStdString(), category.toStdString(), price, cost, stock, reorder, expiry, kind.toStdString()});
}

// The table name is joined into the SQL as text because a table cannot be a bound parameter, so
// pass literals only.
std::int64_t count(const char* table) {
    return q1(std::string("SELECT COUNT(*) AS n FROM ") + table)->integer("n");
}

// Sorted so that the comparison does not depend on the order in which the form holds its fields.
// The expected list must be sorted the same way.
QStringList keys(const AddProductTab* tab) {
    QStringList out;
    for (const auto& [k, w] : tab->fields())
        out << k;
    out.sort();
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests. The helpers, Screen and pharmacy_stock stay outside
// that section so that they are not run themselves. A slot makes its own Screen, or one per case
// in a loop, so no test relies on rows left behind by another.
class InventoryPageTest : public QObject {
    Q_OBJECT

    // A window signed in as admin, open on the Inventory page of a business of the given trade.
    struct Screen {
        // Declared before app, so it is built first and destroyed last: the app needs the test
        // database and the scripted dialogs for as long as it lives. The tests queue replies in
        // dialogs.answers and dialogs.files, where an empty path means cancelled, and read warns,
        // infos and questions afterwards.
        DesktopDb env;
        std::unique_ptr<App> app;
        // The order matters. The shop must be ready before the app starts, the trade is set after
        // the app has started, and the callback runs before the page opens, so that the page is
        // built from the rows and settings it finds. The callback may do any setup: one test uses
        // it to switch a setting instead of adding products.
        explicit Screen(const char* trade = "Pharmacy / Clinic", const std::function<void()>& stock = {}) {
            ready_shop();
            app = std::make_unique<App>();
            set_setting("business_type", trade);  // the window writes the edition's trade as it starts
            sign_in(*app, "admin", "secret1");
            if (stock)
                stock();
            open();
        }
        // Ends the app explicitly while env is still whole, whatever is later added to this
        // struct.
        ~Screen() { app.reset(); }
        void open() { click(child<FlatButton>(app->sidebar(), "side_inventory")); }
        // Looked up anew on each call and never kept, because an import builds the page afresh. A
        // widget pointer held across such an action could point at a deleted widget, so fetch it
        // again through w().
        QWidget* page() { return child<QWidget>(app->content(), "page_inventory"); }
        template <typename T>
        T* w(const char* name) {
            return child<T>(page(), name);
        }
        void press(const char* name) { click(w<QPushButton>(name)); }
        QTreeWidget* table() { return w<QTreeWidget>("product_table"); }
        // Selects the first row whose name matches exactly. The old selection is cleared first, so
        // a failed search cannot leave the previous product selected. By default QFAIL returns
        // from this helper only: the test is marked failed, but its body goes on with nothing
        // selected.
        void pick(const QString& name) {
            auto* t = table();
            t->clearSelection();
            for (int i = 0; i < t->topLevelItemCount(); ++i)
                if (t->topLevelItem(i)->text(0) == name) {
                    t->setCurrentItem(t->topLevelItem(i));
                    t->topLevelItem(i)->setSelected(true);
                    return;
                }
            QFAIL(qPrintable("no row " + name));
        }
        // One string per row with the cells joined by "|", in display order, so a single
        // comparison covers sorting, formatting and status. Hidden rows would be included too,
        // which means the filter test passes only if filtered rows are really taken out of the
        // table.
        QStringList rows() {
            QStringList out;
            auto* t = table();
            for (int i = 0; i < t->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < t->columnCount(); ++c)
                    cells << t->topLevelItem(i)->text(c);
                out << cells.join("|");
            }
            return out;
        }
        // The expected order is stock value at cost, stock value at selling price, then the number
        // of products low on stock.
        QStringList tiles() {
            QStringList out;
            for (auto* l : w<QWidget>("inventory_tiles")->findChildren<QLabel*>("kpi_value"))
                out << l->text();
            return out;
        }
        QLabel* line(const char* name) { return w<QLabel>(name); }
        // Checks the scroll area around the label, not the label itself, since that is what gets
        // hidden. isHidden() tells whether the area itself was hidden, whereas isVisible() would
        // also depend on its parents being on screen. The temporary byte array lives until the end
        // of the whole expression, so the pointer into it stays valid during the lookup.
        bool line_shown(const char* name) {
            return !w<QScrollArea>((QString(name) + "_area").toUtf8().constData())->isHidden();
        }
        // Reads the database and not the table on screen, so a display that was not refreshed
        // cannot hide a wrong figure. The product must exist, as the result is used without a
        // check.
        double stock(const QString& name) {
            return q1("SELECT stock_qty FROM products WHERE name = ?", {name.toStdString()})->num("stock_qty");
        }
        AddProductTab* add_tab() { return w<AddProductTab>("add_product_tab"); }
        // The key is the form's field name, as listed by keys(). Asking for the wrong widget type
        // gives null, which then fails at the first use in the test, so T has to match the widget
        // the form made.
        template <typename T>
        T* field(const char* key) {
            return dynamic_cast<T*>(add_tab()->fields().at(key));
        }
    };

    // Each row covers one case: a plain product, one expired and low, one with its expiry in
    // another date form, one with half a unit and no reorder level, one expiring far ahead, and a
    // service without stock. The inactive 'Old' has a past expiry and a category of its own, so it
    // would show up in the expired line, the table or the filter if inactive products were let
    // through.
    static void pharmacy_stock() {
        put("Amoxicillin 500mg", "Medicines & Health", 1500, 1000, 40, 10, "2025-03-15");
        put("Cough syrup", "Medicines & Health", 6000, 4000.4, 2, 5, "2020-01-01");
        put("Gauze roll", "Consumables", 2500.5, 1200, 12, 5, "31/12/2025");
        put("Zinc tablets", "Supplements", 3000, 2000, 0.5, nullptr, "2025-01-31");
        put("Vitamin C", "Supplements", 1000, 600, 100, 5, "2027-01-01");
        put("Consultation", "Services", 10000, 0, 0, 5, nullptr, "Service");
        ex("INSERT INTO products (name, category, active, expiry_date) VALUES ('Old', 'Hidden', 0, '2020-01-01')");
    }

private slots:
    // Titles are compared with their padding spaces and symbols, and in order. The salon, which
    // sells services only here, has no stock-take, movements, suppliers or purchase orders tab,
    // and its first two tabs speak of services.
    void notebook_tabs_follow_the_trade() {
        const struct {
            const char* trade;
            QStringList tabs;
        } cases[] = {{"Pharmacy / Clinic",
                      {"  Products  ", "  Add Product  ", "  Stock-take  ", "  Stock Movements  ", "  Suppliers  ",
                       "  📄 Purchase orders  ", "  Expenses  ", "  💊 Pharmacy  "}},
                     {"Salon / Barbershop", {"  Services  ", "  Add Service  ", "  Expenses  "}}};
        for (const auto& c : cases) {
            Screen s(c.trade);
            auto* tabs = s.w<QTabWidget>("inventory_tabs");
            QStringList titles;
            for (int i = 0; i < tabs->count(); ++i)
                titles << tabs->tabText(i);
            QCOMPARE(titles, c.tabs);
            QCOMPARE(s.app->current_page, QString("inventory"));
        }
    }

    void tiles_expiry_lines_and_table() {
        // At cost: 40 x 1000 + 2 x 4000.4 + 12 x 1200 + 0.5 x 2000 + 100 x 600 = 123,400.8, shown
        // as 123,401. At selling price: 60,000 + 12,000 + 30,006 + 1,500 + 100,000 = 203,506.
        // Rounding happens on the total, not on the single products.
        Screen s("Pharmacy / Clinic", pharmacy_stock);
        // Low stock: only the syrup. Zinc's empty reorder level reads 0, below its 0.5; the service never counts.
        QCOMPARE(s.tiles(), (QStringList{"UGX 123,401", "UGX 203,506", "1"}));
        QCOMPARE(s.line("expired_line")->text(), QString("⛔ Expired stock: Cough syrup (2020-01-01)"));
        // Counted from 2025-01-31, the zinc expires that very day and still belongs to "expiring",
        // not "expired". Amoxicillin is 43 days away and so within the 60. The nearer date does
        // not come first: the products are listed by name here. Gauze roll and Vitamin C appear in
        // neither line.
        QCOMPARE(s.line("expiring_line")->text(),
                 QString("⏳ Expiring within 60 days: Amoxicillin 500mg (2025-03-15), Zinc tablets (2025-01-31)"));
        QVERIFY(s.line_shown("expired_line") && s.line_shown("expiring_line"));
        // Sorted by category, then by name. Prices lose their fraction, with 2500.5 shown as
        // 2,500, while the stock keeps its 0.5. The status cell marks Consultation as low, with 0
        // in stock against a level of 5, even though the tile leaves services out of its count.
        QCOMPARE(s.rows(), (QStringList{
                               "Gauze roll|Consumables||UGX 2,500|1,200|12|pcs|🟢 OK",
                               "Amoxicillin 500mg|Medicines & Health||UGX 1,500|1,000|40|pcs|🟢 OK",
                               "Cough syrup|Medicines & Health||UGX 6,000|4,000|2|pcs|🔴 Low",
                               "Consultation|Services||UGX 10,000|0|0|pcs|🔴 Low",
                               "Vitamin C|Supplements||UGX 1,000|600|100|pcs|🟢 OK",
                               "Zinc tablets|Supplements||UGX 3,000|2,000|0.5|pcs|🟢 OK",
                           }));
        // Row 2 is the syrup and column 7 the status cell. Row 1 checks the alternate row colour.
        // Both indexes depend on the sort order above.
        QCOMPARE(s.table()->topLevelItem(2)->foreground(7).color(), QColor(RED));
        QCOMPARE(s.table()->topLevelItem(1)->background(0).color(), QColor(ZEBRA));
    }

    // Two separate reasons keep the lines hidden: a trade that does not track expiry, even with
    // expired stock present, and a pharmacy that has nothing to report. The inner block ends the
    // first Screen before the second starts, so two apps are never alive together.
    void expiry_lines_only_with_the_feature() {
        {
            Screen s("General Retail", pharmacy_stock);
            QVERIFY(!s.line_shown("expired_line"));
            QVERIFY(!s.line_shown("expiring_line"));
        }
        Screen none("Pharmacy / Clinic");
        QVERIFY(!none.line_shown("expired_line"));
        QCOMPARE(none.tiles(), (QStringList{"UGX 0", "UGX 0", "0"}));
    }

    // The choices are "All" followed by the categories of active products in alphabetical order,
    // so 'Hidden' must be missing. "All" gives 6 rows because the inactive product is not listed.
    void category_filter() {
        Screen s("Pharmacy / Clinic", pharmacy_stock);
        auto* filter = s.w<QComboBox>("category_filter");
        QStringList choices;
        for (int i = 0; i < filter->count(); ++i)
            choices << filter->itemText(i);
        QCOMPARE(choices, (QStringList{"All", "Consumables", "Medicines & Health", "Services", "Supplements"}));
        QCOMPARE(filter->currentText(), QString("All"));
        const struct {
            const char* category;
            int rows;
        } cases[] = {{"Supplements", 2}, {"Services", 1}, {"Medicines & Health", 2}, {"All", 6}};
        for (const auto& c : cases) {
            filter->setCurrentText(c.category);
            QCOMPARE(s.rows().size(), c.rows);
        }
        // The chosen category survives a refill after an action.
        filter->setCurrentText("Supplements");
        s.pick("Vitamin C");
        s.w<QLineEdit>("restock_qty")->setText("5");
        s.press("btn_add_stock");
        // The filter is fetched again instead of using the earlier pointer, so the check also
        // holds if the action replaced the widget. Two rows prove that the list itself is still
        // filtered, not just that the text was kept.
        QCOMPARE(s.w<QComboBox>("category_filter")->currentText(), QString("Supplements"));
        QCOMPARE(s.rows().size(), 2);
    }

    // Quantities here may contain thousands commas: "1,500" on top of 40 gives 1540. Text, a
    // negative number or an empty field changes nothing and shows no message. Only the pharmacy's
    // valid entry also opens a lot. The first press, made before a row is picked, must warn and
    // leave the stock alone.
    void add_to_stock() {
        const struct {
            const char* trade;
            const char* typed;
            double stock;
            int lots;
        } cases[] = {{"General Retail", "1,500", 1540, 0},
                     {"General Retail", "abc", 40, 0},
                     {"General Retail", "-3", 40, 0},
                     {"Pharmacy / Clinic", "10", 50, 1},
                     {"Pharmacy / Clinic", "", 40, 0}};
        for (const auto& c : cases) {
            Screen s(c.trade, [] { put("Amoxicillin 500mg", "Medicines & Health", 1500, 1000, 40, 10); });
            s.press("btn_add_stock");
            QCOMPARE(s.env.dialogs.warns, QStringList{"Select a product in the list first."});
            s.env.dialogs.clear();
            s.pick("Amoxicillin 500mg");
            s.w<QLineEdit>("restock_qty")->setText(c.typed);
            s.press("btn_add_stock");
            QVERIFY(s.env.dialogs.all().isEmpty());
            QCOMPARE(s.stock("Amoxicillin 500mg"), c.stock);
            QCOMPARE(q1("SELECT COUNT(*) AS n FROM product_batches")->integer("n"), c.lots);
            // Checks that the row on screen was refreshed along with the database. The number is
            // written without grouping, so 1540 is looked for as "|1540|". The bars keep it from
            // matching part of a longer number.
            QVERIFY(s.rows().first().contains("|" + QString::number(c.stock) + "|"));
        }
    }

    // Cases run in order on one product, so each stock figure builds on the one before: refusals
    // leave 40, then 1,000 makes 1040 and 5 makes 1045. A refusal is expected for a missing or
    // zero quantity, for a date not written year first, and for a day that does not exist, such as
    // 2025-02-30. An empty batch and expiry are allowed.
    void receive_a_lot() {
        Screen s("Pharmacy / Clinic", [] { put("Amoxicillin 500mg", "Medicines & Health", 1500, 1000.5, 40, 10); });
        s.press("btn_receive");
        QCOMPARE(s.env.dialogs.warns, QStringList{"Select a product first."});
        QVERIFY(!visible_window("receive_window"));

        const struct {
            const char* qty;
            const char* batch;
            const char* expiry;
            const char* refusal;  // nullptr: received
            double stock;
        } cases[] = {
            {"", "B1", "2026-01-01", "Enter the quantity received.", 40},
            {"0", "B1", "2026-01-01", "Enter the quantity received.", 40},
            {"10", "B1", "31/12/2025", BAD_EXPIRY_MESSAGE.data(), 40},
            {"10", "B1", "2025-02-30", BAD_EXPIRY_MESSAGE.data(), 40},
            {"1,000", " B2 ", "2026-06-30", nullptr, 1040},
            {"5", "", "", nullptr, 1045},
        };
        for (const auto& c : cases) {
            // Clears what the previous case recorded, so the comparisons below see the messages of
            // this case alone. It is also why the check after the loop finds just the last
            // "Received" message.
            s.env.dialogs.clear();
            s.pick("Amoxicillin 500mg");
            s.press("btn_receive");
            QWidget* win = visible_window("receive_window");
            QVERIFY(win);
            QCOMPARE(win->windowTitle(), QString("Receive stock - Amoxicillin 500mg"));
            QCOMPARE(child<QLineEdit>(win, "receive_cost")->text(), QString("1000.50"));
            child<QLineEdit>(win, "receive_qty")->setText(c.qty);
            child<QLineEdit>(win, "receive_batch")->setText(c.batch);
            child<QLineEdit>(win, "receive_expiry")->setText(c.expiry);
            click(child<QPushButton>(win, "receive_btn"));
            if (c.refusal) {
                QCOMPARE(s.env.dialogs.warns, QStringList{c.refusal});
                // A refusal must leave the window open so that the user can correct the entry. The
                // test closes it by hand, or the next case could find this old window instead of
                // its own.
                QVERIFY(visible_window("receive_window"));
                win->close();
            } else {
                QVERIFY(s.env.dialogs.warns.isEmpty());
                QVERIFY(!visible_window("receive_window"));
                QCOMPARE(s.env.dialogs.infos.size(), 1);
            }
            QCOMPARE(s.stock("Amoxicillin 500mg"), c.stock);
        }
        QCOMPARE(s.env.dialogs.infos, QStringList{"Received 5 of Amoxicillin 500mg."});
        // Two lots for six attempts: the refused ones left nothing behind, and the opening stock
        // of 40 never had a lot. Spaces around the batch number were trimmed, the untouched cost
        // kept its 1000.5, and an empty expiry is stored as null, not as empty text.
        const auto lots = q("SELECT batch_no, expiry_date, qty_received, cost_price FROM product_batches ORDER BY id");
        QCOMPARE(lots.size(), std::size_t(2));
        QCOMPARE(lots[0].text("batch_no"), std::string("B2"));
        QCOMPARE(lots[0].text("expiry_date"), std::string("2026-06-30"));
        QCOMPARE(lots[0].num("qty_received"), 1000.0);
        QCOMPARE(lots[0].num("cost_price"), 1000.5);
        QVERIFY(lots[1]["expiry_date"].is_null());
    }

    // Without lots the button gives a plain message, and with lots it opens a window. The product
    // starts at 0 in stock, and the lot is added by calling the stock code directly, so this test
    // does not depend on the receive window.
    void lots_box() {
        Screen s("Pharmacy / Clinic", [] { put("Amoxicillin 500mg", "Medicines & Health", 1500, 1000, 0, 10); });
        s.press("btn_lots");
        QCOMPARE(s.env.dialogs.warns, QStringList{"Select a product first."});
        s.env.dialogs.clear();
        s.pick("Amoxicillin 500mg");
        s.press("btn_lots");
        QCOMPARE(s.env.dialogs.infos,
                 QStringList{"No stock lots recorded for Amoxicillin 500mg yet.\n\nUse 'Receive stock' when a "
                             "delivery arrives to track each lot's expiry."});
        receive_stock(q1("SELECT id FROM products")->integer("id"), 20, "LOT-1", "2026-01-31", 0);
        s.pick("Amoxicillin 500mg");
        s.press("btn_lots");
        QWidget* win = visible_window("lots_window");
        QVERIFY(win);
        // Compares the whole text, so column widths count: the 20 ends below the last letter of
        // REMAINING and the dates start below their headings. The received date is the test day,
        // since none was passed in.
        QCOMPARE(child<QLabel>(win, "lots_text")->text(),
                 QString("Amoxicillin 500mg - stock lots (oldest expiry first, sold first):\n\n"
                         "BATCH           REMAINING   EXPIRY       RECEIVED\n" +
                         QString(52, '-') + "\nLOT-1                  20   2026-01-31   2025-01-31"));
    }

    // Answers the question once with no and once with yes. After the no, the row must still be
    // listed. After the yes, it is gone from the table but remains in the database with active 0,
    // which is what keeps its sales history attached.
    void deactivate() {
        Screen s("General Retail", [] { put("Gauze roll", "Consumables", 2500, 1200, 12, 5); });
        s.press("btn_deactivate");
        QCOMPARE(s.env.dialogs.warns, QStringList{"Select a product first."});
        s.env.dialogs.clear();
        s.pick("Gauze roll");
        s.env.dialogs.answers = {false};
        s.press("btn_deactivate");
        QCOMPARE(s.env.dialogs.questions,
                 QStringList{"Deactivate 'Gauze roll'? It will be hidden from lists and the POS, but its sales "
                             "history is kept."});
        QCOMPARE(s.rows().size(), 1);
        s.pick("Gauze roll");
        s.env.dialogs.answers = {true};
        s.press("btn_deactivate");
        QVERIFY(s.rows().isEmpty());
        QCOMPARE(q1("SELECT active FROM products")->integer("active"), 0);
    }

    // Covers the guard without a selection, the values shown at opening, a refused date, and a
    // save that changes price, stock, supplier and expiry together. The refused date must keep the
    // window open, as the test goes on typing into that same window.
    void edit_with_a_price_change_is_audited() {
        Screen s("Pharmacy / Clinic", [] {
            put("Amoxicillin 500mg", "Medicines & Health", 1000, 700, 40, 10, "2026-01-01");
            ex("INSERT INTO suppliers (name) VALUES ('Acme'), ('Beta')");
        });
        s.press("btn_edit");
        QCOMPARE(s.env.dialogs.warns, QStringList{"Select a product first."});
        s.env.dialogs.clear();
        s.pick("Amoxicillin 500mg");
        s.press("btn_edit");
        QWidget* win = visible_window("edit_window");
        QVERIFY(win);
        QCOMPARE(win->windowTitle(), QString("Edit - Amoxicillin 500mg"));
        QCOMPARE(child<QLineEdit>(win, "edit_selling_price")->text(), QString("1000"));
        QCOMPARE(child<QLineEdit>(win, "edit_unit")->text(), QString("pcs"));
        QCOMPARE(child<QLineEdit>(win, "edit_expiry_date")->text(), QString("2026-01-01"));
        QCOMPARE(child<QComboBox>(win, "edit_supplier")->currentText(), QString("- none -"));
        QCOMPARE(child<QLabel>(win, "edit_photo")->text(), QString("No photo"));

        child<QLineEdit>(win, "edit_expiry_date")->setText("01/01/2026");
        click(child<QPushButton>(win, "edit_save"));
        QCOMPARE(s.env.dialogs.warns, QStringList{QString::fromUtf8(BAD_EXPIRY_MESSAGE.data())});
        QVERIFY(visible_window("edit_window"));

        child<QLineEdit>(win, "edit_expiry_date")->setText("2026-02-01");
        child<QLineEdit>(win, "edit_selling_price")->setText("1200");
        // The edit window reads numbers more strictly than the restock field, which takes "1,500"
        // as 1500. The result shows in the table below: stock 0 and, with a reorder level of 10,
        // the status Low.
        child<QLineEdit>(win, "edit_stock_qty")->setText("1,000");  // commas read 0 here
        child<QComboBox>(win, "edit_supplier")->setCurrentText("Beta");
        click(child<QPushButton>(win, "edit_save"));
        QVERIFY(!visible_window("edit_window"));
        // Filtered by action, because the same save also changes the stock and the check should
        // concern the price entry alone. The user name comes from the sign-in in Screen, and the
        // details give the old and the new price with grouping.
        const auto audit = q("SELECT username, action, details FROM audit_log WHERE action = 'Price change'");
        QCOMPARE(audit.size(), std::size_t(1));
        QCOMPARE(audit[0].text("username"), std::string("admin"));
        QCOMPARE(audit[0].text("details"), std::string("Amoxicillin 500mg: UGX 1,000 -> UGX 1,200"));
        QCOMPARE(s.rows(), QStringList{"Amoxicillin 500mg|Medicines & Health|Beta|UGX 1,200|700|0|pcs|🔴 Low"});
        QCOMPARE(q1("SELECT expiry_date FROM products")->text("expiry_date"), std::string("2026-02-01"));

        // Saving again without touching the price writes nothing more.
        s.pick("Amoxicillin 500mg");
        s.press("btn_edit");
        click(child<QPushButton>(visible_window("edit_window"), "edit_save"));
        QCOMPARE(q("SELECT 1 FROM audit_log WHERE action = 'Price change'").size(), std::size_t(1));
    }

    // Opening Edit and pressing Save without touching anything changes nothing: every figure is shown in
    // full (six digits once turned 1,234,567 into 1,234,570 with a false "Price change").
    void edit_saved_untouched_changes_nothing() {
        // The values are picked to expose rounding: seven-digit numbers, which a six-digit format
        // would shorten, and fractions in price, stock and reorder level. The cost 0.333 is the
        // special case: it is shown as 0.33, so saving the shown text would change it. The stored
        // cost may be replaced only when the user edited the field.
        Screen s("General Retail", [] {
            put("Big pack", "Bulk", 1234567, 2999999, 1234567.5, 12.125);
            put("Cream", "Skin", 12345.67, 0.333, 2.125, 0.5);
        });
        const struct {
            const char* name;
            const char* price;
            const char* cost;
            const char* stock;
            const char* reorder;
        } cases[] = {
            {"Big pack", "1234567", "2999999", "1234567.5", "12.125"},
            {"Cream", "12345.67", "0.33", "2.125", "0.5"},
        };
        // Taken before the first window opens and compared column by column as JSON afterwards, so
        // a change to a column that the window does not even show is caught as well. Ordering by
        // id pairs the rows.
        const auto before = q("SELECT * FROM products ORDER BY id");
        for (const auto& c : cases) {
            s.pick(c.name);
            s.press("btn_edit");
            QWidget* win = visible_window("edit_window");
            QVERIFY(win);
            QCOMPARE(child<QLineEdit>(win, "edit_selling_price")->text(), QString(c.price));
            QCOMPARE(child<QLineEdit>(win, "edit_cost_price")->text(), QString(c.cost));
            QCOMPARE(child<QLineEdit>(win, "edit_stock_qty")->text(), QString(c.stock));
            QCOMPARE(child<QLineEdit>(win, "edit_reorder_level")->text(), QString(c.reorder));
            click(child<QPushButton>(win, "edit_save"));
            QVERIFY(!visible_window("edit_window"));
        }
        const auto after = q("SELECT * FROM products ORDER BY id");
        QCOMPARE(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].to_json().dump(), before[i].to_json().dump());
        // Holds for the whole test up to here, signing in included. The products were inserted
        // directly, so they left no adjustments of their own.
        QCOMPARE(count("audit_log"), std::int64_t(0));
        QCOMPARE(count("stock_adjustments"), std::int64_t(0));

        // The cost of "Receive stock" is shown to the cent too, and an untouched one is stored as it is.
        s.pick("Cream");
        s.press("btn_receive");
        QWidget* win = visible_window("receive_window");
        QCOMPARE(child<QLineEdit>(win, "receive_cost")->text(), QString("0.33"));
        child<QLineEdit>(win, "receive_qty")->setText("4");
        click(child<QPushButton>(win, "receive_btn"));
        QCOMPARE(q1("SELECT cost_price FROM product_batches")->num("cost_price"), 0.333);
    }

    // Stock sold on another till while the dialog is open is neither undone by a price-only edit nor lost
    // when the count is edited: the typed count is booked against the count as it is at saving.
    void edit_never_undoes_a_sale_made_meanwhile() {
        // The product starts at 0 and gets its 10 from the lot, so product and lot agree from the
        // beginning. That lets the test check below that both follow the sale.
        Screen s("Pharmacy / Clinic", [] {
            add_batch(put("Amoxicillin 500mg", "Medicines & Health", 1000, 700, 0, 5), 10, "L1", "2026-01-01");
        });
        const auto id = q1("SELECT id FROM products")->integer("id");
        s.pick("Amoxicillin 500mg");
        s.press("btn_edit");
        QWidget* win = visible_window("edit_window");
        QCOMPARE(child<QLineEdit>(win, "edit_stock_qty")->text(), QString("10"));
        deduct_stock(id, 3, "Sale S20250131-001");  // another till sells while the dialog is open
        child<QLineEdit>(win, "edit_selling_price")->setText("1100");
        click(child<QPushButton>(win, "edit_save"));
        // 10 less the 3 sold gives 7. The window still holds the text "10", and writing it back
        // would have returned the sold items to stock. Since that field was not touched, only the
        // price is saved.
        QCOMPARE(s.stock("Amoxicillin 500mg"), 7.0);
        QCOMPARE(q1("SELECT qty_remaining FROM product_batches")->num("qty_remaining"), 7.0);
        QCOMPARE(q1("SELECT selling_price FROM products")->num("selling_price"), 1100.0);

        s.pick("Amoxicillin 500mg");
        s.press("btn_edit");
        win = visible_window("edit_window");
        deduct_stock(id, 2, "Sale S20250131-002");
        child<QLineEdit>(win, "edit_stock_qty")->setText("12");
        click(child<QPushButton>(win, "edit_save"));
        // The second sale takes 7 down to 5 while the window still shows 7. Typing 12 therefore
        // books +7, from 5 to 12. Worked out from the 7 shown at opening, the entry would have
        // been +5 and the stock would have ended at 10.
        QCOMPARE(s.stock("Amoxicillin 500mg"), 12.0);
        const auto moves = q("SELECT adj_type, qty, notes FROM stock_adjustments ORDER BY id");
        QCOMPARE(moves.size(), std::size_t(4));
        QCOMPARE(moves[3].text("adj_type"), std::string("Correction"));
        QCOMPARE(moves[3].num("qty"), 7.0);
        QCOMPARE(moves[3].text("notes"), std::string("Product edit"));
    }

    // The field set is built from parts: common fields for each trade, shop fields where goods are
    // sold, medicine fields for the pharmacy, then a few extras. The restaurant has batch, expiry
    // and commission but no sku, while general retail has a sku and none of those three.
    void add_form_fields_follow_the_trade() {
        const QStringList common = {"category", "name", "notes", "selling_price", "vat"};
        const QStringList shop =
            common + QStringList{"cost_price", "kind", "reorder_level", "stock_qty", "supplier", "unit"};
        const QStringList medicine = {"brand_name", "cold_chain", "drug_class", "formulation", "generic_name",
                                      "nda_reg_no", "pack_size",  "sell_unit",  "strength"};
        // Joining the lists breaks their order, so they are sorted to match what keys() returns.
        auto sorted = [](QStringList l) {
            l.sort();
            return l;
        };
        const struct {
            const char* trade;
            QStringList keys;
            const char* title;
            const char* name_label;
            const char* category;
            bool hint;
        } cases[] = {
            // A pharmacy adds medicines: their category comes first and is preselected.
            {"Pharmacy / Clinic", sorted(shop + medicine + QStringList{"sku", "batch_no", "expiry_date"}),
             "Add a product", "Product name *", "Medicines & Health", false},
            {"General Retail", sorted(shop + QStringList{"sku"}), "Add a product", "Product name *", "Food & Beverages",
             false},
            {"Salon / Barbershop", sorted(common + QStringList{"commission_pct"}), "Add a service or product",
             "Service name *", "Services", true},
            {"Restaurant / Bar", sorted(shop + QStringList{"batch_no", "expiry_date", "commission_pct"}),
             "Add a service or product", "Product name *", "Services", false},
        };
        for (const auto& c : cases) {
            Screen s(c.trade);
            QCOMPARE(keys(s.add_tab()), c.keys);
            QCOMPARE(s.w<QLabel>("add_title")->text(), QString(c.title));
            QCOMPARE(s.w<QLabel>("add_label_name")->text(), QString(c.name_label));
            QCOMPARE(s.field<QComboBox>("category")->currentText(), QString(c.category));
            // Uses findChild directly because a missing widget is a valid outcome here and comes
            // back as null. Only the salon that sells no goods shows the hint, and only the
            // pharmacy has the medicine section.
            QCOMPARE(s.page()->findChild<QLabel*>("add_commodity_hint") != nullptr, c.hint);
            QCOMPARE(s.page()->findChild<QWidget*>("add_medicine_section") != nullptr,
                     QString(c.trade) == "Pharmacy / Clinic");
        }
        // A salon that also sells commodities gets the shop's fields and "Service" preselected as the type.
        Screen salon("Salon / Barbershop", [] { set_setting("sell_commodities", "1"); });
        QCOMPARE(keys(salon.add_tab()), sorted(shop + QStringList{"commission_pct"}));
        QCOMPARE(salon.field<QComboBox>("kind")->currentText(), QString("Service"));
        QCOMPARE(salon.w<QLabel>("add_label_selling_price")->text(), QString("Selling price *"));
    }

    // Walks one form through a duplicate name, an empty name, a full entry and a bad date. Names
    // are compared without regard to case, so "paracetamol 500mg" clashes with "Paracetamol
    // 500MG". The later steps depend on the form having been cleared by the successful add.
    void adding_in_a_pharmacy_opens_a_lot_and_clears_the_form() {
        Screen s("Pharmacy / Clinic", [] { put("Paracetamol 500MG", "Medicines & Health", 500, 300, 10, 5); });
        s.field<QLineEdit>("name")->setText("paracetamol 500mg");
        s.press("add_product_btn");
        QCOMPARE(s.env.dialogs.warns, QStringList{"A product named 'paracetamol 500mg' already exists."});
        s.env.dialogs.clear();
        s.field<QLineEdit>("name")->setText("");
        s.press("add_product_btn");
        QCOMPARE(s.env.dialogs.warns, QStringList{"Enter a product name."});

        s.env.dialogs.clear();
        s.field<QLineEdit>("name")->setText("  Amoxicillin 250mg ");
        s.field<QLineEdit>("selling_price")->setText("1,500");  // not a plain number: the default 0
        s.field<QLineEdit>("stock_qty")->setText("20");
        s.field<QLineEdit>("cost_price")->setText("900");
        s.field<QComboBox>("category")->setCurrentText("Medicines & Health");
        s.field<QComboBox>("unit")->setCurrentText("capsule");
        s.field<QLineEdit>("reorder_level")->setText("");
        s.field<QLineEdit>("batch_no")->setText("AMX-9");
        s.field<QLineEdit>("expiry_date")->setText("2027-05-31");
        s.field<QLineEdit>("generic_name")->setText("Amoxicillin");
        s.field<QComboBox>("drug_class")->setCurrentText("POM");
        s.field<QLineEdit>("pack_size")->setText("0");
        s.field<QCheckBox>("cold_chain")->setChecked(true);
        s.field<QCheckBox>("vat")->setChecked(true);
        s.press("add_product_btn");
        QCOMPARE(s.env.dialogs.infos, QStringList{"'Amoxicillin 250mg' added. Ready for the next product."});
        // Found under the trimmed name. Unusable input falls back to a default and is not refused:
        // the price "1,500" becomes 0, an empty reorder level becomes 5, and a pack size of 0
        // becomes 1.
        const auto p = *q1("SELECT * FROM products WHERE name = 'Amoxicillin 250mg'");
        QCOMPARE(p.num("selling_price"), 0.0);
        QCOMPARE(p.num("stock_qty"), 20.0);
        QCOMPARE(p.num("reorder_level"), 5.0);
        QCOMPARE(p.num("pack_size"), 1.0);
        QCOMPARE(p.text("unit"), std::string("capsule"));
        QCOMPARE(p.text("drug_class"), std::string("POM"));
        QCOMPARE(p.integer("cold_chain"), std::int64_t(1));
        QCOMPARE(p.integer("vat_applicable"), std::int64_t(1));
        // This is the only lot in the table, because Paracetamol was inserted without one. It
        // takes the batch and expiry typed in the form, and its quantity is the opening stock of
        // 20.
        const auto lot = *q1("SELECT batch_no, expiry_date, qty_remaining FROM product_batches");
        QCOMPARE(lot.text("batch_no") + "|" + lot.text("expiry_date") + "|" + lot.text("qty_remaining"),
                 std::string("AMX-9|2027-05-31|20"));

        // Cleared for the next one, and the list already shows the new product.
        QCOMPARE(s.field<QLineEdit>("name")->text(), QString());
        QCOMPARE(s.field<QLineEdit>("reorder_level")->text(), QString("5"));
        QCOMPARE(s.field<QLineEdit>("pack_size")->text(), QString("1"));
        QCOMPARE(s.field<QComboBox>("drug_class")->currentText(), QString("OTC"));
        QVERIFY(!s.field<QCheckBox>("cold_chain")->isChecked());
        QCOMPARE(s.rows().size(), 2);

        s.env.dialogs.clear();
        s.field<QLineEdit>("name")->setText("Bad date");
        s.field<QLineEdit>("expiry_date")->setText("31/12/2025");
        s.press("add_product_btn");
        QCOMPARE(s.env.dialogs.warns, QStringList{QString::fromUtf8(BAD_EXPIRY_MESSAGE.data())});
        // The date is checked before anything is stored, so a refusal leaves no half-added product
        // behind.
        QVERIFY(!q1("SELECT 1 FROM products WHERE name = 'Bad date'"));
    }

    // The service-only form has no kind, unit or stock field, so the product must get these from
    // defaults: Service, pcs and 0. With no opening stock, no adjustment is written either.
    void adding_a_salon_service() {
        Screen s("Salon / Barbershop");
        s.field<QLineEdit>("name")->setText("Braids");
        s.field<QLineEdit>("selling_price")->setText("45000");
        s.field<QLineEdit>("commission_pct")->setText("15");
        s.press("add_product_btn");
        const auto p = *q1("SELECT * FROM products WHERE name = 'Braids'");
        QCOMPARE(p.text("kind") + "|" + p.text("category") + "|" + p.text("unit"), std::string("Service|Services|pcs"));
        QCOMPARE(p.num("commission_pct"), 15.0);
        QCOMPARE(p.num("stock_qty"), 0.0);
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM stock_adjustments")->integer("n"), std::int64_t(0));
    }

    // Goes from an unreadable file through a cancelled choice to a large picture, all with the
    // same button. The first two must leave "No photo" in place. The file block for the junk
    // picture closes the file before the app reads it.
    void photo_is_stored_as_a_small_jpeg() {
        Screen s("Pharmacy / Clinic");
        const QString big = QString::fromStdString((s.env.dir / "big.png").string());
        QImage image(3000, 1500, QImage::Format_ARGB32);
        image.fill(QColor(200, 30, 30, 120));
        QVERIFY(image.save(big));
        const QString junk = QString::fromStdString((s.env.dir / "junk.jpg").string());
        {
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        QCOMPARE(s.w<QLabel>("add_photo")->text(), QString("No photo"));
        s.env.dialogs.files << junk;
        s.press("add_photo_choose");
        QCOMPARE(s.env.dialogs.warns.size(), 1);
        QVERIFY(s.env.dialogs.warns[0].startsWith("Could not read that image:\n"));
        QCOMPARE(s.w<QLabel>("add_photo")->text(), QString("No photo"));

        s.env.dialogs.files << QString();  // cancelled
        s.press("add_photo_choose");
        s.env.dialogs.files << big;
        s.press("add_photo_choose");
        QVERIFY(!s.w<QLabel>("add_photo")->pixmap().isNull());
        // The preview keeps the 2:1 shape of the picture: 88 wide gives 44 high.
        QCOMPARE(s.w<QLabel>("add_photo")->pixmap().size(), QSize(88, 44));
        s.field<QLineEdit>("name")->setText("Pictured");
        s.press("add_product_btn");
        QCOMPARE(s.w<QLabel>("add_photo")->text(), QString("No photo"));

        const QByteArray jpeg = QByteArray::fromBase64(
            QByteArray::fromStdString(q1("SELECT photo_b64 FROM products WHERE name = 'Pictured'")->text("photo_b64")));
        // The source was a PNG, so these leading bytes show that the picture was converted and not
        // just copied. The longer side is brought down to 800, so 3000 x 1500 divided by 3.75
        // gives 800 x 400.
        QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
        QImage stored;
        QVERIFY(stored.loadFromData(jpeg, "JPEG"));
        QCOMPARE(stored.size(), QSize(800, 400));
        // Transparency is laid on white, not black.
        QVERIFY(qGray(stored.pixel(400, 200)) > 100);

        // A small picture is kept at its size; "✕ Remove" forgets a chosen one.
        const QString small = QString::fromStdString((s.env.dir / "small.png").string());
        // The pixels are never filled in, which is fine because only the size is compared. The
        // last check converts the file directly and not through the form, as the form's choice has
        // just been removed.
        QImage(120, 300, QImage::Format_RGB32).save(small);
        s.env.dialogs.files << small;
        s.press("add_photo_choose");
        s.press("add_photo_remove");
        QCOMPARE(s.w<QLabel>("add_photo")->text(), QString("No photo"));
        QCOMPARE(QImage::fromData(QByteArray::fromBase64(photo_b64_of(small).toLatin1())).size(), QSize(120, 300));
    }

    // The file is written in binary mode so that the line ends stay exactly as given on each
    // platform, and the inner block closes it before the import starts. The answer no means that
    // existing products would not be topped up.
    void import_runs_with_progress_and_reports() {
        Screen s("General Retail");
        const auto path = s.env.dir / "products.csv";
        {
            std::ofstream out(path, std::ios::binary);
            out << "name,category,unit,cost_price,selling_price,stock_qty\r\n";
            for (int i = 0; i < 1200; ++i)
                out << "Item " << i << ",Food & Beverages,pcs,100,150," << (i % 3) << "\r\n";
            out << "Odd one,Gadgets,pcs,0,0,1\r\n";
        }
        s.env.dialogs.files << QString::fromStdString(path.string());
        s.env.dialogs.answers = {false};
        s.press("btn_import");
        QCOMPARE(s.env.dialogs.questions.size(), 1);
        QVERIFY(s.env.dialogs.questions[0].startsWith("Top up stock for products that ALREADY exist?"));
        // The button hands the work over and returns: the window shows progress while the rows are stored.
        auto* progress = qobject_cast<QProgressDialog*>(visible_window("import_progress"));
        QVERIFY(progress);
        QVERIFY(s.env.dialogs.infos.isEmpty());
        // The waiting macro runs the event loop, which lets the progress and the final report
        // reach the window. A plain comparison here would fail, because the import has only just
        // begun.
        QTRY_COMPARE_WITH_TIMEOUT(s.env.dialogs.infos.size(), 1, 60000);
        // 1200 regular rows and the odd one make 1201. Prices of 0 count as missing, and "Gadgets"
        // is not a standard category. Such a row is still imported and merely listed for checking.
        QCOMPARE(s.env.dialogs.infos[0],
                 QString("Imported 1201 new product(s); restocked 0; skipped 0.\n\n1 item(s) imported but need a "
                         "quick check (open Inventory to correct):\n• Odd one - missing selling price, missing "
                         "cost price, non-standard category"));
        QVERIFY(!visible_window("import_progress"));
        // The page was built afresh with the new products and categories.
        QCOMPARE(s.rows().size(), 1201);
        // "All", "Food & Beverages" and "Gadgets".
        QCOMPARE(s.w<QComboBox>("category_filter")->count(), 3);
    }

    // The progress window processes events inside its own update: the end of the import, arriving there, must not
    // delete the window under that update (a crash after "top up existing" on a real till).
    void import_whose_progress_and_end_arrive_together() {
        Screen s("General Retail");
        const auto path = s.env.dir / "together.csv";
        {
            std::ofstream out(path, std::ios::binary);
            out << "name,category,unit,cost_price,selling_price,stock_qty\r\n";
            for (int i = 0; i < 1000; ++i)
                out << "Line " << i << ",Food & Beverages,pcs,100,150,2\r\n";
        }
        // The same file is imported twice. The first pass creates 1000 products with 2 each, the
        // second finds them all and adds 2 more, which gives the 4000 checked at the end.
        for (bool restock : {false, true}) {
            s.env.dialogs.clear();
            s.env.dialogs.files << QString::fromStdString(path.string());
            s.env.dialogs.answers = {restock};
            s.press("btn_import");
            auto* run = s.app->findChild<ProductImportRun*>();
            QVERIFY(run);
            // Waits without running the event loop, which is what makes the events pile up. Do not
            // use run after the next line: the object goes away once the end of the import has
            // been handled.
            run->wait_for_rows();  // every progress step and the end now wait in the queue together
            QTRY_COMPARE_WITH_TIMEOUT(s.env.dialogs.infos.size(), 1, 60000);
            QCOMPARE(s.env.dialogs.infos[0], restock
                                                 ? QString("Imported 0 new product(s); restocked 1000; skipped 0.")
                                                 : QString("Imported 1000 new product(s); restocked 0; skipped 0."));
            // Waits for the run object to be gone before the next pass, so that findChild there
            // cannot return the old one.
            QTRY_VERIFY(!s.app->findChild<ProductImportRun*>());
            QVERIFY(!s.app->findChild<QProgressDialog*>("import_progress"));
        }
        QCOMPARE(q1("SELECT SUM(stock_qty) AS n FROM products")->num("n"), 4000.0);
    }

    // A cancelled file choice must stop before the top-up question. A file without a usable header
    // still ends in the normal report, with zero counts and the problem named, so the user is not
    // left with a progress window and no answer.
    void import_cancel_and_errors() {
        Screen s("General Retail");
        s.env.dialogs.files << QString();
        s.press("btn_import");
        QVERIFY(s.env.dialogs.questions.isEmpty());
        QVERIFY(!visible_window("import_progress"));

        const auto path = s.env.dir / "bad.csv";
        std::ofstream(path, std::ios::binary) << "title,price\r\nSugar,100\r\n";
        s.env.dialogs.files << QString::fromStdString(path.string());
        s.env.dialogs.answers = {true};
        s.press("btn_import");
        QTRY_COMPARE_WITH_TIMEOUT(s.env.dialogs.infos.size(), 1, 60000);
        QCOMPARE(s.env.dialogs.infos[0],
                 QString("Imported 0 new product(s); restocked 0; skipped 0.\n\nProblem: The file has no 'name' "
                         "column. Use the template."));
    }

    // The order of the parts matters. The CSV template is offered only while no workbook lies
    // beside the program, so it has to be checked before the workbook is written. A cancelled save
    // shows no message at all.
    void template_button() {
        Screen s("General Retail");
        s.env.dialogs.files << QString();
        s.press("btn_template");
        QVERIFY(s.env.dialogs.all().isEmpty());

        const QString csv = QString::fromStdString((s.env.dir / "t.csv").string());
        s.env.dialogs.files << csv;
        s.press("btn_template");
        QCOMPARE(s.env.dialogs.infos, QStringList{"Template saved:\n" + csv +
                                                  "\n\nFill it in (one product per row) and use 'Import from "
                                                  "CSV'."});
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(
            f.readAll().startsWith("name,category,unit,cost_price,selling_price,stock_qty,reorder_level,sku,vat,"
                                   "supplier,expiry_date,kind,commission\r\nSugar 1kg,"));

        // A workbook shipped beside the program is offered instead, and copied as it is.
        { std::ofstream(app_dir() / std::string(PRODUCT_TEMPLATE_XLSX), std::ios::binary) << "PK-workbook"; }
        s.env.dialogs.clear();
        const QString xlsx = QString::fromStdString((s.env.dir / "mine.xlsx").string());
        s.env.dialogs.files << xlsx;
        s.press("btn_template");
        QCOMPARE(s.env.dialogs.infos,
                 QStringList{"Excel template saved:\n" + xlsx +
                             "\n\nPick Category / Unit / Type from the drop-down menus, fill in your products,\nthen "
                             "Save As CSV and use 'Import from CSV'."});
        QFile copy(xlsx);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The content is not a real workbook, so finding it unchanged in the copy shows that the
        // file is copied byte for byte and never opened or converted.
        QCOMPARE(copy.readAll(), QByteArray("PK-workbook"));
    }

private:
    static QString photo_b64_of(const QString& path) { return photo_b64_from_image(QImage(path)); }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc file included at the end is needed and
// must come after the class. Without it the program would not link.
TARVELO_DESKTOP_TEST(InventoryPageTest);

}  // namespace tarvelo::testing

#include "inventory_page_test.moc"
