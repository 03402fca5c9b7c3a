/*
 * Drives the agency page as a user would, with typed keys and clicks, and checks both what the
 * screen shows and what the database holds. Each test builds its own Page, which sets up a shop
 * with known balances and opens the window for a signed-in user. Messages and questions go through
 * the scripted dialogs in env: a test queues texts or answers before the click that needs them,
 * then reads the recorded warnings, prompts and questions. Accounts appear as Airtel, MTN, then
 * the cash drawer, and many row numbers below rely on that order.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "agency/agency_page.h"
#include "agency/float_commission.h"
#include "agency/float_ledger.h"
#include "app/app.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/settings.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Reads one top-level row as its displayed text, column by column. The index must exist, since a
// missing item would be a null pointer here.
QStringList row(QTreeWidget* t, int i) {
    QStringList out;
    auto* item = t->topLevelItem(i);
    for (int c = 0; c < t->columnCount(); ++c)
        out << item->text(c);
    return out;
}

// Clears the box first, because key clicks add to the text already there. Sending keys rather than
// setting the text makes the box react as it does to a person typing.
void type_into(QLineEdit* e, const QString& text) {
    e->clear();
    QTest::keyClicks(e, text);
}

// Reads the stored balance, not the one on screen. The name must belong to an active account, as
// the row is used without a check.
double balance_of(const char* name) {
    return q1("SELECT balance FROM float_accounts WHERE name = ? AND active = 1", {name})->num("balance");
}

// Gives each tile as title=value, for example "CASH DRAWER=UGX 200,000". It takes the first label
// in a tile as the title and the last as the value, so a label added after the value would change
// the result.
QStringList tile_values(QWidget* page) {
    QStringList out;
    for (auto* tile : child<QWidget>(page, "agency_tiles")->findChildren<QFrame*>("kpi_tile")) {
        const auto labels = tile->findChildren<QLabel*>();
        out << labels.first()->text() + "=" + labels.last()->text();
    }
    return out;
}

}  // namespace

// QtTest runs each private slot as a test of its own, so helpers belong outside that section. The
// class is declared in a source file with Q_OBJECT, which is why the moc file is included at the
// end.
class AgencyPageTest : public QObject {
    Q_OBJECT

    // The agency page in the window of a signed-in agent whose shop has two lines and cash in the drawer.
    struct Page {
        // Members are destroyed in reverse order, so env outlives the app and its page. Moving it
        // below app would take the database and dialogs away first.
        DesktopDb env;
        std::unique_ptr<App> app;
        AgencyPage* page = nullptr;
        explicit Page(const std::string& role = "Cashier", const std::string& who = "amos") {
            ready_shop();
            set_setting("business_type", "Mobile Money / Agent Banking");
            // The two opening balances and the opening cash each leave a transaction, which is why
            // a new page already counts 3.
            add_float_account("MTN line", 400000, "MTN");
            add_float_account("Airtel line", 150000, "Airtel");
            set_opening_cash(200000, "owner");
            app = std::make_unique<App>(false);
            // Set before the page is built, because the role decides whether the page offers
            // agency_correct.
            app->user = User{who, "Amos Agent", role};
            page = new AgencyPage(*app);
            // The window takes ownership of the page, so the raw pointer is only for lookups and
            // must not be deleted.
            app->setCentralWidget(page);
            app->resize(1320, 820);
            app->show();
        }
        template <typename T>
        T* w(const char* name) {
            return child<T>(page, name);
        }
        void press(const char* name) { click(w<QWidget>(name)); }
        // Selects by position in the balances table: 0 is Airtel, 1 is MTN and 2 the drawer until
        // a test adds an account.
        void choose_line(int i) {
            auto* t = w<QTreeWidget>("agency_balances");
            t->setCurrentItem(t->topLevelItem(i));
        }
    };

private slots:
    void the_page_shows_the_days_figures_balances_and_a_form_ready_for_the_first_line() {
        Page p;
        QCOMPARE(tile_values(p.page),
                 (QStringList{"CASH DRAWER=UGX 200,000", "DEPOSITS TODAY=UGX 0", "WITHDRAWALS TODAY=UGX 0",
                              "COMMISSION TODAY=UGX 0", "TRANSACTIONS=3"}));
        auto* balances = p.w<QTreeWidget>("agency_balances");
        QCOMPARE(balances->topLevelItemCount(), 3);
        QCOMPARE(row(balances, 0), (QStringList{"Airtel line", "E-float", "UGX 150,000"}));
        QCOMPARE(row(balances, 2), (QStringList{"Cash drawer", "Cash", "UGX 200,000"}));
        QCOMPARE(p.w<QComboBox>("agency_account")->currentText(), QString("Airtel line"));
        QCOMPARE(p.w<QComboBox>("agency_type")->currentText(), QString("Customer deposit (cash in)"));
        QCOMPARE(p.w<QComboBox>("agency_type")->count(), 6);
        // The newest entry comes first, and the drawer's opening cash was the last step of the
        // set-up.
        QCOMPARE(row(p.w<QTreeWidget>("agency_txns"), 0),
                 (QStringList{"10:00", "Cash drawer", "Adjustment", "UGX 200,000", "", ""}));
        QVERIFY(!p.page->findChild<QWidget*>("agency_correct"));  // a cashier corrects nothing
    }

    // The hint only suggests a commission. What gets stored comes from the commission box, where
    // blank means 0 and a percentage is taken of the amount.
    void recording_shows_the_table_hint_and_stores_what_the_box_says() {
        Page p;
        p.w<QComboBox>("agency_account")->setCurrentText("MTN line");
        type_into(p.w<QLineEdit>("agency_amount"), "50,000");
        QCOMPARE(p.w<QLabel>("agency_hint")->text(), QString("auto commission: UGX 325"));
        // Buying float has no table commission, so the hint must empty itself when the type
        // changes, without the amount being typed again.
        p.w<QComboBox>("agency_type")->setCurrentText("Buy float (top-up)");
        QCOMPARE(p.w<QLabel>("agency_hint")->text(), QString());
        p.w<QComboBox>("agency_type")->setCurrentText("Customer deposit (cash in)");
        type_into(p.w<QLineEdit>("agency_ref"), "0772 123456");
        p.press("agency_record");  // a blank box records no commission, whatever the hint said
        QVERIFY(p.env.dialogs.all().isEmpty());
        // A customer deposit moves value from the line to the drawer: MTN goes from 400,000 to
        // 350,000 and cash from 200,000 to 250,000.
        QCOMPARE(balance_of("MTN line"), 350000.0);
        QCOMPARE(balance_of("Cash drawer"), 250000.0);
        QCOMPARE(q1("SELECT commission, username, ref FROM float_txns ORDER BY id DESC LIMIT 1")->num("commission"),
                 0.0);
        QCOMPARE(q1("SELECT username FROM float_txns ORDER BY id DESC LIMIT 1")->text("username"), std::string("amos"));
        // The redraw cleared the form and shows the new row first.
        QCOMPARE(p.w<QLineEdit>("agency_amount")->text(), QString());
        QCOMPARE(row(p.w<QTreeWidget>("agency_txns"), 0),
                 (QStringList{"10:00", "MTN line", "Customer deposit", "UGX 50,000", "", "0772 123456"}));

        // The redraw cleared the form, so the line is picked again rather than taken for granted.
        p.w<QComboBox>("agency_account")->setCurrentText("MTN line");
        type_into(p.w<QLineEdit>("agency_amount"), "150000");
        type_into(p.w<QLineEdit>("agency_commission"), "2%");
        p.press("agency_record");
        // 2% of 150,000 is 3,000. The deposits tile adds both records of the day, 50,000 + 150,000
        // = 200,000.
        QCOMPARE(q1("SELECT commission FROM float_txns ORDER BY id DESC LIMIT 1")->num("commission"), 3000.0);
        QVERIFY(tile_values(p.page).contains("COMMISSION TODAY=UGX 3,000"));
        QVERIFY(tile_values(p.page).contains("DEPOSITS TODAY=UGX 200,000"));
    }

    // Each refusal must leave the ledger alone, which the count taken here proves at the end, and
    // must keep the typed amount so the user can correct it.
    void refusals_are_warnings_and_the_form_keeps_what_was_typed() {
        Page p;
        const auto before = q1("SELECT COUNT(*) AS n FROM float_txns")->integer("n");
        type_into(p.w<QLineEdit>("agency_amount"), "200000");
        p.press("agency_record");  // the Airtel line holds 150,000
        QCOMPARE(p.env.dialogs.warns.last(),
                 QString("Not enough on Airtel line: balance UGX 150,000, this needs UGX 200,000."));
        QCOMPARE(p.w<QLineEdit>("agency_amount")->text(), QString("200000"));
        type_into(p.w<QLineEdit>("agency_commission"), "abc");
        p.press("agency_record");
        QCOMPARE(p.env.dialogs.warns.last(),
                 QString("Enter numbers for amount / commission (commission also accepts e.g. 2%)."));
        type_into(p.w<QLineEdit>("agency_amount"), "12x");
        p.press("agency_record");
        QCOMPARE(p.env.dialogs.warns.last(),
                 QString("Enter numbers for amount / commission (commission also accepts e.g. 2%)."));
        // Index -1 leaves the box without an account. The amount and commission are made valid
        // again so that the missing account is the one thing left to refuse.
        p.w<QComboBox>("agency_account")->setCurrentIndex(-1);
        type_into(p.w<QLineEdit>("agency_amount"), "100");
        p.w<QLineEdit>("agency_commission")->clear();
        p.press("agency_record");
        QCOMPARE(p.env.dialogs.warns.last(), QString("Pick a float account."));
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM float_txns")->integer("n"), before);
    }

    void transfers_stay_open_on_a_refusal_and_close_when_done() {
        Page p;
        p.press("agency_transfer");
        QWidget* win = visible_window("transfer_window");
        QVERIFY(win);
        QCOMPARE(win->windowTitle(), QString("Transfer between accounts"));
        // The checks come in a fixed order: with the window just opened the amount is asked for
        // first, and the accounts only once an amount is there.
        click(child<QWidget>(win, "transfer_go"));
        QCOMPARE(p.env.dialogs.warns.last(), QString("Enter the amount to transfer."));
        type_into(child<QLineEdit>(win, "transfer_amount"), "100,000");
        click(child<QWidget>(win, "transfer_go"));
        QCOMPARE(p.env.dialogs.warns.last(), QString("Pick both accounts."));
        child<QComboBox>(win, "transfer_from")->setCurrentText("Airtel line");
        child<QComboBox>(win, "transfer_to")->setCurrentText("MTN line");
        // One unit too much: 100,000 + 50,001 = 150,001 against a balance of 150,000. The fee
        // counts towards what the sending line must hold.
        type_into(child<QLineEdit>(win, "transfer_fee"), "50,001");
        click(child<QWidget>(win, "transfer_go"));
        QCOMPARE(p.env.dialogs.warns.last(),
                 QString("Not enough on Airtel line: balance UGX 150,000, this transfer needs UGX 150,001 (amount + "
                         "fee)."));
        QVERIFY(visible_window("transfer_window"));
        // Only the fee is retyped, since the window kept the accounts and the amount. Airtel pays
        // both, 150,000 - 100,000 - 500 = 49,500, and MTN receives the amount alone, 400,000 +
        // 100,000 = 500,000.
        type_into(child<QLineEdit>(win, "transfer_fee"), "500");
        type_into(child<QLineEdit>(win, "transfer_ref"), "TRF 7");
        click(child<QWidget>(win, "transfer_go"));
        QVERIFY(!visible_window("transfer_window"));
        QCOMPARE(balance_of("Airtel line"), 49500.0);
        QCOMPARE(balance_of("MTN line"), 500000.0);
        QCOMPARE(row(p.w<QTreeWidget>("agency_balances"), 0), (QStringList{"Airtel line", "E-float", "UGX 49,500"}));
        QCOMPARE(p.w<QTreeWidget>("agency_txns")->topLevelItem(0)->text(5), QString("TRF 7"));
    }

    // A blank count is allowed as long as one is filled in, but a count that cannot be read stops
    // the whole close.
    void day_close_names_an_unreadable_count_and_reports_each_line() {
        Page p;
        p.press("agency_day_close");
        QWidget* win = visible_window("day_close_window");
        QVERIFY(win);
        click(child<QWidget>(win, "day_close_go"));
        QCOMPARE(p.env.dialogs.warns.last(), QString("Type at least one actual balance."));
        const auto ids = list_float_accounts();  // Airtel, MTN, drawer
        // The boxes are named after account ids, so the list order gives the id and the id gives
        // the box. The name's bytes are temporary and last only until the lookup returns.
        auto field = [&](std::size_t i) {
            return child<QLineEdit>(win, QString("day_close_count_%1").arg(ids[i].id).toUtf8().constData());
        };
        type_into(field(0), "149,000");
        // Typed with the letter O in place of zeros, which looks right on screen; the warning
        // therefore names the line and repeats the text.
        type_into(field(1), "4OO,000");
        click(child<QWidget>(win, "day_close_go"));
        QCOMPARE(p.env.dialogs.warns.last(), QString("The count for MTN line is not a number: 4OO,000"));
        QVERIFY(visible_window("day_close_window"));
        // The Airtel count was readable, yet nothing is stored: the counts are read before the
        // first one is written, so a refusal leaves no half-finished close.
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM float_checks")->integer("n"), 0);
        type_into(field(1), "400000");
        type_into(field(2), "200,500");
        click(child<QWidget>(win, "day_close_go"));
        QVERIFY(!visible_window("day_close_window"));
        // One row of figures, even while the result is still on screen.
        int rows_shown = 0;
        // A row of tiles that has been replaced may still be a child of the page, so it is left
        // out only when it was hidden explicitly. A new widget that has not been shown yet is also
        // hidden but lacks that attribute, and still counts.
        for (auto* tiles : p.page->findChildren<QWidget*>("agency_tiles"))
            rows_shown += tiles->isHidden() && tiles->testAttribute(Qt::WA_WState_ExplicitShowHide) ? 0 : 1;
        QCOMPARE(rows_shown, 1);
        // Differences are actual less book: 149,000 - 150,000 = -1,000 and 200,500 - 200,000 =
        // 500. A line that matches is reported too, as +UGX 0.
        QCOMPARE(p.env.dialogs.infos.last(),
                 QString("Day close recorded (and logged):\n\n"
                         "Airtel line:  book UGX 150,000  →  actual UGX 149,000   (UGX -1,000)\n"
                         "MTN line:  book UGX 400,000  →  actual UGX 400,000   (+UGX 0)\n"
                         "Cash drawer:  book UGX 200,000  →  actual UGX 200,500   (+UGX 500)"));
        // The count becomes the new book balance, and the tiles are redrawn from it.
        QCOMPARE(balance_of("Airtel line"), 149000.0);
        QVERIFY(tile_values(p.page).contains("CASH DRAWER=UGX 200,500"));
    }

    void accounts_are_added_renamed_removed_and_the_drawer_set() {
        Page p;
        p.press("agency_add");
        QCOMPARE(p.env.dialogs.warns.last(), QString("Enter the account name (e.g. MTN Float)."));
        type_into(p.w<QLineEdit>("agency_new_name"), "Stanbic agency");
        p.w<QComboBox>("agency_new_provider")->setCurrentText("Bank / other");
        // An opening balance that cannot be read is said, not taken as 0.
        for (const char* unreadable : {"75.000.000", "75k", "7O,000"}) {
            type_into(p.w<QLineEdit>("agency_new_opening"), unreadable);
            p.press("agency_add");
            QCOMPARE(p.env.dialogs.warns.last(),
                     QString("Enter the opening balance as a number, for example 500,000."));
            QCOMPARE(p.w<QTreeWidget>("agency_balances")->topLevelItemCount(), 3);
            QCOMPARE(p.w<QLineEdit>("agency_new_name")->text(), QString("Stanbic agency"));
        }
        type_into(p.w<QLineEdit>("agency_new_opening"), "75,000");
        p.press("agency_add");
        QCOMPARE(balance_of("Stanbic agency"), 75000.0);
        QCOMPARE(p.w<QTreeWidget>("agency_balances")->topLevelItemCount(), 4);

        // No line is selected at this point, so the rename stops before it asks for a name.
        p.press("agency_rename");
        QCOMPARE(p.env.dialogs.warns.last(), QString("Select an account line first."));
        // The new account sorts after MTN and before the drawer, which moves the drawer to row 3.
        p.choose_line(2);  // Stanbic agency
        p.env.dialogs.texts = {"Stanbic till"};
        p.press("agency_rename");
        QCOMPARE(p.env.dialogs.prompts.last(), QString("New name for this account:"));
        QCOMPARE(balance_of("Stanbic till"), 75000.0);

        p.choose_line(2);
        // Removing an account that still has a balance asks first. A no keeps the row and its
        // selection, so the second press below works without choosing the line again.
        p.env.dialogs.answers = {false};
        p.press("agency_remove");
        QCOMPARE(p.env.dialogs.questions.last(),
                 QString("'Stanbic till' still shows a balance of UGX 75,000.\n\nRemove it anyway? (Its history "
                         "stays in the records.)"));
        QCOMPARE(p.w<QTreeWidget>("agency_balances")->topLevelItemCount(), 4);
        p.env.dialogs.answers = {true};
        p.press("agency_remove");
        QCOMPARE(p.w<QTreeWidget>("agency_balances")->topLevelItemCount(), 3);

        p.env.dialogs.texts = {"nope"};
        p.press("agency_opening_cash");
        QCOMPARE(p.env.dialogs.prompts.last(),
                 QString("Cash physically in the drawer right now (UGX):\n(book currently shows UGX 200,000)"));
        QCOMPARE(p.env.dialogs.warns.last(), QString("Enter a number."));
        // The figure is the new cash count, not a change to it. Going from 200,000 to -5 would
        // take 200,005 out, which is the amount the refusal names; 180,000 below simply becomes
        // the balance.
        p.env.dialogs.texts = {"-5"};
        p.press("agency_opening_cash");
        QCOMPARE(p.env.dialogs.warns.last(),
                 QString("Not enough cash in the drawer: balance UGX 200,000, this needs UGX 200,005."));
        p.env.dialogs.texts = {"180,000"};
        p.press("agency_opening_cash");
        QCOMPARE(balance_of("Cash drawer"), 180000.0);
    }

    // Needs a role other than cashier, since a cashier's page has no such button. The typed figure
    // replaces the balance, and the audit log keeps the old and new values.
    void a_manager_corrects_a_balance_from_the_list() {
        Page p("Admin", "admin");
        p.choose_line(1);
        p.env.dialogs.texts = {"401,500"};
        p.press("agency_correct");
        QCOMPARE(balance_of("MTN line"), 401500.0);
        QCOMPARE(q1("SELECT details FROM audit_log ORDER BY id DESC LIMIT 1")->text("details"),
                 std::string("MTN line: UGX 400,000 -> UGX 401,500"));
    }

    void the_rates_window_lists_edits_and_resets_the_tables() {
        Page p;
        p.press("agency_rates");
        QWidget* win = visible_window("rates_window");
        QVERIFY(win);
        auto* table = child<QTreeWidget>(win, "rates_table");
        QCOMPARE(table->topLevelItemCount(), 13);
        // Columns are lower bound, upper bound, fixed commission and percentage. A band shows one
        // of the last two and leaves the other blank.
        QCOMPARE(row(table, 0), (QStringList{"500", "2500", "", "5%"}));
        QCOMPARE(row(table, 9), (QStringList{"500001", "1000000", "1600", ""}));
        // Changing provider or kind refills the same table widget, so the pointer taken above
        // stays usable.
        child<QComboBox>(win, "rates_provider")->setCurrentText("Airtel");
        child<QComboBox>(win, "rates_kind")->setCurrentText("withdrawal");
        QCOMPARE(table->topLevelItemCount(), 14);
        QCOMPARE(row(table, 13), (QStringList{"4000001", "5000000", "15000", ""}));

        type_into(child<QLineEdit>(win, "rates_from"), "x");
        click(child<QWidget>(win, "rates_add"));
        QCOMPARE(p.env.dialogs.warns.last(), QString("Check the numbers."));
        type_into(child<QLineEdit>(win, "rates_from"), "100");
        type_into(child<QLineEdit>(win, "rates_to"), "499");
        type_into(child<QLineEdit>(win, "rates_commission"), "5%");
        click(child<QWidget>(win, "rates_add"));
        // Bands are listed by lower bound, so 100 to 499 lands above the one that came first. The
        // typed 5% is stored as pct 5, not 0.05, with a fixed commission of 0.
        QCOMPARE(row(table, 0), (QStringList{"100", "499", "", "5%"}));
        const auto added = q1("SELECT commission, pct FROM float_comm_bands WHERE min_amt = 100");
        QCOMPARE(added->num("pct"), 5.0);
        QCOMPARE(added->num("commission"), 0.0);
        table->setCurrentItem(table->topLevelItem(0));
        click(child<QWidget>(win, "rates_delete"));
        QCOMPARE(table->topLevelItemCount(), 14);
        p.env.dialogs.answers = {true};
        // Added straight to the tables, so that the reset has a foreign band to remove; if it
        // survived, the count would be above 54.
        add_commission_band("Airtel", "withdrawal", "1", "2", "3");
        click(child<QWidget>(win, "rates_reset"));
        QCOMPARE(p.env.dialogs.questions.last(),
                 QString("Replace ALL bands with the published Uganda MTN/Airtel tables?"));
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM float_comm_bands")->integer("n"), 54);
    }
};

TARVELO_DESKTOP_TEST(AgencyPageTest);

}  // namespace tarvelo::testing

#include "agency_page_test.moc"
