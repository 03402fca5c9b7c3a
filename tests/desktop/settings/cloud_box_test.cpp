/*
 * Tests the cloud account box and its dialogs against a small HTTP service running inside the test
 * process. FakeCloud answers on its own threads, while Screen holds a signed-in app opened on the
 * network settings. A test signs in through the dialog or directly with signed_in_to(), in which
 * case the box must be refreshed to show it. The service is called in the background, so checks
 * follow wait_for_background_jobs() or a QTRY macro that keeps events running.
 */
#include <httplib.h>

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/background.h"
#include "connectivity/cloud_account.h"
#include "desktop/desktop_test.h"
#include "settings/cloud_account_dialog.h"
#include "settings/cloud_box.h"
#include "settings/cloud_password_dialog.h"
#include "support/test_http.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

// A cloud service on 127.0.0.1 that knows one account ("owner@shop.ug", "pass-word-1") and has no data yet.
struct FakeCloud {
    httplib::Server http;
    std::thread thread;
    int port = 0;
    // This and hold_logout are atomic because the service's handler threads and the test thread
    // both use them.
    std::atomic<int> logouts{0};
    std::atomic<bool> hold_logout{false};  // a slow service: the sign-out call waits until the test lets it go
    FakeCloud() {
        // A local of the constructor, as is signed_in; the handlers outlive both and therefore
        // capture them by value.
        auto json = [](httplib::Response& res, const nlohmann::json& j) {
            res.set_content(j.dump(), "application/json");
        };
        // Sign-in and registration give the same reply. With has_data false there is no shop copy
        // to download, which decides the message the dialog ends with.
        auto signed_in = nlohmann::json{{"ok", true},
                                        {"account", "acc-1"},
                                        {"session", "1.secret"},
                                        {"shop", "shop-1"},
                                        {"shop_name", "Kampala Pharmacy"},
                                        {"push_token", "tok"},
                                        {"till", 2},
                                        {"has_data", false}};
        http.Post("/api/cloud/login", [=](const httplib::Request& req, httplib::Response& res) {
            const auto body = nlohmann::json::parse(req.body);
            // Only the password is compared, not the email. A refusal is still a normal HTTP
            // reply; the "ok" field carries the outcome.
            if (body.value("password", "") != "pass-word-1")
                return json(res, {{"ok", false}, {"error", "Wrong email or password."}});
            json(res, signed_in);
        });
        http.Post("/api/cloud/register",
                  [=](const httplib::Request&, httplib::Response& res) { json(res, signed_in); });
        http.Post("/api/cloud/password", [=](const httplib::Request& req, httplib::Response& res) {
            const auto body = nlohmann::json::parse(req.body);
            if (body.value("old", "") != "pass-word-1")
                return json(res, {{"ok", false}, {"error", "The current password is wrong."}});
            json(res, {{"ok", true}});
        });
        // The counter goes up only after the hold is released, so it counts finished sign-outs.
        // `this` is captured for the two atomics.
        http.Post("/api/cloud/logout", [=, this](const httplib::Request&, httplib::Response& res) {
            while (hold_logout)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++logouts;
            json(res, {{"ok", true}});
        });
        http.Post("/api/cloud/push", [=](const httplib::Request&, httplib::Response& res) {
            json(res, {{"ok", true}});
        });
        // An empty event list means nothing has come from other tills.
        http.Post("/api/cloud/pull", [=](const httplib::Request&, httplib::Response& res) {
            json(res, {{"ok", true}, {"events", nlohmann::json::array()}, {"last", 0}});
        });
        http.Post("/api/backup", [=](const httplib::Request& req, httplib::Response& res) {
            json(res, {{"ok", true}, {"bytes", req.body.size()}});
        });
        // The system picks a free port. Binding happens before the thread starts, so url() is
        // right as soon as the constructor returns.
        port = http.bind_to_any_port("127.0.0.1");
        thread = testing::serve_in_background(http);
    }
    ~FakeCloud() {
        // Must come first: a sign-out handler still waiting on the flag would never finish, and
        // ending the server would wait for it.
        hold_logout = false;
        http.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

struct Screen {
    DesktopDb env;
    std::unique_ptr<App> app;
    Screen() {
        ready_shop();
        app = std::make_unique<App>();
        sign_in(*app, "admin", "secret1");
        app->resize(1366, 768);
        app->open_settings("net");
    }
    ~Screen() {
        // Background jobs have to end while the app they were started from still exists.
        wait_for_background_jobs();
        app.reset();
    }
    // Looks the page up afresh at each call, after pending events have run, because signing in or
    // out changes what is shown. The page is the first item of the content layout.
    QWidget* page() const {
        settle();
        return app->content()->layout()->itemAt(0)->widget();
    }
    CloudBox* box() const { return child<CloudBox>(page(), "net_cloud"); }
    void shoot(QWidget* w, const char* name) const {
        // Pictures are optional here: with the variable unset the method does nothing and the test
        // goes on.
        const QString dir = qEnvironmentVariable("TARVELO_SHOT_DIR");
        if (dir.isEmpty())
            return;
        settle();
        // Gives the window a moment to finish painting before it is grabbed.
        QTest::qWait(30);
        QVERIFY(w->grab().save(QDir(dir).filePath(QString("cloud_%1.png").arg(name))));
    }
};

// The account file as a sign-in into the fake service leaves it, without going through the dialog.
void signed_in_to(const FakeCloud& cloud) {
    // The address is passed in directly, so no cloud.json has to be prepared. The result pairs
    // success with a message, which is shown if the sign-in fails.
    const auto r = cloud_login("owner@shop.ug", "pass-word-1", cloud.url());
    QVERIFY2(r.first, r.second.c_str());
}

}  // namespace

class CloudBoxTest : public QObject {
    Q_OBJECT

private slots:
    void signed_out_offers_create_and_sign_in() {
        Screen s;
        QVERIFY(child<QPushButton>(s.page(), "cloud_create"));
        QCOMPARE(child<QPushButton>(s.page(), "cloud_sign_in")->text(), QString("👤  Sign in to existing account"));
        QVERIFY(!s.page()->findChild<QLabel*>("cloud_signed_in"));
        s.shoot(s.app.get(), "signed_out");
    }

