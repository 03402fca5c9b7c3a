/*
 * Checks the main window's shell and the helpers around it: sidebar, font scaling, calendar popup,
 * tables, CSV export, wheel scrolling, and how an unfinished sale is guarded. Cases with a window
 * create a DesktopDb, call ready_shop, construct App and then sign in if they need a user; the
 * order matters because App reads the stored font scale as it starts and the sidebar depends on
 * who signs in. Widgets are found by object name. Dialogs are scripted through env.dialogs:
 * answers and file paths are queued before the action, and the texts shown are compared
 * afterwards.
 */
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/app.h"
#include "app/builders.h"
#include "app/calendar_popup.h"
#include "app/sidebar.h"
#include "app/theme.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "foundation/users.h"
#include "selling/cart.h"
#include "settings/erase_dialog.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Keeps the order of the entries, so comparing the result checks the order of the sidebar as well
// as its content.
QStringList labels(const std::vector<SideEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.label;
    return out;
}

// Goes by object name, not by visibility: a FlatButton called side_pos is listed as pos, because
// mid(5) drops the five characters of "side_". The menu, switch and sign-out buttons share the
// prefix but open no page, so they are left out by name; another such button would have to be
// excluded here too.
QStringList visible_sidebar(App& app) {
    settle();
    QStringList out;
    for (auto* b : app.sidebar()->findChildren<FlatButton*>())
        if (b->objectName().startsWith("side_") && b->objectName() != "side_menu" && b->objectName() != "side_switch" &&
            b->objectName() != "side_signout")
            out << b->objectName().mid(5);
    return out;
}

}  // namespace

// Qt Test runs each private slot as a case of its own, while the helpers under the plain private
// section are not run. No case leaves state in a member; those that need a database make their
// own. As the Q_OBJECT class is defined in a .cpp file, the .moc include at the end has to stay.
class ShellTest : public QObject {
    Q_OBJECT
private slots:
    // Calls sidebar_entries directly, without window or database. A cashier gets the Kitchen entry
    // either from the "tables" flag or from the third argument alone, and a role that is not known
    // gets an empty list rather than a default one.
    void sidebar_per_role_and_trade() {
        std::map<std::string, bool> plain;
        std::map<std::string, bool> agency{{"agency", true}};
        std::map<std::string, bool> tables{{"tables", true}};
        QCOMPARE(labels(sidebar_entries("Cashier", plain, false)), QStringList{"🛒  Point of Sale"});
        QCOMPARE(labels(sidebar_entries("Cashier", tables, false)), (QStringList{"🛒  Point of Sale", "🍳  Kitchen"}));
        QCOMPARE(labels(sidebar_entries("Cashier", plain, true)), (QStringList{"🛒  Point of Sale", "🍳  Kitchen"}));
        QCOMPARE(labels(sidebar_entries("Manager", plain, false)),
                 (QStringList{"📊  Dashboard", "🛒  Point of Sale", "📦  Inventory"}));
        QCOMPARE(labels(sidebar_entries("Admin", plain, false)),
                 (QStringList{"📊  Dashboard", "🛒  Point of Sale", "📦  Inventory", "👥  Users", "⚙️  Settings"}));
        // The agency entry goes in front of the usual ones for all three roles, and that also
        // makes it the page a sign-in opens.
        for (const char* role : {"Admin", "Manager", "Cashier"})
            QCOMPARE(sidebar_entries(role, agency, false).front().label, QString("📱  Float / Agency"));
        // The icon is the emoji at the start of the label; the collapsed rail shows it alone, as
        // "👥" for "👥  Users".
        QCOMPARE(entry_icon("⚙️  Settings"), QString("⚙️"));
        QVERIFY(sidebar_entries("Nobody", plain, false).empty());
    }

