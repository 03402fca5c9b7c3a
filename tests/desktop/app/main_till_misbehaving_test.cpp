#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/app.h"
#include "app/main_till_wait.h"
#include "app/unreachable_page.h"
#include "connectivity/main_till_link.h"
#include "connectivity/net_config.h"
#include "desktop/desktop_test.h"
#include "desktop/pos/fake_sell_screen.h"
#include "foundation/db.h"
#include "foundation/routing.h"
#include "inventory/movements_tab.h"
#include "inventory/stock_take_model.h"
#include "inventory/stock_take_tab.h"
#include "support/misbehaving_main_till.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

namespace {

constexpr const char* SHOP_PASSWORD = "shop-pass-1";

// Counts the window thread's timer ticks while alive, and runs `each` on every tick: a tick that arrives while a
// call to the main till is out proves the window was not frozen by it.
// The longest gap between two ticks is how long the window thread was held; printed for the record, never asserted.
struct WindowPulse {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, widest = 0;
    int ticks = 0;
    std::function<void()> each;
    WindowPulse() {
        clock.start();
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            ++ticks;
            widest = std::max(widest, clock.elapsed() - last);
            last = clock.elapsed();
            if (each)
                each();
        });
        timer.start();
    }
    void report(const char* what) {
        widest = std::max(widest, clock.elapsed() - last);
        qInfo("%s: window thread held at most %lld ms of %lld ms", what, widest, clock.elapsed());
    }
};

// This process as a client till of the real main till it also runs (its handlers work on the local file), with
// the window's waiting in place as the program installs it.
struct TwoTills {
    DesktopDb env;
    int main_port = 0;
    TwoTills() {
        ready_shop();
        set_net_config("server", "", DEFAULT_PORT, SHOP_PASSWORD);
        main_port = start_server_at("127.0.0.1", 0).port;
        point_at(main_port);
        use_network_config();
        install_main_till_wait();
        main_till_wait_delay_ms() = 40;
        App::startup_hooks().ping_main_till = [] {
            const NetConfig cfg = net_config();
            const auto [ok, words] = ping_server(cfg.host, std::to_string(cfg.port), cfg.token, 1);
            startup_ping_words() = QString::fromStdString(words);
            return ok;
        };
    }
    ~TwoTills() {
        set_call_waiter(nullptr);
        main_till_wait_delay_ms() = 400;
        App::startup_hooks().ping_main_till = nullptr;
    }
    // The client's address book: where the main till is and the password it sends.
    static void point_at(int port, const char* password = SHOP_PASSWORD) {
        set_net_config("client", "127.0.0.1", port, password);
        reset_rpc_for_tests();
    }
};

QString reason_on(QWidget* screen) {
    auto* l = screen ? screen->findChild<QLabel*>("unreachable_reason") : nullptr;
    return l ? l->text() : QString("(no unreachable page)");
}

QWidget* page_of(App& app) {
    settle();
    return app.content() ? app.content()->layout()->itemAt(0)->widget() : nullptr;
}

const QString UNREACHABLE = QString::fromUtf8(MAIN_TILL_UNREACHABLE.data());
const QString DIFFERS = QString::fromUtf8(PASSWORD_DIFFERS.data());
const QString START_WARNING =
    "Can't reach the Main till on the network.\n\nCheck the Main till is on and connected to the same Wi-Fi, or "
    "switch this device back to 'Single till' in Settings → \"🌐  Network & cloud\".";

}  // namespace

