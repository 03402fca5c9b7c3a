/*
 * Drives the settings page's network section through a real window and checks what its buttons say
 * and what they store. Each test builds a Screen, which starts a main till on loopback, returns
 * the device to standalone mode, signs in and opens the section. The test then fills the fields,
 * clicks Test or Save, waits until the box stops being busy, and compares the recorded dialogs and
 * the configuration read back from disk. The network configuration is shared by the server start,
 * the page and the checks, so the order in which it is written matters.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/app.h"
#include "app/background.h"
#include "app/builders.h"
#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "desktop/desktop_test.h"
#include "foundation/settings.h"
#include "settings/multi_till_box.h"
#include "settings/settings_page.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// Compared by equality as well as by prefix: the table of save cases also uses it to tell an
// accepted row from a refused one.
const QString SAVED =
    "Network settings saved.\n\nPlease CLOSE and REOPEN the app on this device for the change to take effect.";
const QString NO_HOST = "Enter the Main till's address first.";
constexpr const char* SHOP_PASSWORD = "shop-pass-1";

// A main till that accepts connections and never reads a byte: the system completes the handshake for it.
struct SilentTill {
    // Stays -1 until the socket is made; every failure in the constructor ends the process, so the
    // destructor only meets an open descriptor.
    int fd = -1;
    int port = 0;
    SilentTill() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves sin_port at 0, which makes bind pick a free port, so runs side
        // by side do not collide.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The chain stops at the first failure and its order matters: the port is known only after
        // bind, and connections complete only after listen. Nothing calls accept, so up to about 8
        // finished connections wait in the queue, which is enough for a client to connect and then
        // hear nothing.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            qFatal("no listening socket");
        // getsockname fills in the port in network byte order, while the tests need the host's
        // number to type into the field.
        port = ntohs(a.sin_port);
    }
    ~SilentTill() { ::close(fd); }
};

// Reads the configuration back from the file, so that a comparison proves what was written and not
// what was held in memory.
NetConfig stored() {
    reset_net_config_for_tests();  // read network.json again
    return net_config();
}

// The settings page with the network section open, and a real main till on 127.0.0.1 that wants SHOP_PASSWORD.
struct Screen {
    // Declared before the window so that it is destroyed after it.
    DesktopDb env;
    std::unique_ptr<App> app;
    int main_port = 0;
    // Passing "" gives a main till that has no password at all, which is a case of its own below.
    explicit Screen(const char* main_password = SHOP_PASSWORD) {
        ready_shop();
        // Server mode is only needed while the till starts. The standalone configuration written
        // afterwards is what the page sees, and the running till keeps its password regardless.
        set_net_config("server", "", DEFAULT_PORT, main_password);
        main_port = start_server_at("127.0.0.1", 0).port;  // the password is taken now
        set_net_config("standalone", "", DEFAULT_PORT, "");
        app = std::make_unique<App>();
        sign_in(*app, "admin", "secret1");
        app->open_settings("net");
    }
    ~Screen() {
        // A test may end while a connection attempt is still running, so the jobs finish before
        // the window they report to is destroyed.
        wait_for_background_jobs();
        app.reset();
    }
    // Settles first because a redraw replaces the page. The pointer is good only until the next
    // redraw, so callers ask again instead of keeping it.
    QWidget* page() const {
        settle();
        return app->content()->layout()->itemAt(0)->widget();
    }
    MultiTillBox* box() const { return child<MultiTillBox>(page(), "net_multitill"); }
    QLineEdit* field(const char* name) const { return child<QLineEdit>(page(), name); }
    void fill(const char* mode, const QString& host, const QString& port, const QString& password) {
        click(child<QRadioButton>(page(), QString("net_mode_") + mode));
        field("net_host")->setText(host);
        field("net_port")->setText(port);
        field("net_password")->setText(password);
    }
    // Clicks and waits for the answer, which comes back through the event loop.
    void press(const char* button) {
        click(child<QPushButton>(page(), button));
        // The box is looked up again on every poll, since a save may redraw the page. A timeout
        // here returns from press() only; the calling test runs on with the failure recorded.
        QTRY_VERIFY_WITH_TIMEOUT(!box()->busy(), 20000);
    }
};

}  // namespace

// Each slot builds its own Screen, so no window or stored mode is carried from one test to the
// next.
class NetworkSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void saving_each_mode() {
        Screen s;
        SilentTill silent;
        const QString main = QString::number(s.main_port);
        // The state put back ahead of every row, and also the expected result of each refused one.
        const NetConfig before{"standalone", "", DEFAULT_PORT, ""};
        struct Case {
            const char* mode;
            QString host, port, password;
            QString message;
            NetConfig after;  // "before" when nothing may be stored
        };
        const QString short_password = "The network password must be at least 8 characters.";
        // Messages are prefixes: the unreachable case ends at "(" because the system's reason
        // follows. Spaces around host and password are trimmed, and a host of spaces counts as
        // empty. In server mode "abc" is no number and falls back to the default port, whereas
        // 70000 is a number out of range and is refused. "1234567" has 7 characters, one too few,
        // while an empty password is accepted for a server. Standalone takes even port "0",
        // storing the default, and keeps the typed host.
        const Case cases[] = {
            {"client", "127.0.0.1", main, SHOP_PASSWORD, SAVED, {"client", "127.0.0.1", s.main_port, SHOP_PASSWORD}},
            {"client",
             " 127.0.0.1 ",
             main,
             " " + QString(SHOP_PASSWORD) + " ",
             SAVED,
             {"client", "127.0.0.1", s.main_port, SHOP_PASSWORD}},
            {"client", "127.0.0.1", main, "wrong-pass-9", "Not saved - unauthorized", before},
            {"client", "   ", main, SHOP_PASSWORD, NO_HOST, before},
            {"client", "127.0.0.1", main, "short", short_password, before},
            {"client", "127.0.0.1", QString::number(silent.port), SHOP_PASSWORD,
             QString("Not saved - Could not reach 127.0.0.1:%1 (").arg(silent.port), before},
            {"server", "", "abc", "", SAVED, {"server", "", DEFAULT_PORT, ""}},
            {"server", "", "9100", "till-pass-22", SAVED, {"server", "", 9100, "till-pass-22"}},
            {"server", "", "70000", "till-pass-22",
             "The port must be from 1 to 65535 (8770 unless your shop uses "
             "another).",
             before},
            {"server", "", "8770", "1234567", short_password, before},
            {"standalone", "", "", "", SAVED, {"standalone", "", DEFAULT_PORT, ""}},
            {"standalone", "10.0.0.5", "0", "", SAVED, {"standalone", "10.0.0.5", DEFAULT_PORT, ""}},
        };
        for (const auto& c : cases) {
            // Restored before the page is opened again, so the fields and the hint for a saved
            // password come from this state and not from the previous row.
            set_net_config(before.mode, before.host, before.port, before.token);
            s.app->open_settings("net");
            s.env.dialogs.clear();
            s.fill(c.mode, c.host, c.port, c.password);
            s.press("net_save");
            // Collects dialogs of every kind, so a second message of another kind would fail the
            // count.
            const QStringList said = s.env.dialogs.all();
            QCOMPARE(said.size(), 1);
            QVERIFY2(said[0].startsWith(c.message), qPrintable(said[0]));
            const NetConfig now = stored();
            QCOMPARE(now.mode, c.after.mode);
            QCOMPARE(now.host, c.after.host);
            QCOMPARE(now.port, c.after.port);
            QCOMPARE(now.token, c.after.token);
            // The prefix check does not see the kind of dialog; an accepted save must also arrive
            // as information.
            if (c.message == SAVED)
                QCOMPARE(s.env.dialogs.infos, QStringList{SAVED});
        }
    }

    // Runs the same check for both buttons, because Save tests the connection before it stores
    // anything.
    void a_main_till_that_never_answers_never_holds_the_window() {
        Screen s;
        SilentTill silent;
        for (const char* button : {"net_test", "net_save"}) {
            s.env.dialogs.clear();
            s.fill("client", "127.0.0.1", QString::number(silent.port), SHOP_PASSWORD);
            // Clicks directly instead of through press(), which would wait for the answer and hide
            // the busy state examined next.
            click(child<QPushButton>(s.page(), button));
            // The click came back before the main till could have answered or timed out: still waiting, and
            // saying so, with nothing to press twice.
            QVERIFY(s.box()->busy());
            QVERIFY(s.env.dialogs.all().isEmpty());
            QVERIFY(child<QLabel>(s.page(), "net_status")->text().startsWith("⏳  Testing the connection to 127.0.0.1"));
            QVERIFY(!child<QPushButton>(s.page(), "net_test")->isEnabled());
            QVERIFY(!child<QPushButton>(s.page(), "net_save")->isEnabled());
            QVERIFY(!s.field("net_host")->isEnabled());
            // The window keeps serving events meanwhile.
            int ticks = 0;
            // Declared after the counter its handler refers to, so it is destroyed first and never
            // fires into a dead variable.
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
            tick.start(50);
            // Gives the attempt 20 seconds to time out by itself. The wait runs the event loop, so
            // the 50 ms timer ticks only if the attempt is not blocking this thread.
            QTRY_VERIFY_WITH_TIMEOUT(!s.box()->busy(), 20000);
            QVERIFY(ticks > 0);
            // Both buttons report the same failure; Save puts "Not saved - " in front. Comparing
            // with a std::string compares the characters, not the pointers.
            const QString expected = QString(button == std::string("net_save") ? "Not saved - " : "") +
                                     QString("Could not reach 127.0.0.1:%1 (").arg(silent.port);
            QCOMPARE(s.env.dialogs.errors.size(), 1);
            QVERIFY2(s.env.dialogs.errors[0].startsWith(expected), qPrintable(s.env.dialogs.errors[0]));
            QVERIFY(child<QPushButton>(s.page(), "net_save")->isEnabled());
            QCOMPARE(child<QLabel>(s.page(), "net_status")->text(), QString());
        }
        // Neither the test nor the failed save may have changed the mode.
        QCOMPARE(stored().mode, std::string("standalone"));
    }

    void leaving_the_page_while_a_test_runs() {
        Screen s;
        SilentTill silent;
        s.fill("client", "127.0.0.1", QString::number(silent.port), SHOP_PASSWORD);
        click(child<QPushButton>(s.page(), "net_save"));
        // Moves to another page while the save is still waiting for the silent till.
        click(child<FlatButton>(s.app->sidebar(), "side_pos"));
        settle();  // the settings page is gone, as it is once the window's event loop turns
        // The job has to end before the checks: empty dialogs prove nothing while it could still
        // report.
        wait_for_background_jobs();
        QVERIFY(s.env.dialogs.all().isEmpty());  // nobody left to tell, and nothing stored
        QCOMPARE(stored().mode, std::string("standalone"));
    }

    void testing_the_connection() {
        Screen s;
        SilentTill silent;
        struct Case {
            QString host, port, password;
            QStringList infos, warns, errors;
        };
        // The second row shows that a pasted web address works: the scheme and the closing slash
        // are dropped before connecting. A missing host is a warning, a refusal by the main till
        // an error.
        const Case cases[] = {
            {"127.0.0.1", QString::number(s.main_port), SHOP_PASSWORD, {"Connected to: Kampala Chemists"}, {}, {}},
            {"http://127.0.0.1/",
             QString::number(s.main_port),
             SHOP_PASSWORD,
             {"Connected to: Kampala Chemists"},
             {},
             {}},
            {"127.0.0.1", QString::number(s.main_port), "wrong-pass-9", {}, {}, {"unauthorized"}},
            {"", QString::number(s.main_port), SHOP_PASSWORD, {}, {NO_HOST}, {}},
        };
        for (const auto& c : cases) {
            s.env.dialogs.clear();
            s.fill("client", c.host, c.port, c.password);
            s.press("net_test");
            // The three kinds are compared separately, so the right text in the wrong kind of
            // dialog fails.
            QCOMPARE(s.env.dialogs.infos, c.infos);
            QCOMPARE(s.env.dialogs.warns, c.warns);
            QCOMPARE(s.env.dialogs.errors, c.errors);
        }
        // Testing stores nothing.
        QCOMPARE(stored().mode, std::string("standalone"));
        // An empty port means 8770, and the message shows the address as typed.
        s.env.dialogs.clear();
        s.fill("client", "127.0.0.1", "", SHOP_PASSWORD);
        s.press("net_test");
        // The main till's port is picked by the system and could happen to be 8770, where the
        // connection would succeed; the check is then skipped. value(0) yields an empty string
        // when there is no error, so the test fails instead of reading past the end.
        if (s.main_port != DEFAULT_PORT)
            QVERIFY(s.env.dialogs.errors.value(0).startsWith("Could not reach 127.0.0.1:8770 ("));
    }

    void a_main_till_without_a_password_serves_nobody() {
        // The client's own password is long enough, so the refusal comes from the main till and
        // not from the check on the field.
        Screen s("");
        s.fill("client", "127.0.0.1", QString::number(s.main_port), SHOP_PASSWORD);
        s.press("net_test");
        QCOMPARE(s.env.dialogs.errors, QStringList{"Set a network password on the Main till first"});
        s.env.dialogs.clear();
        s.press("net_save");
        QCOMPARE(s.env.dialogs.errors, QStringList{"Not saved - Set a network password on the Main till first"});
    }

    void the_password_is_never_shown_again() {
        Screen s;
        QCOMPARE(s.field("net_password")->echoMode(), QLineEdit::Password);
        QCOMPARE(s.field("net_password")->placeholderText(), QString("at least 8 characters"));
        s.fill("client", "127.0.0.1", QString::number(s.main_port), SHOP_PASSWORD);
        s.press("net_save");
        QCOMPARE(s.env.dialogs.infos, QStringList{SAVED});
        QCOMPARE(stored().token, std::string(SHOP_PASSWORD));
        const QString saved_hint = "•••••••• saved";
        // Looks twice: at the page as the save left it, then at one drawn again from the stored
        // configuration.
        for (int redraw = 0; redraw < 2; ++redraw) {
            QCOMPARE(s.field("net_password")->text(), QString());
            QCOMPARE(s.field("net_password")->placeholderText(), saved_hint);
            // text() returns the real content even when the field shows dots, so this finds a
            // password that is present but masked.
            for (auto* e : s.page()->findChildren<QLineEdit*>())
                QVERIFY(!e->text().contains(SHOP_PASSWORD));
            for (auto* l : s.page()->findChildren<QLabel*>())
                QVERIFY(!l->text().contains(SHOP_PASSWORD));
            s.app->_rerender("settings");
        }
        // The saved password serves the test and the next save while the field stays empty.
        s.env.dialogs.clear();
        // The field is empty at this point, so connecting successfully proves that the stored
        // password was sent.
        s.press("net_test");
        QCOMPARE(s.env.dialogs.infos, QStringList{"Connected to: Kampala Chemists"});
        s.env.dialogs.clear();
        s.press("net_save");
        QCOMPARE(s.env.dialogs.infos, QStringList{SAVED});
        QCOMPARE(stored().token, std::string(SHOP_PASSWORD));
        // A new one typed replaces it.
        s.fill("server", "", "8770", "another-pass-3");
        s.press("net_save");
        QCOMPARE(stored().token, std::string("another-pass-3"));
    }

    void the_address_line_follows_the_mode_without_saving() {
        Screen s;
        // Kept across the clicks on purpose: the same label must change in place, without a redraw
        // of the page.
        auto* line = child<QLabel>(s.page(), "net_address");
        QCOMPARE(line->text(), QString("This device keeps its own separate data."));
        click(child<QRadioButton>(s.page(), "net_mode_server"));
        // Asked of the same function at run time, since the address differs from machine to
        // machine.
        const QString ip = QString::fromStdString(lan_ip());
        QCOMPARE(line->text(), QString("Other tills connect to:   %1 : 8770").arg(ip));
        s.field("net_port")->setText("9100");
        QCOMPARE(line->text(), QString("Other tills connect to:   %1 : 9100").arg(ip));
        click(child<QRadioButton>(s.page(), "net_mode_client"));
        QCOMPARE(line->text(), QString("Enter the Main till's address below, then Test."));
        QCOMPARE(stored().mode, std::string("standalone"));
        // The port typed above was 9100, so finding the default shows that editing the field wrote
        // nothing.
        QCOMPARE(stored().port, DEFAULT_PORT);
    }
};

TARVELO_DESKTOP_TEST(NetworkSettingsTest);

}  // namespace tarvelo::testing

#include "network_settings_test.moc"