    // The page opened after sign-in is the first entry of that user's sidebar, which is why
    // `first` equals the head of `entries` in every row. A new row must keep to that.
    void shell_opens_first_page_as_a_rail() {
        // Declared before any App, so it is destroyed after the window that works on it.
        DesktopDb env;
        ready_shop();
        create_cashier();
        struct Case {
            const char* user;
            const char* business;
            QStringList entries;
            QString first;
        } cases[] = {
            {"cash", "Pharmacy", {"pos"}, "pos"},
            {"boss", "Pharmacy", {"dashboard", "pos", "inventory"}, "dashboard"},
            {"admin", "Pharmacy", {"dashboard", "pos", "inventory", "users", "settings"}, "dashboard"},
            {"cash", "Restaurant / Bar", {"pos", "kitchen"}, "pos"},
            {"cash", "Mobile Money / Agent Banking", {"agency", "pos"}, "agency"},
            {"boss", "Mobile Money / Agent Banking", {"agency", "dashboard", "pos", "inventory"}, "agency"},
        };
        for (const auto& c : cases) {
            App app;
            set_setting("business_type", c.business);  // the window writes the edition's own type at start
            // The sidebar follows both the role and the business type, so the setting above has to
            // be in place before this call.
            sign_in(app, c.user, "secret1");
            QVERIFY2(app.sidebar(), c.user);
            QCOMPARE(visible_sidebar(app), c.entries);
            QCOMPARE(app.current_page, c.first);
            QVERIFY(!app.side_expanded);
            QCOMPARE(app.sidebar()->width(), 58);
            app._sign_out();
        }
    }

    // The menu button widens the rail from 58 to at least 190 pixels and puts text beside the
    // icons. Choosing a page narrows it again, so the last checks expect the bare icon.
    void sidebar_expands_and_collapses() {
        DesktopDb env;
        ready_shop();
        App app;
        sign_in(app, "admin", "secret1");
        auto* menu = child<FlatButton>(app.sidebar(), "side_menu");
        QCOMPARE(menu->text(), QString("☰"));
        click(menu);
        QVERIFY(app.side_expanded);
        QCOMPARE(app.sidebar()->minimumWidth(), 190);
        // Buttons are looked up again after each click instead of being reused through `menu`, so
        // the test does not rely on the old widget outliving a change of the sidebar.
        QCOMPARE(child<FlatButton>(app.sidebar(), "side_menu")->text(), QString("☰   Menu"));
        QCOMPARE(child<FlatButton>(app.sidebar(), "side_users")->text(), QString("👥  Users"));
        QCOMPARE(child<QLabel>(app.sidebar(), "side_user")->text(), QString("👤 Administrator"));
        click(child<FlatButton>(app.sidebar(), "side_users"));
        QCOMPARE(app.current_page, QString("users"));
        QVERIFY(!app.side_expanded);
        // The teal background marks the button of the open page; the others keep the sidebar
        // colour.
        QCOMPARE(child<FlatButton>(app.sidebar(), "side_users")->bg(), QString(TEAL));
        QCOMPARE(child<FlatButton>(app.sidebar(), "side_pos")->bg(), QString(SIDEBAR));
        QCOMPARE(child<FlatButton>(app.sidebar(), "side_users")->text(), QString("👥"));
    }

    // A size is multiplied by the scale, and an exact half goes to the even neighbour: 10 * 1.25 =
    // 12.5 gives 12, where rounding half up would give 13. The lower bound of 7 applies after
    // scaling, so 5 * 0.8 = 4 also ends at 7.
    void font_sizes_round_half_to_even() {
        QCOMPARE(scaled_size(10, 1.25), 12);
        QCOMPARE(scaled_size(14, 1.25), 18);  // 17.5
        QCOMPARE(scaled_size(18, 1.25), 22);  // 22.5
        QCOMPARE(scaled_size(5, 0.8), 7);
        QCOMPARE(scaled_size(8, 0.8), 7);  // 6.4 -> never below 7
        // A setting that was never stored and one that cannot be parsed give different scales, 1.2
        // and 1.0. Numbers outside the range are pulled to its ends, 0.8 and 1.6.
        QCOMPARE(font_scale_from_setting(std::nullopt), 1.2);
        QCOMPARE(font_scale_from_setting(std::string("abc")), 1.0);
        QCOMPARE(font_scale_from_setting(std::string("3")), 1.6);
        QCOMPARE(font_scale_from_setting(std::string("0.5")), 0.8);
    }

