/*
 * Follows a person from the first start to the shell and out again: agreement, PIN lock or
 * password, forced password change, setup wizard or evening reminder, then user switch or
 * sign-out. App picks its first screen from the database as it is constructed, so users and
 * settings that decide it are written beforehand. The current step is read from the object name of
 * the central widget. The checks after sign-in hang on a timer, and the cases call them directly
 * instead of waiting for it.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/app.h"
#include "app/builders.h"
#include "app/first_run_wizard.h"
#include "desktop/desktop_test.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "foundation/users.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Returns an empty string when the window has no central widget, so a comparison fails cleanly
// instead of crashing.
QString screen(App& app) {
    return app.centralWidget() ? app.centralWidget()->objectName() : QString();
}

// Gives an active user with the password "secret1" and a full name made from the login name, as in
// "amina N.". The PIN is set after the insert, once the user's row exists; without the argument no
// PIN is set.
void add_user(const char* name, const char* role, const char* pin = nullptr) {
    ex("INSERT INTO users (username, password_hash, full_name, role, active) VALUES (?, ?, ?, ?, 1)",
       {name, hash_pw("secret1"), std::string(name) + " N.", role});
    if (pin)
        set_pin(name, pin);
}

// Dated by today_iso(), so the sale belongs to the day the clock shows at the time of the call. A
// case that later moves the clock has to stay on that date for it to count as today's.
void sale_today() {
    ex("INSERT INTO sales (sale_ref, sale_date, voided) VALUES ('S', ?, 0)", {today_iso()});
}

}  // namespace

// The cases start from different points. After ready_shop the agreement is out of the way and the
// admin's password is "secret1"; after init_db alone the agreement is still to come and the admin
// has the initial password.
class SignInTest : public QObject {
    Q_OBJECT
private slots:
    void agreement_comes_first_once() {
        DesktopDb env;
        init_db();
        {
            // The inner scope destroys the first window before the second is built on the same
            // database, as a restart would. The second finds the agreement already stored and goes
            // straight to the login.
            App app;
            QCOMPARE(screen(app), QString("eula_screen"));
            click(child<FlatButton>(&app, "eula_agree"));
            QCOMPARE(screen(app), QString("login_screen"));
        }
        App again;
        QCOMPARE(screen(again), QString("login_screen"));
        QCOMPARE(child<QLabel>(&again, "login_title")->text(), QString("🏪  My Business"));
        // The admin still has the initial password at this point, and the login screen must not
        // give it away.
        QVERIFY(!child<QLabel>(&again, "login_hint")->text().contains("admin123"));
    }

    // A failed sign-in shows one error, leaves the login screen up and sets no user, so the same
    // window can try again.
    void wrong_password_stays_with_the_message() {
        DesktopDb env;
        ready_shop();
        App app;
        sign_in(app, "admin", "wrong-one");
        QCOMPARE(env.dialogs.errors, QStringList{"Invalid credentials, or the account is inactive."});
        QCOMPARE(screen(app), QString("login_screen"));
        QVERIFY(!app.user);
        auto* show = child<QCheckBox>(&app, "login_show");
        show->setChecked(true);
        QCOMPARE(child<QLineEdit>(&app, "login_password")->echoMode(), QLineEdit::Normal);
        // Spaces around the user name are dropped, and the trimmed name is what ends up in
        // last_user.
        sign_in(app, "  admin ", "secret1");
        QVERIFY(app.user);
        QCOMPARE(screen(app), QString("shell"));
        QCOMPARE(QString::fromStdString(get_setting("last_user", "")), QString("admin"));
        // Signing in only starts the timer; the wizard and the reminder come when it runs out
        // after 600 milliseconds.
        QVERIFY(app.post_login_timer()->isActive());
        QCOMPARE(app.post_login_timer()->interval(), 600);
    }

    // The lock needs a last user who has a PIN and is active. "zed" has a PIN too, but with
    // last_user empty the login screen still comes up: somebody else's PIN is not enough to offer
    // the lock.
    void pin_lock_is_offered_only_for_a_last_user_with_a_pin() {
        DesktopDb env;
        ready_shop();
        add_user("amina", "Cashier", "4321");
        add_user("juma", "Cashier");
        add_user("zed", "Cashier", "9999");
        struct Case {
            const char* last;
            QString screen;
        } cases[] = {{"amina", "pinlock_screen"}, {"juma", "login_screen"}, {"", "login_screen"}};
        for (const auto& c : cases) {
            set_setting("last_user", c.last);
            App app;
            QCOMPARE(screen(app), c.screen);
        }
        // The PIN itself is left in place, so the inactive account alone must be what prevents the
        // lock.
        ex("UPDATE users SET active = 0 WHERE username = 'amina'");
        set_setting("last_user", "amina");
        App inactive;
        QCOMPARE(screen(inactive), QString("login_screen"));
    }

    // The lock names the last user, but the PIN decides who is signed in: 9999 belongs to "zed",
    // so "zed" gets in although "amina" was shown. Spaces around the PIN are ignored.
    void wrong_pin_empties_the_field_and_another_users_pin_unlocks_them() {
        DesktopDb env;
        ready_shop();
        add_user("amina", "Cashier", "4321");
        add_user("zed", "Manager", "9999");
        set_setting("last_user", "amina");
        App app;
        QCOMPARE(child<QLabel>(&app, "pin_user")->text(), QString("amina N."));
        auto* pin = child<QLineEdit>(&app, "pin_entry");
        pin->setText("1111");
        QTest::keyClick(pin, Qt::Key_Return);
        QCOMPARE(env.dialogs.errors, QStringList{"Wrong PIN. Try again, or sign in with your password."});
        // The field is emptied and the lock stays up, so the next attempt starts clean; `pin` can
        // be used again because the screen was not replaced.
        QCOMPARE(pin->text(), QString());
        QCOMPARE(screen(app), QString("pinlock_screen"));
        pin->setText(" 9999 ");
        click(child<QPushButton>(&app, "pin_unlock"));
        QVERIFY(app.user);
        QCOMPARE(QString::fromStdString(app.user->username), QString("zed"));
        app._sign_out();
        QCOMPARE(screen(app), QString("login_screen"));  // the PIN lock is offered only at start
    }

    void pin_lock_falls_back_to_password() {
        DesktopDb env;
        ready_shop();
        add_user("amina", "Cashier", "4321");
        set_setting("last_user", "amina");
        App app;
        // Leaving the lock this way signs nobody in; it only swaps the screen.
        click(child<QPushButton>(&app, "pin_use_password"));
        QCOMPARE(screen(app), QString("login_screen"));
    }

    // Signing in with the initial password leads to the change screen, and app.user stays unset
    // until a new password is saved, so the shell cannot be reached before that.
    void default_password_must_be_changed_first() {
        DesktopDb env;
        init_db();
        set_setting("eula_accepted", "1");
        App app;
        sign_in(app, "admin", "admin123");
        QCOMPARE(screen(app), QString("pwchange_screen"));
        QVERIFY(!app.user);
        auto* a = child<QLineEdit>(&app, "pwchange_new");
        auto* b = child<QLineEdit>(&app, "pwchange_confirm");
        // Each pair breaks one rule and passes those before it. "12345" is one character short;
        // "abcdef" is just long enough but differs from its repeat; "admin123" is long enough and
        // repeated correctly, so only the ban on the initial password can stop it.
        struct Case {
            const char* first;
            const char* second;
            const char* error;
        } cases[] = {{"12345", "12345", "Password must be at least 6 characters."},
                     {"abcdef", "abcdeg", "Passwords do not match."},
                     {"admin123", "admin123", "Choose a password other than the initial one."}};
        for (const auto& c : cases) {
            // Errors add up in the list, so it is emptied to compare just this round's message.
            env.dialogs.clear();
            a->setText(c.first);
            b->setText(c.second);
            click(child<QPushButton>(&app, "pwchange_save"));
            QCOMPARE(env.dialogs.errors, QStringList{c.error});
            QCOMPARE(screen(app), QString("pwchange_screen"));
        }
        a->setText("kampala1");
        b->setText("kampala1");
        click(child<QPushButton>(&app, "pwchange_save"));
        QCOMPARE(screen(app), QString("shell"));
        // Checks the stored password as well as the screen: the initial one is gone and the new
        // one works.
        QVERIFY(!has_default_password("admin"));
        QVERIFY(verify_login("admin", "kampala1"));
    }

    // The wizard appears when the business still has its initial name and setup_done is empty;
    // ready_shop leaves a shop past that point, so both are put back first.
    void wizard_opens_for_a_new_business_and_cannot_be_closed() {
        DesktopDb env;
        ready_shop();
        set_setting("company_name", "My Business");
        set_setting("setup_done", "");
        App app;
        sign_in(app, "admin", "secret1");
        // Stopped so the timer cannot run the same checks again while the test works with the
        // wizard.
        app.post_login_timer()->stop();
        app._post_login_checks();
        auto* wizard = qobject_cast<FirstRunWizard*>(visible_window("first_run_wizard"));
        QVERIFY(wizard);
        QCOMPARE(wizard->windowTitle(), QString("Welcome - set up your business"));
        QCOMPARE(wizard->size(), QSize(520, 430));
        // Closing the window and pressing Escape are tried one after the other. Each is refused
        // with the same message, which is why it is expected twice.
        QVERIFY(!wizard->close());
        QTest::keyClick(wizard, Qt::Key_Escape);
        QVERIFY(wizard->isVisible());
        const QString must =
            "Please finish the quick setup first - it takes under a minute and makes sure your "
            "money, taxes and receipts are right.";
        QCOMPARE(env.dialogs.infos, (QStringList{must, must}));

        auto* country = child<QComboBox>(wizard, "wiz_country");
        QCOMPARE(country->currentText(), QString("Uganda"));
        QCOMPARE(child<QLabel>(wizard, "wiz_hint")->text(),
                 QString("→ sets currency UGX · taxes for URA · you can edit every tax later"));
        // The hint follows the selected country at once: Kenya turns UGX and URA into KES and KRA
        // before anything is saved.
        country->setCurrentText("Kenya");
        QCOMPARE(child<QLabel>(wizard, "wiz_hint")->text(),
                 QString("→ sets currency KES · taxes for KRA · you can edit every tax later"));

        env.dialogs.clear();
        // Without a business name the wizard warns and stays open, so setup cannot be finished
        // with the name missing.
        click(child<QPushButton>(wizard, "wiz_finish"));
        QCOMPARE(env.dialogs.warns, QStringList{"Enter your business name."});
        QVERIFY(wizard->isVisible());
        // The spaces around the name are dropped, as the closing message with "Nairobi Chem"
        // shows.
        child<QLineEdit>(wizard, "wiz_name")->setText("  Nairobi Chem ");
        child<QLineEdit>(wizard, "wiz_phone")->setText("0722 000000");
        click(child<QPushButton>(wizard, "wiz_finish"));
        QVERIFY(!visible_window("first_run_wizard"));
        QCOMPARE(env.dialogs.infos,
                 QStringList{"Done, Nairobi Chem!\n\nYour currency, taxes and receipts are set for Kenya.\n\nNext: add "
                             "your products under Inventory → Add Product (or import a CSV), then start selling."});
        // The currency comes from the country chosen in the wizard, and setup_done records that
        // the setup is finished.
        QCOMPARE(QString::fromStdString(get_setting("currency", "")), QString("KES"));
        QCOMPARE(QString::fromStdString(get_setting("company_phone", "")), QString("0722 000000"));
        QCOMPARE(QString::fromStdString(get_setting("setup_done", "")), QString("1"));
        QCOMPARE(screen(app), QString("shell"));
    }

    // The reminder needs an open sale today, a time from 17:00 on and a user other than a cashier,
    // and it comes once an evening. Checks that ask nothing, before five or for the cashier, must
    // not use it up, since the manager is still asked afterwards.
    void evening_reminder_from_five_once() {
        DesktopDb env;
        ready_shop();
        add_user("boss", "Manager");
        add_user("cash", "Cashier");
        sale_today();
        const QString question =
            "It's evening and today's sales haven't been closed yet.\n\nDo the Day / Cash-up "
            "now? (Dashboard → Reports → Day / Cash-up)";
        App app;
        // The clock moves while the window stays open, so the hour has to be read when the checks
        // run and not when App is built.
        set_test_clock("2025-01-31T16:59:00");
        sign_in(app, "boss", "secret1");
        app._post_login_checks();
        QVERIFY(env.dialogs.questions.isEmpty());
        app._sign_out();

        // 17:00 sharp already counts as evening, so the cashier is passed over for the role and
        // not for the time.
        set_test_clock("2025-01-31T17:00:00");
        sign_in(app, "cash", "secret1");
        app._post_login_checks();
        QVERIFY2(env.dialogs.questions.isEmpty(), "a cashier is never reminded");
        app._sign_out();

        // The queued false is a No: the question is recorded, and the manager stays on the
        // dashboard.
        env.dialogs.answers.push_back(false);
        sign_in(app, "boss", "secret1");
        app._post_login_checks();
        QCOMPARE(env.dialogs.questions, QStringList{question});
        QCOMPARE(app.current_page, QString("dashboard"));
        app._sign_out();

        sign_in(app, "boss", "secret1");
        app._post_login_checks();
        QCOMPARE(env.dialogs.questions.size(), 1);  // not again the same evening, even after No
    }

    void yes_opens_the_cash_up_tab_request() {
        DesktopDb env;
        ready_shop();
        sale_today();
        set_test_clock("2025-01-31T18:30:00");
        App app;
        sign_in(app, "admin", "secret1");
        // The dashboard is the admin's first page, so the test moves away from it first; otherwise
        // the jump caused by Yes could not be seen.
        click(child<FlatButton>(app.sidebar(), "side_pos"));
        env.dialogs.answers.push_back(true);
        app._post_login_checks();
        QCOMPARE(app.current_page, QString("dashboard"));
        settle();
        // The request passes through two levels of tabs, Reports on the dashboard and then Day /
        // Cash-up inside it, and is emptied once it is used so that a later visit does not jump
        // again. The tab texts include their padding spaces.
        auto* tabs = child<QTabWidget>(app.content(), "dash_tabs");
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("  Reports  "));
        auto* reports = child<QTabWidget>(app.content(), "reports_tabs");
        QCOMPARE(reports->tabText(reports->currentIndex()), QString("  Day / Cash-up  "));
        QVERIFY2(app.requested_tab.isEmpty(), "the reports notebook took the request");
    }

    // A wrong PIN gives a warning and keeps the dialog open. The right one changes the user, drops
    // the cart of the one before and opens the new user's first page, which is the point of sale
    // for a cashier.
    void switch_user_with_a_pin() {
        DesktopDb env;
        ready_shop();
        add_user("amina", "Cashier", "4321");
        App app;
        sign_in(app, "admin", "secret1");
        app.cart = Cart::from_json(nlohmann::ordered_json::array({{{"product_name", "Panadol"}}}));
        click(child<FlatButton>(app.sidebar(), "side_switch"));
        QWidget* dialog = visible_window("switch_user_dialog");
        QVERIFY(dialog);
        QCOMPARE(child<QComboBox>(dialog, "switch_user")->count(), 2);
        child<QComboBox>(dialog, "switch_user")->setCurrentText("amina");
        child<QLineEdit>(dialog, "switch_pin")->setText("1234");
        click(child<QPushButton>(dialog, "switch_go"));
        QCOMPARE(env.dialogs.warns, QStringList{"Wrong PIN - or this user has no PIN yet (set one under Users)."});
        QVERIFY(dialog->isVisible());
        child<QLineEdit>(dialog, "switch_pin")->setText("4321");
        QTest::keyClick(child<QLineEdit>(dialog, "switch_pin"), Qt::Key_Return);
        QCOMPARE(QString::fromStdString(app.user->username), QString("amina"));
        QVERIFY(app.cart.empty());
        QCOMPARE(app.current_page, QString("pos"));
        // Switching by PIN leaves last_user as it was, so the next start still goes by the admin,
        // who signed in with a password.
        QCOMPARE(QString::fromStdString(get_setting("last_user", "")), QString("admin"));
    }

    // A fresh machine: agreement, admin on the initial password, a new password, the shell, then the wizard.
    void first_start_goes_through_to_the_shell() {
        // Neither ready_shop nor init_db is called, so App has to come up on a database the test
        // has not prepared.
        DesktopDb env;
        App app;
        QCOMPARE(screen(app), QString("eula_screen"));
        click(child<FlatButton>(&app, "eula_agree"));
        sign_in(app, "admin", "admin123");
        QCOMPARE(screen(app), QString("pwchange_screen"));
        child<QLineEdit>(&app, "pwchange_new")->setText("kampala1");
        child<QLineEdit>(&app, "pwchange_confirm")->setText("kampala1");
        // Return in the confirmation field saves the new password just as the button does.
        QTest::keyClick(child<QLineEdit>(&app, "pwchange_confirm"), Qt::Key_Return);
        QCOMPARE(screen(app), QString("shell"));
        QCOMPARE(app.current_page, QString("dashboard"));
        QVERIFY(app.post_login_timer()->isActive());
        app.post_login_timer()->stop();
        app._post_login_checks();
        auto* wizard = visible_window("first_run_wizard");
        QVERIFY(wizard);
        child<QLineEdit>(wizard, "wiz_name")->setText("Gulu Pharmacy");
        click(child<QPushButton>(wizard, "wiz_finish"));
        QCOMPARE(QString::fromStdString(get_setting("company_name", "")), QString("Gulu Pharmacy"));
        QCOMPARE(screen(app), QString("shell"));
        app._sign_out();
        // The login title shows the stored company name, so after sign-out it carries what the
        // wizard saved and no longer "My Business".
        QCOMPARE(child<QLabel>(&app, "login_title")->text(), QString("🏪  Gulu Pharmacy"));
    }

    // Fills the cart, a held sale and an open tab, then leaves through the sidebar button, so the
    // button's connection is covered along with the clearing.
    void sign_out_clears_the_till() {
        DesktopDb env;
        ready_shop();
        App app;
        sign_in(app, "admin", "secret1");
        Cart held = Cart::from_json(nlohmann::ordered_json::array({{{"product_name", "y"}}}));
        app.held_sales.hold(held, "");
        app.cart = Cart::from_json(nlohmann::ordered_json::array({{{"product_name", "x"}}}));
        app.open_tab_id = 4;
        click(child<FlatButton>(app.sidebar(), "side_signout"));
        QVERIFY(!app.user && app.cart.empty() && app.held_sales.empty() && !app.open_tab_id);
        QCOMPARE(screen(app), QString("login_screen"));
    }
};

TARVELO_DESKTOP_TEST(SignInTest);

}  // namespace tarvelo::testing

#include "signin_test.moc"