class MainTillMisbehavingTest : public QObject {
    Q_OBJECT

private slots:
    // The client till starts whatever state the main till is in, says why in words, and signs in once it answers.
    void starts_with_the_main_till_down_hanging_or_refusing_it() {
        enum Kind { Down, Hanging, OtherPassword };
        struct Case {
            Kind kind;
            QString warning;
            QString reason;
        } cases[] = {
            {Down, START_WARNING, UNREACHABLE},
            {Hanging, START_WARNING, UNREACHABLE},
            {OtherPassword, DIFFERS, DIFFERS},
        };
        for (const auto& c : cases) {
            TwoTills tills;
            std::optional<HungMainTill> hung;
            int closed_port = 0;
            if (c.kind == Down) {
                HungMainTill gone;
                closed_port = gone.port;
            }
            if (c.kind == Hanging)
                hung.emplace();
            if (c.kind == Down)
                TwoTills::point_at(closed_port);
            else if (c.kind == Hanging)
                TwoTills::point_at(hung->port);
            else
                TwoTills::point_at(tills.main_port, "another-pass-2");

            WindowPulse pulse;
            App app;  // the start-up screens, as the program opens them
            QCOMPARE(tills.env.dialogs.warns, QStringList{c.warning});
            QCOMPARE(app.centralWidget()->objectName(), QString("unreachable_page"));
            QCOMPARE(reason_on(app.centralWidget()), c.reason);
            if (c.kind == Hanging) {
                pulse.report("start-up, main till hanging");
                QVERIFY2(pulse.ticks > 0, "the window thread was held while the main till did not answer");
            }

            // The main till is back (or the password mended): Try again reaches the sign-in screen.
            TwoTills::point_at(tills.main_port);
            click(app.centralWidget()->findChild<QWidget*>("unreachable_retry"));
            QTRY_VERIFY(app.centralWidget()->findChild<QWidget*>("start_card"));
            QVERIFY(tills.env.dialogs.errors.isEmpty());
        }
    }

    // Point of Sale opened while the main till hangs: a waiting window with Cancel, then a usable page that says
    // the main till is unreachable and opens the till when it answers again.
    void point_of_sale_while_the_main_till_hangs() {
        struct Case {
            bool cancel;
            QString reason;
        } cases[] = {
            {false, UNREACHABLE},
            // Cancelled: the page gives up at once, and what it still had to read fails without a second wait.
            {true, UNREACHABLE},
        };
        for (const auto& c : cases) {
            TwoTills tills;
            App app;
            sign_in(app, "admin", "secret1");
            QVERIFY(app.content());

            HungMainTill hung;
            TwoTills::point_at(hung.port);
            bool saw_wait = false;
            WindowPulse pulse;
            pulse.each = [&] {
                if (auto* wait = visible_window("main_till_wait")) {
                    saw_wait = true;
                    if (c.cancel)
                        click(wait->findChild<QWidget*>("main_till_cancel"));
                }
            };
            app._select("🛒  Point of Sale", "pos");
            pulse.each = nullptr;
            pulse.report(c.cancel ? "Point of Sale, cancelled" : "Point of Sale, main till hanging");
            QVERIFY(saw_wait);
            QWidget* page = page_of(app);
            QCOMPARE(page->objectName(), QString("unreachable_page"));
            QCOMPARE(reason_on(page), c.reason);

            TwoTills::point_at(tills.main_port);
            click(page->findChild<QWidget*>("unreachable_retry"));
            QTRY_COMPARE(page_of(app)->objectName(), QString("page_pos"));
        }
    }

