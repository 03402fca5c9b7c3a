/*
 * Drives the Inventory page through its own widgets and checks what reaches the database, the
 * lists, the exported files and the dialogs. Screen gives a test its own database and a signed-in
 * App with the page already open; a callback puts the products in before that, so the page loads
 * them. Dialogs are scripted: answers, texts and file names are queued in env.dialogs before the
 * action that asks for them, and the messages shown are read back from there afterwards. Counts
 * typed in the stock-take are shared state outside the page, so Screen clears them at the start.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include "app/app.h"
#include "app/builders.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "inventory/barcode_preview.h"
#include "inventory/barcode_window.h"
#include "inventory/label_products_model.h"
#include "inventory/stock_take_model.h"
#include "inventory/stock_take_tab.h"
#include "selling/sales.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Returns the new row's id. The default sku is SQL NULL, which is a different case from a sku of
// blanks; the barcode test uses both.
std::int64_t put(const std::string& name, double stock, const std::string& category = "Medicines & Health",
                 const Value& sku = nullptr, const std::string& kind = "Product", double price = 1500) {
    return *ex(
        "INSERT INTO products (name, category, selling_price, stock_qty, unit, sku, kind) "
        "VALUES (?, ?, ?, ?, 'pcs', ?, ?)",
        {name, category, price, stock, sku, kind});
}

// The row is used without a check, so the id must exist.
double stock_of(std::int64_t id) {
    return q1("SELECT stock_qty FROM products WHERE id = ?", {id})->num("stock_qty");
}

}  // namespace

// Each test function builds its own Screen, so no test depends on rows or settings written by
// another.
class StockTabsTest : public QObject {
    Q_OBJECT

    struct Screen {
        // Declared before app so that it is destroyed after it; the App is gone before its
        // database goes.
        DesktopDb env;
        std::unique_ptr<App> app;
        // The order matters: stock runs after sign-in but before open(), so the page is built with
        // the rows already there. An empty function is skipped, which leaves a shop without test
        // products.
        explicit Screen(const std::function<void()>& stock = {}, const char* trade = "Pharmacy / Clinic") {
            pending_stock_counts().clear();
            ready_shop();
            app = std::make_unique<App>();
            set_setting("business_type", trade);
            sign_in(*app, "admin", "secret1");
            if (stock)
                stock();
            open();
        }
        ~Screen() { app.reset(); }
        void open() { click(child<FlatButton>(app->sidebar(), "side_inventory")); }
        // Looked up afresh on every call, because a rebuild replaces the page and its widgets. A
        // pointer taken before a rebuild must not be used after it.
        QWidget* page() { return child<QWidget>(app->content(), "page_inventory"); }
        template <typename T>
        T* w(const char* name) {
            return child<T>(page(), name);
        }
        QTabWidget* tabs() { return w<QTabWidget>("inventory_tabs"); }
        // Tab titles are padded with spaces, hence the trim. A title that matches nothing leaves
        // the current tab as it is, without failing.
        void show_tab(const QString& title) {
            for (int i = 0; i < tabs()->count(); ++i)
                if (tabs()->tabText(i).trimmed() == title)
                    tabs()->setCurrentIndex(i);
        }
        StockTakeModel* counts() { return w<StockTakeTab>("stocktake_tab")->model(); }
        // Types a count into the row of the product named.
        void type_count(const QString& name, const QString& text) {
            // Only rows that pass the current filter are searched, and the first one with the name
            // is taken. QVERIFY and QFAIL leave this helper alone, so a test with a missing row
            // carries on and is reported as failed.
            auto* m = counts();
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->index(r, 0).data().toString() == name) {
                    QVERIFY(m->setData(m->index(r, StockTakeModel::COUNTED), text, Qt::EditRole));
                    return;
                }
            QFAIL(qPrintable("no row " + name));
        }
        // One string per visible row: name, system figure with its unit, typed count. "Bandage|4
        // pcs|" has nothing typed.
        QStringList stock_rows() {
            QStringList out;
            auto* m = counts();
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->index(r, 0).data().toString() + "|" + m->index(r, 1).data().toString() + "|" +
                           m->index(r, 2).data().toString();
            return out;
        }
        // Reads the table from the top down, so the result also shows the order in which movements
        // are listed.
        QStringList log() {
            QStringList out;
            auto* t = w<QTreeWidget>("movements_table");
            for (int i = 0; i < t->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < t->columnCount(); ++c)
                    cells << t->topLevelItem(i)->text(c);
                out << cells.join("|");
            }
            return out;
        }
    };

private slots:
    void tabs_in_their_order() {
        Screen s;
        QStringList titles;
        for (int i = 0; i < s.tabs()->count(); ++i)
            titles << s.tabs()->tabText(i);
        // The titles are compared untrimmed, so the padding is checked along with the order.
        QCOMPARE(titles, (QStringList{"  Products  ", "  Add Product  ", "  Stock-take  ", "  Stock Movements  ",
                                      "  Suppliers  ", "  📄 Purchase orders  ", "  Expenses  ", "  💊 Pharmacy  "}));
    }

    void stock_take_lists_counts_and_applies_only_typed_rows() {
        std::int64_t a = 0, b = 0, c = 0, d = 0;
        Screen s([&] {
            a = put("Amoxicillin 500mg", 10);
            b = put("Bandage", 4, "Consumables");
            c = put("Cotton wool", 2.5, "Consumables");
            d = put("Zinc", 7, "Supplements");
            // With an empty unit the figure must stand alone, "7" with no space after it.
            ex("UPDATE products SET unit = '' WHERE id = ?", {d});
            put("Old stock", 3);
            ex("UPDATE products SET active = 0 WHERE name = 'Old stock'");
        });
        s.show_tab("Stock-take");
        // Rows are sorted by category and then by name, so Bandage and Cotton wool (Consumables)
        // come before Amoxicillin. The inactive product is left out.
        QCOMPARE(s.stock_rows(),
                 (QStringList{"Bandage|4 pcs|", "Cotton wool|2.5 pcs|", "Amoxicillin 500mg|10 pcs|", "Zinc|7|"}));
        auto* tab = s.w<StockTakeTab>("stocktake_tab");
        // Only blanks: nothing to apply.
        s.type_count("Bandage", "   ");
        // Blanks count as nothing typed, so _apply stops with a message before it asks for
        // confirmation.
        tab->_apply();
        QCOMPARE(s.env.dialogs.infos.last(), QString("Type at least one counted quantity."));
        QVERIFY(s.env.dialogs.questions.isEmpty());

        // The system figure for three, a new one for one, and one that is no number (skipped).
        s.type_count("Bandage", "4");
        s.type_count("Cotton wool", "2.5");
        s.type_count("Zinc", "7");
        // The model must accept this text as typed, since type_count checks setData; the 7 on the
        // next line replaces it before anything is applied.
        s.type_count("Amoxicillin 500mg", "1,0");
        s.type_count("Amoxicillin 500mg", "7");
        // A filter and a rebuild of the page keep what was typed.
        s.w<QLineEdit>("stocktake_filter")->setText("zin");
        QCOMPARE(s.stock_rows(), (QStringList{"Zinc|7|7"}));
        // The rebuilt page starts without the filter, so all four rows are back, and they take
        // their typed counts from the shared store.
        s.app->_rerender("inventory");
        s.show_tab("Stock-take");
        QCOMPARE(s.stock_rows(),
                 (QStringList{"Bandage|4 pcs|4", "Cotton wool|2.5 pcs|2.5", "Amoxicillin 500mg|10 pcs|7", "Zinc|7|7"}));
        // Saying no must leave both the stock and the typed counts alone; the second _apply below
        // works without typing anything again.
        s.env.dialogs.answers = {false};
        s.w<StockTakeTab>("stocktake_tab")->_apply();
        // The question counts the rows with a typed figure, 4, while the closing message counts
        // those whose stock changed, 1.
        QCOMPARE(s.env.dialogs.questions.last(),
                 QString("Apply stock-take to 4 product(s)? Stock will be set to the counted figures."));
        QCOMPARE(stock_of(a), 10.0);
        s.env.dialogs.answers = {true};
        s.w<StockTakeTab>("stocktake_tab")->_apply();
        QCOMPARE(s.env.dialogs.infos.last(), QString("Stock-take applied. 1 product(s) adjusted."));
        // Only Amoxicillin differs from its system figure, 7 against 10; the other three have a
        // difference of 0 and are not counted as adjusted.
        QCOMPARE(stock_of(a), 7.0);
        QCOMPARE(stock_of(b), 4.0);
        QCOMPARE(q1("SELECT notes FROM stock_adjustments")->text("notes"), "Physical count by admin");
        // The page was rebuilt on its first tab, and the applied counts are gone.
        QCOMPARE(s.tabs()->currentIndex(), 0);
        s.show_tab("Stock-take");
        QCOMPARE(s.stock_rows(),
                 (QStringList{"Bandage|4 pcs|", "Cotton wool|2.5 pcs|", "Amoxicillin 500mg|7 pcs|", "Zinc|7|"}));
        (void)c;
    }

    // A sale on another till between the list being drawn and the count being applied stays sold.
    void a_sale_while_counting_is_not_lost() {
        std::int64_t id = 0;
        Screen s([&] { id = put("Panadol", 20); });
        s.show_tab("Stock-take");
        s.type_count("Panadol", "18");  // two missing on the shelf, against the 20 shown
        ex("UPDATE products SET stock_qty = stock_qty - 5 WHERE id = ?", {id});  // the other till's sale
        s.env.dialogs.answers = {true};
        s.w<StockTakeTab>("stocktake_tab")->_apply();
        // The count is applied as a difference from the figure shown: 18 - 20 = -2, and 20 - 5 - 2
        // = 13. Writing the 18 itself would bring the five sold ones back into stock.
        QCOMPARE(stock_of(id), 13.0);
    }

    void adjustments_and_the_log() {
        std::int64_t gauze = 0, twin2 = 0;
        Screen s([&] {
            gauze = put("Gauze", 4);
            put("Twin", 1);
            twin2 = put("Twin", 1);
        });
        s.show_tab("Stock Movements");
        // This pointer and those below are used across all the clicks that follow, which works
        // because applying an adjustment leaves the page in place, unlike applying a stock-take.
        auto* product = s.w<QComboBox>("adj_product");
        QStringList names;
        for (int i = 0; i < product->count(); ++i)
            names << product->itemText(i);
        // Products that share a name are told apart by their id. The numbers rely on a fresh
        // database, where Gauze gets id 1 and the Twins 2 and 3.
        QCOMPARE(names, (QStringList{"Gauze", "Twin (#2)", "Twin (#3)"}));
        QStringList types;
        auto* type = s.w<QComboBox>("adj_type");
        for (int i = 0; i < type->count(); ++i)
            types << type->itemText(i);
        QCOMPARE(types, (QStringList{"Purchase / Receiving", "Correction", "Damaged / Write-off", "Return to supplier",
                                     "Transfer out", "Transfer in", "Opening Stock"}));
        auto* qty = s.w<QLineEdit>("adj_qty");
        auto* notes = s.w<QLineEdit>("adj_notes");
        auto* apply = s.w<QWidget>("adj_apply");
        // -10 on 4 leaves 0 and logs -10.
        type->setCurrentText("Correction");
        // No product has been picked yet, so the adjustment goes to the first entry, Gauze.
        qty->setText("-10");
        notes->setText("recount");
        click(apply);
        QCOMPARE(stock_of(gauze), 0.0);
        QCOMPARE(qty->text(), QString());
        QCOMPARE(notes->text(), QString());
        // A write-off typed as +5 raises stock by 5; 1,000 adds a thousand.
        type->setCurrentText("Damaged / Write-off");
        qty->setText("+5");
        click(apply);
        type->setCurrentText("Purchase / Receiving");
        qty->setText("1,000");
        click(apply);
        // The sign typed decides the direction, not the type: 0 + 5 + 1000. The comma in 1,000
        // separates thousands.
        QCOMPARE(stock_of(gauze), 1005.0);
        // Letters and 0 do nothing, without a message.
        qty->setText("abc");
        click(apply);
        qty->setText("0");
        click(apply);
        // The list covers the whole test so far, so the adjustments that succeeded must have been
        // silent too.
        QCOMPARE(s.env.dialogs.all(), QStringList());
        // The second Twin is chosen by id, not by name.
        product->setCurrentIndex(2);
        // The type is still Purchase / Receiving from before, which is what the log below shows
        // for this row.
        qty->setText("2");
        click(apply);
        QCOMPARE(stock_of(twin2), 3.0);
        QCOMPARE(stock_of(twin2 - 1), 1.0);
        // The newest movement comes first. The log uses the plain product name without its number,
        // and writes a plus sign before quantities that add stock.
        QCOMPARE(
            s.log(),
            (QStringList{"2025-01-31|Twin|Purchase / Receiving|+2|", "2025-01-31|Gauze|Purchase / Receiving|+1000|",
                         "2025-01-31|Gauze|Damaged / Write-off|+5|", "2025-01-31|Gauze|Correction|-10|recount"}));
        // The export holds every movement, plain quantities.
        const QString file = QDir(QString::fromStdString(s.env.dir.string())).filePath("moves.csv");
        s.env.dialogs.files = {file};
        click(s.w<QWidget>("movements_export"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Unlike the log on screen, the file has no plus sign, so a spreadsheet or another program
        // gets bare numbers.
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QString("date,product,type,qty,notes\r\n2025-01-31,Twin,Purchase / Receiving,2,\r\n"
                         "2025-01-31,Gauze,Purchase / Receiving,1000,\r\n2025-01-31,Gauze,Damaged / Write-off,5,\r\n"
                         "2025-01-31,Gauze,Correction,-10,recount\r\n"));
    }

    void log_shows_300_and_export_holds_all() {
        Screen s([] {
            const auto id = put("Busy", 0);
            // One transaction makes this a single commit in place of 320.
            in_transaction([&] {
                for (int i = 0; i < 320; ++i)
                    ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty) "
                       "VALUES (?, 'Busy', '2025-01-01', 'Purchase', 1)",
                       {id});
            });
        });
        s.show_tab("Stock Movements");
        QCOMPARE(s.log().size(), 300);
        const QString file = QDir(QString::fromStdString(s.env.dir.string())).filePath("all.csv");
        s.env.dialogs.files = {file};
        click(s.w<QWidget>("movements_export"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // 320 movements and the header line, each ended by CRLF. The limit of 300 applies to the
        // table only.
        QCOMPARE(f.readAll().count("\r\n"), 321);
    }

    void suppliers_are_saved_refused_and_deleted() {
        Screen s;
        s.show_tab("Suppliers");
        auto* name = s.w<QLineEdit>("sup_name");
        auto* phone = s.w<QLineEdit>("sup_phone");
        auto* save = s.w<QPushButton>("sup_save");
        click(save);
        QCOMPARE(s.env.dialogs.warns.last(), QString("Enter a supplier name."));
        // The spaces around the name are dropped before saving; the table below shows plain ACME.
        name->setText("  ACME  ");
        phone->setText("0772 000111");
        s.w<QLineEdit>("sup_supplies")->setText("Gloves, masks");
        click(save);
        QCOMPARE(name->text(), QString());
        QCOMPARE(phone->text(), QString());
        // Names are compared without regard to case, so Acme clashes with the saved ACME and adds
        // no row.
        name->setText("Acme");
        click(save);
        QCOMPARE(s.env.dialogs.warns.last(), QString("A supplier named 'Acme' already exists."));
        name->setText("Beta Pharma");
        click(save);
        auto* table = s.w<QTreeWidget>("suppliers_table");
        QCOMPARE(table->topLevelItemCount(), 2);
        QCOMPARE(table->topLevelItem(0)->text(0), QString("ACME"));
        QCOMPARE(table->topLevelItem(0)->text(2), QString("0772 000111"));
        QCOMPARE(table->topLevelItem(0)->text(4), QString("Gloves, masks"));
        // The table has rows but none is selected, so the delete is refused without a question.
        click(s.w<QWidget>("sup_delete"));
        QCOMPARE(s.env.dialogs.infos.last(), QString("Select a supplier first."));
        table->setCurrentItem(table->topLevelItem(0));
        s.env.dialogs.answers = {true};
        click(s.w<QWidget>("sup_delete"));
        QCOMPARE(s.env.dialogs.questions.last(), QString("Delete this supplier?"));
        // The same table widget is refilled after the delete, so the pointer taken earlier still
        // holds.
        QCOMPARE(table->topLevelItemCount(), 1);
        QCOMPARE(table->topLevelItem(0)->text(0), QString("Beta Pharma"));
    }

    void barcode_window_previews_generates_and_prints() {
        // Four kinds of product: a full EAN-13, a code with letters that can only be drawn as Code
        // 128, a code of blanks that counts as none, and a service, which the window leaves out.
        Screen s([] {
            put("Panadol", 12, "Medicines & Health", "5012345678900");
            put("Cough syrup", 3, "Medicines & Health", "ABC-123");
            put("Gauze", 5, "Consumables", "  ");
            put("Consultation", 0, "Services", nullptr, "Service");
        });
        click(s.w<QWidget>("btn_barcodes"));
        auto* win = qobject_cast<BarcodeWindow*>(visible_window("barcode_window"));
        QVERIFY(win);
        QCOMPARE(win->windowTitle(), QString("Product barcodes"));
        auto* m = win->model();
        QCOMPARE(m->rowCount(), 3);
        // Sorted by name alone, regardless of category: Cough syrup is row 0, Gauze row 1 and
        // Panadol row 2. The select() calls below depend on these positions.
        QCOMPARE(m->index(0, 0).data().toString(), QString("Cough syrup"));
        QCOMPARE(m->index(1, 1).data().toString(), QString("— none yet —"));
        QCOMPARE(m->index(2, 2).data().toString(), QString("1,500"));
        auto select = [&](int row) {
            win->list()->selectionModel()->select(m->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        };
        select(2);
        QVERIFY(win->preview()->bars().ean13);
        QCOMPARE(win->findChild<QLabel*>("barcode_preview_name")->text(), QString("Panadol"));
        QCOMPARE(win->findChild<QLabel*>("barcode_preview_price")->text(), QString("UGX 1,500"));
        select(1);
        QVERIFY(!win->preview()->has_code());
        select(0);
        QVERIFY(!win->preview()->bars().ean13);
        // Drawn: the EAN-13's first guard bar starts 27 pixels in and runs 66 pixels; Code 128 is centred.
        select(2);
        // The positions below are pixels of the grabbed image, so they hold at a device pixel
        // ratio of 1.
        const QImage ean = win->preview()->grab().toImage();
        // Black here and white one pixel to the left together fix the edge of the first bar.
        QCOMPARE(ean.pixelColor(27, 40), QColor(Qt::black));
        QCOMPARE(ean.pixelColor(26, 40), QColor(Qt::white));
        QCOMPARE(ean.pixelColor(28, 70), QColor(Qt::black));              // guard, longer
        QCOMPARE(ean.pixelColor(27 + 3 * 3 + 4, 66), QColor(Qt::white));  // an ordinary bar ends at 64

        // Filter: name contains, ignoring case.
        win->findChild<QLineEdit*>("barcode_filter")->setText(" SYR ");
        // The spaces around the typed text are ignored as well.
        QCOMPARE(m->rowCount(), 1);
        // All three rows must be back, or row 1 would not be Gauze in the next step.
        win->findChild<QLineEdit*>("barcode_filter")->clear();

        // Emptied so that the failure text below lists only the dialogs raised while generating.
        s.env.dialogs.clear();
        select(1);
        QVERIFY(!win->preview()->has_code());
        win->_generate_missing();
        // The new code shows in the list and, with the row still selected, in the preview.
        QVERIFY2(win->preview()->has_code(), qPrintable(s.env.dialogs.all().join(" / ")));
        QVERIFY(win->list()->selectionModel()->isRowSelected(1, {}));
        QCOMPARE(s.env.dialogs.infos.last(),
                 QString("Generated barcodes for 1 product(s) that had none. They are saved permanently."));
        // The last digit is the EAN-13 check digit: 200000000003 gives 2 + 3 x 3 = 11, and 9 more
        // makes 20.
        QCOMPARE(m->index(1, 1).data().toString(), QString("2000000000039"));

        // Labels with no printer set: the failure is shown, nothing else changes.
        win->list()->selectionModel()->clearSelection();
        win->_print_labels();
        QCOMPARE(s.env.dialogs.infos.last(), QString("Select one or more products (Cmd/Ctrl-click for several)."));
        select(0);
        s.env.dialogs.texts = {"3"};
        win->_print_labels();
        QCOMPARE(s.env.dialogs.warns.last(),
                 QString("Could not print: Labels need a thermal receipt printer (Bluetooth or USB)."));
        QCOMPARE(s.env.dialogs.prompts.last(), QString("Labels per product?"));
        // The number is checked before the printer: 3 got as far as the printer message, while 101
        // is stopped at the range.
        s.env.dialogs.texts = {"101"};
        win->_print_labels();
        QCOMPARE(s.env.dialogs.warns.last(), QString("Labels per product must be a whole number from 1 to 100."));
    }
};

// main() finds the class through desktop_tests(); TARVELO_DESKTOP_CLASS has to match its name
// without the namespace.
TARVELO_DESKTOP_TEST(StockTabsTest);

}  // namespace tarvelo::testing

#include "stock_tabs_test.moc"