    void zoom_rounds_clamps_and_stores() {
        DesktopDb env;
        ready_shop();
        // Has to be stored before App is constructed, since the window takes its scale from the
        // setting at start.
        set_setting("ui_font_scale", "1.55");
        App app;
        QCOMPARE(font_scale(), 1.55);
        // 1.55 + 0.1 = 1.65 is above the upper bound, so it stops at 1.6. The clamped value is the
        // one stored, and the next step down therefore starts from 1.6 and gives 1.5.
        app._zoom(0.1);
        QCOMPARE(font_scale(), 1.6);
        app._zoom(0.1);
        QCOMPARE(font_scale(), 1.6);
        QCOMPARE(QString::fromStdString(get_setting("ui_font_scale", "")), QString("1.6"));
        app._zoom(-0.1);
        QCOMPARE(font_scale(), 1.5);
        QCOMPARE(QString::fromStdString(get_setting("ui_font_scale", "")), QString("1.5"));
        // Ten steps down from 1.5 would reach 0.5 without the lower bound of 0.8.
        for (int i = 0; i < 10; ++i)
            app._zoom(-0.1);
        QCOMPARE(font_scale(), 0.8);
        QCOMPARE(zoomed_scale(1.15, 0.1), 1.25);
        // Shows that the sum is rounded: 0.8000000001 is further from 0.8 than QCOMPARE's
        // tolerance for doubles, so an unrounded result would fail.
        QCOMPARE(zoomed_scale(0.7000000001, 0.1), 0.8);
        // Control-0 goes back to the scale a till starts at and stores "1.2", through the real shortcut.
        sign_in(app, "admin", "secret1");
        app.show();
        // Qt matches a window's shortcuts only while that window is active, so without this the
        // key presses below would not reach the zoom.
        QApplication::setActiveWindow(&app);
        QTest::keyClick(&app, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(font_scale(), 1.2);
        QCOMPARE(QString::fromStdString(get_setting("ui_font_scale", "")), QString("1.2"));
        QTest::keyClick(&app, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(font_scale(), 1.3);
        QCOMPARE(app.current_page, QString("dashboard"));
    }

    // The popup opens on the month of the date in the entry. One step forward from December 2024
    // and two back pass the turn of the year in both directions and end in November 2024, and a
    // clicked day is written back as a zero-padded ISO date.
    void calendar_crosses_years() {
        DesktopDb env;
        QLineEdit entry;
        entry.setText("2024-12-31");
        CalendarPopup pop(nullptr, &entry);
        QCOMPARE(pop.title_text(), QString("December 2024"));
        click(child<QPushButton>(&pop, "cal_next"));
        QCOMPARE(pop.title_text(), QString("January 2025"));
        click(child<QPushButton>(&pop, "cal_prev"));
        click(child<QPushButton>(&pop, "cal_prev"));
        QCOMPARE(pop.title_text(), QString("November 2024"));
        click(child<FlatButton>(&pop, "cal_day_5"));
        QCOMPARE(entry.text(), QString("2024-11-05"));

        QLineEdit blank;
        // With nothing in the entry the popup falls back to the clock, which stands at 2025-01-31
        // here; that day is also the one highlighted.
        CalendarPopup today_pop(nullptr, &blank);
        QCOMPARE(today_pop.title_text(), QString("January 2025"));  // the clock's month
        QCOMPARE(child<FlatButton>(&today_pop, "cal_day_31")->bg(), QString(TEAL));
        click(child<QPushButton>(&today_pop, "cal_today"));
        QCOMPARE(blank.text(), QString("2025-01-31"));
        // The popup is used again after a date was picked, and it lives on the stack, so picking a
        // date must not delete it.
        click(child<QPushButton>(&today_pop, "cal_clear"));
        QCOMPARE(blank.text(), QString());
    }

    // Shading follows the order of insertion: the first row gets no brush and the second gets the
    // ZEBRA colour. Column titles are shown in capitals whatever case they are given in.
    void zebra_and_csv() {
        DesktopDb env;
        QWidget host;
        auto* tree = _mktree(&host, {{"a", "Name", 100}, {"b", "Qty", 50}});
        QCOMPARE(tree->headerItem()->text(0), QString("NAME"));
        auto* r0 = tree_insert(tree, {"x", "1"});
        auto* r1 = tree_insert(tree, {"y", "2"});
        QCOMPARE(r0->background(0).style(), Qt::NoBrush);
        QCOMPARE(r1->background(1).color(), QColor(ZEBRA));
        // A field with a comma or a quote is wrapped in quotes, and quotes inside it are doubled.
        // Every record ends in CRLF, including the last.
        QCOMPARE(csv_text({"Name", "Note"}, {{"Panadol, 500mg", "say \"hi\""}}),
                 QString("Name,Note\r\n\"Panadol, 500mg\",\"say \"\"hi\"\"\"\r\n"));
        const QString path = QString::fromStdString((env.dir / "out.csv").string());
        // Stands in for the user's choice in the file dialog, so the export lands in out.csv and
        // not under the suggested name x.csv.
        env.dialogs.files.push_back(path);
        _export_csv(&host, {"Name"}, {{"Ä"}}, "x.csv");
        QCOMPARE(env.dialogs.infos, QStringList{"Saved:\n" + path});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is UTF-8 without a byte order mark: "Ä" becomes the two bytes C3 84 and nothing
        // precedes "Name". It was opened without the Text flag, so line endings are compared as
        // written.
        QCOMPARE(f.readAll(), QByteArray("Name\r\n\xc3\x84\r\n"));
    }

    // A changed counter makes _cloud_tick rebuild the page, but not while goods are in the cart.
    // The tick that is held back must not mark the change as seen, or the later tick with an empty
    // cart would have nothing to redraw.
    void cloud_watch_waits_for_an_empty_cart() {
        DesktopDb env;
        ready_shop();
        std::int64_t counter = 1;
        App::cloud_change_counter() = [&counter] { return counter; };
        App app;
        sign_in(app, "admin", "secret1");
        // QPointer turns null when the widget is destroyed, and that is how the test tells a
        // rebuilt page from one left alone.
        QPointer<QWidget> page = app.content()->findChild<QWidget*>("page_dashboard");
        QVERIFY(page);
        counter = 2;
        // One object with just a product name is enough to make the cart non-empty.
        app.cart = Cart::from_json(nlohmann::ordered_json::array({{{"product_name", "Panadol"}}}));
        app._cloud_tick();
        // Widgets released with deleteLater go away only when their DeferredDelete event is
        // handled. No event loop is running here, so those events are sent by hand; otherwise the
        // old page would still look alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(page, "no redraw while a sale is in the cart");
        app.cart.clear();
        app._cloud_tick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!page, "redrawn once the cart is empty");
        page = app.content()->findChild<QWidget*>("page_dashboard");
        app._cloud_tick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(page, "the same counter redraws nothing");
    }

    void wheel_scrolls_the_area_and_never_a_value() {
        DesktopDb env;
        ready_shop();
        App app;
        app.resize(900, 600);
        auto* host = new QWidget(&app);
        app.setCentralWidget(host);
        host->resize(400, 300);
        QWidget* inner = _scrollable(host);
        // QScrollArea puts its widget inside a viewport, so the area is two parents up from the
        // inner widget.
        auto* area = qobject_cast<QScrollArea*>(inner->parentWidget()->parentWidget());
        QVERIFY(area);
        area->resize(400, 300);
        auto* lay = new QVBoxLayout(inner);
        auto* combo = new QComboBox(inner);
        combo->addItems({"Cash", "Card", "Mobile Money"});
        lay->addWidget(combo);
        QLabel* text = nullptr;
        // Sixty lines are far taller than the 300-pixel area, so there is room to scroll the nine
        // steps used below.
        for (int i = 0; i < 60; ++i) {
            auto* l = new QLabel(QString("line %1").arg(i), inner);
            lay->addWidget(l);
            if (i == 3)
                text = l;
        }
        app.show();
        QApplication::processEvents();
        auto* bar = area->verticalScrollBar();
        QVERIFY(bar->isVisible());
        auto wheel_on = [](QWidget* w, int delta) {
            // An angle delta of 120 is one notch, and a negative one scrolls down. sendEvent
            // delivers at once, so the scroll bar can be read right after the call.
            QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &e);
        };
        wheel_on(text, -120);  // one notch down
        // One notch moves three single steps. The two notches over the combo box add six and make
        // nine, and the three notches up at the end take those nine back to 0.
        QCOMPARE(bar->value(), 3 * bar->singleStep());
        wheel_on(combo, -240);
        QCOMPARE(combo->currentIndex(), 0);  // the value stays
        QCOMPARE(bar->value(), 9 * bar->singleStep());
        wheel_on(text, 360);
        QCOMPARE(bar->value(), 0);
    }