    void a_failed_sign_in_keeps_the_dialog_open_with_the_error_in_red() {
        Screen s;
        FakeCloud cloud;
        // The till already knows its service address (a sign-in from the dialog goes where the till went before).
        std::ofstream(s.env.dir / "app" / "cloud.json") << nlohmann::json{{"server", cloud.url()}}.dump();
        // The file was written behind the account code's back, so what that code holds in memory
        // has to be dropped before the address can take effect.
        reset_cloud_account_for_tests();
        // false opens the dialog for signing in, true for creating an account.
        CloudAccountDialog dialog(s.box(), false);
        QCOMPARE(dialog.windowTitle(), QString("Sign in to Tarvelo Cloud"));
        QCOMPARE(child<QLineEdit>(&dialog, "cloud_password")->echoMode(), QLineEdit::Password);
        dialog.show();
        s.shoot(&dialog, "sign_in_dialog");
        child<QLineEdit>(&dialog, "cloud_email")->setText(" owner@shop.ug ");
        child<QLineEdit>(&dialog, "cloud_password")->setText("wrong-one");
        click(child<QPushButton>(&dialog, "cloud_submit"));
        // The call runs in the background, so the label is polled for up to 20 seconds while
        // events keep running.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(&dialog, "cloud_error")->text(), QString("Wrong email or password."),
                                  20000);
        QVERIFY(dialog.isVisible());
        // The red line is seen, not only set: the busy line cleared after the call must not hide it.
        QVERIFY(child<QLabel>(&dialog, "cloud_error")->isVisible());
        QVERIFY(!cloud_signed_in());
        s.shoot(&dialog, "sign_in_failed");

