/*
 * Fills a fresh shop with a very large product list, walks through the Inventory page and its
 * barcode window with clicks and key presses, and saves a picture at several stops. Row counts are
 * checked along the way, so a list that drops or repeats rows fails the test even if nobody opens
 * the pictures. The catalogue goes into the database before the page is opened, and a typed count
 * is carried through a filter to see that it survives.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "app/app.h"
#include "app/builders.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "inventory/barcode_window.h"
#include "inventory/label_products_model.h"
#include "inventory/stock_take_model.h"
#include "inventory/stock_take_tab.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// 50,000 products in one statement, a third of them coded.
void big_catalogue() {
    in_transaction([] {
        // The recursive part stops after adding n = 50000. Numbers padded to five digits make name
        // order the same as number order, which the row positions used below rely on.
        ex("INSERT INTO products (name, category, selling_price, stock_qty, unit, sku, kind) "
           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 50000) "
           "SELECT 'Product ' || printf('%05d', n) || CASE n % 7 WHEN 0 THEN ' syrup' ELSE ' tabs' END, "
           "CASE n % 3 WHEN 0 THEN 'Supplements' ELSE 'Medicines & Health' END, 500 + n % 50 * 100, n % 90, 'pcs', "
           "CASE n % 3 WHEN 0 THEN printf('6%012d', n) ELSE '' END, 'Product' FROM c");
    });
}

}  // namespace

// The stock-take, movements and suppliers tabs and the barcode window over 50,000 products, for a person to look
// at. Runs only when TARVELO_SHOT_DIR names a folder.
class StockShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }
    // QVERIFY returns from this helper only: a picture that can't be saved marks the test failed,
    // but the caller goes on to the next one.
    static void shoot(QWidget* w, const QString& name) {
        settle();
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QVERIFY(w->grab().save(QDir(dir()).filePath(name)));
    }

private slots:
    void init() {
        if (dir().isEmpty())
            QSKIP("TARVELO_SHOT_DIR is not set");
    }

    void fifty_thousand_products() {
        DesktopDb env;
        // Typed counts outlive the page they were typed on, so any left by an earlier test are
        // dropped first.
        pending_stock_counts().clear();
        ready_shop();
        App app;
        set_setting("business_type", "Pharmacy / Clinic");
        sign_in(app, "admin", "secret1");
        big_catalogue();
        ex("INSERT INTO suppliers (name, contact_person, phone, email, supplies) VALUES "
           "('Acme Distributors', 'Grace', '0772 000111', 'orders@acme.example', 'Gloves, masks'), "
           "('Kampala Pharma', 'Moses', '0701 222333', '', 'Antibiotics')");
        app.resize(1366, 768);
        app.show();
        click(child<FlatButton>(app.sidebar(), "side_inventory"));
        auto* page = child<QWidget>(app.content(), "page_inventory");
        auto* tabs = child<QTabWidget>(page, "inventory_tabs");
        const auto show_tab = [&](const QString& title) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).trimmed() == title)
                    tabs->setCurrentIndex(i);
        };
        show_tab("Stock-take");
        auto* model = child<StockTakeTab>(page, "stocktake_tab")->model();
        QCOMPARE(model->rowCount(), 50000);
        // Counts are cells of the model, not one input box per product; this limit fails if the
        // page goes back to a widget per row.
        QVERIFY(page->findChildren<QLineEdit*>().size() < 50);
        QVERIFY(model->setData(model->index(1, StockTakeModel::COUNTED), "3", Qt::EditRole));
        shoot(&app, "stocktake_50k.png");
        auto* filter = child<QLineEdit>(page, "stocktake_filter");
        QTest::keyClicks(filter, "00007");
        // Only n = 7 has 00007 in its name. Codes don't count here: n = 72 has the code
        // 6000000000072, which would match too.
        QCOMPARE(model->rowCount(), 1);
        shoot(&app, "stocktake_filtered.png");
        filter->clear();
        QCOMPARE(model->index(1, StockTakeModel::COUNTED).data().toString(), QString("3"));
        show_tab("Stock Movements");
        QCOMPARE(child<QComboBox>(page, "adj_product")->count(), 50000);
        shoot(&app, "movements_50k.png");
        show_tab("Suppliers");
        shoot(&app, "suppliers.png");
        click(child<QWidget>(page, "btn_barcodes"));
        auto* win = qobject_cast<BarcodeWindow*>(visible_window("barcode_window"));
        QVERIFY(win);
        QCOMPARE(win->model()->rowCount(), 50000);
        // Row 2 is Product 00003, which has a code because 3 divides by 3; row 0, chosen further
        // down, is Product 00001 with an empty one.
        win->list()->selectionModel()->select(win->model()->index(2, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        shoot(win, "barcodes_50k_ean13.png");
        win->list()->selectionModel()->select(win->model()->index(0, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        shoot(win, "barcodes_50k_none.png");
        QTest::keyClicks(win->findChild<QLineEdit*>("barcode_filter"), "syrup");
        // Every seventh product is a syrup: 50000 / 7 is 7142 and a remainder.
        QCOMPARE(win->model()->rowCount(), 7142);
        shoot(win, "barcodes_50k_filtered.png");
        win->close();
    }
};

TARVELO_DESKTOP_TEST(StockShots);

}  // namespace tarvelo::testing

#include "stock_shots_test.moc"