    // The basket and the held sales live in memory only: closing the window would lose them without a word.
    void closing_with_a_sale_in_hand_asks_first() {
        // The first three flags are the set-up and the last two the result. In the first row the
        // queued answer is No, yet the window closes because nothing is asked. In the last row
        // both kinds of sale are present, and still one question covers them.
        struct Case {
            bool in_cart, held, answer;
            bool asked, closed;
        } cases[] = {
            {false, false, false, false, true},
            {true, false, false, true, false},
            {false, true, false, true, false},
            {true, true, true, true, true},
        };
        for (const auto& c : cases) {
            DesktopDb env;
            ready_shop();
            App app;
            sign_in(app, "admin", "secret1");
            app.show();
            if (c.held) {
                app.cart = one_line();
                app.held_sales.hold(app.cart, "Walk-in");
            }
            if (c.in_cart)
                app.cart = one_line();
            env.dialogs.answers = {c.answer};
            // close() returns false when the window refuses to close, and the window must then
            // still be visible.
            QCOMPARE(app.close(), c.closed);
            QCOMPARE(app.isVisible(), !c.closed);
            QCOMPARE(env.dialogs.questions,
                     c.asked ? QStringList{"There are goods in the basket or sales on hold; closing loses them.\n\n"
                                           "Close Tarvelo anyway?"}
                             : QStringList{});
        }
    }