        // The same dialog takes a second try; the email typed before is still in its field.
        child<QLineEdit>(&dialog, "cloud_password")->setText("pass-word-1");
        click(child<QPushButton>(&dialog, "cloud_submit"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        QVERIFY(cloud_signed_in());
        // The fake service holds no shop copy yet: nothing to download.
        QCOMPARE(dialog.message(), QString("✅ Signed in. This till now syncs with the shop."));
    }

    void signed_in_shows_who_and_signs_out_after_asking() {
        Screen s;
        FakeCloud cloud;
        signed_in_to(cloud);
        // The sign-in went past the dialog, so the box has to be told to show the new state.
        s.box()->refresh();
        QCOMPARE(child<QLabel>(s.page(), "cloud_signed_in")->text(),
                 QString("✅  Signed in as  owner@shop.ug   ·   shop: Kampala Pharmacy"));
        // Only the start is compared, since what follows "till-" is not fixed by the test.
        QVERIFY(
            child<QLabel>(s.page(), "cloud_last_sync")->text().startsWith("Last sync: not yet   ·   Device: till-"));
        QCOMPARE(child<QLabel>(s.page(), "cloud_queue")->text(),
                 QString("Waiting to send: 0   ·   Refused from other tills: 0"));
        s.app->show();
        s.shoot(s.app.get(), "signed_in");

        CloudPasswordDialog password(s.box());
        password.show();
        s.shoot(&password, "password_dialog");
        // Differs from the password the service expects as "old", so the change is refused and the
        // dialog must stay open.
        child<QLineEdit>(&password, "cloud_current_password")->setText("not-it");
        child<QLineEdit>(&password, "cloud_new_password")->setText("new-pass-2");
        click(child<QPushButton>(&password, "cloud_password_submit"));
        wait_for_background_jobs();
        QTRY_COMPARE(child<QLabel>(&password, "cloud_password_error")->text(),
                     QString("The current password is wrong."));
        QVERIFY(password.isVisible());

        // Answering no keeps the account. Only the second try, answered with yes, reaches the
        // service, hence one sign-out in the count.
        s.env.dialogs.answers = {false};
        s.box()->sign_out();
        QVERIFY(cloud_signed_in());
        s.env.dialogs.answers = {true};
        s.box()->sign_out();
        wait_for_background_jobs();
        QVERIFY(!cloud_signed_in());
        QCOMPARE(cloud.logouts.load(), 1);
        QVERIFY(child<QPushButton>(s.page(), "cloud_create"));
    }

    void a_slow_service_never_holds_the_window_while_signing_out() {
        Screen s;
        FakeCloud cloud;
        signed_in_to(cloud);
        s.box()->refresh();
        // Set before sign_out(), so the call is sure to be caught in the service.
        cloud.hold_logout = true;
        s.env.dialogs.answers = {true};
        s.box()->sign_out();  // returns while the service still holds the call
        // The account is dropped only when the call is over; until then the till still counts as
        // signed in and the button shows the wait.
        QVERIFY(cloud_signed_in());
        auto* out = child<QPushButton>(s.page(), "cloud_sign_out");
        QVERIFY(out);
        QVERIFY(!out->isEnabled());
        QCOMPARE(out->text(), QString("⏳  Signing out…"));
        QCOMPARE(s.box()->cursor().shape(), Qt::BusyCursor);
        // A yes is queued here too, so it is the sign-out under way that stops the second call,
        // not a missing answer. The count of 1 below confirms it.
        s.env.dialogs.answers = {true};
        s.box()->sign_out();  // a second click while the first is under way does nothing
        // Has to be released before the wait, which would otherwise last as long as the held call.
        cloud.hold_logout = false;
        wait_for_background_jobs();
        QVERIFY(!cloud_signed_in());
        QCOMPARE(cloud.logouts.load(), 1);
        QVERIFY(child<QPushButton>(s.page(), "cloud_create"));
        QCOMPARE(s.box()->cursor().shape(), Qt::ArrowCursor);
    }

    void create_account_dialog_has_the_shop_name_first() {
        Screen s;
        CloudAccountDialog dialog(s.box(), true);
        QCOMPARE(dialog.windowTitle(), QString("Create shop account"));
        dialog.show();
        // Focus is settled only once the window is shown and its events have run.
        QTest::qWait(20);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&dialog, "cloud_shop_name"));
        s.shoot(&dialog, "create_dialog");
    }
};

TARVELO_DESKTOP_TEST(CloudBoxTest);

}  // namespace tarvelo::testing

#include "cloud_box_test.moc"
