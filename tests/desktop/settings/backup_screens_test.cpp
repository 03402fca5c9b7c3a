/*
 * Clicks the backup, restore and erase buttons of the settings page and checks both the messages
 * shown and the data left behind. File names and yes/no answers are queued in env.dialogs before a
 * click, because the click runs the action and takes them from there. Screen gives a signed-in app
 * on the settings page; the tests that must arrange files or the network mode before the app
 * starts build a DesktopDb themselves. Expected file names can be written out in full because the
 * test clock stands at 2025-01-31 10:00:00.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/builders.h"
#include "desktop/desktop_test.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "maintenance/backup.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {
// The number of products tells which data is live: tests add a product after a backup and see
// whether it is still there.
std::int64_t products() {
    return q1("SELECT COUNT(*) AS n FROM products")->integer("n");
}
}  // namespace

class BackupScreensTest : public QObject {
    Q_OBJECT

    struct Screen {
        // Declared before the app so that the database outlives it.
        DesktopDb env;
        std::unique_ptr<App> app;
        // Owned by the app's window, not by this struct. A restore that succeeds puts the login
        // screen in place of the main one, so the pointer must not be used after that.
        QWidget* page = nullptr;
        Screen() {
            ready_shop();
            // Gives products() a starting value of 1.
            ex("INSERT INTO products (name) VALUES ('Panadol')");
            app = std::make_unique<App>();
            sign_in(*app, "admin", "secret1");
            click(child<FlatButton>(app->sidebar(), "side_settings"));
            page = app->content()->findChild<QWidget*>("page_settings");
        }
        ~Screen() { app.reset(); }
        QString path(const char* name) { return QString::fromStdString((env.dir / name).string()); }
    };

private slots:
    void download_backup() {
        Screen s;
        QVERIFY(s.page);
        // No file name is queued, so the file dialog comes back empty; the action must then end
        // without a message.
        click(child<QPushButton>(s.page, "settings_backup"));  // cancelled
        QVERIFY(s.env.dialogs.all().isEmpty());
        // The name has no extension, and the backup is expected at "mine.db".
        s.env.dialogs.files.push_back(s.path("mine"));
        click(child<QPushButton>(s.page, "settings_backup"));
        QCOMPARE(s.env.dialogs.infos, QStringList{"Backup saved:\n" + s.path("mine.db")});
        QVERIFY(is_valid_backup(s.path("mine.db").toStdString()));
    }

    void restore_of_a_non_backup_changes_nothing() {
        Screen s;
        std::ofstream(s.path("junk.db").toStdString()) << "not a database";
        s.env.dialogs.files.push_back(s.path("junk.db"));
        // The question is answered with yes, so it is the check of the file that stops the
        // restore. The product count and the signed-in user show that nothing was touched.
        s.env.dialogs.answers.push_back(true);
        click(child<QPushButton>(s.page, "settings_restore"));
        QCOMPARE(s.env.dialogs.questions, QStringList{"This REPLACES all current data with the backup. Continue?"});
        QCOMPARE(s.env.dialogs.errors, QStringList{"That file is not a valid Tarvelo backup. Nothing changed."});
        QCOMPARE(products(), 1);
        QVERIFY(s.app->user);
    }

    void restore_of_a_backup_signs_out() {
        Screen s;
        // The copy is taken with one product and a second is added afterwards, so a count of 2
        // means the live data and 1 means the restored copy.
        backup_to(s.path("good.db").toStdString());
        ex("INSERT INTO products (name) VALUES ('Amoxicillin')");
        s.env.dialogs.files.push_back(s.path("good.db"));
        s.env.dialogs.answers.push_back(false);
        click(child<QPushButton>(s.page, "settings_restore"));
        QCOMPARE(products(), 2);  // "No" keeps everything
        // The first click used up its file name and answer, so both are queued again.
        s.env.dialogs.files.push_back(s.path("good.db"));
        s.env.dialogs.answers.push_back(true);
        click(child<QPushButton>(s.page, "settings_restore"));
        // The data about to be replaced is saved under a name stamped with date and time, and the
        // message tells the user where.
        QCOMPARE(s.env.dialogs.infos,
                 QStringList{"Data restored. The app will return to sign-in.\n\nThe replaced data was saved first:\n" +
                             QString::fromStdString((data_dir() / "before-restore-20250131-100000.db").string())});
        QCOMPARE(products(), 1);
        QVERIFY(!s.app->user);
        QCOMPARE(s.app->centralWidget()->objectName(), QString("login_screen"));
    }

    void erase_confirms_with_erase_in_any_case() {
        Screen s;
        // Something for the erase to remove; the product from Screen is what the preselected
        // "keep" choice must leave alone.
        ex("INSERT INTO sales (sale_ref, sale_date) VALUES ('S1', '2025-01-31')");
        click(child<QPushButton>(s.page, "settings_erase"));
        QWidget* dialog = visible_window("erase_dialog");
        QVERIFY(dialog);
        QVERIFY(child<QRadioButton>(dialog, "erase_keep")->isChecked());
        // The whole text has to be the word: "erase it" is refused and the sale stays, while "
        // erase " passes below because outer spaces and case are ignored.
        child<QLineEdit>(dialog, "erase_confirm")->setText("erase it");
        click(child<QPushButton>(dialog, "erase_now"));
        QCOMPARE(s.env.dialogs.warns, QStringList{"Type ERASE to confirm."});
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), 1);

        child<QLineEdit>(dialog, "erase_confirm")->setText("  erase ");
        click(child<QPushButton>(dialog, "erase_now"));
        QCOMPARE(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), 0);
        QCOMPARE(products(), 1);
        // The erase makes its own safety copy, named in the same way as the one made before a
        // restore.
        const auto safety = data_dir() / "before-erase-20250131-100000.db";
        QCOMPARE(s.env.dialogs.infos, QStringList{"Data erased. The system is fresh.\n\nSafety backup saved:\n" +
                                                  QString::fromStdString(safety.string())});
        QVERIFY(!visible_window("erase_dialog"));
        QCOMPARE(s.app->current_page, QString("dashboard"));
        QCOMPARE(QString::fromStdString(q1("SELECT username FROM audit_log")->text("username")), QString("admin"));
    }

    void a_failed_restore_says_where_the_data_is_kept() {
        Screen s;
        backup_to(s.path("odd.db").toStdString());
        {
            // The inner scope closes this connection before the restore reads the file.
            Connection c(s.path("odd.db").toStdString());  // a copy the current version cannot bring up to date
            // A view takes the place of the table under the same name, so the file is still a
            // readable database but fails later, when the restore is already under way.
            c.execute("DROP TABLE invoices");
            c.execute("CREATE VIEW invoices AS SELECT id, name FROM products");
        }
        ex("INSERT INTO products (name) VALUES ('Amoxicillin')");
        s.env.dialogs.files.push_back(s.path("odd.db"));
        s.env.dialogs.answers.push_back(true);
        click(child<QPushButton>(s.page, "settings_restore"));
        QCOMPARE(s.env.dialogs.errors.size(), 1);
        // Only the end of the message is compared, the part that tells where the data is.
        QVERIFY(s.env.dialogs.errors[0].endsWith(
            "Your data was put back as it was; it is also saved in " +
            QString::fromStdString((data_dir() / "before-restore-20250131-100000.db").string()) + "."));
        // The odd copy holds one product and the live data two, so 2 proves that the live data
        // came back.
        QCOMPARE(products(), 2);
        QVERIFY(s.app->user);
    }

    // A client till's leftover local file is not the shop's data: backups, restores and erases are made on
    // the main till, and signing in on a client writes nothing of the main till's backup days.
    void a_client_till_sends_backups_to_the_main_till() {
        DesktopDb env;
        ready_shop();
        const auto main = env.dir / "main.db";
        // Moving the file leaves the till with no local database, so one that turns up at the old
        // path later was created by the client.
        std::filesystem::rename(env.db, main);
        set_network_mode_source([] { return std::string("client"); });
        // The remote calls open the moved file afresh each time. The path is captured by value, so
        // the stored functions do not refer to this test's local variable.
        set_remote_db(
            RemoteDb{[main](std::string_view sql, const Params& p) { return Connection(main).query(sql, p); },
                     [main](std::string_view sql, const Params& p) { return Connection(main).execute(sql, p); }});
        {
            // Built after the mode and the remote database are set, so it starts as a client. The
            // scope ends its life before the files are checked.
            App app;
            sign_in(app, "admin", "secret1");
            click(child<FlatButton>(app.sidebar(), "side_settings"));
            QWidget* page = app.content()->findChild<QWidget*>("page_settings");
            QVERIFY(page);
            // Drops whatever signing in left behind, so the lists below hold only what the three
            // clicks produce.
            env.dialogs.clear();
            // One name is queued on purpose: it must still be there after the clicks, since a
            // refusal comes before the file dialog.
            env.dialogs.files = {QString::fromStdString((env.dir / "copy.db").string())};
            click(child<QPushButton>(page, "settings_backup"));
            click(child<QPushButton>(page, "settings_restore"));
            click(child<QPushButton>(page, "settings_erase"));
            QCOMPARE(env.dialogs.infos, (QStringList{QString::fromUtf8(CLIENT_BACKUP_REFUSAL.data()),
                                                     QString::fromUtf8(CLIENT_RESTORE_REFUSAL.data()),
                                                     QString::fromUtf8(CLIENT_ERASE_REFUSAL.data())}));
            QCOMPARE(env.dialogs.files.size(), 1);  // no file was asked for
            QVERIFY(!visible_window("erase_dialog"));
        }
        QVERIFY(!std::filesystem::exists(env.dir / "copy.db"));
        QVERIFY(!std::filesystem::exists(env.db));
        QVERIFY(!std::filesystem::exists(data_dir() / "autobackups"));
        // The pattern covers keys such as last_auto_backup, where a till notes the day of its last
        // copy.
        QCOMPARE(Connection(main)
                     .query("SELECT COUNT(*) AS n FROM settings WHERE key LIKE 'last_%_backup'")
                     .front()
                     .integer("n"),
                 std::int64_t(0));
    }

    // A daily copy cut short when the till was switched off leaves hidden files; the next start clears them.
    void start_up_clears_an_interrupted_copy() {
        DesktopDb env;
        ready_shop();
        const auto autos = data_dir() / "autobackups";
        std::filesystem::create_directories(autos);
        // Both leftovers are planted before the app exists: the unfinished copy and the journal
        // SQLite keeps beside a database it is writing.
        std::ofstream(autos / ".tarvelo_auto_2025-01-30.db.partial") << "half a copy";
        std::ofstream(autos / ".tarvelo_auto_2025-01-30.db.partial-journal") << "journal";
        // Nobody signs in here, so building the app must be enough to clear the files.
        App app;
        QVERIFY(!std::filesystem::exists(autos / ".tarvelo_auto_2025-01-30.db.partial"));
        QVERIFY(!std::filesystem::exists(autos / ".tarvelo_auto_2025-01-30.db.partial-journal"));
    }

    void sign_in_makes_the_daily_copy() {
        Screen s;  // signed in once already
        // The file name and the last_auto_backup setting carry the same day, 2025-01-31.
        const auto copy = data_dir() / "autobackups" / "tarvelo_auto_2025-01-31.db";
        QVERIFY(std::filesystem::exists(copy));
        QCOMPARE(QString::fromStdString(get_setting("last_auto_backup", "")), QString("2025-01-31"));
    }
};

TARVELO_DESKTOP_TEST(BackupScreensTest);

}  // namespace tarvelo::testing

#include "backup_screens_test.moc"
