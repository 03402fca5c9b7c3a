/*
 * Checks that the demo shop can be entered and left without touching the real database. The way in
 * and out is a restart: the login button changes environment variables and asks for a new process,
 * and the new process picks its database from them. RestartSpy catches that request, and
 * fresh_start() then plays the new process inside this one. So the order matters: click, let the
 * App go, fresh_start(), build the next App. Other slots test the pieces alone: the variables, the
 * kept environment, the open descriptors and what a demo start must not do.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/relaunch.h"
#include "connectivity/net_config.h"
#include "desktop/desktop_test.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "maintenance/demo.h"
#include "reporting/dayend.h"
#include "support/test_support.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string.
std::string bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tells a variable that is not set from one set to an empty string, which qEnvironmentVariable
// alone would both return as empty text.
QString env(const char* name) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString("<unset>");
}

// A table name can't be bound as a parameter, so it is joined into the SQL; the callers here pass
// literals. COUNT(*) gives a row even for an empty table, so the result is used without a check.
std::int64_t count(std::string_view table) {
    return q1("SELECT COUNT(*) AS n FROM " + std::string(table))->integer("n");
}

// Stands in for the restart: records what would have been started, and puts back the real start-up pieces.
struct RestartSpy {
    std::optional<RestartTarget> started;
    int starts = 0;
    // Copied before the constructor body changes a hook, so hooks that a test replaces later are
    // undone from this copy too.
    App::StartupHooks saved_hooks = App::startup_hooks();
    ScopedEnv demo{"TARVELO_DEMO", std::nullopt};
    ScopedEnv real{REAL_DB_VARIABLE, std::nullopt};
    RestartSpy() {
        // The lambda holds this, so the spy must outlive each App that can ask for a restart. The
        // tests declare it before the App for that reason.
        process_restarter() = [this](const RestartTarget& t) {
            started = t;
            ++starts;
        };
        App::startup_hooks().seed_demo_shop = [] { seed_demo_shop(); };
    }
    ~RestartSpy() {
        reset_process_restarter();
        App::startup_hooks() = saved_hooks;
        App::set_command_line({});
    }
};

// A fresh start of the program, as the relaunched process begins: the database path is chosen again from
// the environment it inherited.
void fresh_start(const DesktopDb& shop) {
    // The reset comes first, then the folder and the clock are set for the new start. The
    // environment is left alone, because it carries the choice made by the last click.
    reset_core_state();
    set_app_dir_for_tests(shop.dir / "app");
    set_test_clock("2025-01-31T10:00:00");
}

}  // namespace

class DemoShopTest : public QObject {
    Q_OBJECT
private slots:
    void the_demo_button_restarts_the_same_program_with_the_same_command_line() {
        DesktopDb shop;
        RestartSpy spy;
        ready_shop();
        const QStringList command = {"/opt/tarvelo/tarvelo", "-platform", "offscreen"};
        App::set_command_line(command);
        App app;
        app.show();
        auto* open = child<QPushButton>(&app, "login_demo");
        QCOMPARE(open->text(), QString("🎭  Open demo shop (sandbox - real data untouched)"));
        QVERIFY(!app.findChild<QLabel*>("login_demo_banner"));
        click(open);

        QCOMPARE(spy.starts, 1);
        // The program comes from the running executable, not from the first word of the command
        // line, which is a made-up path here. That word is still passed on unchanged in argv.
        QCOMPARE(spy.started->program, QCoreApplication::applicationFilePath());
        QCOMPARE(spy.started->argv, command);
        QVERIFY(!app.isVisible());
        const QString demo_db = QString::fromStdString((data_dir() / "demo_shop.db").string());
        QCOMPARE(env("TARVELO_DB"), demo_db);
        QCOMPARE(env("TARVELO_DEMO"), QString("1"));

        // Without a recorded command line the program alone is started again.
        App::set_command_line({});
        const RestartTarget bare = restart_target({});
        QCOMPARE(bare.program, QCoreApplication::applicationFilePath());
        QCOMPARE(bare.argv, QStringList{QCoreApplication::applicationFilePath()});
    }

    void the_environment_for_each_way_in_and_out() {
        DesktopDb shop;
        RestartSpy spy;
        const QString demo_db = QString::fromStdString((data_dir() / "demo_shop.db").string());
        const QString real = QString::fromStdString(shop.db.string());
        // db, demo and remembered are the three variables before the call, with nullopt for not
        // set; the want_ fields are the same three afterwards. In the last case TARVELO_DB already
        // names the demo file, so the remembered real path must stay and not be overwritten by it.
        struct Case {
            const char* what;
            std::optional<std::string> db, demo, remembered;
            bool into_demo;
            QString want_db, want_demo, want_remembered;
        } cases[] = {
            {"into the demo from the real file", shop.db.string(), std::nullopt, std::nullopt, true, demo_db, "1",
             real},
            {"into the demo with no file named", std::nullopt, std::nullopt, std::nullopt, true, demo_db, "1",
             "<unset>"},
            {"out of the demo back to the named file", demo_db.toStdString(), "1", shop.db.string(), false, real,
             "<unset>", "<unset>"},
            {"out of a demo begun without a named file", demo_db.toStdString(), "1", std::nullopt, false, "<unset>",
             "<unset>", "<unset>"},
            {"into the demo again from inside it", demo_db.toStdString(), "1", shop.db.string(), true, demo_db, "1",
             real},
        };
        for (const auto& c : cases) {
            // Set anew for each case, so no case starts from what the one before it left behind.
            ScopedEnv db("TARVELO_DB", c.db), demo("TARVELO_DEMO", c.demo), kept(REAL_DB_VARIABLE, c.remembered);
            set_demo_environment(c.into_demo);
            QVERIFY2(env("TARVELO_DB") == c.want_db, c.what);
            QVERIFY2(env("TARVELO_DEMO") == c.want_demo, c.what);
            QVERIFY2(env(REAL_DB_VARIABLE) == c.want_remembered, c.what);
        }

        // A demo run that names no file is given the demo file, never the real one.
        {
            ScopedEnv db("TARVELO_DB", std::nullopt), demo("TARVELO_DEMO", "1");
            settle_demo_db_path();
            QCOMPARE(env("TARVELO_DB"), demo_db);
        }
        {
            ScopedEnv db("TARVELO_DB", std::nullopt), demo("TARVELO_DEMO", std::nullopt);
            settle_demo_db_path();
            QCOMPARE(env("TARVELO_DB"), QString("<unset>"));
        }
    }

    void a_value_kept_at_start_is_put_back_before_a_relaunch() {
        // One variable starts unset and one has a value, because restoring differs: the first must
        // be removed again, not left empty, and the second must return to 0.9.
        ScopedEnv scale("TARVELO_TEST_SCALE", std::nullopt), other("TARVELO_TEST_OTHER", "0.9");
        keep_for_relaunch("TARVELO_TEST_SCALE");
        keep_for_relaunch("TARVELO_TEST_OTHER");
        qputenv("TARVELO_TEST_SCALE", "1.25");
        qputenv("TARVELO_TEST_OTHER", "1.5");
        restore_kept_environment();
        QVERIFY(!qEnvironmentVariableIsSet("TARVELO_TEST_SCALE"));
        QCOMPARE(qEnvironmentVariable("TARVELO_TEST_OTHER"), QString("0.9"));
    }

    void open_descriptors_are_not_carried_into_the_next_start() {
        const int fd = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC, as a library might leave a socket
        QVERIFY(fd > 2);
        // Shows the flag is clear beforehand, so finding it set later is the work of
        // mark_descriptors_close_on_exec().
        QVERIFY(!(::fcntl(fd, F_GETFD) & FD_CLOEXEC));
        const int out_flags = ::fcntl(1, F_GETFD);
        mark_descriptors_close_on_exec();
        QVERIFY(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        QCOMPARE(::fcntl(1, F_GETFD), out_flags);  // standard streams stay with the next start
        ::close(fd);
    }

    void a_demo_start_seeds_once_and_never_serves_joins_or_backs_up() {
        struct Case {
            const char* mode;
        } cases[] = {{"standalone"}, {"server"}, {"client"}};
        for (const auto& c : cases) {
            DesktopDb shop;
            RestartSpy spy;
            // Each network mode is in force before the demo starts, so the checks below show that
            // the demo overrides it.
            set_net_config(c.mode, "127.0.0.1", 8770, "network-pw");
            use_network_config();
            int pings = 0, servers = 0;
            // Answers true, so an unwanted ping would show up in the count and not as an
            // unreachable main till.
            App::startup_hooks().ping_main_till = [&pings] {
                ++pings;
                return true;
            };
            App::startup_hooks().start_lan_server = [&servers] { ++servers; };
            const std::filesystem::path demo_file = data_dir() / "demo_shop.db";
            ScopedEnv db("TARVELO_DB", demo_file.string()), demo("TARVELO_DEMO", "1");
            // The path is chosen again here, after TARVELO_DB has changed; the check that follows
            // makes sure the App opens the demo file.
            reset_db_path();
            QVERIFY2(DB_PATH() == demo_file, c.mode);

            {
                App app;
                QVERIFY2(!is_client() && !is_server(), c.mode);
                QCOMPARE(pings, 0);
                QCOMPARE(servers, 0);
                QCOMPARE(child<QLabel>(&app, "login_demo_banner")->text(),
                         QString("🎭  DEMO SHOP - your real business data is untouched"));
                QCOMPARE(child<QPushButton>(&app, "login_demo")->text(),
                         QString("⏻  Leave demo (back to my business)"));
                QVERIFY(shop.dialogs.all().isEmpty());
            }
            // The sample pharmacy, in the demo file.
            QCOMPARE(QString::fromStdString(get_setting("business_type", "")), QString("Pharmacy"));
            QCOMPARE(QString::fromStdString(get_setting("eula_accepted", "")), QString("1"));
            QCOMPARE(count("products"), 14);
            QCOMPARE(count("sales"), 3);
            QCOMPARE(count("steward_log"), 2);
            QCOMPARE(count("expenses"), 1);
            QCOMPARE(debtors_total().count, 1);
            QCOMPARE(debtors_total().total, 2000.0);
            QVERIFY(!std::filesystem::exists(shop.db));  // the real file was never created

            // A second start adds nothing; signing in makes no daily copy.
            {
                App again;
                QCOMPARE(count("sales"), 3);
                QCOMPARE(count("products"), 14);
                set_password("admin", "secret1");
                sign_in(again, "admin", "secret1");
                QVERIFY(again.user);
                QCOMPARE(again.centralWidget()->objectName(), QString("shell"));
            }
            // Looks for both traces of a daily copy, the folder and the setting, after a sign-in
            // has taken place.
            QVERIFY(!std::filesystem::exists(data_dir() / "autobackups"));
            QCOMPARE(QString::fromStdString(get_setting("last_auto_backup", "")), QString());
            QCOMPARE(count("audit_log"), 1);
        }
    }

    void leaving_the_demo_finds_the_real_database_byte_for_byte_as_it_was() {
        DesktopDb shop;
        RestartSpy spy;
        ready_shop();
        ex("INSERT INTO products (name, selling_price, stock_qty) VALUES ('Panadol', 1000, 12)");
        const std::filesystem::path real = shop.db;
        std::string before;
        {
            App app;
            before = bytes_of(real);  // after the normal start-up's own writes
            click(child<QPushButton>(&app, "login_demo"));
        }
        QCOMPARE(spy.starts, 1);

        fresh_start(shop);  // in the demo
        QCOMPARE(QString::fromStdString(DB_PATH().string()), env("TARVELO_DB"));
        {
            App demo;
            set_password("admin", "secret1");
            sign_in(demo, "admin", "secret1");
            QVERIFY(demo.user);
            ex("UPDATE products SET selling_price = 1200 WHERE name = 'Panadol 500mg (blister x10)'");
            // The demo button is on the login screen, so the user has to be signed out before it
            // can be clicked.
            demo._sign_out();
            click(child<QPushButton>(&demo, "login_demo"));
        }
        QCOMPARE(spy.starts, 2);
        QCOMPARE(env("TARVELO_DEMO"), QString("<unset>"));
        QCOMPARE(env("TARVELO_DB"), QString::fromStdString(real.string()));

        fresh_start(shop);  // back in the business
        QCOMPARE(DB_PATH(), real);
        // Compared before another App is built on the real file, since a normal start-up writes to
        // it and would change the bytes.
        QVERIFY(bytes_of(real) == before);

        // The demo file stays, with the change made in it, for the next visit.
        set_demo_environment(true);
        fresh_start(shop);
        {
            App again;
            // The seeding hook is still in place for this start, so a price of 1200 shows that the
            // sample data was not written over the change.
            QCOMPARE(q1("SELECT selling_price FROM products WHERE name = 'Panadol 500mg (blister x10)'")
                         ->num("selling_price"),
                     1200.0);
            QCOMPARE(count("sales"), 3);
        }
    }
};

TARVELO_DESKTOP_TEST(DemoShopTest);

}  // namespace tarvelo::testing

#include "demo_shop_test.moc"
