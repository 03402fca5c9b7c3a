/*
 * Runs the point-of-sale Tables and Rooms tabs and the kitchen board inside a real App window,
 * checking both what the widgets show and what the database holds. A test sets up a Venue, writes
 * tabs, rooms or tickets straight through the hospitality functions, then has the page drawn again
 * with rebuild_on or refresh so that it shows them. Taps go through click or a tile's menu, and
 * the answers a dialog will need are queued in the fake Dialogs before the action that asks.
 * Kitchen reads and printing run on workers, so the tests wait for those jobs and let the event
 * loop settle before they look. SilentTill plays a main till that takes a connection and says
 * nothing.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/app.h"
#include "app/background.h"
#include "app/qtext.h"
#include "app/theme.h"
#include "connectivity/net_config.h"
#include "desktop/desktop_test.h"
#include "desktop/fake_cups.h"
#include "foundation/db.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "hospitality/kitchen.h"
#include "hospitality/rooms.h"
#include "hospitality/tabs.h"
#include "pos/pos_page.h"
#include "pos/sell_screen.h"
#include "printing/print_actions.h"
#include "trades/kitchen_page.h"
#include "trades/tile_button.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// The line total is worked out here along with quantity and price: 2 Chips at 4000 give 8000, and
// with one Soda at 2000 a table comes to the 10,000 its tile should show.
CartLine dish(const std::string& name, double qty, double price) {
    CartLine l;
    l.product_name = name;
    l.qty = qty;
    l.unit_price = price;
    l.line_total = qty * price;
    return l;
}

// A restaurant or hotel till signed in on the point of sale.
struct Venue {
    // The database and fake dialogs live in this member, which is destroyed after the destructor
    // body has deleted the window that uses them.
    DesktopDb env;
    App* app = nullptr;
    // Any page other than "pos" is opened under the Kitchen label. The business type is in place
    // before the page is selected, so the page is built for the wanted trade.
    explicit Venue(const char* business_type, const char* page = "pos") {
        ready_shop();
        app = new App;
        set_setting("business_type", business_type);  // the edition wrote its own at start
        sign_in(*app, "admin", "secret1");
        // One side is made a std::string so that the characters are compared; two plain char
        // pointers would compare addresses.
        app->_select(page == std::string("pos") ? "🛒  Point of Sale" : "🍳  Kitchen", page);
        app->show();
        settle();
    }
    // Jobs on the workers are waited out while the window still exists, because their results may
    // be meant for it. The last settle lets events left by the deletion run before the database
    // goes.
    ~Venue() {
        wait_for_background_jobs();
        wait_for_print_jobs();
        delete app;
        settle();
    }
    Dialogs& d() { return env.dialogs; }
    // Looked up by object name on each call, so that no pointer is kept across a redraw that
    // replaces the widgets.
    QTabWidget* tabs() { return child<QTabWidget>(app, "pos_tabs"); }
    QString current_tab() { return tabs()->tabText(tabs()->currentIndex()); }
    TileButton* tile(const QString& name) { return child<TileButton>(app, name); }
    // Triggers the entry with exactly this text without popping the menu up, as an open menu would
    // sit in its own event loop. A failed check here returns from this helper alone: it is
    // recorded, but the calling test runs on.
    void choose(TileButton* t, const QString& action) {
        auto menu = t->build_menu();
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            if (a->text() == action) {
                a->trigger();
                settle();
                return;
            }
        QFAIL(qPrintable("no menu action " + action));
    }
};

// A main till that accepts connections and never answers.
struct SilentTill {
    // A value of -1 means there is no socket to close; go_away puts it back so that the destructor
    // does not close the same descriptor twice.
    int fd = -1;
    int port = 0;
    // Nothing ever calls accept. The kernel completes the handshake for connections waiting in the
    // listen queue, so a client connects normally and then waits for a reply that does not come.
    SilentTill() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The braces zero the structure, which leaves the port at 0 and asks the kernel for a free
        // one. Tests running side by side therefore do not fight over a fixed port.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The calls run left to right and stop at the first failure. getsockname comes last
        // because the chosen port is known once bind has succeeded.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            qFatal("no listening socket");
        // The port comes back in network byte order and is turned into the plain number the
        // network settings take.
        port = ntohs(a.sin_port);
    }
    ~SilentTill() {
        if (fd >= 0)
            ::close(fd);
    }
    // Closing the listener also drops the connections still queued on it, so a client waiting for
    // a reply gets an error and its job can end.
    void go_away() {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        fd = -1;
    }
};

}  // namespace

// QtTest runs the private slots as tests. The helpers at the end sit under plain private so that
// they are not taken for tests, and since each test makes its own Venue none depends on the order
// they run in.
class TradesScreensTest : public QObject {
    Q_OBJECT

private slots:
    // Three tables cover the three looks of a tile: empty, with an order, and with food ready at
    // the kitchen.
    void tables_show_each_open_table_as_a_tile() {
        Venue v("Restaurant / Bar");
        const auto empty = open_tab("Table 1");
        const auto busy = open_tab("Table 2", {dish("Chips", 2, 4000), dish("Soda", 1, 2000)});
        const auto ready = open_tab("Table 3", {dish("Tea", 1, 1500)});
        open_tab("Room 5 - Kato", {}, "Room");  // a folio is no table
        send_to_kitchen(ready, "amina");
        // The board holds one ticket at this point, so the first under New is Table 3's. One step
        // takes it to Preparing and the second to Ready, which is what rings the bell on the tile.
        const auto t = kitchen_board()["New"].at(0).id;
        kitchen_advance(t, "chef");
        kitchen_advance(t, "chef");
        // The tabs were opened behind the window's back, so the page has to be drawn again before
        // their tiles exist.
        rebuild_on(v, "Tables");
        QCOMPARE(v.current_tab(), QString("  🍽 Tables  "));
        QCOMPARE(v.tabs()->tabText(1), QString("  🍽 Tables  "));
        struct Case {
            std::int64_t id;
            QString text;
            QString colour;
        };
        // The item count is the number of order lines, not of portions: 2 Chips and 1 Soda read as
        // 2 item(s), while the money is 2 × 4000 + 2000 = 10,000.
        const Case cases[] = {{empty, "Table 1\n0 item(s)\nUGX 0", "#5b7d88"},
                              {busy, "Table 2\n2 item(s)\nUGX 10,000", TEAL},
                              {ready, "🔔 READY\nTable 3\n1 item(s)\nUGX 1,500", "#b8860b"}};
        for (const auto& c : cases) {
            auto* tile = v.tile(QString("table_tile_%1").arg(c.id));
            QVERIFY(tile);
            QCOMPARE(tile->text(), c.text);
            QCOMPARE(tile->colour(), c.colour);
            QVERIFY(tile->has_menu());
        }
        // Four tabs are open but three tiles are drawn, which shows that the Room tab was left
        // out.
        QCOMPARE(v.app->findChildren<TileButton*>().size(), qsizetype(3));
        // Served: the bell goes.
        kitchen_advance(t, "amina");
        rebuild_on(v, "Tables");
        QCOMPARE(v.tile(QString("table_tile_%1").arg(ready))->text(), QString("Table 3\n1 item(s)\nUGX 1,500"));
    }

    void tiles_first_shown_after_another_till_wrote_are_current() {
        // The page is built on Sell; another till then writes; the first look at Tables or Rooms shows it.
        struct Case {
            const char* business;
            QString tab;
            QString tile;
            QString text;
        };
        // The tile names end in 1 because each case starts on a fresh database, where the first
        // tab or room gets id 1.
        const Case cases[] = {{"Restaurant / Bar", "  🍽 Tables  ", "table_tile_1", "Table 1\n2 item(s)\nUGX 10,000"},
                              {"Hotel", "  🛏 Rooms  ", "room_tile_1", "Room 101\nDouble\nOccupied"}};
        for (const auto& c : cases) {
            // Built inside the loop so that the second trade gets its own database and window,
            // with nothing left over from the first.
            Venue v(c.business);
            if (std::string(c.business) == "Hotel")
                add_room("101", "Double", Value(150000.0));
            else
                open_tab("Table 1", {dish("Chips", 1, 4000)});
            // The first order or room exists before the page is built, so a page that drew its
            // hidden tab early would hold the old text: 1 Chips, or a vacant room.
            rebuild_on(v, "Sell");
            QCoreApplication::processEvents();  // the window's loop runs on before anyone taps the tab
            if (std::string(c.business) == "Hotel")
                check_in(1, "Okello", Value(2));
            else
                update_tab(1, {dish("Chips", 2, 4000), dish("Soda", 1, 2000)});
            // The tab is switched on the widget itself. Using rebuild_on here would draw the whole
            // page afresh and so hide a tile that had gone stale.
            v.tabs()->setCurrentIndex(1);
            settle();
            QCOMPARE(v.current_tab(), c.tab);
            QVERIFY(v.tile(c.tile));
            QCOMPARE(v.tile(c.tile)->text(), c.text);
        }
    }

    void a_tap_loads_the_table_into_the_till() {
        Venue v("Restaurant / Bar");
        const auto tab = open_tab("Table 2", {dish("Chips", 2, 4000)});
        rebuild_on(v, "Tables");
        click(v.tile(QString("table_tile_%1").arg(tab)));
        settle();
        QCOMPARE(v.app->open_tab_id, std::optional<std::int64_t>(tab));
        // A newly opened tab is at version 1. The till remembers the version it loaded and
        // compares it when it later writes the tab back.
        QCOMPARE(v.app->open_tab_version, std::int64_t(1));
        QCOMPARE(v.current_tab(), QString("  Sell  "));
        QCOMPARE(v.app->cart.size(), std::size_t(1));
        QCOMPARE(child<QLabel>(v.app, "pos_tab_label")->text(), QString("🍽  Table 2"));
        // On a 1024-pixel screen the waiter still reads which table the basket is.
        for (const QSize size : {QSize(1366, 768), QSize(1024, 600)}) {
            // The label must be at least as wide as its text in its own font, so a name that is
            // squeezed or cut off fails at either size. Events are processed first so that the
            // layout has given the label its real width.
            v.app->resize(size);
            v.app->_rerender("pos");
            QCoreApplication::processEvents();
            auto* name = child<QLabel>(v.app, "pos_tab_label");
            QVERIFY2(name->isVisible() && name->width() >= name->fontMetrics().horizontalAdvance(name->text()),
                     qPrintable(QString("%1 wide: %2 px").arg(size.width()).arg(name->width())));
        }
        // Gone meanwhile (paid at the bar): the tables are simply drawn again.
        v.app->open_tab_id.reset();
        // The till is emptied by hand, so a tab id found after the next tap could have come from
        // nowhere but that tap.
        v.app->cart.clear();
        const auto gone = open_tab("Table 9");
        rebuild_on(v, "Tables");
        // The tile is fetched while Table 9 still exists and tapped after its tab is deleted, as
        // on a screen that has not caught up with another till.
        auto* tile = v.tile(QString("table_tile_%1").arg(gone));
        delete_tab(gone);
        click(tile);
        settle();
        QVERIFY(!v.app->open_tab_id);
        QCOMPARE(v.current_tab(), QString("  🍽 Tables  "));
    }

    void a_new_table_never_drops_the_basket() {
        Venue v("Restaurant / Bar");
        // This basket belongs to no tab, so opening a table over it would lose the soda unless it
        // were put aside first.
        v.app->cart = Cart({dish("Walk-in soda", 1, 2000)});
        rebuild_on(v, "Tables");
        v.d().texts << "";  // an empty answer does nothing
        click(child<QPushButton>(v.app, "tables_new"));
        // Neither the prompt nor the empty answer may leave a nameless tab behind.
        QCOMPARE(count("open_tabs"), 0);
        v.d().texts << "Table 5";
        click(child<QPushButton>(v.app, "tables_new"));
        settle();
        QCOMPARE(v.d().prompts.last(), QString("Table name / number (e.g. Table 5):"));
        const auto tabs = list_tabs();
        QCOMPARE(tabs.size(), std::size_t(1));
        // The new table is loaded straight away, with an empty basket of its own.
        QCOMPARE(v.app->open_tab_id, std::optional<std::int64_t>(tabs[0].id));
        QVERIFY(v.app->cart.empty());
        QCOMPARE(v.app->held_sales.sales().size(), std::size_t(1));  // the soda waits among the held sales
        QCOMPARE(v.current_tab(), QString("  Sell  "));
    }

    // Goes through the menu in the order a waiter might: send, send again with nothing new, refuse
    // the discard, then confirm it. The tile is looked up before each choice because the action
    // before it may have redrawn the page.
    void the_tile_menu_sends_to_the_kitchen_and_discards() {
        Venue v("Restaurant / Bar");
        const auto tab = open_tab("Table 4", {dish("Chips", 2, 4000)});
        rebuild_on(v, "Tables");
        // A null QString stands for a cancelled prompt, unlike the empty but entered answer ""
        // used for a new table's name.
        v.d().texts << QString();  // a cancelled note still sends
        v.choose(v.tile(QString("table_tile_%1").arg(tab)), "🍳  Send new items to kitchen");
        QCOMPARE(v.d().prompts.last(), QString("Note for the kitchen (optional - e.g. 'no onions', 'rush'):"));
        // Two portions of Chips are one order line, hence 1 item(s).
        QCOMPARE(v.d().infos.last(), QString("🍳 1 item(s) sent to the kitchen - ticket K250131-01."));
        v.choose(v.tile(QString("table_tile_%1").arg(tab)), "🍳  Send new items to kitchen");
        QCOMPARE(v.d().warns.last(), QString("Nothing new to send - the kitchen already has this order."));
        // Answering no has to leave the tab in the database; the same menu entry answered with yes
        // removes it.
        v.d().answers.push_back(false);
        v.choose(v.tile(QString("table_tile_%1").arg(tab)), "🗑  Close table (discard)");
        QCOMPARE(v.d().questions.last(), QString("Close this table and discard its order?"));
        QVERIFY(get_tab(tab));
        v.d().answers.push_back(true);
        v.choose(v.tile(QString("table_tile_%1").arg(tab)), "🗑  Close table (discard)");
        QVERIFY(!get_tab(tab));
        // A discarded order was never paid for, so it must not turn up among the sales.
        QCOMPARE(count("sales"), 0);
        QCOMPARE(v.current_tab(), QString("  🍽 Tables  "));
    }

    // Discarding the table that is loaded must empty the basket and forget the tab, otherwise its
    // dishes could still be sold. Discarding another table must leave the loaded one as it is.
    void discarding_a_table_takes_its_order_out_of_the_basket() {
        struct Case {
            bool discard_the_loaded_one;
            std::size_t basket_lines;  // left in the basket afterwards
            bool still_loaded;
        };
        const Case cases[] = {{true, 0, false}, {false, 1, true}};
        for (const auto& c : cases) {
            Venue v("Restaurant / Bar");
            const auto loaded = open_tab("Table 4", {dish("Chips", 2, 4000)});
            const auto other = open_tab("Table 6", {dish("Soda", 1, 2000)});
            open_tab_on_till_by_tap(v, loaded);
            QCOMPARE(v.app->cart.lines().size(), std::size_t(1));
            rebuild_on(v, "Tables");
            const auto gone = c.discard_the_loaded_one ? loaded : other;
            v.d().answers.push_back(true);
            v.choose(v.tile(QString("table_tile_%1").arg(gone)), "🗑  Close table (discard)");
            QVERIFY(!get_tab(gone));
            QCOMPARE(v.app->cart.lines().size(), c.basket_lines);
            QCOMPARE(v.app->open_tab_id.has_value(), c.still_loaded);
            // A basket that a new table pushes aside is kept among the held sales, but a discarded
            // order must not come back that way.
            QCOMPARE(v.app->held_sales.sales().size(), std::size_t(0));
            QCOMPARE(count("sales"), 0);
        }
    }

    void holding_the_tab_writes_it_and_offers_the_kitchen() {
        Venue v("Restaurant / Bar");
        const auto tab = open_tab("Table 4", {dish("Chips", 1, 4000)});
        open_tab_on_till_by_tap(v, tab);
        // The basket gains a Soda line after loading, while the stored tab still has its single
        // line; pressing hold is what writes the difference.
        v.app->cart = Cart({dish("Chips", 1, 4000), dish("Soda", 2, 2000)});
        v.d().answers.push_back(true);
        click(child<QPushButton>(v.app, "pos_tab_hold"));
        settle();
        // Asked once the tables are on screen.
        QTRY_COMPARE(v.d().questions.size(), qsizetype(1));
        QCOMPARE(v.d().questions.last(), QString("Send the new items on 'Table 4' to the kitchen?"));
        // Nothing of this tab had gone to the kitchen before, so both lines are new and the ticket
        // counts 2.
        QCOMPARE(v.d().infos.last(), QString("🍳 2 item(s) sent to the kitchen - ticket K250131-01."));
        QVERIFY(!v.app->open_tab_id);
        QVERIFY(v.app->cart.empty());
        QCOMPARE(get_tab(tab)->items.size(), std::size_t(2));
        QCOMPARE(v.current_tab(), QString("  🍽 Tables  "));
        // An empty cart is written and nothing is asked.
        open_tab_on_till_by_tap(v, tab);
        v.app->cart.clear();
        // The dialogs are not cleared in this test, so the earlier question still counts; the
        // check compares with the number noted here instead of with zero.
        const qsizetype asked = v.d().questions.size();
        click(child<QPushButton>(v.app, "pos_tab_hold"));
        settle();
        // The kitchen question is asked from a later event, so the loop runs once more to give a
        // wrong question the chance to appear before the count is compared.
        QCoreApplication::processEvents();
        QCOMPARE(v.d().questions.size(), asked);
        QVERIFY(get_tab(tab)->items.empty());
    }

    // The tab's version protects one till's work from another's: this till loaded version 1, the
    // other till's write makes it 2, and a send based on version 1 has to be refused.
    void a_stale_tab_is_never_written_over() {
        Venue v("Restaurant / Bar");
        const auto tab = open_tab("Table 4", {dish("Chips", 1, 4000)});
        open_tab_on_till_by_tap(v, tab);
        v.app->cart = Cart({dish("Chips", 1, 4000), dish("Soda", 1, 2000)});
        update_tab(tab, {dish("Chips", 1, 4000), dish("Beer", 2, 5000)});  // the bar till, meanwhile
        click(child<QPushButton>(v.app, "pos_tab_send"));
        settle();
        QCOMPARE(v.d().warns.last(),
                 QString("Another till changed 'Table 4' since you opened it, so nothing was written. Its dishes are "
                         "now in the basket together with yours - check the order, then press again."));
        // Beer is still the second stored line, so this till's Chips and Soda were not written
        // over it.
        QCOMPARE(get_tab(tab)->items.at(1).product_name, std::string("Beer"));
        QCOMPARE(count("kitchen_tickets"), 0);
        // The till now holds the tab as the bar left it, at its new version, with this till's soda on top.
        QCOMPARE(v.app->open_tab_version, std::int64_t(2));
        // The stored lines come first, Chips and Beer, followed by the line this till had added,
        // Soda. Chips was in both and is not doubled, which gives 3 lines instead of 4.
        QCOMPARE(v.app->cart.size(), std::size_t(3));
        QCOMPARE(v.app->cart[1].product_name, std::string("Beer"));
        QCOMPARE(v.app->cart[2].product_name, std::string("Soda"));
        // The basket now carries version 2, so the same button goes through this time. The ticket
        // number is still 01 because the refused press made no ticket.
        v.d().texts << "no ice";
        click(child<QPushButton>(v.app, "pos_tab_send"));
        settle();
        QCOMPARE(v.d().infos.last(), QString("🍳 3 item(s) sent to the kitchen - ticket K250131-01."));
        // Sending keeps the tab loaded on the till, whereas holding puts it back on its table.
        QCOMPARE(v.app->open_tab_id, std::optional<std::int64_t>(tab));
        QCOMPARE(get_tab(tab)->items.size(), std::size_t(3));
        // Clear leaves the tab on its table.
        child<SellScreen>(v.app, "sell_screen")->_clear_cart();
        settle();
        // Clearing unloads the tab without writing the emptied basket to it, so its three lines
        // stay in the database.
        QVERIFY(!v.app->open_tab_id);
        QCOMPARE(get_tab(tab)->items.size(), std::size_t(3));
    }

    void rooms_add_check_in_and_open_folios() {
        Venue v("Hotel / Guesthouse");
        rebuild_on(v, "Rooms");
        QCOMPARE(v.current_tab(), QString("  🛏 Rooms  "));
        // The texts are used up in the order the prompts appear: number, type, rate. The comma in
        // 150,000 is accepted and the rate is stored as 150000.
        v.d().texts << "101"
                    << "Double"
                    << "150,000";
        click(child<QPushButton>(v.app, "rooms_add"));
        settle();
        QCOMPARE(v.d().prompts.mid(0, 3),
                 QStringList({"Room number:", "Room type (e.g. Double):", "Nightly rate (UGX):"}));
        const auto room = list_rooms().at(0).integer("id");
        QCOMPARE(get_room(room)->num("nightly_rate"), 150000.0);
        v.d().texts << "102"
                    << "Single"
                    << "abc";
        click(child<QPushButton>(v.app, "rooms_add"));
        // A rate that is no amount stops the whole entry, so room 102 is not added without a
        // price.
        QCOMPARE(v.d().errors.last(), QString("The nightly rate must be an amount, for example 150,000."));
        QCOMPARE(list_rooms().size(), std::size_t(1));

        auto* tile = v.tile(QString("room_tile_%1").arg(room));
        QCOMPARE(tile->text(), QString("Room 101\nDouble\nVacant"));
        QCOMPARE(tile->colour(), QString("#2c6d4f"));
        QVERIFY(!tile->has_menu());
        // A vacant room asks for the guest and the number of nights. The fraction is dropped, not
        // rounded: 2.7 becomes 2 nights.
        v.d().texts << "Okello"
                    << "2.7";
        click(tile);
        settle();
        QCOMPARE(v.d().infos.last(), QString("Okello checked into room 101 (2 night(s))."));
        // Checking in redraws the page, so the tile is looked up again; the old pointer may belong
        // to a widget that is already gone.
        tile = v.tile(QString("room_tile_%1").arg(room));
        QCOMPARE(tile->text(), QString("Room 101\nDouble\nOccupied"));
        QCOMPARE(tile->colour(), QString("#b0603a"));
        click(tile);
        settle();
        QCOMPARE(v.current_tab(), QString("  Sell  "));
        QCOMPARE(child<QLabel>(v.app, "pos_tab_label")->text(), QString("🛏  Room 101 - Okello"));
        // The folio already carries the stay: 2 nights at 150,000 make 300,000, which also
        // confirms that 2.7 did not count as 3.
        QCOMPARE(_cart_total(v.app->cart.lines()), 300000.0);
    }

    void an_occupied_room_without_a_folio_can_be_freed() {
        Venue v("Hotel / Guesthouse");
        const auto room = add_room("7", "Twin", Value("60,000"));
        // check_in returns the id of the folio it opens. Deleting that tab leaves the room marked
        // as occupied with nothing to open, the state this test needs.
        delete_tab(check_in(room, "Kato", 1));  // discarded at another till
        rebuild_on(v, "Rooms");
        // The yes is queued before the tap, which finds no folio and offers to free the room
        // instead of opening the till.
        v.d().answers.push_back(true);
        click(v.tile(QString("room_tile_%1").arg(room)));
        settle();
        QVERIFY(v.d().questions.last().startsWith("No open folio - check the guest in first."));
        QCOMPARE(get_room(room)->text("status"), std::string("Vacant"));
        QCOMPARE(v.tile(QString("room_tile_%1").arg(room))->text(), QString("Room 7\nTwin\nVacant"));
    }

    void kitchen_board_shows_its_columns_and_moves_cards() {
        Venue v("Restaurant / Bar", "kitchen");
        auto* page = child<KitchenPage>(v.app, "page_kitchen");
        QVERIFY(page);
        wait_for_background_jobs();
        settle();
        // Each of the three columns shows its placeholder while it has no card, so counting
        // placeholders tells how many are empty.
        QCOMPARE(none_labels(page), 3);
        const auto tab = open_tab("Table 4", {dish("Chips", 2, 4000), dish("Tea", 0.5, 1500)});
        send_to_kitchen(tab, "amina", "no onions");
        // The page is asked to read the board now instead of at its next timer tick. The read runs
        // on a worker, so the job has to finish before the new labels can be there.
        page->refresh();
        wait_for_background_jobs();
        settle();
        QCOMPARE(none_labels(page), 2);
        auto* body = child<QWidget>(page, "kitchen_body_New");
        QStringList texts;
        // The card's buttons are labels as well, since FlatButton derives from QLabel, so they are
        // left out to compare just the written lines.
        for (auto* l : body->findChildren<QLabel*>())
            if (!qobject_cast<FlatButton*>(l))
                texts << l->text();
        // Quantities lose needless decimals, so 2 stays 2 while half a portion reads 0.5.
        QCOMPARE(texts, QStringList({"K250131-01   Table 4  ·  0 min", "   2 ×  Chips", "   0.5 ×  Tea",
                                     "✏️  no onions", "by amina"}));
        // The card's buttons carry the ticket id in their object names, so the id is read from the
        // database first.
        const auto id = kitchen_board()["New"].at(0).id;
        auto* move = child<FlatButton>(page, QString("kitchen_move_%1").arg(id));
        QCOMPARE(move->text(), QString("▶  Start cooking"));
        click(move);
        wait_for_background_jobs();
        settle();
        // The database is checked before the screen, because the move is written first and the
        // board is drawn from a second read.
        QCOMPARE(q1("SELECT status FROM kitchen_tickets")->text("status"), std::string("Preparing"));
        // The board is read again after the move, on the worker too.
        QTRY_COMPARE(child<FlatButton>(page, QString("kitchen_move_%1").arg(id))->text(), QString("✅  Ready"));
        QVERIFY(page->timer()->isActive());
        // The interval is in milliseconds, so the board reads itself again every 5 seconds.
        QCOMPARE(page->timer()->interval(), 5000);
    }

    void a_long_dish_keeps_the_cards_buttons_inside_a_narrow_column() {
        Venue v("Restaurant / Bar", "kitchen");
        v.app->resize(1024, 600);
        auto* page = child<KitchenPage>(v.app, "page_kitchen");
        QVERIFY(page);
        wait_for_background_jobs();
        settle();
        // Far longer than the column is wide, so a card that grew with its text would push its
        // buttons out at the side.
        const std::string dish_name =
            "Grilled whole tilapia with matoke, steamed greens, groundnut sauce and a side of chapati and avocado";
        send_to_kitchen(open_tab("Table 9", {dish(dish_name, 1, 25000)}), "amina");
        page->refresh();
        wait_for_background_jobs();
        const auto id = kitchen_board()["New"].at(0).id;
        auto* column = child<QWidget>(page, "kitchen_col_New");
        // The card on screen, not one of an earlier drawing waiting to go.
        auto on_screen = [&](const QString& name) -> FlatButton* {
            for (auto* b : page->findChildren<FlatButton*>(name))
                if (b->isVisible())
                    return b;
            return nullptr;
        };
        QTRY_VERIFY(on_screen(QString("kitchen_print_%1").arg(id)));
        // The buttons may be visible before the layout has given them their final places, so
        // events run once more before anything is measured.
        QCoreApplication::processEvents();
        for (const QString& name : {QString("kitchen_move_%1"), QString("kitchen_print_%1")}) {
            auto* button = on_screen(name.arg(id));
            QVERIFY(button && column);
            // The button's corner is translated into the column's coordinates, so the check covers
            // all four sides however deeply the card is nested.
            const QRect in_column(button->mapTo(column, QPoint(0, 0)), button->size());
            QVERIFY2(column->rect().contains(in_column),
                     qPrintable(name.arg(id) + " reaches x " + QString::number(in_column.right()) + " in a column " +
                                QString::number(column->width()) + " wide"));
        }
    }

    void a_new_ticket_prints_once_and_only_at_the_kitchen_printers_till() {
        Venue v("Restaurant / Bar", "kitchen");
        // Takes the place of the print commands and keeps what was sent, so that the text and the
        // arguments can be read back.
        FakeCups cups(v.env.dir / "cups");
        auto* page = child<KitchenPage>(v.app, "page_kitchen");
        set_setting("kitchen_printer", "Kitchen_Epson");
        set_setting("kitchen_print_till", "BAR-PC");  // another till prints
        send_to_kitchen(open_tab("Table 1", {dish("Chips", 1, 4000)}), "amina");
        // Refreshing twice shows that seeing the ticket again does not make this till print it
        // while BAR-PC is named.
        for (int i = 0; i < 2; ++i) {
            page->refresh();
            wait_for_background_jobs();
        }
        QVERIFY(v.app->kitchen_printed.empty());
        QVERIFY(!child<QCheckBox>(page, "kitchen_print_here")->isChecked());
        // This till takes the printing over.
        child<QCheckBox>(page, "kitchen_print_here")->click();
        // The second wait covers a job that may be queued when the first one's result arrives.
        wait_for_background_jobs();
        wait_for_background_jobs();
        QCOMPARE(qs(get_setting("kitchen_print_till", "")), KitchenPage::this_till());
        // The ticket sent before the takeover is still waiting, so this till prints it. Later
        // refreshes find its id in kitchen_printed and leave it alone.
        for (int i = 0; i < 3; ++i) {
            page->refresh();
            wait_for_background_jobs();
        }
        QCOMPARE(v.app->kitchen_printed.size(), std::size_t(1));  // once, whatever the refreshes
        // Print jobs have a wait of their own; the background wait above does not vouch for them.
        wait_for_print_jobs();
        const QString printed = cups.printed();
        // Counted in the printed text itself, so a second copy would show even if the list of
        // printed tickets held one entry.
        QCOMPARE(printed.count("KITCHEN  K250131-01"), 1);
        QVERIFY(printed.contains("Table : Table 1\nWaiter: amina\nTime  : 10:00\n"));
        QVERIFY(printed.contains("  1 x Chips\n"));
        QVERIFY(cups.lpr_args().contains("Kitchen_Epson"));
        QVERIFY(child<QCheckBox>(page, "kitchen_print_here")->isChecked());
    }

    void a_main_till_gone_away_never_freezes_the_kitchen_screen() {
        // Declared before the Venue so that it is destroyed after it, and the port stays taken for
        // as long as the window lives.
        SilentTill silent;
        Venue v("Restaurant / Bar");
        // The settings are stored first and then put to use; from there this program acts as a
        // client of the silent till.
        set_net_config("client", "127.0.0.1", silent.port, "shop-pass-1");
        use_network_config();
        QVERIFY(is_client());
        // The page starts its first read while it is being constructed, which is why it already
        // reports a refresh on the next line.
        auto* page = new KitchenPage(v.app);
        // The board is asked for on a worker: the window keeps running its events meanwhile.
        QVERIFY(page->refreshing());
        // A zero timer fires as soon as the event loop is free. If the page waited for the main
        // till on the window's own thread, the tick could not come while the read was pending.
        bool ticked = false;
        QTimer::singleShot(0, page, [&] { ticked = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ticked, 2000);
        // The read is still unanswered, so the tick above came during the wait and not after it.
        QVERIFY(page->refreshing());
        silent.go_away();
        wait_for_background_jobs();
        settle();
        QVERIFY(!page->refreshing());
        // A failed read still ends the refresh and leaves three empty columns, with the reason in
        // the status line.
        QCOMPARE(none_labels(page), 3);
        QVERIFY(child<QLabel>(page, "kitchen_status")->text().contains("could not be read"));
        // The network mode belongs to the whole program and not to this window, so it is put back
        // before the Venue is taken down and other tests run.
        set_net_config("standalone", "", DEFAULT_PORT, "");
        use_network_config();
        delete page;
    }

private:
    // The wanted tab must be set before the redraw that reads it; "Tables" becomes "pos:Tables".
    // Drawing the page again also picks up what a test wrote straight to the database.
    static void rebuild_on(Venue& v, const QString& tab) {
        v.app->requested_tab = "pos:" + tab;
        v.app->_rerender("pos");
        settle();
    }
    // Loads a tab the way a waiter does, so that the till also takes the tab's version, which the
    // tests of holding and of stale tabs rely on.
    static void open_tab_on_till_by_tap(Venue& v, std::int64_t tab) {
        rebuild_on(v, "Tables");
        click(v.tile(QString("table_tile_%1").arg(tab)));
        settle();
        QCOMPARE(v.app->open_tab_id, std::optional<std::int64_t>(tab));
    }
    // A table name cannot be bound as a query parameter, so it is joined to the SQL text.
    static std::int64_t count(const char* table) {
        return q1(std::string("SELECT COUNT(*) AS n FROM ") + table)->integer("n");
    }
    // Counts the exact placeholder text. Without the settle first, labels of an earlier drawing
    // still waiting for deletion would be counted too.
    static int none_labels(QWidget* page) {
        settle();  // the columns' old contents go first
        int n = 0;
        for (auto* l : page->findChildren<QLabel*>())
            if (l->text() == "- none -")
                ++n;
        return n;
    }
};

TARVELO_DESKTOP_TEST(TradesScreensTest);

}  // namespace tarvelo::testing

#include "trades_screens_test.moc"