    // The doubled sale: the main till stores the sale but its answer is lost. The cashier is told it may be
    // stored; pressing Complete again once the main till answers shows that sale, and nothing is sold twice.
    void a_sale_whose_answer_was_lost_is_not_sold_twice() {
        Till t;
        const auto pid = Till::product("Panadol Extra", 4200, 10);
        t.add(pid, "Panadol Extra", 1, 4200);
        set_net_config("server", "", DEFAULT_PORT, SHOP_PASSWORD);
        const int main_port = start_server_at("127.0.0.1", 0).port;
        use_network_config();
        install_main_till_wait();
        struct Uninstall {
            ~Uninstall() { set_call_waiter(nullptr); }
        } uninstall;
        {
            AnswerEater eater(main_port);
            TwoTills::point_at(eater.port);
            auto* d = t.pay();
            d->findChild<QLineEdit*>("pay_amount")->setText("5000");
            WindowPulse pulse;
            QVERIFY(!d->_pos_complete());
            pulse.report("completing a sale, answer lost");
            QCOMPARE(t.env.dialogs.warns,
                     QStringList{"The main till did not answer, so this sale may have been stored there or not.\n\n"
                                 "The basket is kept. When the main till answers again, press Complete sale: the "
                                 "till first asks the main till about this sale, shows its receipt if it was "
                                 "stored, and never stores it twice."});
            QCOMPARE(t.app->cart.lines().size(), std::size_t{1});  // the basket is kept

            // While the main till still does not answer, pressing again sells nothing more.
            QVERIFY(!d->_pos_complete());
            ScopedLocalExecution main_till;
            QCOMPARE(Till::count("sales"), std::int64_t{1});
        }
        TwoTills::point_at(main_port);
        auto* d = t.pay();
        d->findChild<QLineEdit*>("pay_amount")->setText("5000");
        QVERIFY(d->_pos_complete());
        QCOMPARE(t.env.dialogs.infos.size(), 1);
        QVERIFY2(t.env.dialogs.infos.first().startsWith(
                     "The main till had stored this sale as S20250131-001 before its answer was lost."),
                 qPrintable(t.env.dialogs.infos.first()));
        QVERIFY(t.app->cart.empty());
        QVERIFY(t.app->last_receipt_text.contains("S20250131-001"));
        ScopedLocalExecution main_till;
        QCOMPARE(Till::count("sales"), std::int64_t{1});
        QCOMPARE(q1("SELECT stock_qty FROM products WHERE id = ?", {pid})->num("stock_qty"), 9.0);
    }

    // The basket changes after a lost answer (one more item, or a new customer's basket): before it is sold, the
    // main till is still asked about the earlier one. Stored there, it is named and nothing more is sold until the
    // cashier presses again; never run, the basket in hand sells at once.
    void a_changed_basket_after_a_lost_answer_is_checked_first() {
        struct Case {
            const char* name;
            bool answer_eaten;  // else the main till hangs and the first sale never runs
            int presses_to_sell;
            std::int64_t sales_at_end;
            double panadol_left;
        } cases[] = {
            {"earlier basket stored", true, 2, 2, 8.0},
            {"earlier basket never run", false, 1, 1, 9.0},
        };
        for (const auto& c : cases) {
            Till t;
            const auto panadol = Till::product("Panadol Extra", 4200, 10);
            const auto zinc = Till::product("Zinc tabs", 1500, 10);
            t.add(panadol, "Panadol Extra", 1, 4200);
            set_net_config("server", "", DEFAULT_PORT, SHOP_PASSWORD);
            const int main_port = start_server_at("127.0.0.1", 0).port;
            use_network_config();
            install_main_till_wait();
            struct Uninstall {
                ~Uninstall() { set_call_waiter(nullptr); }
            } uninstall;
            {
                std::optional<AnswerEater> eater;
                std::optional<HungMainTill> hung;
                if (c.answer_eaten)
                    TwoTills::point_at(eater.emplace(main_port).port);
                else
                    TwoTills::point_at(hung.emplace().port);
                auto* d = t.pay();
                d->findChild<QLineEdit*>("pay_amount")->setText("5000");
                QVERIFY2(!d->_pos_complete(), c.name);
                QCOMPARE(t.env.dialogs.warns.size(), 1);
                QVERIFY(t.env.dialogs.warns.first().startsWith("The main till did not answer"));
            }
            t.add(zinc, "Zinc tabs", 1, 1500);
            TwoTills::point_at(main_port);
            for (int press = 1; press < c.presses_to_sell; ++press) {
                auto* d = t.pay();
                d->findChild<QLineEdit*>("pay_amount")->setText("10000");
                QVERIFY2(!d->_pos_complete(), c.name);
                QCOMPARE(t.env.dialogs.warns.size(), 2);
                QCOMPARE(t.env.dialogs.warns.last(),
                         QString("The main till had stored the earlier basket as S20250131-001 before its answer "
                                 "was lost. The basket has changed since, so nothing was sold now.\n\nIf the "
                                 "customer did not pay for S20250131-001, void it on the Reports page. Press "
                                 "Complete sale again to sell the basket in hand as a new sale."));
                QCOMPARE(t.app->cart.lines().size(), std::size_t{2});
                ScopedLocalExecution main_till;
                QCOMPARE(Till::count("sales"), std::int64_t{1});
            }
            auto* d = t.pay();
            d->findChild<QLineEdit*>("pay_amount")->setText("10000");
            QVERIFY2(d->_pos_complete(), c.name);
            QVERIFY(t.app->cart.empty());
            ScopedLocalExecution main_till;
            QCOMPARE(Till::count("sales"), c.sales_at_end);
            QCOMPARE(q1("SELECT stock_qty FROM products WHERE id = ?", {panadol})->num("stock_qty"), c.panadol_left);
            QCOMPARE(q1("SELECT stock_qty FROM products WHERE id = ?", {zinc})->num("stock_qty"), 9.0);
        }
    }

