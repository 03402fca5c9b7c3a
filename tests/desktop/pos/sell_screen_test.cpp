/*
 * Works the selling screen as a cashier does: search, scan, cart buttons, function keys, held
 * sales, discount, barcode linking and photos. A Till seeds the shop, signs in and opens the page;
 * a case then acts through its helpers and reads the cart in App, the labels and the messages
 * recorded in env.dialogs. Key timing comes from g_now, which replaces the clock of BarcodeWedge,
 * so a case decides whether typing looks like a scanner or a person. Settings and rows that the
 * page reads while it is built must be written in the function passed to Till.
 */
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include "app/app.h"
#include "app/builders.h"
#include "desktop/desktop_test.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "pos/barcode_wedge.h"
#include "pos/checkout.h"
#include "pos/pos_page.h"
#include "pos/sell_screen.h"
#include "selling/cart.h"
#include "selling/stock.h"
#include "support/test_support.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;
using namespace std::chrono_literals;

namespace {

// Key presses happen at moments the test chooses.
BarcodeWedge::TimePoint g_now;

// Ids of the seeded products, for cases that change a row or look up a pending stewardship
// decision by product.
struct Shop {
    std::int64_t panadol, amoxil, massage, vitamin, syrup, cough, old_stock;
};

// The row goes in with stock 0. Goods get their quantity from a lot in stocked(), while a service
// such as Massage stays at 0.
std::int64_t product(const char* name, double price, double stock, const char* sku, const char* generic = "",
                     const char* drug_class = "OTC", const char* kind = "Product", Value reorder = Value(5.0),
                     int vat = 1) {
    return *ex("INSERT INTO products (name, selling_price, stock_qty, sku, generic_name, drug_class, kind, "
               "reorder_level, vat_applicable, unit, active) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, 'pcs', 1)",
               {name, price, sku, generic, drug_class, kind, reorder, vat}) +
           0 * static_cast<std::int64_t>(stock);
}

// Stock arrives as lots, as at a real till.
std::int64_t stocked(const char* name, double price, double stock, const char* sku, const char* generic = "",
                     const char* drug_class = "OTC", Value reorder = Value(5.0)) {
    // The product is created empty and the quantity follows as one lot, named after the first
    // three letters: "Panadol 500mg" gets lot B-Pan. A quantity of 0 adds no lot.
    const auto id = product(name, price, 0, sku, generic, drug_class, "Product", reorder);
    if (stock > 0)
        add_batch(id, stock, "B-" + std::string(name).substr(0, 3), "2027-06-30");
    return id;
}

// The numbers are picked for the edges. Panadol has 3 in stock and a level of 1, Vitamin C has 4
// and a level of 5, Zinc syrup has no level of its own, and Massage is a service without stock.
// Changing one of them shifts the expected counts, colours and warnings in several cases.
Shop seed_shop() {
    Shop s{};
    s.panadol = stocked("Panadol 500mg", 1000, 3, "6001234567890", "Paracetamol", "OTC", Value(1.0));
    s.amoxil = stocked("Amoxil 250mg caps", 2500, 50, "5012345678900", "Amoxicillin", "POM");
    s.massage = product("Massage", 20000, 0, "", "", "OTC", "Service");
    s.vitamin = stocked("Vitamin C", 1500, 4, "OLD1", "Ascorbic acid");
    s.syrup = stocked("Zinc syrup", 3000, 10, "ABC", "", "OTC", Value());
    s.cough = stocked("Codeine linctus", 4000, 10, "7001", "", "Controlled");
    s.old_stock = stocked("Old stock item", 100, 5, "4444444");
    // Switched off only after it was stocked. It keeps its code 4444444, which a later case tries
    // to give to another product.
    ex("UPDATE products SET active = 0 WHERE id = ?", {s.old_stock});
    return s;
}

// Signs in and opens the point of sale in a window that is on screen and active, as at the till.
struct Till {
    DesktopDb env;
    Shop shop;
    App* app = nullptr;

    // The function runs after the seeding and before the window exists, so it can change seeded
    // rows as well as settings, and the page is built with the result.
    explicit Till(const std::function<void()>& before = {}) {
        ready_shop();
        shop = seed_shop();
        if (before)
            before();
        // From here the wedge's time moves only when a case adds to g_now, so the gaps between
        // keys are exact however slowly the machine runs.
        g_now = BarcodeWedge::TimePoint{} + 1000s;
        BarcodeWedge::time_source() = [] { return g_now; };
        // This answer hook is static and shared by all screens, so it is cleared here and again at
        // the end.
        SellScreen::photo_confirm_answer() = nullptr;
        app = new App;
        sign_in(*app, "admin", "secret1");
        app->_select("🛒  Point of Sale", "pos");
        app->show();
        app->activateWindow();
        // Focus and key presses depend on an active window, so the case waits for it before it
        // goes on.
        QVERIFY(QTest::qWaitForWindowActive(app));
        settle();
    }
    ~Till() {
        // The window first: it owns pop-ups (drop-down lists) that are top-level windows of their own.
        delete app;
        // Lets what the closing window left behind finish while the test clock is still in place.
        settle();
        // The time source is shared too: left alone, it would hand a frozen clock to whatever runs
        // next in this process.
        BarcodeWedge::time_source() = [] { return std::chrono::steady_clock::now(); };
        SellScreen::photo_confirm_answer() = nullptr;
    }

    // Looked up at each call because _rerender builds a new page. A pointer kept from before a
    // rebuild must not be used after it.
    SellScreen* screen() { return child<SellScreen>(app, "sell_screen"); }
    template <typename T>
    T* w(const char* name) {
        return child<T>(app, name);
    }
    // A copy of the lines at this moment. A case has to call it again after a change, since the
    // earlier copy does not follow.
    std::vector<CartLine> cart() const { return app->cart.lines(); }
    // Types at a fixed gap between keys into a field that has the focus, then Return after `ret`.
    void activate(QWidget* window) {
        if (!window->isActiveWindow()) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
    }
    // Moves the clock before each key, the first included, and once more before the closing key. A
    // 13-digit code at 8 ms with a 20 ms Return therefore takes 13 x 8 + 20 = 124 ms of test time.
    // Characters go through toLatin1(), so the text must be Latin-1.
    void type(QWidget* field, const QString& text, std::chrono::milliseconds gap, std::chrono::milliseconds ret,
              Qt::Key end = Qt::Key_Return) {
        activate(field->window());
        field->setFocus();
        // Without the focus the keys would test nothing, so a failure here ends the typing at
        // once.
        QCOMPARE(QApplication::focusWidget(), field);
        for (QChar c : text) {
            g_now += gap;
            QTest::keyClick(field, c.toLatin1());
        }
        g_now += ret;
        QTest::keyClick(field, end);
        QCoreApplication::processEvents();
        settle();
    }
    // The pace of a hand scanner: 8 ms between keys and Return 20 ms after the last one.
    void scanner(QWidget* field, const QString& code) { type(field, code, 8ms, 20ms); }
    // Sets the text in one go without key events, so the wedge has nothing to time and g_now stays
    // where it is.
    void search(const QString& text) {
        auto* s = w<QLineEdit>("pos_search");
        s->setFocus();
        s->setText(text);
    }
    // Sends the key to the widget with the focus, as a real keyboard would, and to the window when
    // nothing has it. That way a function key is tested from inside an input field.
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        activate(app);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : app;
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
        settle();
    }
};

QString money_ugx(const char* amount) {
    return QString("UGX ") + amount;
}

}  // namespace

