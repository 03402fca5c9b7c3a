/*
 * Checks the online box on the settings page against a small HTTP service run inside the test.
 * Screen opens the network section as admin, Dashboard counts the pushes it receives and replies
 * with a text the test can change, and press() clicks Save and waits for the box to finish. The
 * tests then compare the push count, the dialogs, the status line and the stored configuration.
 */
#include <httplib.h>

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "app/app.h"
#include "app/background.h"
#include "connectivity/online.h"
#include "desktop/desktop_test.h"
#include "settings/online_box.h"
#include "support/test_http.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// An owner-dashboard service on 127.0.0.1 that counts pushes and answers with `answer`.
struct Dashboard {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    // Atomic because the handler raises it on the server's thread while the test reads it on its
    // own.
    std::atomic<int> pushes{0};
    // A plain string shared with the server's thread, so change it only between presses, when no
    // request is being answered.
    std::string answer = R"({"ok": true})";
    Dashboard() {
        http.Post("/api/push", [this](const httplib::Request&, httplib::Response& res) {
            ++pushes;
            res.set_content(answer, "application/json");
        });
        // Bound before the thread starts, so url() already holds the real port when the
        // constructor returns.
        port = http.bind_to_any_port("127.0.0.1");
        thread = testing::serve_in_background(http);
    }
    ~Dashboard() {
        // Stopping comes first: it ends the serving loop, without which join() would wait forever.
        http.stop();
        thread.join();
    }
    QString url() const { return QString("http://127.0.0.1:%1").arg(port); }
};

struct Screen {
    DesktopDb env;
    std::unique_ptr<App> app;
    Screen() {
        ready_shop();
        app = std::make_unique<App>();
        sign_in(*app, "admin", "secret1");
        app->open_settings("net");
    }
    ~Screen() {
        // Lets a push that is still running finish before its window is destroyed.
        wait_for_background_jobs();
        app.reset();
    }
    QWidget* page() const {
        settle();
        return app->content()->layout()->itemAt(0)->widget();
    }
    OnlineBox* box() const { return child<OnlineBox>(page(), "net_online"); }
    QLineEdit* field(const char* name) const { return child<QLineEdit>(page(), name); }
    QString status() const { return child<QLabel>(page(), "online_status")->text(); }
    void fill(bool on, const QString& server, const QString& shop, const QString& token, const QString& every) {
        child<QCheckBox>(page(), "online_enabled")->setChecked(on);
        field("online_server")->setText(server);
        field("online_shop")->setText(shop);
        field("online_token")->setText(token);
        field("online_interval")->setText(every);
    }
    void press() {
        click(child<QPushButton>(page(), "online_save"));
        // Looks the box up again on each poll, as a save may have redrawn the page.
        QTRY_VERIFY_WITH_TIMEOUT(!box()->busy(), 20000);
    }
};

}  // namespace

class OnlineBoxTest : public QObject {
    Q_OBJECT

private slots:
    void switched_off_saves_and_sends_nothing() {
        Screen s;
        Dashboard d;
        QCOMPARE(s.status(), QString("not enabled"));
        QCOMPARE(s.field("online_token")->echoMode(), QLineEdit::Password);
        // All the fields needed for a push are filled in, so only the switch can be what holds it
        // back.
        s.fill(false, d.url(), "shop-1", "tok-1", "abc");
        s.press();
        QCOMPARE(s.status(), QString("saved - Online is OFF"));
        QCOMPARE(d.pushes.load(), 0);
        QVERIFY(s.env.dialogs.all().isEmpty());
        // Without the reset, the checks could pass on values still held in memory.
        reset_online_for_tests();
        const OnlineConfig cfg = online_config();
        QCOMPARE(cfg.enabled, false);
        QCOMPARE(cfg.token, std::string("tok-1"));
        QCOMPARE(cfg.interval, 5);  // not a whole number
    }

    void pushes_now_and_keeps_the_saved_token() {
        Screen s;
        Dashboard d;
        // The closing slash and the spaces must go: the server field later shows the bare address
        // and the stored token is "tok-1".
        s.fill(true, d.url() + "/", " shop-1 ", " tok-1 ", "3");
        s.press();
        QCOMPARE(d.pushes.load(), 1);
        QCOMPARE(s.env.dialogs.infos,
                 QStringList{"Connected!  Pushed to the owner dashboard.\n\nThe till will now update your dashboard "
                             "automatically whenever it has internet."});
        // Expects an exact time, so it relies on the test environment's clock standing at
        // 10:00:00.
        QCOMPARE(s.status(), QString("last push OK at 10:00:00"));
        QCOMPARE(s.field("online_server")->text(), d.url());
        QVERIFY(s.field("online_token")->text().isEmpty());
        QCOMPARE(s.field("online_token")->placeholderText(), QString("•••••••• saved"));

        // Pressed again with the token field left empty: the saved token still goes, and a refusal is a warning.
        d.answer = R"({"ok": false, "error": "unauthorized"})";
        s.env.dialogs.clear();
        s.press();
        QCOMPARE(d.pushes.load(), 2);
        QCOMPARE(s.env.dialogs.warns, QStringList{"unauthorized"});
        QCOMPARE(s.status(), QString("unauthorized"));
        // A refusal by the dashboard must not erase the token or the interval.
        QCOMPARE(online_config().token, std::string("tok-1"));
        QCOMPARE(online_config().interval, 3);
    }

    void without_a_token_nothing_is_sent() {
        Screen s;
        Dashboard d;
        s.fill(true, d.url(), "shop-1", "", "1");
        s.press();
        QCOMPARE(d.pushes.load(), 0);
        QCOMPARE(s.env.dialogs.warns, QStringList{"Enter server, shop ID and token first."});
        QCOMPARE(s.status(), QString("not configured"));
    }
};

TARVELO_DESKTOP_TEST(OnlineBoxTest);

}  // namespace tarvelo::testing

#include "online_box_test.moc"