    // A count or an adjustment moves the stock from what is on hand, so one whose answer was lost must not land
    // again when the person presses once more: the main till answers the unchanged request from memory.
    void a_count_or_adjustment_pressed_again_after_a_lost_answer_lands_once() {
        struct Case {
            const char* name;
            bool stock_take;
            QString warning;
            double left;  // 10 on hand; twice applied would leave 4 or 2
        } cases[] = {
            {"stock take: 7 counted", true,
             "The main till did not answer, so this may have been stored there or not.\n\nThe counts are kept. "
             "When the main till answers again, press Apply stock-take without changing them: they are applied "
             "only once.",
             7.0},
            {"adjustment: -4", false,
             "The main till did not answer, so this may have been stored there or not.\n\nWhen the main till "
             "answers again, press Apply adjustment without changing it: it is applied only once.",
             6.0},
        };
        for (const auto& c : cases) {
            pending_stock_counts().clear();
            TwoTills tills;
            std::int64_t pid = 0;
            {
                ScopedLocalExecution main_till;
                pid =
                    *ex("INSERT INTO products (name, selling_price, stock_qty, unit, kind, active) "
                        "VALUES ('Amoxil caps', 500, 10, 'pcs', 'Product', 1)");
            }
            App app;
            sign_in(app, "admin", "secret1");
            click(child<QWidget>(app.sidebar(), "side_inventory"));
            auto* page = child<QWidget>(app.content(), "page_inventory");
            QVERIFY2(page, c.name);
            auto* counts = child<StockTakeTab>(page, "stocktake_tab");
            auto* moves = child<MovementsTab>(page, "movements_tab");
            if (c.stock_take) {
                auto* m = counts->model();
                for (int r = 0; r < m->rowCount(); ++r)
                    if (m->index(r, 0).data().toString() == "Amoxil caps")
                        QVERIFY(m->setData(m->index(r, StockTakeModel::COUNTED), "7", Qt::EditRole));
            } else {
                child<QLineEdit>(moves, "adj_qty")->setText("-4");
            }
            auto press = [&] {
                tills.env.dialogs.answers = {true};
                if (c.stock_take)
                    counts->_apply();
                else
                    moves->_apply_adjustment();
            };
            {
                AnswerEater eater(tills.main_port);
                TwoTills::point_at(eater.port);
                press();
                QCOMPARE(tills.env.dialogs.warns, QStringList{c.warning});
            }
            TwoTills::point_at(tills.main_port);
            press();
            QCOMPARE(tills.env.dialogs.warns.size(), 1);
            ScopedLocalExecution main_till;
            QCOMPARE(q1("SELECT stock_qty FROM products WHERE id = ?", {pid})->num("stock_qty"), c.left);
            QCOMPARE(q1("SELECT COUNT(*) AS n FROM stock_adjustments WHERE product_id = ?", {pid})->integer("n"),
                     std::int64_t{1});
        }
    }
};

TARVELO_DESKTOP_TEST(MainTillMisbehavingTest);

}  // namespace tarvelo::testing

#include "main_till_misbehaving_test.moc"
