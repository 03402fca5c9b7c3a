/*
 * Works the accounts tab of the Users page as an admin would and checks the rows, the messages and
 * the stored logins. Screen signs in, opens the page from the sidebar and offers helpers that fill
 * in the form, pick a row and press a button by object name. The fake dialogs record what was
 * shown and hand out queued answers, so answers are queued before the press, and the record is
 * cleared where a check needs to start from nothing. Picking a row comes before any action on a
 * user, since the buttons work on the table's selection.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "accounts/accounts.h"
#include "app/app.h"
#include "app/builders.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/users.h"
#include "users/accounts_tab.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

class AccountsTabTest : public QObject {
    Q_OBJECT

    // The Users page of a window signed in as admin.
    struct Screen {
        // Declared first so that it is destroyed last: the window must be gone before its database
        // and dialogs.
        DesktopDb env;
        std::unique_ptr<App> app;
        QWidget* tab = nullptr;
        Screen() {
            ready_shop();
            app = std::make_unique<App>();
            sign_in(*app, "admin", "secret1");
            click(child<FlatButton>(app->sidebar(), "side_users"));
            // Found under the content area after the click has opened the page. It stays null if
            // the page has no such tab, and the other helpers search below it.
            tab = app->content()->findChild<QWidget*>("accounts_tab");
        }
        ~Screen() { app.reset(); }
        template <typename T>
        T* w(const char* name) {
            return child<T>(tab, name);
        }
        void press(const char* name) { click(w<QPushButton>(name)); }
        // Selects by the user name in the first column. The old selection is cleared first, so a
        // missing name cannot leave the previous user selected for the next press.
        void pick(const QString& username) {
            auto* table = w<QTreeWidget>("acct_table");
            table->clearSelection();
            for (int i = 0; i < table->topLevelItemCount(); ++i)
                if (table->topLevelItem(i)->text(0) == username) {
                    // The row is made both current and selected, so it makes no difference which
                    // of the two the tab reads.
                    table->setCurrentItem(table->topLevelItem(i));
                    table->topLevelItem(i)->setSelected(true);
                    return;
                }
            QFAIL(qPrintable("no row " + username));
        }
        // Fills in the whole form on each call, so nothing typed for an earlier case carries over,
        // and then presses create.
        void create(const QString& name, const QString& role, const QString& pw, const QString& confirm) {
            w<QLineEdit>("acct_username")->setText(name);
            w<QLineEdit>("acct_fullname")->setText(name + " Full");
            w<QComboBox>("acct_role")->setCurrentText(role);
            w<QLineEdit>("acct_password")->setText(pw);
            w<QLineEdit>("acct_confirm")->setText(confirm);
            press("acct_create");
        }
        // Gives each row as user name, role and status, such as "admin|Admin|Active", in table
        // order. The second column is left out.
        QStringList rows() {
            QStringList out;
            auto* table = w<QTreeWidget>("acct_table");
            for (int i = 0; i < table->topLevelItemCount(); ++i) {
                auto* it = table->topLevelItem(i);
                out << it->text(0) + "|" + it->text(2) + "|" + it->text(3);
            }
            return out;
        }
    };

private slots:
    void create_refusals_and_success() {
        Screen s;
        QVERIFY(s.tab);
        QCOMPARE(s.w<QComboBox>("acct_role")->currentText(), QString("Cashier"));
        // Each case breaks one rule. An empty password with an equally empty confirmation gets the
        // "required" message and not the length one, five characters are one too few, and "Admin"
        // clashes with the existing "admin" because case is ignored.
        struct Case {
            const char* name;
            const char* pw;
            const char* confirm;
            const char* warning;
        } cases[] = {
            {"", "secret1", "secret1", "Username and password are required."},
            {"amina", "", "", "Username and password are required."},
            {"amina", "12345", "12345", "Password must be at least 6 characters."},
            {"amina", "secret1", "secret9", "Passwords do not match."},
            {"Admin", "secret1", "secret1", "Username 'Admin' is already taken."},
        };
        for (const auto& c : cases) {
            // Cleared for each case so that the comparison below also proves there was exactly one
            // warning.
            s.env.dialogs.clear();
            s.create(c.name, "Cashier", c.pw, c.confirm);
            QCOMPARE(s.env.dialogs.warns, QStringList{c.warning});
        }
        // None of the refused attempts may have added a row.
        QCOMPARE(s.rows(), QStringList{"admin|Admin|Active"});

        s.env.dialogs.clear();
        // The blanks around the name are trimmed before it is stored, as the message and the new
        // row show.
        s.create(" amina ", "Manager", "secret1", "secret1");
        QCOMPARE(s.env.dialogs.infos, QStringList{"Account created: amina"});
        for (const char* f : {"acct_username", "acct_fullname", "acct_password", "acct_confirm"})
            QVERIFY2(s.w<QLineEdit>(f)->text().isEmpty(), f);
        QCOMPARE(s.rows(), (QStringList{"admin|Admin|Active", "amina|Manager|Active"}));
        // One box reveals both password fields, so the two entries can be compared by eye.
        s.w<QCheckBox>("acct_show")->setChecked(true);
        QCOMPARE(s.w<QLineEdit>("acct_password")->echoMode(), QLineEdit::Normal);
        QCOMPARE(s.w<QLineEdit>("acct_confirm")->echoMode(), QLineEdit::Normal);
    }

    void nothing_selected() {
        Screen s;
        // The five buttons that act on a user all stop at the same message. Comparing everything
        // shown proves that no question or second message follows.
        for (const char* b :
             {"acct_update_role", "acct_set_pin", "acct_toggle", "acct_delete", "acct_change_password"}) {
            s.env.dialogs.clear();
            s.press(b);
            QCOMPARE(s.env.dialogs.all(), QStringList{"Select a user in the table first."});
        }
    }

    void the_last_active_admin_and_oneself_are_protected() {
        Screen s;
        s.create("root2", "Admin", "secret1", "secret1");
        // Written straight to the database, past the tab's own rules, so that two Admins exist but
        // just one is active.
        ex("UPDATE users SET active = 0 WHERE username = 'root2'");
        s.env.dialogs.clear();
        // One pick serves all three presses, as a refused action leaves the selection standing.
        s.pick("admin");
        s.w<QComboBox>("acct_manage_role")->setCurrentText("Manager");
        s.press("acct_update_role");
        s.press("acct_toggle");
        s.press("acct_delete");
        QCOMPARE(s.env.dialogs.errors,
                 (QStringList{"Cannot demote the last active Admin.", "Cannot deactivate the last active Admin.",
                              "Cannot delete the last active Admin."}));
        // The refusal comes before the confirmation, so nobody is asked about a deletion that
        // cannot happen.
        QVERIFY(s.env.dialogs.questions.isEmpty());

        // The inactive second Admin: neither deleted nor demoted, but it can be switched on.
        s.env.dialogs.clear();
        s.pick("root2");
        s.press("acct_update_role");
        s.press("acct_delete");
        QCOMPARE(s.env.dialogs.errors,
                 (QStringList{"Cannot demote the last active Admin.", "Cannot delete the last active Admin."}));
        s.pick("root2");
        s.press("acct_toggle");
        QVERIFY(s.rows().contains("root2|Admin|Active"));

        // With two active Admins, the signed-in one still cannot switch off or delete themselves.
        s.env.dialogs.clear();
        // The last-Admin rule no longer applies with two active Admins, so what stops these
        // presses is the separate rule about one's own account.
        s.pick("admin");
        s.press("acct_toggle");
        s.press("acct_delete");
        QCOMPARE(s.env.dialogs.errors, (QStringList{"You cannot deactivate your own account while signed in.",
                                                    "You cannot delete your own account while signed in."}));
        // ...but may demote the other Admin, switch it off, and delete it after saying yes.
        s.env.dialogs.clear();
        s.pick("root2");
        s.w<QComboBox>("acct_manage_role")->setCurrentText("Cashier");
        s.press("acct_update_role");
        QVERIFY(s.rows().contains("root2|Cashier|Active"));
        // The user is picked again after an action that went through, because the refreshed table
        // may have lost the selection.
        s.pick("root2");
        s.press("acct_toggle");
        QVERIFY(s.rows().contains("root2|Cashier|Inactive"));
        s.pick("root2");
        // Saying no must keep the user; the same press answered with yes removes the row.
        s.env.dialogs.answers.push_back(false);
        s.press("acct_delete");
        QCOMPARE(s.env.dialogs.questions, QStringList{"Delete user 'root2'?"});
        QVERIFY(s.rows().contains("root2|Cashier|Inactive"));
        s.pick("root2");
        s.env.dialogs.answers.push_back(true);
        s.press("acct_delete");
        QCOMPARE(s.rows(), QStringList{"admin|Admin|Active"});
        QVERIFY(s.env.dialogs.errors.isEmpty());
    }

    void pin_and_password() {
        Screen s;
        s.create("amina", "Cashier", "secret1", "secret1");
        s.pick("amina");
        s.env.dialogs.clear();
        // Three digits are one below the shortest PIN allowed.
        s.env.dialogs.texts.push_back(QString("123"));
        s.press("acct_set_pin");
        QCOMPARE(s.env.dialogs.prompts,
                 QStringList{"4-6 digit PIN for amina\n(used for the fast 'Switch user' on the till):"});
        // The new PIN is a secret like a password: its field hides the digits.
        QCOMPARE(s.env.dialogs.masked_prompts, s.env.dialogs.prompts);
        QCOMPARE(s.env.dialogs.warns, QStringList{"PIN must be 4-6 digits."});
        s.pick("amina");
        // A null text is a cancelled prompt: no PIN is set and no message is shown.
        s.env.dialogs.texts.push_back(QString());
        s.press("acct_set_pin");
        // The record was not cleared, so the one message is still the warning about "123" and the
        // cancelled prompt added none.
        QCOMPARE(s.env.dialogs.all().size(), 1);
        s.pick("amina");
        s.env.dialogs.texts.push_back(QString("2580"));
        s.press("acct_set_pin");
        QCOMPARE(s.env.dialogs.infos, QStringList{"PIN set for amina."});
        // Checked through the login code itself, so a message without a stored PIN would fail
        // here.
        QVERIFY(verify_pin("amina", "2580"));

        s.env.dialogs.clear();
        s.pick("amina");
        s.w<QLineEdit>("acct_new_password")->setText("12345");
        s.w<QLineEdit>("acct_new_confirm")->setText("12345");
        s.press("acct_change_password");
        // Long enough this time but different from its confirmation, so the second rule is the one
        // that refuses it.
        s.w<QLineEdit>("acct_new_password")->setText("newpass1");
        s.w<QLineEdit>("acct_new_confirm")->setText("newpass2");
        s.press("acct_change_password");
        QCOMPARE(s.env.dialogs.errors,
                 (QStringList{"Password must be at least 6 characters.", "Passwords do not match."}));
        // Just the confirmation is typed again: a refused change leaves the fields filled, so the
        // new password is still there. Success empties both.
        s.w<QLineEdit>("acct_new_confirm")->setText("newpass1");
        s.press("acct_change_password");
        QCOMPARE(s.env.dialogs.infos, QStringList{"Password changed for amina."});
        QVERIFY(s.w<QLineEdit>("acct_new_password")->text().isEmpty());
        QVERIFY(s.w<QLineEdit>("acct_new_confirm")->text().isEmpty());
        // The new password has to work for signing in, not merely be reported as changed.
        QVERIFY(verify_login("amina", "newpass1"));
    }
};

TARVELO_DESKTOP_TEST(AccountsTabTest);

}  // namespace tarvelo::testing

#include "accounts_tab_test.moc"