class SellScreenTest : public QObject {
    Q_OBJECT
private slots:
    void page_has_sell_invoices_customers_and_debtors_tabs_and_lists_stocked_products() {
        Till t;
        auto* tabs = t.w<QTabWidget>("pos_tabs");
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(0), QString("  Sell  "));
        QCOMPARE(tabs->tabText(1), QString("  Invoices  "));
        QCOMPARE(tabs->tabText(2), QString("  Customers  "));
        // The seeded shop has no credit sales, so the title carries no number.
        QCOMPARE(tabs->tabText(3), QString("  📒 Debtors  "));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(t.w<QLabel>("page_header")->text(), QString("🛒  Point of Sale"));
        QCOMPARE(t.w<QLabel>("pos_company")->text(), QString("Kampala Chemists"));
        QCOMPARE(t.w<QLabel>("pos_user_chip")->text(), QString("Administrator"));
        // The test clock stands at a fixed moment, which is why the exact second can be compared.
        QCOMPARE(t.w<QLabel>("pos_clock")->text(), QString("10:00:00   31 Jan 2025"));
        QCOMPARE(t.w<FlatButton>("pos_fkey_F12")->text(), QString("F12/Ctrl+9  Pay"));
        // In stock or a service, by name; the inactive product is not offered.
        auto* s = t.screen();
        QStringList names;
        for (int i = 0; i < s->listed_count(); ++i)
            names << QString::fromStdString(s->listed_row(i).text("name"));
        QCOMPARE(names, (QStringList{"Amoxil 250mg caps", "Codeine linctus", "Massage", "Panadol 500mg", "Vitamin C",
                                     "Zinc syrup"}));
        QCOMPARE(s->highlighted_row(), 0);
        QCOMPARE(QApplication::focusWidget(), t.w<QLineEdit>("pos_scan"));
        QCOMPARE(t.w<QLabel>("pos_total")->text(), QString("UGX 0"));
    }

    void clock_ticks_and_stewardship_column_follows_the_setting() {
        {
            // Each Till has its own block, so the first window and its database are gone before
            // the second is set up.
            Till t;
            QVERIFY(t.app->findChild<QWidget*>("steward_panel"));  // a pharmacy has stewardship on
            // 65 seconds after 10:00:00 is 10:01:05. The label is refreshed by a direct call, so
            // the case need not wait for a timer.
            advance_test_clock(std::chrono::seconds(65));
            t.screen()->tick_clock();
            QCOMPARE(t.w<QLabel>("pos_clock")->text(), QString("10:01:05   31 Jan 2025"));
        }
        {
            // The setting is written before the page is built. The column itself stays; only the
            // panel in it is missing.
            Till t([] { set_setting("steward_mode", "off"); });
            QVERIFY(!t.app->findChild<QWidget*>("steward_panel"));
            QVERIFY(t.app->findChild<QWidget*>("steward_column"));
        }
    }

    void compact_layout_acts_on_the_last_line() {
        // Set before the Till and released after it, so the page is built and taken down with the
        // variable in place.
        ScopedEnv preview("TARVELO_WIN_PREVIEW", "1");
        Till t;
        auto* s = t.screen();
        t.search("amox");
        s->_cart_add(s->listed_row(0), 1);
        QCOMPARE(s->selected_line(), 0);  // with nothing chosen, the last line is chosen and in view
        t.search("vitamin");
        s->_cart_add(s->listed_row(0), 1);
        // Takes away the choice that adding made, so that the button has to fall back on the last
        // line, Vitamin C, which goes from 1 to 2.
        t.w<QTreeWidget>("pos_cart")->clearSelection();
        click(t.w<QPushButton>("pos_plus"));  // no line chosen: the last one
        QCOMPARE(t.cart()[1].qty, 2.0);
        QVERIFY(t.env.dialogs.infos.isEmpty());
        t.w<QTreeWidget>("pos_cart")->clearSelection();
        // clearSelection() leaves the current item in place, so that is reset as well; otherwise a
        // line could still count as chosen.
        t.w<QTreeWidget>("pos_cart")->setCurrentItem(nullptr);
        s->_void_line();  // Void never guesses
        QCOMPARE(t.cart().size(), std::size_t(2));
        // The quantity button falls back on the last line as well, and a quantity of 0 removes it:
        // Vitamin C goes and Amoxil stays.
        t.env.dialogs.texts = QStringList{"0"};
        click(t.w<QPushButton>("pos_qty_line"));
        QCOMPARE(t.cart().size(), std::size_t(1));
        QCOMPARE(t.cart()[0].product_name, std::string("Amoxil 250mg caps"));
    }

    void low_stock_rows_are_red_with_a_warning_sign() {
        Till t;
        auto* list = t.w<QTreeView>("pos_products");
        auto* model = list->model();
        struct Case {
            const char* name;
            QString stock;
            bool red;
        } cases[] = {
            {"Vitamin C", "4 ⚠", true},     // 4 at or below its level of 5
            {"Panadol 500mg", "3", false},  // level 1
            {"Zinc syrup", "10", false},    // no level set: 5
            {"Massage", "0", false},        // services never run out
            {"Amoxil 250mg caps", "50", false},
        };
        // Rows are found by name, so the cases do not depend on the sorting. A name that is not
        // listed leaves row at -1 and fails with that name.
        for (const auto& c : cases) {
            int row = -1;
            for (int i = 0; i < model->rowCount(); ++i)
                if (model->index(i, 0).data().toString() == c.name)
                    row = i;
            QVERIFY2(row >= 0, c.name);
            QCOMPARE(model->index(row, 2).data().toString(), c.stock);
            const QVariant fg = model->index(row, 0).data(Qt::ForegroundRole);
            // A row without a colour of its own returns an invalid value, so validity is tested
            // before the colour.
            QCOMPARE(fg.isValid() && fg.value<QColor>() == QColor("#C0392B"), c.red);
        }
        QCOMPARE(model->index(0, 1).data().toString(), QString("2,500"));
        // The stripes fall on the odd rows: row 0 has no background of its own and row 1 has the
        // stripe colour.
        QVERIFY(!model->index(0, 0).data(Qt::BackgroundRole).isValid());
        QCOMPARE(model->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(ZEBRA));
    }

    void search_by_name_or_generic_then_add_with_quantity() {
        Till t;
        auto* s = t.screen();
        // The spaces around the word and the capitals must make no difference to the match.
        t.search("  AMOX ");  // the generic name Amoxicillin, whatever the case
        QCOMPARE(s->listed_count(), 1);
        QCOMPARE(s->listed_row(0).text("name"), std::string("Amoxil 250mg caps"));
        t.search("paracet");
        QCOMPARE(s->listed_count(), 1);
        t.search("zzz");
        QCOMPARE(s->listed_count(), 0);
        QTest::keyClick(t.w<QLineEdit>("pos_search"), Qt::Key_Return);  // nothing to add
        QVERIFY(t.app->cart.empty());

        t.search("in");  // Amoxil (Amoxicillin), Codeine linctus, Vitamin C, Zinc syrup
        QCOMPARE(s->listed_count(), 4);
        QCOMPARE(s->highlighted_row(), 0);
        // The four matches are listed by name, so one step down from Amoxil lands on Codeine
        // linctus.
        QTest::keyClick(t.w<QLineEdit>("pos_search"), Qt::Key_Down);
        QCOMPARE(s->highlighted_row(), 1);
        QCOMPARE(t.w<QLineEdit>("pos_search")->text(), QString("in"));  // arrows move the highlight only
        t.w<QSpinBox>("pos_qty")->setValue(2);
        QTest::keyClick(t.w<QLineEdit>("pos_search"), Qt::Key_Return);
        auto cart = t.cart();
        QCOMPARE(cart.size(), std::size_t(1));
        QCOMPARE(cart[0].product_name, std::string("Codeine linctus"));
        QCOMPARE(cart[0].qty, 2.0);
        // 2 x 4,000. The quantity comes from the spin box, which is read when Return is pressed.
        QCOMPARE(cart[0].line_total, 8000.0);
        QCOMPARE(cart[0].drug_class, std::string("Controlled"));
        QCOMPARE(cart[0].kind, std::string("Product"));
        QVERIFY(cart[0].vat_applicable);
        // A successful addition makes the screen ready for the next item: the search is emptied,
        // the quantity is back at 1, the six products are listed again and the focus stays in the
        // search field.
        QCOMPARE(t.w<QLineEdit>("pos_search")->text(), QString());
        QCOMPARE(t.w<QSpinBox>("pos_qty")->value(), 1);
        QCOMPARE(s->listed_count(), 6);
        QCOMPARE(QApplication::focusWidget(), t.w<QLineEdit>("pos_search"));
        QCOMPARE(s->hint_text(), QString("℞ Prescription-only / controlled - record the prescriber."));
        auto* row = t.w<QTreeWidget>("pos_cart")->topLevelItem(0);
        QCOMPARE(row->text(0), QString("Codeine linctus"));
        QCOMPARE(row->text(1), QString("2"));
        QCOMPARE(row->text(2), QString("4,000"));
        QCOMPARE(row->text(3), QString("8,000"));
        QCOMPARE(t.w<QLabel>("pos_total")->text(), money_ugx("8,000"));

        // Return in the list adds its highlighted row; the Add button the same.
        auto* list = t.w<QTreeView>("pos_products");
        // The search is empty again, so row 0 of the full list is Amoxil.
        s->highlight(0);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(t.cart().back().product_name, std::string("Amoxil 250mg caps"));
        QCOMPARE(s->hint_text(), QString("AWaRe: Access antibiotic - confirm a prescription where appropriate."));
        t.search("vitamin");
        click(t.w<QPushButton>("pos_add"));
        QCOMPARE(t.cart().back().product_name, std::string("Vitamin C"));
        // The hint belongs to the latest addition: Vitamin C needs none, so the text about the
        // antibiotic must go.
        QCOMPARE(s->hint_text(), QString());
        QCOMPARE(t.cart().size(), std::size_t(3));
    }

    void stock_warning_merging_and_services() {
        Till t;
        auto* s = t.screen();
        // The row is copied, because the rows behind listed_row() change with the next search.
        const Row panadol = [&] {
            t.search("panadol");
            return s->listed_row(0);
        }();
        // The check counts what is already in the cart: 2 of 3 pass, but 2 more would make 4, so
        // the second addition is refused whole and the line stays at 2.
        QVERIFY(s->_cart_add(panadol, 2));
        QVERIFY(!s->_cart_add(panadol, 2));
        QCOMPARE(t.env.dialogs.warns, QStringList{"Only 3 pcs of Panadol 500mg in stock."});
        QCOMPARE(t.cart()[0].qty, 2.0);
        // Zero and negative quantities are refused without a message; the count of one warning at
        // the end of the case relies on that.
        QVERIFY(!s->_cart_add(panadol, 0));
        QVERIFY(!s->_cart_add(panadol, -1));

        // One line per product, at the price of the first addition even when the price changed since.
        ex("UPDATE products SET selling_price = 1200 WHERE id = ?", {t.shop.panadol});
        // The scan adds the third unit to the existing line. At the first price that makes 3 x
        // 1,000 = 3,000, and not 3,600 at the new price of 1,200.
        t.scanner(t.w<QLineEdit>("pos_scan"), "6001234567890");
        auto cart = t.cart();
        QCOMPARE(cart.size(), std::size_t(1));
        QCOMPARE(cart[0].qty, 3.0);
        QCOMPARE(cart[0].unit_price, 1000.0);
        QCOMPARE(cart[0].line_total, 3000.0);

        t.search("massage");
        const Row massage = s->listed_row(0);
        // Massage has a stock of 0, yet 1,000 are accepted, because a service is not held against
        // stock: 1,000 x 20,000 = 20,000,000.
        QVERIFY(s->_cart_add(massage, 500));
        QVERIFY(s->_cart_add(massage, 500));
        cart = t.cart();
        QCOMPARE(cart.size(), std::size_t(2));
        QCOMPARE(cart[1].qty, 1000.0);
        QCOMPARE(cart[1].kind, std::string("Service"));
        QCOMPARE(cart[1].line_total, 20000000.0);
        QCOMPARE(t.env.dialogs.warns.size(), 1);
    }

    // A line's amount is price × quantity rounded to the cent at every change of quantity.
    void line_totals_of_fractional_quantities_are_rounded_to_the_cent() {
        // Added before the page is built, so that the search below can find it.
        Till t([] { stocked("Gripe water", 1234.5, 10, "GW1"); });
        auto* s = t.screen();
        t.search("gripe");
        const Row gripe = s->listed_row(0);
        // The steps build on each other on one line, so their order is fixed: 0.333, then + 0.5,
        // then + 1 by the button, then set to 2.125. The number behind each step is the amount
        // before rounding.
        struct Step {
            const char* what;
            std::function<void()> act;
            double qty, line_total;
        } steps[] = {
            {"added", [&] { QVERIFY(s->_cart_add(gripe, 0.333)); }, 0.333, 411.09},       // 411.0885
            {"added again", [&] { QVERIFY(s->_cart_add(gripe, 0.5)); }, 0.833, 1028.34},  // 1028.3385
            {"＋",
             [&] {
                 s->select_line(0);
                 click(t.w<QPushButton>("pos_plus"));
             },
             1.833, 2262.84},  // 2262.8385
            {"Qty…",
             [&] {
                 t.env.dialogs.texts = QStringList{"2.125"};
                 click(t.w<QPushButton>("pos_qty_line"));
             },
             2.125, 2623.31},  // 2623.3125
        };
        for (const auto& step : steps) {
            step.act();
            const auto cart = t.cart();
            QVERIFY2(cart.size() == 1, step.what);
            // Quantities are sums of binary fractions and may differ in the last digits, so they
            // are compared loosely. The line total is compared exactly, since it has to be the
            // rounded amount itself.
            QVERIFY2(qFuzzyCompare(cart[0].qty, step.qty), step.what);
            QVERIFY2(cart[0].line_total == step.line_total, step.what);
        }
    }

    void minus_plus_and_quantity_prompt() {
        Till t;
        auto* s = t.screen();
        t.search("panadol");
        s->_cart_add(s->listed_row(0), 1);
        t.search("amox");
        s->_cart_add(s->listed_row(0), 1);
        // The decision is put in by hand, so the case can see whether it goes when its line is
        // removed.
        t.app->steward_pending[t.shop.panadol] = StewardDecision{"Paracetamol", "", std::nullopt, false};

        // Without a chosen line the buttons explain themselves.
        click(t.w<QPushButton>("pos_plus"));
        QCOMPARE(t.env.dialogs.infos, QStringList{"Tap a line in the cart first, then use － / ＋."});
        QCOMPARE(t.cart()[0].qty, 1.0);

        s->select_line(0);
        // Two presses take the line from 1 to 3, which is the whole stock of Panadol. The choice
        // must survive the redraw, or the second press would have no line to work on.
        click(t.w<QPushButton>("pos_plus"));
        click(t.w<QPushButton>("pos_plus"));
        QCOMPARE(t.cart()[0].qty, 3.0);
        QCOMPARE(t.cart()[0].line_total, 3000.0);
        QCOMPARE(s->selected_line(), 0);
        // The stock is read again: 3 in stock.
        click(t.w<QPushButton>("pos_plus"));
        QCOMPARE(t.env.dialogs.warns, QStringList{"Only 3 pcs of Panadol 500mg in stock."});
        QCOMPARE(t.cart()[0].qty, 3.0);
        click(t.w<QPushButton>("pos_minus"));
        click(t.w<QPushButton>("pos_minus"));
        QCOMPARE(t.cart()[0].qty, 1.0);
        click(t.w<QPushButton>("pos_minus"));  // at 1 the line goes, and its pending stewardship decision with it
        QCOMPARE(t.cart().size(), std::size_t(1));
        QCOMPARE(t.cart()[0].product_name, std::string("Amoxil 250mg caps"));
        // The decision is kept by product id and not by line, so removing the line has to remove
        // it too.
        QVERIFY(!t.app->steward_pending.count(t.shop.panadol));

        // Qty…: cancel changes nothing, letters and negatives are asked again, 0 removes.
        t.app->steward_pending[t.shop.amoxil] = StewardDecision{"Amoxicillin", "", std::nullopt, false};
        // With Panadol gone, Amoxil has moved up to row 0.
        s->select_line(0);
        // A null string stands for a cancelled prompt, which is not the same as "0": cancel leaves
        // the line alone and 0 removes it.
        t.env.dialogs.texts = QStringList{QString()};
        click(t.w<QPushButton>("pos_qty_line"));
        QCOMPARE(t.env.dialogs.prompts, QStringList{"Quantity for Amoxil 250mg caps:"});
        QCOMPARE(t.cart()[0].qty, 1.0);
        // One press uses up all three replies: "abc" and "-2" each bring a warning and a new
        // prompt, and 7 is accepted.
        t.env.dialogs.texts = QStringList{"abc", "-2", "7"};
        click(t.w<QPushButton>("pos_qty_line"));
        QCOMPARE(t.cart()[0].qty, 7.0);
        // The prompt starts with the line's quantity, so a cashier changes it rather than types it anew.
        t.env.dialogs.prompt_fills.clear();
        t.env.dialogs.texts = QStringList{QString()};
        click(t.w<QPushButton>("pos_qty_line"));
        QCOMPARE(t.env.dialogs.prompt_fills, QStringList{"7"});
        QCOMPARE(t.cart()[0].line_total, 17500.0);
        // One warning for the stock of Panadol and two for the refused entries.
        QCOMPARE(t.env.dialogs.warns.size(), 3);
        // One above the 50 in stock: the entry is refused and the line keeps its 7.
        t.env.dialogs.texts = QStringList{"51"};
        click(t.w<QPushButton>("pos_qty_line"));
        QCOMPARE(t.env.dialogs.warns.last(), QString("Only 50 pcs of Amoxil 250mg caps in stock."));
        QCOMPARE(t.cart()[0].qty, 7.0);
        t.env.dialogs.texts = QStringList{"0"};
        click(t.w<QPushButton>("pos_qty_line"));
        QVERIFY(t.app->cart.empty());
        QVERIFY(t.app->steward_pending.empty());
        QCOMPARE(t.w<QLabel>("pos_total")->text(), money_ugx("0"));
    }

    void void_and_clear_drop_pending_decisions() {
        Till t;
        auto* s = t.screen();
        t.search("amox");
        s->_cart_add(s->listed_row(0), 1);
        t.search("vitamin");
        s->_cart_add(s->listed_row(0), 1);
        t.app->steward_pending[t.shop.amoxil] = StewardDecision{"Amoxicillin", "", std::nullopt, false};
        t.app->steward_pending[t.shop.vitamin] = StewardDecision{"x", "", std::nullopt, false};
        // Amoxil was added first and Vitamin C last, but without a chosen line Void removes
        // neither.
        click(t.w<QPushButton>("pos_void"));  // nothing chosen: nothing voided
        QCOMPARE(t.cart().size(), std::size_t(2));
        s->select_line(0);
        click(t.w<QPushButton>("pos_void"));
        QCOMPARE(t.cart().size(), std::size_t(1));
        // Only the decision of the voided product goes; the one for Vitamin C stays until the cart
        // is cleared.
        QVERIFY(!t.app->steward_pending.count(t.shop.amoxil));
        QVERIFY(t.app->steward_pending.count(t.shop.vitamin));
        click(t.w<QPushButton>("pos_clear"));
        QVERIFY(t.app->cart.empty());
        QVERIFY(t.app->steward_pending.empty());
    }

    void hold_and_resume() {
        Till t;
        auto* s = t.screen();
        auto* held = t.w<QComboBox>("pos_held");
        // Holding an empty cart must not leave an empty entry in the list.
        click(t.w<QPushButton>("pos_hold"));  // an empty cart is not held
        QVERIFY(t.app->held_sales.empty());
        QCOMPARE(held->count(), 0);
        click(t.w<QPushButton>("pos_resume"));  // nothing to resume
        QVERIFY(t.app->cart.empty());

        t.search("panadol");
        s->_cart_add(s->listed_row(0), 2);
        t.w<QLineEdit>("pos_customer")->setText("Mary");
        t.w<QLineEdit>("pos_prescriber")->setText("Dr Okello");
        click(t.w<QPushButton>("pos_hold"));
        QVERIFY(t.app->cart.empty());
        QCOMPARE(t.app->held_sales.size(), std::size_t(1));
        // The label has the time from the test clock and the number of lines, not units: two
        // Panadol make "1 item(s)".
        QCOMPARE(t.app->held_sales[0].label, std::string("10:00 · 1 item(s)"));
        QCOMPARE(t.app->held_sales[0].customer, std::string("Mary"));
        QCOMPARE(held->currentText(), QString("10:00 · 1 item(s) · Mary"));
        QCOMPARE(t.w<QLineEdit>("pos_prescriber")->text(), QString("Dr Okello"));  // left as it was

        // Recalling while another sale is being built holds that one first: nothing is lost.
        t.w<QLineEdit>("pos_customer")->setText("");
        t.search("amox");
        s->_cart_add(s->listed_row(0), 1);
        t.search("vitamin");
        s->_cart_add(s->listed_row(0), 1);
        // Chooses Mary's sale, the only held one, while a cart of two lines is still open.
        held->setCurrentIndex(0);
        click(t.w<QPushButton>("pos_resume"));
        QCOMPARE(t.cart().size(), std::size_t(1));
        QCOMPARE(t.cart()[0].product_name, std::string("Panadol 500mg"));
        QCOMPARE(t.cart()[0].qty, 2.0);
        QCOMPARE(t.w<QLineEdit>("pos_customer")->text(), QString("Mary"));
        // The two sales have changed places, so the number held is still one.
        QCOMPARE(t.app->held_sales.size(), std::size_t(1));
        // The blank customer field is held as Walk-in, and the list then shows the label without a
        // name.
        QCOMPARE(t.app->held_sales[0].customer, std::string("Walk-in"));
        QCOMPARE(t.app->held_sales[0].cart.size(), std::size_t(2));
        QCOMPARE(held->count(), 1);
        QCOMPARE(held->currentText(), QString("10:00 · 2 item(s)"));

        // Held sales belong to the window: a rebuilt page still offers them.
        t.app->_rerender("pos");
        // Looked up again, because the pointer in held belongs to the page that was replaced.
        QCOMPARE(t.w<QComboBox>("pos_held")->count(), 1);
        QCOMPARE(t.cart().size(), std::size_t(1));
    }

    void discount_field_and_memo() {
        Till t;
        auto* s = t.screen();
        t.search("amox");
        // The VAT is contained in the price: 5,000 x 18 / 118 = 762.7, shown as 763. After a
        // discount of 1,000 it is worked out on what is left: 4,000 x 18 / 118 = 610.2, shown as
        // 610.
        s->_cart_add(s->listed_row(0), 2);  // 5,000 with VAT inside
        auto* disc = t.w<QLineEdit>("pos_discount");
        auto* memo = t.w<QLabel>("pos_memo");
        QCOMPARE(disc->text(), QString("0"));
        QCOMPARE(memo->text(), QString("Subtotal UGX 5,000   incl. VAT 18% UGX 763"));
        struct Case {
            const char* typed;
            double discount;
            const char* total;
            const char* memo;
        } cases[] = {
            {"1,000", 1000, "4,000", "Subtotal UGX 5,000   Discount -UGX 1,000   incl. VAT 18% UGX 610"},
            {"abc", 0, "5,000", "Subtotal UGX 5,000   incl. VAT 18% UGX 763"},
            {"", 0, "5,000", "Subtotal UGX 5,000   incl. VAT 18% UGX 763"},
            {"9000", 9000, "0", "Subtotal UGX 5,000   Discount -UGX 9,000"},
            {"-500", 0, "5,000", "Subtotal UGX 5,000   incl. VAT 18% UGX 763"},
        };
        for (const auto& c : cases) {
            // Selects the old text and types over it. An empty case types nothing, so the field
            // really is empty then.
            disc->setFocus();
            disc->selectAll();
            QTest::keyClick(disc, Qt::Key_Backspace);
            QTest::keyClicks(disc, c.typed);
            QCOMPARE(disc->text(), QString(c.typed));
            const PosTotals totals = s->_pos_totals();
            // A discount above the subtotal is kept as typed, 9,000, and only the total stops at
            // 0. Letters, an empty field and a negative amount count as no discount.
            QCOMPARE(totals.discount, c.discount);
            QCOMPARE(totals.subtotal, 5000.0);
            QCOMPARE(t.w<QLabel>("pos_total")->text(), money_ugx(c.total));
            QCOMPARE(memo->text(), QString(c.memo));
        }
        set_setting("vat_rate", "0.29");  // 0.29 × 100 is 28.999… in binary
        // The last case left "-500" in the field, so this is a real change and makes the screen
        // work out the memo with the new rate. 5,000 x 29 / 129 = 1,124.03.
        disc->setText("0");
        QCOMPARE(memo->text(), QString("Subtotal UGX 5,000   incl. VAT 29% UGX 1,124"));
    }

    void function_keys_only_on_the_selling_screen_without_a_modal_window() {
        Till t;
        auto* s = t.screen();
        t.search("amox");
        s->_cart_add(s->listed_row(0), 1);
        t.w<QLineEdit>("pos_customer")->setFocus();

        // Declared after the Till and so destroyed before it; the window never gets to delete this
        // child, which lives on the stack.
        QDialog modal(t.app);
        modal.setModal(true);
        modal.show();
        QVERIFY(QApplication::activeModalWidget());
        // Hold and Clear would each empty the cart, so one line left and no held sale show that
        // neither key was obeyed.
        for (int key : {int(Qt::Key_F6), int(Qt::Key_F8)})
            QTest::keyClick(&modal, static_cast<Qt::Key>(key));
        // Calls the handler directly, so the block by a modal window is tested there as well and
        // not only for keys that are pressed.
        s->_fkey(4);
        QCOMPARE(t.cart().size(), std::size_t(1));
        QVERIFY(t.app->held_sales.empty());
        modal.hide();
        QVERIFY(!QApplication::activeModalWidget());
        // Hiding the dialog need not bring the window back to the front, and the keys below need
        // it there.
        t.app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(t.app));

        t.w<QLineEdit>("pos_customer")->setFocus();
        t.key(Qt::Key_F6);
        QVERIFY(t.app->cart.empty());
        QCOMPARE(t.app->held_sales.size(), std::size_t(1));
        // Ctrl with a digit does the same as the function key of that number, here F7.
        t.key(Qt::Key_7, Qt::ControlModifier);  // Recall
        QCOMPARE(t.cart().size(), std::size_t(1));
        t.key(Qt::Key_F1);
        QCOMPARE(QApplication::focusWidget(), t.w<QLineEdit>("pos_scan"));
        t.key(Qt::Key_F5);
        QCOMPARE(QApplication::focusWidget(), t.w<QLineEdit>("pos_discount"));
        t.key(Qt::Key_8, Qt::ControlModifier);  // Clear
        QVERIFY(t.app->cart.empty());

        // A rebuilt page answers the keys once, not once per screen ever built.
        s->_cart_add(s->listed_row(0), 1);
        // The line added above survives, because the cart belongs to the window and not to the
        // page.
        t.app->_rerender("pos");
        QCoreApplication::processEvents();  // the new page shows itself from the event loop
        t.w<QLineEdit>("pos_customer")->setFocus();
        t.key(Qt::Key_F6);
        QCOMPARE(t.app->held_sales.size(), std::size_t(1));
        QVERIFY(t.app->cart.empty());

        // The keys belong to the page: with the Debtors tab in front they still work, and bring the sale forward.
        auto* tabs = t.w<QTabWidget>("pos_tabs");
        // Debtors is the last tab, so the selling screen is hidden while its keys are pressed.
        tabs->setCurrentIndex(tabs->count() - 1);
        QVERIFY(!t.screen()->isVisible());
        t.key(Qt::Key_F7);  // Recall
        QCOMPARE(tabs->currentWidget(), static_cast<QWidget*>(t.screen()));
        QCOMPARE(t.cart().size(), std::size_t(1));
        tabs->setCurrentIndex(tabs->count() - 1);
        t.key(Qt::Key_F6);  // Hold again
        QVERIFY(t.app->cart.empty());
        QCOMPARE(t.app->held_sales.size(), std::size_t(1));

        // Other pages: nothing.
        t.key(Qt::Key_F7);
        // Recalls the sale first, so there is a line in the cart that Hold or Clear on the Users
        // page could wrongly take away.
        QCOMPARE(t.cart().size(), std::size_t(1));
        t.app->_select("👥  Users", "users");
        settle();
        t.key(Qt::Key_F6);
        t.key(Qt::Key_F8);
        QCOMPARE(t.cart().size(), std::size_t(1));
        QVERIFY(t.app->held_sales.empty());
    }

    void wedge_tells_a_scanner_from_a_person() {
        struct Case {
            const char* field;
            const char* code;
            std::chrono::milliseconds gap, ret;
            bool scanned;
            // The test is isNull(), so an empty string is different from a null one: "" demands an
            // empty field and QString() skips the check.
            QString left_in_field;  // the field's text afterwards; null: not checked
            Qt::Key end = Qt::Key_Return;
        } cases[] = {
            // Scanners set to end with the keypad's Enter.
            {"pos_rx_no", "5012345678900", 8ms, 20ms, true, "5012345678900", Qt::Key_Enter},
            // A scanner into the customer field: added once, the digits stay where they were typed.
            {"pos_customer", "6001234567890", 8ms, 20ms, true, "Walk-in6001234567890"},
            // Into the search field: added once and the field emptied.
            {"pos_search", "6001234567890", 8ms, 20ms, true, ""},
            // Into the scan box: the box takes it, the wedge stays out, so one unit only.
            {"pos_scan", "6001234567890", 8ms, 20ms, true, ""},
            // Into the product list: the scanned product only, not the highlighted row as well.
            {"pos_products", "6001234567890", 8ms, 20ms, true, QString()},
            // A person typing in the discount field.
            {"pos_discount", "1234", 200ms, 150ms, false, "01234"},
            // Fast typing, but the Return came too late.
            {"pos_customer", "6001234567890", 8ms, 450ms, false, QString()},
            // Keys just over the burst gap apart never build a code.
            {"pos_customer", "6001234567890", 130ms, 20ms, false, QString()},
            // Three characters are never a scan through the wedge.
            {"pos_customer", "ABC", 8ms, 20ms, false, QString()},
            // ... but the scan box looks them up.
            {"pos_scan", "ABC", 8ms, 20ms, true, ""},
        };
        Till t;
        for (const auto& c : cases) {
            // A fresh sale, long after the last key.
            t.app->cart.clear();
            // The cart was emptied without the screen's knowledge, so it has to be drawn again.
            t.screen()->_redraw_cart();
            t.w<QLineEdit>("pos_customer")->setText("Walk-in");
            t.w<QLineEdit>("pos_discount")->setText("0");
            t.w<QLineEdit>("pos_rx_no")->clear();
            // Ten seconds of pause, so that keys of the case before cannot count as the start of
            // this code.
            g_now += 10s;
            t.type(t.w<QWidget>(c.field), c.code, c.gap, c.ret, c.end);
            // A question would mean that the keys were taken for an unknown barcode.
            QVERIFY2(t.env.dialogs.questions.isEmpty(), c.code);
            QCOMPARE(t.cart().size(), std::size_t(c.scanned ? 1 : 0));
            if (c.scanned) {
                // Guards against double handling: if both the field and the wedge took the code,
                // the line would have 2.
                QCOMPARE(t.cart()[0].qty, 1.0);
                const std::string name = t.cart()[0].product_name;
                QCOMPARE(t.screen()->hint_text(), "✅ Scanned: " + QString::fromStdString(name));
                QCOMPARE(QApplication::focusWidget(), t.w<QLineEdit>("pos_scan"));
            }
            // In the discount field the digits land behind the "0" that was set above, hence
            // 01234.
            if (!c.left_in_field.isNull())
                QCOMPARE(t.w<QLineEdit>(c.field)->text(), c.left_in_field);
            // The code decides the product: ABC is Zinc syrup, the code that starts with 5 is
            // Amoxil and the one that starts with 6 is Panadol.
            if (c.scanned)
                QCOMPARE(t.cart()[0].product_name, std::string(QString(c.code) == "ABC"          ? "Zinc syrup"
                                                               : QString(c.code).startsWith("5") ? "Amoxil 250mg caps"
                                                                                                 : "Panadol 500mg"));
        }
    }

    // Keys that a cashier or a manager types at a person's quick pace never come back as a scan: not a password
    // (in the sign-in screen, an approval window or any hidden field), not keys meant for another window, and not
    // a name typed into the search field.
    void wedge_never_takes_keys_meant_elsewhere() {
        using Step = std::function<void(Till&)>;
        // Unlike Till::type, this neither activates the window nor checks the focus, and it sends
        // no Return. The steps do that themselves, because they work in different windows.
        auto keys = [](QWidget* field, const QString& text, std::chrono::milliseconds gap) {
            field->setFocus();
            for (QChar c : text) {
                g_now += gap;
                QTest::keyClick(field, c.toLatin1());
            }
        };
        // Return follows 60 ms after the last key. The last case below still scans with that
        // delay, so it is not the Return that keeps the other cases from counting as scans.
        auto enter = [](QWidget* field) {
            g_now += 60ms;
            QTest::keyClick(field, Qt::Key_Return);
            QCoreApplication::processEvents();
            settle();
        };
        struct Case {
            const char* what;
            Step act;
            std::size_t lines;         // cart lines afterwards
            const char* product = "";  // the one line's product, when there is one
        } cases[] = {
            {"a cashier signs in after a sign-out, typing at 40 ms a key",
             [&](Till& t) {
                 // The sign-out replaces the page with the sign-in screen, so the fields are
                 // looked up only afterwards.
                 t.app->_sign_out();
                 settle();
                 t.activate(t.app);
                 keys(t.w<QLineEdit>("login_username"), "grace", 40ms);
                 auto* password = t.w<QLineEdit>("login_password");
                 keys(password, "graceCashier1", 40ms);
                 enter(password);
                 // Shows that the password arrived whole: had the wedge held back a key or the
                 // Return, the sign-in would have failed.
                 QVERIFY(t.app->user && t.app->user->username == "grace");
                 QCOMPARE(t.app->current_page, QString("pos"));
             },
             0},
            {"a manager types the approval password for a discount",
             [&](Till& t) {
                 // The dialog deletes itself when it closes, so the step must not delete it or use
                 // the pointer after Return.
                 auto* dlg = new ManagerApprovalDialog(t.app, "Approve discount of UGX 500");
                 dlg->setAttribute(Qt::WA_DeleteOnClose);
                 dlg->show();
                 t.activate(dlg);
                 QVERIFY(QApplication::activeModalWidget() == dlg);
                 keys(child<QLineEdit>(dlg, "mgr_user"), "admin", 40ms);
                 auto* password = child<QLineEdit>(dlg, "mgr_password");
                 keys(password, "secret1", 40ms);
                 enter(password);
                 // The window closes only if the typed name and password were accepted, so the
                 // keys did reach it.
                 QVERIFY(!visible_window("manager_approval"));
             },
             0},
            {"a hidden field on the till's own window",
             [&](Till& t) {
                 // Typed at a scanner's pace and with Panadol's real code, so the hidden echo mode
                 // is what sets this field apart from an ordinary one.
                 auto* pin = new QLineEdit(t.screen());
                 pin->setObjectName("test_pin");
                 pin->setEchoMode(QLineEdit::Password);
                 pin->show();
                 keys(pin, "6001234567890", 8ms);
                 enter(pin);
                 delete pin;
             },
             0},
            {"a scanner types into another window in front of the till",
             [&](Till& t) {
                 // A window without a parent, on the stack: it and its field are gone when the
                 // step ends.
                 QWidget other;
                 other.setObjectName("test_other_window");
                 auto* field = new QLineEdit(&other);
                 field->setObjectName("test_other_field");
                 other.show();
                 t.activate(&other);
                 keys(field, "6001234567890", 8ms);
                 enter(field);
                 QCOMPARE(field->text(), QString("6001234567890"));
             },
             0},
            {"a quick typist searches for a name and takes the highlighted product",
             [&](Till& t) {
                 // At 40 ms a key and with four letters, Return has to act on the highlighted row.
                 // The next case uses the same field at 8 ms and must scan, so the two hold the
                 // limit between person and scanner from both sides.
                 auto* search = t.w<QLineEdit>("pos_search");
                 keys(search, "amox", 40ms);
                 QCOMPARE(t.screen()->listed_count(), 1);
                 enter(search);
                 QCOMPARE(search->text(), QString());
             },
             1, "Amoxil 250mg caps"},
            {"a scanner still scans into the search field",
             [&](Till& t) {
                 auto* search = t.w<QLineEdit>("pos_search");
                 keys(search, "6001234567890", 8ms);
                 enter(search);
             },
             1, "Panadol 500mg"},
        };
        for (const auto& c : cases) {
            // A new Till for each case, since a step may sign out or leave windows behind. The
            // user grace is stored with a hashed password before the window opens, ready for the
            // first case.
            Till t([] {
                ex("INSERT INTO users (username, password_hash, full_name, role, active) VALUES (?, ?, ?, ?, 1)",
                   {"grace", hash_pw("graceCashier1"), "Grace", "Cashier"});
            });
            g_now += 10s;
            c.act(t);
            QVERIFY2(t.env.dialogs.questions.isEmpty(), c.what);
            QVERIFY2(t.env.dialogs.warns.isEmpty(), c.what);
            // Compared after the step, so for the sign-in case this is the cart of the new
            // session.
            QCOMPARE(t.cart().size(), c.lines);
            if (c.lines == 1)
                QCOMPARE(t.cart()[0].product_name, std::string(c.product));
            // Looked up only after the step, because signing in again has built a new page.
            auto* screen = t.screen();
            QVERIFY2(screen, c.what);
            // The hint for an unknown code begins with a warning about the "Barcode", so that word
            // would betray keys that were taken for a scan.
            QVERIFY2(!screen->hint_text().contains("Barcode"), qPrintable(screen->hint_text()));
        }
    }

    // On a laptop's window the basket shows five lines, the customer's fields and the receipt stay usable, and no
    // label of the till is cut to uselessness; on a netbook the same is reached by scrolling.
    void till_fits_a_laptop_screen() {
        const QSize sizes[] = {{1366, 768}, {1306, 648}, {1024, 600}};
        for (const QSize& size : sizes) {
            Till t;
            // The receipt is set before the page is rebuilt, so that the receipt area and its
            // buttons have something to show while they are measured.
            t.app->last_receipt_text = "Kampala Chemists\nS20250131-001\nPanadol 500mg   1 x 1,000\nTOTAL UGX 1,000";
            t.app->last_receipt_ref = "S20250131-001";
            // Resized first and rebuilt afterwards, so the page is laid out for this size from the
            // start.
            t.app->resize(size);
            t.app->_rerender("pos");
            QCoreApplication::processEvents();
            settle();
            auto* s = t.screen();
            // Five scans and the Massage below make six lines, one more than the basket has to
            // show at once.
            for (const char* code : {"6001234567890", "5012345678900", "OLD1", "ABC", "7001"})
                s->_handle_scan(code);
            t.search("massage");
            s->_add_from_list();
            QCOMPARE(t.cart().size(), std::size_t(6));
            QCoreApplication::processEvents();
            const QString at = QString("%1x%2").arg(size.width()).arg(size.height());
            auto* scroll = t.w<QScrollArea>("pos_body_scroll");
            // Work that lands while scrolling (a worker's answer, a label rewrapped) may move the field once more:
            // a cashier scrolls again, and so does this.
            auto in_view = [&](QWidget* w) {
                for (int attempt = 0; attempt < 3; ++attempt) {
                    scroll->ensureWidgetVisible(w, 0, 0);
                    QCoreApplication::processEvents();
                    // A region that is not empty means that at least part of the widget can be
                    // seen, not that the whole of it is.
                    if (!w->visibleRegion().isEmpty())
                        return true;
                }
                return false;
            };

            auto* cart = t.w<QTreeWidget>("pos_cart");
            // The height of the first line serves as the measure for five.
            const int row = cart->visualItemRect(cart->topLevelItem(0)).height();
            QVERIFY2(cart->viewport()->height() >= 5 * row, qPrintable(at));
            // The line buttons sit under the basket, never over its lines.
            auto* minus = t.w<QWidget>("pos_minus");
            // The two widgets may have different parents, so both edges are converted to the
            // coordinates of the screen before they are compared.
            QVERIFY2(cart->mapTo(s, QPoint(0, cart->height())).y() <= minus->mapTo(s, QPoint(0, 0)).y(),
                     qPrintable(at));
            for (const char* name : {"pos_customer", "pos_prescriber", "pos_rx_no", "pos_discount"}) {
                auto* field = t.w<QLineEdit>(name);
                // Height is held against what the field asks for itself, width against a fixed
                // floor of 60 pixels, since a narrow field can still be typed in.
                QVERIFY2(field->height() >= field->sizeHint().height(), qPrintable(at + " " + name));
                QVERIFY2(field->width() >= 60, qPrintable(at + " " + name));
                QVERIFY2(in_view(field), qPrintable(at + " " + name));
            }
            for (const char* name : {"receipt_print", "receipt_share"}) {
                auto* button = t.w<QWidget>(name);
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(at + " " + name));
                QVERIFY2(in_view(button), qPrintable(at + " " + name));
            }
            auto* receipt = t.w<QWidget>("receipt_text");
            QVERIFY2(receipt->height() >= 5 * receipt->fontMetrics().lineSpacing(), qPrintable(at));
            for (int i = 0; i < 6; ++i) {
                auto* toggle = t.w<QLabel>(qPrintable(QString("pos_method_%1").arg(i)));
                // Measured with the label's own font, so a longer text or a larger font fails here
                // instead of being cut off.
                QVERIFY2(toggle->width() >= toggle->fontMetrics().horizontalAdvance(toggle->text()),
                         qPrintable(at + " " + toggle->text()));
            }
            // Names keep their strength: a name the column cannot hold whole is there in full on the pointer.
            for (int i = 0; i < cart->topLevelItemCount(); ++i)
                QCOMPARE(cart->topLevelItem(i)->toolTip(0), cart->topLevelItem(i)->text(0));
            auto* list = t.w<QTreeView>("pos_products");
            QCOMPARE(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
                     list->model()->index(0, 0).data(Qt::DisplayRole).toString());
            // Only the 1366 x 768 size passes this test; on the two lower windows a long name may
            // be cut and the tooltip has to do.
            if (size.height() >= 768) {
                // On a laptop's whole screen "Amoxil 250mg caps" shows whole.
                const QFontMetrics fm(cart->font());
                // Row 1 is Amoxil, the second code scanned above. The name is wrapped to the width
                // of the cell, and the height that takes must not exceed the cell's.
                const QRect cell = cart->visualRect(cart->model()->index(1, 0));
                QVERIFY2(fm.boundingRect(cell, Qt::TextWordWrap, "Amoxil 250mg caps").height() <= cell.height(),
                         qPrintable(at));
            }
        }
    }

    void wedge_scans_nothing_on_other_pages() {
        Till t;
        t.app->_select("👥  Users", "users");
        settle();
        // Takes the first input field found in the window; which one it is does not matter, only
        // that the code of a real product is typed there at a scanner's pace.
        auto* field = t.app->findChild<QLineEdit*>();
        QVERIFY(field);
        t.type(field, "6001234567890", 8ms, 20ms);
        QVERIFY(t.app->cart.empty());
        QVERIFY(t.env.dialogs.questions.isEmpty());
    }

    void unknown_code_links_to_a_product() {
        Till t;
        // Declined: nothing opens.
        t.scanner(t.w<QLineEdit>("pos_scan"), "999000111");
        // No answer is queued, so the question counts as declined and only the hint is left.
        QCOMPARE(t.screen()->hint_text(), QString("⚠️ Barcode '999000111' isn't linked to any product yet."));
        QCOMPARE(t.env.dialogs.questions,
                 QStringList{"No product carries the barcode:\n\n    999000111\n\nLink it to a product now? (Pick the "
                             "item, and every future scan of this packet rings it up.)"});
        QVERIFY(!visible_window("link_barcode"));

        // One answer for one question: it opens the link window after the next scan.
        t.env.dialogs.answers = {true};
        t.scanner(t.w<QLineEdit>("pos_scan"), "999000111");
        auto* dlg = visible_window("link_barcode");
        QVERIFY(dlg);
        QVERIFY(QApplication::activeModalWidget() == dlg);
        auto* list = dlg->findChild<QListWidget*>("link_list");
        QCOMPARE(list->count(), 6);  // active products only
        // Nothing is picked yet, so the button must warn and leave the window open for another
        // try.
        click(dlg->findChild<FlatButton*>("link_go"));
        QCOMPARE(t.env.dialogs.warns, QStringList{"Pick the product first."});
        QVERIFY(visible_window("link_barcode"));

        dlg->findChild<QLineEdit*>("link_search")->setText("VITAMIN");
        QCOMPARE(list->count(), 1);
        // The row shows the code the product has now, OLD1, because linking is going to replace
        // it.
        QCOMPARE(list->item(0)->text(), QString("Vitamin C   UGX 1,500   [has OLD1]"));
        list->setCurrentRow(0);
        click(dlg->findChild<FlatButton*>("link_go"));
        QVERIFY(!visible_window("link_barcode"));
        QCOMPARE(t.env.dialogs.infos, QStringList{"✅ Barcode 999000111 now rings up Vitamin C."});
        // The new code takes the place of the old one in the same column, so a product has one
        // code at a time.
        QCOMPARE(q1("SELECT sku FROM products WHERE id = ?", {t.shop.vitamin})->text("sku"), std::string("999000111"));
        // Linking also rings up the product once, so the cashier need not scan the packet again.
        // The scan below then makes it 2.
        QCOMPARE(t.cart().size(), std::size_t(1));
        QCOMPARE(t.cart()[0].product_name, std::string("Vitamin C"));

        // The new code rings up at once; the old one no longer does.
        t.scanner(t.w<QLineEdit>("pos_scan"), "999000111");
        QCOMPARE(t.cart()[0].qty, 2.0);
    }

    void code_of_another_product_is_refused_and_the_window_stays() {
        Till t;
        t.env.dialogs.answers = {true};
        // Selling skips inactive products, so the code counts as unknown and the link window is
        // offered. Linking does look at them, and so the code is refused as taken.
        t.scanner(t.w<QLineEdit>("pos_customer"), "4444444");  // carried by an inactive product only
        auto* dlg = visible_window("link_barcode");
        QVERIFY(dlg);
        dlg->findChild<QLineEdit*>("link_search")->setText("panadol");
        auto* list = dlg->findChild<QListWidget*>("link_list");
        list->setCurrentRow(0);
        click(dlg->findChild<FlatButton*>("link_go"));
        QCOMPARE(t.env.dialogs.warns, QStringList{"That barcode already belongs to Old stock item."});
        QVERIFY(visible_window("link_barcode"));
        QVERIFY(t.app->cart.empty());
        // Panadol must still have its own code after the refusal.
        QCOMPARE(q1("SELECT sku FROM products WHERE id = ?", {t.shop.panadol})->text("sku"),
                 std::string("6001234567890"));
        // A scan while the window holds the input stays in the window.
        t.type(dlg->findChild<QLineEdit*>("link_search"), "6001234567890", 8ms, 20ms);
        QVERIFY(t.app->cart.empty());
        click(dlg->findChild<FlatButton*>("link_cancel"));
        QVERIFY(!visible_window("link_barcode"));
    }

    void photo_beside_the_list_is_read_once_and_confirms_additions() {
        // A small picture made in memory, so that the case needs no image file.
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPEG", 82);
        // Runs after the seeding, so the update finds Amoxil, and before the page is built, so the
        // photo is there for the first highlight.
        Till t([&] {
            ex("UPDATE products SET photo_b64 = ? WHERE name = 'Amoxil 250mg caps'", {jpeg.toBase64().toStdString()});
            set_setting("pos_photo_confirm", "1");
        });
        auto* s = t.screen();
        QCOMPARE(s->listed_row(0).text("name"), std::string("Amoxil 250mg caps"));
        QVERIFY(s->photo_shown());
        // The picture is 40 pixels wide and is shown at 84, so it is scaled up as well as down to
        // fit.
        QCOMPARE(t.w<QLabel>("pos_photo")->pixmap().width(), 84);
        s->highlight(1);
        QVERIFY(!s->photo_shown());
        s->highlight(0);
        s->highlight(1);
        s->highlight(0);
        QVERIFY(s->photo_shown());
        // Amoxil and Codeine linctus were each read once over five highlights. That a product has
        // no photo is remembered too, or the count would be higher.
        QCOMPARE(s->photo_reads(), 2);  // one read per product, however often it is highlighted

        QStringList asked;
        bool answer = false;
        // Stands in for the confirmation window and records the name it is asked about. The hook
        // is static, and the destructor of Till clears it.
        SellScreen::photo_confirm_answer() = [&](QWidget*, const QString& name) {
            asked << name;
            return answer;
        };
        // The answer is still false, so the addition is refused and the cart stays empty.
        QVERIFY(!s->_cart_add(s->listed_row(0), 1));  // wrong item
        QVERIFY(t.app->cart.empty());
        answer = true;
        QVERIFY(s->_cart_add(s->listed_row(0), 1));
        QVERIFY(s->_cart_add(s->listed_row(1), 1));  // no photo: nothing asked
        // Amoxil is asked about at both attempts: an earlier refusal is not remembered, and
        // Codeine linctus without a photo adds no entry.
        QCOMPARE(asked, (QStringList{"Amoxil 250mg caps", "Amoxil 250mg caps"}));
        QCOMPARE(t.cart().size(), std::size_t(2));
    }

    void auto_print_box_stores_the_receipt_mode() {
        Till t([] { set_setting("receipt_mode", "auto"); });
        auto* box = t.w<QCheckBox>("pos_auto_print");
        QVERIFY(box->isChecked());
        // The box stores the mode as soon as it changes, without a save step: off is "show" and on
        // is "auto".
        box->setChecked(false);
        QCOMPARE(get_setting("receipt_mode", ""), std::string("show"));
        box->setChecked(true);
        QCOMPARE(get_setting("receipt_mode", ""), std::string("auto"));
    }

    void method_toggle_is_what_the_payment_window_gets() {
        Till t;
        auto* s = t.screen();
        QCOMPARE(s->chosen_method(), QString("Cash"));
        // The toggles are numbered from 0, so 5 is the last of the six.
        click(t.w<FlatButton>("pos_method_5"));
        QCOMPARE(s->chosen_method(), QString("Credit / Account"));
        QCOMPARE(t.w<FlatButton>("pos_method_5")->bg(), QString("#10657A"));
        // Only one method can be chosen, so Cash has to lose its colour when another is picked.
        QCOMPARE(t.w<FlatButton>("pos_method_0")->bg(), QString("white"));
        QCOMPARE(s->customer_text(), QString("Walk-in"));
    }
};

TARVELO_DESKTOP_TEST(SellScreenTest);

}  // namespace tarvelo::testing

#include "sell_screen_test.moc"