    // Whoever comes to the till next, or the data under it after an erase, never finds another person's sale.
    void sign_out_switch_and_erase_forget_the_sale_in_hand() {
        // Each row is one way for the till to change hands or lose its data, and the same four
        // checks follow it. A failed QVERIFY inside a lambda returns only from that lambda, so the
        // test is marked failed but the checks in the loop still run.
        struct Case {
            const char* what;
            std::function<void(App&, DesktopDb&)> act;
        } cases[] = {
            {"sign out", [](App& app, DesktopDb&) { app._sign_out(); }},
            {"switch user",
             [](App& app, DesktopDb&) {
                 app._pin_switch();
                 QWidget* dlg = visible_window("switch_user_dialog");
                 QVERIFY(dlg);
                 // The admin is already signed in; switching to the same user must forget the sale
                 // all the same.
                 child<QComboBox>(dlg, "switch_user")->setCurrentText("admin");
                 auto* pin = child<QLineEdit>(dlg, "switch_pin");
                 pin->setText("4321");
                 QTest::keyClick(pin, Qt::Key_Return);
                 QVERIFY(!visible_window("switch_user_dialog"));
             }},
            {"erase",
             [](App& app, DesktopDb&) {
                 // Made with new because WA_DeleteOnClose deletes the dialog when it closes, which
                 // an object on the stack would not survive.
                 auto* dlg = new EraseDialog(&app);
                 dlg->setAttribute(Qt::WA_DeleteOnClose);
                 dlg->show();
                 child<QLineEdit>(dlg, "erase_confirm")->setText("ERASE");
                 click(child<QPushButton>(dlg, "erase_now"));
             }},
        };
        for (const auto& c : cases) {
            DesktopDb env;
            ready_shop();
            // The switch goes by PIN, so the admin needs one before the dialog is used.
            set_pin("admin", "4321");
            App app;
            sign_in(app, "admin", "secret1");
            app.show();
            app.cart = one_line();
            app.held_sales.hold(app.cart, "Walk-in");
            // Filled a second time, so there is a sale in the cart as well as on hold whatever
            // hold() does with the cart it is given.
            app.cart = one_line();
            // Key 7 is the product_id that one_line() uses, so the pending decision belongs to the
            // line in the cart.
            app.steward_pending[7] = StewardDecision{"Amoxicillin", "Cough", std::nullopt, false};
            app.open_tab_id = 3;
            c.act(app, env);
            QVERIFY2(app.cart.empty(), c.what);
            QVERIFY2(app.held_sales.empty(), c.what);
            QVERIFY2(app.steward_pending.empty(), c.what);
            QVERIFY2(!app.open_tab_id, c.what);
        }
    }

private:
    // The total is set by hand and not calculated: 2 * 1500 = 3000. Change quantity, price and
    // total together.
    static Cart one_line() {
        CartLine line;
        line.product_id = 7;
        line.product_name = "Amoxil 500mg caps";
        line.qty = 2;
        line.unit_price = 1500;
        line.line_total = 3000;
        return Cart({line});
    }

    // Adds a manager, "boss", as well as the cashier "cash". Both get the password "secret1",
    // stored as a hash, and active = 1.
    static void create_cashier() {
        for (auto [name, role] : {std::pair{"cash", "Cashier"}, std::pair{"boss", "Manager"}})
            ex("INSERT INTO users (username, password_hash, full_name, role, active) VALUES (?, ?, ?, ?, 1)",
               {name, hash_pw("secret1"), name, role});
    }
};

TARVELO_DESKTOP_TEST(ShellTest);

}  // namespace tarvelo::testing

#include "shell_test.moc"
