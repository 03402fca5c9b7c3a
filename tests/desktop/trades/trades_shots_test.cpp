/*
 * Fills a database with a busy evening and saves pictures of the hotel and restaurant screens for
 * a person to look at; the checks cover just the folder name and the saving. The data goes in
 * through the hospitality functions, then shoot opens each screen at two window sizes and grabs
 * it. The hotel screens are taken first, and the shell is rebuilt for the restaurant ones. The
 * test clock is set in two steps so that the tickets show a waiting time.
 */
#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include "app/app.h"
#include "app/background.h"
#include "desktop/desktop_test.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "hospitality/kitchen.h"
#include "hospitality/rooms.h"
#include "hospitality/tabs.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Pictures of the Tables, Rooms and Kitchen screens of a busy evening, for a person to look at.
// Made by scripts/shots, into the folder TARVELO_SHOT_DIR names.
class TradesShots : public QObject {
    Q_OBJECT

    static QString dir() { return qEnvironmentVariable("TARVELO_SHOT_DIR"); }

    static CartLine dish(const std::string& name, double qty, double price) {
        CartLine l;
        l.product_name = name;
        l.qty = qty;
        l.unit_price = price;
        l.line_total = qty * price;
        return l;
    }

    // Eight tables and a bar tab, five rooms, tickets in every column.
    static void evening() {
        // The position in this list matters, since the sends below pick tables by index: 0, 2, 3
        // and 5 are Table 1, Table 3, Table 4 and Table 6.
        const std::vector<std::pair<std::string, std::vector<CartLine>>> tables = {
            {"Table 1", {dish("Chips", 2, 4000), dish("Soda", 2, 2000)}},
            {"Table 2", {}},
            {"Table 3", {dish("Beef stew", 1, 9000), dish("Chapati", 3, 1000)}},
            {"Table 4", {dish("Tilapia (whole, fried)", 1, 25000)}},
            {"Terrace 1", {dish("Nile Special", 4, 5000)}},
            {"Table 6", {dish("Rolex", 2, 3000), dish("Tea", 2, 1500)}},
            {"Table 7", {}},
            {"Bar - Moses", {dish("Club Pilsner", 3, 5000), dish("Roasted groundnuts", 1, 2000)}},
        };
        std::vector<std::int64_t> ids;
        for (const auto& [label, cart] : tables)
            ids.push_back(open_tab(label, cart));
        // Tickets are sent at 19:20 and the clock then moves to 19:42, so they have been waiting
        // 22 minutes when the pictures are taken.
        set_test_clock("2025-01-31T19:20:00");
        send_to_kitchen(ids[0], "amina", "no onions");
        send_to_kitchen(ids[2], "brian", "");
        send_to_kitchen(ids[3], "amina", "well done, table in a hurry");
        send_to_kitchen(ids[5], "brian", "");
        set_test_clock("2025-01-31T19:42:00");
        // This copy of the board does not change as tickets move, so New[2] names the same ticket
        // both times below. That one goes two steps, New[1] goes one, and the other two stay new.
        const auto board = kitchen_board();
        kitchen_advance(board.at("New")[1].id, "chef");
        kitchen_advance(board.at("New")[2].id, "chef");
        kitchen_advance(board.at("New")[2].id, "chef");

        const auto r101 = add_room("101", "Double", Value("150,000"));
        add_room("102", "Single", Value("90,000"));
        const auto r103 = add_room("103", "Twin", Value("120,000"));
        add_room("201", "Suite", Value("300,000"));
        const auto r202 = add_room("202", "Double", Value("150,000"));
        const auto folio = check_in(r101, "Okello", 2);
        check_in(r103, "Achieng Mary", 3);
        // update_tab takes the full list of lines, so the line check_in put there is passed again;
        // leaving it out would drop the stay from the folio.
        update_tab(folio, {get_tab(folio)->items[0], dish("Room service - fish", 1, 25000)});
        send_to_kitchen(folio, "reception");
        // The board is read afresh for each step, because the ticket has moved from New to
        // Preparing by the second one.
        kitchen_advance(kitchen_board().at("New").back().id, "chef");
        kitchen_advance(kitchen_board().at("Preparing").back().id, "chef");
        // One night at 150,000 is paid in full at once, so this folio is closed before the
        // pictures.
        settle_tab(check_in(r202, "Kato", 1), "Cash", 150000, "Sarah");
    }

    void shoot(App& app, const char* page, const char* label, const QString& tab, const QString& file) {
        // The width goes into the file name, so "rooms" gives rooms_1366.png and rooms_1024.png
        // and the second size does not overwrite the first.
        for (const QSize size : {QSize(1366, 768), QSize(1024, 600)}) {
            app.resize(size);
            if (!tab.isEmpty())
                app.requested_tab = "pos:" + tab;
            app._select(label, page);
            // The first settle lets the page start its reads, the wait finishes them on the
            // workers, and the second settle draws their results before the grab.
            settle();
            wait_for_background_jobs();
            settle();
            QCoreApplication::processEvents();
            QVERIFY(app.grab().save(QDir(dir()).filePath(QString("%1_%2.png").arg(file).arg(size.width()))));
        }
    }

private slots:
    // QtTest calls init before the test function and skips that function if init fails, so no
    // picture is attempted without a folder.
    void init() { QVERIFY2(!dir().isEmpty(), "TARVELO_SHOT_DIR must name the folder for the pictures"); }

    void tables_rooms_and_kitchen() {
        // Declared before the App so that the database outlives the window.
        DesktopDb env;
        ready_shop();
        App app;
        // Set after the App is constructed, because its start writes a business type of its own.
        set_setting("business_type", "Hotel / Guesthouse");
        set_setting("advanced_features", "0");
        evening();
        sign_in(app, "admin", "secret1");
        app.show();
        shoot(app, "pos", "🛒  Point of Sale", "Rooms", "rooms");
        shoot(app, "kitchen", "🍳  Kitchen", {}, "kitchen");
        set_setting("business_type", "Restaurant / Bar");
        // The business type changed under a window that was already built, so the shell is made
        // again before the Tables tab is asked for.
        app._build_shell();
        shoot(app, "pos", "🛒  Point of Sale", "Tables", "tables");
        // The Sell screen with a table loaded: the tab's own bar above the basket.
        app.open_tab_id = list_tabs(std::string("Table")).at(0).id;
        // The tab is loaded by setting the fields, not by a tap. The label is fixed text and
        // matches as long as Table 1 comes first in the list.
        app.open_tab_label = "Table 1";
        app.open_tab_kind = "Table";
        app.cart = Cart(list_tabs(std::string("Table")).at(0).items);
        shoot(app, "pos", "🛒  Point of Sale", "Sell", "sell_with_tab");
    }
};

TARVELO_DESKTOP_TEST(TradesShots);

}  // namespace tarvelo::testing

#include "trades_shots_test.moc"
