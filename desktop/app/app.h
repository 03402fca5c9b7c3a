#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/users.h"
#include "selling/cart.h"
#include "selling/held_sales.h"

class QFrame;
class QVBoxLayout;
class QKeyEvent;

namespace tarvelo::ui {

class FlatButton;

// An antibiotic in the basket waiting to be logged with the sale (or as a referral).
struct StewardDecision {
    std::string abx;
    std::string indication;
    std::optional<std::string> verdict;  // "ok", "warn" or "stop" once a reason is chosen
    bool rx_verified = false;
};

// The main window: the state every screen shares, and the navigation between screens and pages.
class App : public QMainWindow {
    Q_OBJECT
public:
    // Services that start with the window and belong to other parts of the program. Each is set once by
    // the part that owns it; an unset one is simply not started.
    struct StartupHooks {
        std::function<bool()> ping_main_till;          // client till: is the main till reachable?
        std::function<void()> start_lan_server;        // main till; throws with the reason
        std::function<void()> start_dashboard_pusher;  // also starts the cloud replicator when signed in
        std::function<void()> start_printer_keepalive;
        std::function<void()> seed_demo_shop;  // fills an empty demo database; throws when it holds sales
    };
    static StartupHooks& startup_hooks();
    // The cloud-change counter; unset until the cloud replication is part of the program.
    static std::function<std::int64_t()>& cloud_change_counter();
    // Key presses (and Return / Enter) anywhere in the application go here too: the barcode wedge.
    static std::function<void(QKeyEvent*)>& wedge_hook();
    // The command line to repeat on a relaunch.
    static void set_command_line(const QStringList& args);

    // Screens at most this high (1366 x 768 and 1280 x 800 laptops) open the window over the whole screen.
    static constexpr int SMALL_SCREEN_HEIGHT = 800;

    explicit App(bool start_screens = true);
    ~App() override;

    // Shared state, kept for the life of the process.
    std::optional<User> user;
    Cart cart;
    HeldSales held_sales;
    std::optional<std::int64_t> open_tab_id;
    // The loaded tab's version when it was loaded or last written by this till, its label and kind ("Table" or
    // "Room"): a payment or a write is refused when another till changed the tab since.
    std::int64_t open_tab_version = 0;
    std::string open_tab_label;
    std::string open_tab_kind;
    // Kitchen tickets this running program has already sent to the kitchen printer.
    std::set<std::int64_t> kitchen_printed;
    // Pending stewardship decisions by product id; they survive rebuilds of the selling screen.
    std::map<std::int64_t, StewardDecision> steward_pending;
    QString last_receipt_text;
    QString last_receipt_ref;
    QString current_page;
    QString active_label;
    bool side_expanded = true;
    // A tab a page should open on next time it is built (e.g. "Reports/Day / Cash-up" on the dashboard).
    QString requested_tab;
    // Which settings sections are open, by key, for the life of the window; the page's own redraws keep
    // their place on the page too.
    std::map<QString, bool> settings_open;
    std::optional<int> settings_scroll;

    // Start-up screens and sign-in.
    void _startup();
    void _show_eula();
    void _show_login();
    void _show_pinlock();
    void _show_password_change(const User& who);
    bool _do_login(const QString& username, const QString& password);
    bool _pin_unlock(const QString& pin);
    void _enter(const User& who);
    void _post_login_checks();
    void _first_run_wizard();
    void _sign_out();
    // The sale being built and everything set aside for it: the cart, the held sales, the loaded tab and the
    // pending stewardship decisions. Gone when the person at the till changes or the data under them does.
    void forget_sale_state();
    // True when closing now would lose goods in the basket or held sales.
    bool sale_in_hand() const;
    QTimer* post_login_timer() { return &m_post_login; }

    // The shell. With a page, the shell opens on it when the user may see it, else on the first entry.
    void _build_shell(const QString& page = {});
    void _select(const QString& label, const QString& page);
    void _rerender(const QString& page);
    void _side_toggle();
    void _render_side();
    void _zoom(double delta);
    void _relaunch(bool demo);
    void _pin_switch();
    void _cloud_tick();
    // Opens the settings page with one section ("biz", "feat", "backup", "net", "acct") open and in view.
    void open_settings(const QString& section);
    QWidget* content() const { return m_content; }
    QWidget* sidebar() const { return m_side; }

    void apply_styles();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void set_screen(QWidget* screen);
    QWidget* build_page(const QString& page);
    bool wheel(QObject* watched, QEvent* event);

    QPointer<QWidget> m_side;
    QPointer<QWidget> m_content;
    QTimer m_post_login;
    QTimer m_cloud_watch;
    std::optional<std::int64_t> m_last_cloud;
};

}  // namespace tarvelo::ui
