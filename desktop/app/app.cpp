/*
 * Runs the till's main window: it brings up the services around it, chooses the first screen,
 * signs people in and out, and swaps pages inside a sidebar shell. Control goes from the
 * constructor to _startup, then to a sign-in screen, then through _enter to _build_shell, after
 * which _select and _rerender change the page. The user, the basket, the held sales and the
 * current page live in the window, so they survive the rebuilding of pages. A data error while a
 * screen or page is built becomes a screen with a retry. Timers redraw the page after cloud
 * changes and run the checks that follow sign-in.
 */
#include "app/app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdlib>

#include "agency/agency_page.h"
#include "app/builders.h"
#include "app/eula_screen.h"
#include "app/first_run_wizard.h"
#include "app/login_screen.h"
#include "app/main_till_wait.h"
#include "app/password_change_screen.h"
#include "app/pin_lock_screen.h"
#include "app/placeholder_page.h"
#include "app/relaunch.h"
#include "app/seams.h"
#include "app/sidebar.h"
#include "app/single_instance.h"
#include "app/switch_user_dialog.h"
#include "app/theme.h"
#include "app/unreachable_page.h"
#include "connectivity/main_till_link.h"
#include "dashboard/dashboard_page.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "inventory/inventory_page.h"
#include "maintenance/backup.h"
#include "maintenance/first_run.h"
#include "pos/pos_page.h"
#include "settings/settings_page.h"
#include "trades/kitchen_page.h"
#include "trades/tab_actions.h"
#include "users/users_page.h"

namespace tarvelo::ui {

namespace {

// Returned by reference, so set_command_line writes the same list that _relaunch reads later. It
// stays empty if nothing was set.
QStringList& command_line() {
    static QStringList args;
    return args;
}

// Writes two decimals and drops trailing zeros, but keeps one digit after the point: 1.00 becomes
// "1.0", 1.10 becomes "1.1" and 1.25 stays as it is.
QString scale_text(double v) {
    QString t = QString::number(v, 'f', 2);
    while (t.endsWith('0') && !t.endsWith(".0"))
        t.chop(1);
    return t;
}

// The sidebar keeps its width whatever the font; a label that would not fit steps down in size.
void fit_width(QLabel* l, int width) {
    // Measures the text again after each one-point step and stops at 7 points, so a very long
    // label can still be wider than asked. A font sized in pixels reports a point size of -1 and
    // is left unchanged.
    QFont f = l->font();
    while (f.pointSize() > 7 && QFontMetrics(f).horizontalAdvance(l->text()) > width)
        f.setPointSize(f.pointSize() - 1);
    l->setFont(f);
}

User user_from(const Row& row) {
    return {row.text("username"), row.text("full_name"), row.text("role")};
}

// The sidebar of the signed-in role. A client till whose main till stopped answering keeps the one it had, so
// every page stays reachable.
std::vector<SideEntry> side_entries(const std::optional<User>& user) {
    // The assignment happens only after the whole expression has succeeded, so a throw leaves the
    // previous list in place. If the very first call fails the list is empty, and _build_shell
    // then opens no page.
    static std::vector<SideEntry> last;
    try {
        last = sidebar_entries(user ? user->role : "", features(), is_hotel());
    } catch (const std::exception&) {
    }
    return last;
}

// What stands in for a screen that could not get its data: the reason and a way to try again.
QWidget* unreachable_screen(App& app, const std::exception& error, std::function<void()> retry) {
    // The text is copied here because the exception is gone by the time the screen is shown or the
    // retry runs.
    const QString reason = QString::fromUtf8(error.what());
    QString title = "⚠️  This screen could not be opened";
    // Casting the pointer gives null on a mismatch instead of throwing, so the two known causes
    // can be tried in turn and other errors keep the general title.
    if (dynamic_cast<const MainTillUnreachable*>(&error))
        title = MAIN_TILL_UNREACHABLE_TITLE;
    else if (dynamic_cast<const NetworkPasswordMismatch*>(&error))
        title = "🔑  Network password differs";
    // Retrying replaces this screen, so the retry runs after the button's click has finished.
    auto later = [&app, retry = std::move(retry)] { QTimer::singleShot(0, &app, retry); };
    return new UnreachablePage(title, reason, later);
}

}  // namespace

// A static inside the function is created on first use, so hooks can be filled in whatever order
// the other parts of the program start. They must be set before the window is constructed, because
// the constructor calls the start-up ones once.
App::StartupHooks& App::startup_hooks() {
    static StartupHooks hooks;
    return hooks;
}

std::function<std::int64_t()>& App::cloud_change_counter() {
    static std::function<std::int64_t()> source;
    return source;
}

std::function<void(QKeyEvent*)>& App::wedge_hook() {
    static std::function<void(QKeyEvent*)> hook;
    return hook;
}

void App::set_command_line(const QStringList& args) {
    command_line() = args;
}

App::App(bool start_screens) {
    setObjectName("app");
    auto& hooks = startup_hooks();
    // A client till only pings its main till here and does not run init_db. Other tills prepare
    // their own database first, because the settings and screens further down depend on it.
    if (is_client()) {
        bool reached = false;
        // Cleared so that the comparison below sees only the words left by this ping. An unset
        // hook or a throwing ping counts as not reached.
        startup_ping_words().clear();
        try {
            reached = hooks.ping_main_till && hooks.ping_main_till();
        } catch (...) {
        }
        // Both cases are failures to connect, but a differing password needs another remedy than a
        // lost network, so it is told apart by the words the ping left behind.
        if (!reached && startup_ping_words() == QString::fromUtf8(PASSWORD_DIFFERS_HERE.data()))
            seams().warn(this, QString::fromUtf8(PASSWORD_DIFFERS.data(), static_cast<int>(PASSWORD_DIFFERS.size())));
        else if (!reached)
            seams().warn(this,
                         "Can't reach the Main till on the network.\n\nCheck the Main till is on and connected to the "
                         "same Wi-Fi, or switch this device back to 'Single till' in Settings → \"🌐  Network & "
                         "cloud\".");
    } else {
        init_db();
        try {
            clean_interrupted_backups();
        } catch (...) {
        }
        // A till server that will not start is reported, and the window still opens so that this
        // till can go on selling.
        if (is_server() && hooks.start_lan_server) {
            try {
                hooks.start_lan_server();
            } catch (const std::exception& e) {
                seams().warn(this, QString("Could not start the till server: %1").arg(e.what()));
            }
        }
    }
    // The two background services have separate try blocks, so a failure in the first does not
    // keep the second from starting.
    try {
        if (hooks.start_dashboard_pusher)
            hooks.start_dashboard_pusher();
    } catch (...) {
    }
    try {
        if (hooks.start_printer_keepalive)
            hooks.start_printer_keepalive();
    } catch (...) {
    }
    // The display scale (ui_scale) is applied in main, before the toolkit starts.
    qApp->installEventFilter(this);

    setWindowTitle(APP_TITLE);
    if (win_layout()) {
        resize(1180, 740);
        setMinimumSize(940, 620);
    } else {
        const QRect screen =
            QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1400, 980);
        // Leaves a margin around the window. With 1366 x 728 available this gives 1306 x 608, and
        // the minimum below becomes 980 x 608: capping it by w and h stops the minimum from
        // forcing the window larger than the size just chosen. The fallback of 1400 x 980 gives
        // 1320 x 860.
        const int w = std::min(1320, screen.width() - 60);
        const int h = std::min(860, screen.height() - 120);
        resize(w, h);
        move(24, 24);
        setMinimumSize(std::min(980, w), std::min(640, h));
        // A laptop screen (768 or 800 pixels high) gives the till every pixel it has: the basket, the customer's
        // details and the receipt need them.
        if (screen.width() >= 1024 && screen.height() <= SMALL_SCREEN_HEIGHT) {
            // The size set above is replaced only when the available area is at least 1024 wide
            // and no higher than the limit, so a narrow screen keeps the calculated size.
            setGeometry(screen);
            setWindowState(windowState() | Qt::WindowMaximized);
        }
    }
#ifdef _WIN32
    setWindowState(Qt::WindowMaximized);
#endif
    try {
        // Written at each start, so the stored business type follows the edition being run and
        // replaces an earlier value. A failure to save does not stop the window.
        set_setting("business_type", std::string(EDITION_BUSINESS_TYPE));
    } catch (...) {
    }
    try {
        // Must come before apply_styles below, which builds the stylesheet from the scale in force
        // at that moment.
        set_font_scale(font_scale_from_setting(get_setting("ui_font_scale")));
    } catch (const std::exception&) {
        // a client till whose main till is down starts at the usual size
    }

    // Zooming in has several entries because plus shares its key with equals on many keyboards,
    // and the toolkit may report the press as either one, with or without Shift.
    const std::pair<QKeySequence, double> zooms[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), 0.1},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), 0.1},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), -0.1},
        {QKeySequence(Qt::CTRL | Qt::Key_Underscore), -0.1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), 0.1},
        {QKeySequence(Qt::CTRL | Qt::Key_0), 0.0},
    };
    for (const auto& [keys, delta] : zooms) {
        auto* sc = new QShortcut(keys, this);
        // With the application context the zoom keys also work while another window of the
        // program, such as a dialog, has the focus.
        sc->setContext(Qt::ApplicationShortcut);
        connect(sc, &QShortcut::activated, this, [this, d = delta] { _zoom(d); });
    }
    apply_light_appearance();
    apply_styles();

    // Started by _enter and stopped by _sign_out. The 600 ms pause lets the new shell appear
    // before a wizard or question comes up over it.
    m_post_login.setSingleShot(true);
    m_post_login.setInterval(600);
    connect(&m_post_login, &QTimer::timeout, this, &App::_post_login_checks);
    if (start_screens)
        _startup();

    // Remembers the counter as it stands now, so the first tick does not redraw for changes made
    // before the window opened. If it cannot be read, m_last_cloud stays empty and the first value
    // read later counts as a change.
    try {
        if (cloud_change_counter())
            m_last_cloud = cloud_change_counter()();
    } catch (...) {
    }
    m_cloud_watch.setInterval(4000);
    connect(&m_cloud_watch, &QTimer::timeout, this, &App::_cloud_tick);
    m_cloud_watch.start();
}

// The filter comes off before the members and child widgets are destroyed, so the events sent
// during their destruction no longer pass through this window.
App::~App() {
    qApp->removeEventFilter(this);
}

// Needs calling again after each change of font scale, as _zoom does, because the stylesheet is
// text made from the scale and does not follow it.
void App::apply_styles() {
    QApplication::setFont(ui_font(10));
    qApp->setStyleSheet(build_stylesheet(font_scale()));
}

// The two pointers are cleared by hand because the old screen may be deleted only later, and until
// then they would still point into it. _rerender and _render_side take null to mean that no shell
// is shown. _build_shell therefore sets them after this call, not before.
void App::set_screen(QWidget* screen) {
    m_side = nullptr;
    m_content = nullptr;
    setCentralWidget(screen);  // the old screen is deleted
}

// ---- start-up screens -------------------------------------------------------------------------------

namespace {

// Picks the first screen: the licence terms until they are accepted, then the PIN screen if there
// is a user for quick unlock, else the password sign-in. With TARVELO_DEMO set to exactly "1", the
// terms are accepted on the spot and the password sign-in is shown directly.
void startup_screens(App& app) {
    const char* demo = std::getenv("TARVELO_DEMO");
    if (demo && std::string_view(demo) == "1") {
        accept_eula();
        auto& seed = App::startup_hooks().seed_demo_shop;
        // Seeds only when the products table is empty, so a second demo start keeps the goods
        // already there. An error from this query is not caught here and reaches _startup.
        if (seed && !q1("SELECT 1 FROM products LIMIT 1")) {
            try {
                seed();
            } catch (const std::exception&) {
                // A database that already holds sales is left as it is.
            }
        }
        app._show_login();
        return;
    }
    if (!eula_accepted()) {
        app._show_eula();
        return;
    }
    if (quick_unlock_user())
        app._show_pinlock();
    else
        app._show_login();
}

}  // namespace

// The retry runs the whole choice again from the top, so a main till that has come back leads to
// the same screen as a normal start.
void App::_startup() {
    try {
        startup_screens(*this);
    } catch (const std::exception& e) {
        // A client till whose main till is down or refuses it: the window stays, with the reason and a retry.
        set_screen(unreachable_screen(*this, e, [this] { _startup(); }));
    }
}

void App::_show_eula() {
    set_screen(new EulaScreen(this));
}

void App::_show_login() {
    set_screen(new LoginScreen(this));
}

void App::_show_pinlock() {
    open_tab_id.reset();
    // Asked again here because this method can also be called outside start-up. With nobody to
    // unlock for, the password sign-in takes its place.
    auto who = quick_unlock_user();
    if (!who) {
        _show_login();
        return;
    }
    set_screen(new PinLockScreen(this, *who));
}

void App::_show_password_change(const User& who) {
    set_screen(new PasswordChangeScreen(this, who));
}

// Returns false after showing the reason, with the sign-in screen still in place for another try.
// Spaces around the user name are dropped, but the password is checked exactly as typed. True
// means the credentials were accepted, even if _enter went to the password change instead of the
// shell.
bool App::_do_login(const QString& username, const QString& password) {
    std::optional<User> who;
    try {
        who = verify_login(username.trimmed().toStdString(), password.toStdString());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return false;
    }
    if (!who) {
        seams().error(this, "Invalid credentials, or the account is inactive.");
        return false;
    }
    _enter(*who);
    return true;
}

// Works like _do_login, but the PIN alone identifies the person: the row that comes back supplies
// the user name, full name and role for _enter.
bool App::_pin_unlock(const QString& pin) {
    std::optional<Row> row;
    try {
        row = unlock_with_pin(pin.trimmed().toStdString());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return false;
    }
    if (!row) {
        seams().error(this, "Wrong PIN. Try again, or sign in with your password.");
        return false;
    }
    _enter(user_from(*row));
    return true;
}

void App::_enter(const User& who) {
    // An administrator still on the built-in password chooses their own before anything else.
    if (has_default_password(who.username)) {
        _show_password_change(who);
        return;
    }
    // Set before the shell is built, because the sidebar takes its entries from this user's role.
    // The early return above leaves it unset, so nobody counts as signed in until the password has
    // been changed.
    user = who;
    remember_last_user(who.username);
    // A backup that fails must not keep the person from the till, so sign-in carries on.
    try {
        auto_backup();
    } catch (...) {
    }
    _build_shell();
    m_post_login.start();
}

// Runs once after each sign-in through _enter. The user is checked again because the window may
// have been signed out in the meantime.
void App::_post_login_checks() {
    if (!user)
        return;
    try {
        // The wizard goes first, and the return leaves the evening reminder untaken, so the two
        // never appear together.
        if (needs_first_run_wizard()) {
            _first_run_wizard();
            return;
        }
        if (take_evening_reminder(user->role)) {
            if (seams().ask_yes_no(this,
                                   "It's evening and today's sales haven't been closed yet.\n\nDo the Day / "
                                   "Cash-up now? (Dashboard → Reports → Day / Cash-up)")) {
                // Must be set before _select, which builds the dashboard at once; set afterwards,
                // it would come too late for this opening.
                requested_tab = "Reports/Day / Cash-up";
                _select("📊  Dashboard", "dashboard");
            }
        }
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

void App::_first_run_wizard() {
    auto* wizard = new FirstRunWizard(this);
    // The wizard is shown without blocking, so this method returns while it is still open. The
    // attribute makes it delete itself on closing.
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->show();
}

void App::forget_sale_state() {
    open_tab_id.reset();
    open_tab_version = 0;
    open_tab_label.clear();
    open_tab_kind.clear();
    // An invalid QVariant removes the dynamic property altogether, so no trace of the loaded tab's
    // cart outlives the tab.
    setProperty(LOADED_TAB_CART, QVariant());
    held_sales.clear();
    cart.clear();
    steward_pending.clear();
}

bool App::sale_in_hand() const {
    // A loaded tab with an empty basket does not count as a sale in hand.
    return !cart.empty() || !held_sales.empty();
}

// The empty user and page also quieten the background work: _cloud_tick and _zoom then redraw
// nothing behind the sign-in screen. Stopping the timer keeps checks for the old session from
// running.
void App::_sign_out() {
    forget_sale_state();
    user.reset();
    current_page.clear();
    m_post_login.stop();
    _show_login();
}

// ---- shell ------------------------------------------------------------------------------------------

void App::_build_shell(const QString& page) {
    auto* shell = new QWidget;
    shell->setObjectName("shell");
    auto* row = new QHBoxLayout(shell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* side = new QFrame(shell);
    side->setObjectName("sidebar");
    side->setStyleSheet(QString("QFrame#sidebar { background: %1; }").arg(SIDEBAR));
    auto* content = new QFrame(shell);
    content->setObjectName("content");
    content->setStyleSheet(QString("QFrame#content { background: %1; }").arg(BG));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(side);
    row->addWidget(content, 1);
    // Has to come before the two assignments below, since it clears both pointers.
    set_screen(shell);
    m_side = side;
    m_content = content;
    // The menu is drawn wide first, and selecting a page then folds it, so a new shell normally
    // ends up narrow. It stays wide only when there are no entries to select.
    side_expanded = true;
    current_page.clear();
    active_label.clear();
    _render_side();
    const auto entries = side_entries(user);
    // A requested page missing from this user's entries falls through to the first entry.
    for (const auto& e : entries)
        if (!page.isEmpty() && e.page == page) {
            _select(e.label, e.page);
            return;
        }
    if (!entries.empty())
        _select(entries.front().label, entries.front().page);
}

void App::_select(const QString& label, const QString& page) {
    // Set before the sidebar is drawn, which highlights the entry whose label matches it.
    active_label = label;
    _rerender(page);
    if (side_expanded)
        side_expanded = false;
    _render_side();
}

void App::_rerender(const QString& page) {
    current_page = page;
    if (!m_content)
        return;
    auto* lay = m_content->layout();
    // The widget is deleted later because the call may come from a button on the very page being
    // replaced, whose click handler is still running. The layout item has no such tie and goes at
    // once.
    while (auto* item = lay->takeAt(0)) {
        if (auto* w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget* built = nullptr;
    // A page that throws while being built is replaced by the retry screen, so the sidebar keeps
    // working and other pages can still be chosen.
    try {
        built = build_page(page);
    } catch (const std::exception& e) {
        built = unreachable_screen(*this, e, [this, page] { _rerender(page); });
    }
    built->setParent(m_content);
    lay->addWidget(built);
}

QWidget* App::build_page(const QString& page) {
    if (page == "pos")
        return new PosPage(this);
    if (page == "dashboard")
        return new DashboardPage(this);
    if (page == "users")
        return new UsersPage(this);
    if (page == "inventory")
        return new InventoryPage(this);
    if (page == "settings")
        return new SettingsPage(this);
    if (page == "agency")
        return new AgencyPage(*this);
    if (page == "kitchen")
        return new KitchenPage(this);
    // The list is asked for as Admin with agency, tables and hotel switched on, not for the
    // signed-in user, because it serves only to find a title. A page key found nowhere becomes the
    // title itself.
    for (const auto& e : sidebar_entries("Admin", {{"agency", true}, {"tables", true}}, true))
        if (e.page == page)
            return new PlaceholderPage(e.label);
    return new PlaceholderPage(page);
}

void App::_side_toggle() {
    side_expanded = !side_expanded;
    _render_side();
}

void App::_render_side() {
    if (!m_side)
        return;
    // A widget accepts no second layout, so the old one must be deleted before the new one is
    // created. Its buttons are deleted later, because a click on one of them is often what brought
    // us here.
    if (auto* old = m_side->layout()) {
        while (auto* item = old->takeAt(0)) {
            if (auto* w = item->widget())
                w->deleteLater();
            delete item;
        }
        delete old;
    }
    const bool wide = side_expanded;
    m_side->setFixedWidth(wide ? 190 : 58);
    auto* v = new QVBoxLayout(m_side);
    v->setContentsMargins(0, 6, 0, 8);
    v->setSpacing(2);
    const Qt::Alignment along = wide ? Qt::AlignLeft : Qt::AlignHCenter;

    FlatBtnOptions menu;
    menu.fg = "#E8A54B";
    menu.hover = TEAL;
    menu.font_size = 13;
    menu.bold = true;
    menu.anchor = along;
    menu.padx = wide ? 14 : 4;
    auto* menu_btn = _flat_btn(
        m_side, wide ? "☰   Menu" : "☰", [this] { _side_toggle(); }, SIDEBAR, menu);
    menu_btn->setObjectName("side_menu");
    v->addWidget(menu_btn);
    v->addSpacing(6);

    for (const auto& e : side_entries(user)) {
        FlatBtnOptions o;
        o.hover = TEAL;
        o.font_size = wide ? 12 : 15;
        o.bold = true;
        o.anchor = along;
        o.padx = wide ? 14 : 4;
        o.pady = wide ? 9 : 8;
        const bool active = e.label == active_label;
        // The label and page are copied into the handler, since the list being looped over is a
        // temporary that is gone before a click can arrive.
        auto* b = _flat_btn(
            m_side, wide ? e.label : entry_icon(e.label),
            [this, label = e.label, page = e.page] { _select(label, page); }, active ? TEAL : SIDEBAR, o);
        if (active)
            b->set_resting(TEAL, TEAL);
        b->setObjectName("side_" + e.page);
        // The room for text is the sidebar width less the padding on both sides and 4 spare
        // pixels: 190 - 28 - 4 = 158.
        if (wide)
            fit_width(b, 190 - 2 * o.padx - 4);
        // Takes what follows the first double space, so "📊  Dashboard" gives "Dashboard". This
        // names the entry when the narrow sidebar shows only its icon.
        b->setToolTip(e.label.section("  ", 1));
        v->addWidget(b);
    }
    v->addStretch(1);

    if (wide && user) {
        auto* who =
            label(m_side, "👤 " + QString::fromStdString(user->full_name.empty() ? user->username : user->full_name), 9,
                  false, "#cfe3e9");
        who->setObjectName("side_user");
        who->setContentsMargins(14, 0, 8, 4);
        who->setWordWrap(true);
        v->addWidget(who);
    }
    FlatBtnOptions small;
    small.hover = TEAL;
    small.font_size = 10;
    small.anchor = along;
    small.padx = wide ? 14 : 4;
    small.pady = 6;
    auto* sw = _flat_btn(
        m_side, wide ? "🔁  Switch user (PIN)" : "🔁", [this] { _pin_switch(); }, SIDEBAR, small);
    sw->setObjectName("side_switch");
    if (wide)
        fit_width(sw, 190 - 2 * small.padx - 4);
    sw->setToolTip("Switch user (PIN)");
    v->addWidget(sw);
    auto* out = _flat_btn(
        m_side, wide ? "🚪  Sign out" : "🚪", [this] { _sign_out(); }, SIDEBAR, small);
    out->setObjectName("side_signout");
    out->setToolTip("Sign out");
    v->addWidget(out);
    if (wide) {
        auto* ver = label(m_side, "v" + APP_VERSION + " · build " + BUILD_TAG, 8, false, "#6f97a1");
        ver->setObjectName("side_version");
        ver->setWordWrap(true);
        ver->setFixedWidth(180);
        ver->setContentsMargins(14, 4, 4, 0);
        v->addWidget(ver);
    }
}

void App::_zoom(double delta) {
    const double next = zoomed_scale(font_scale(), delta);
    set_font_scale(next);
    // If the scale cannot be saved, the zoom still applies until the program closes.
    try {
        set_setting("ui_font_scale", scale_text(next).toStdString());
    } catch (...) {
    }
    apply_styles();
    // Outside the shell there is no page to rebuild, so the sign-in screens only take the new
    // styles.
    if (user && !current_page.isEmpty() && m_content) {
        _rerender(current_page);
        _render_side();
    }
}

void App::_relaunch(bool demo) {
    if (sale_in_hand() && !seams().ask_yes_no(this,
                                              "There are goods in the basket or sales on hold; closing loses "
                                              "them.\n\nClose Tarvelo anyway?"))
        return;
    forget_sale_state();  // asked once: the close below must not ask again
    restore_kept_environment();
    set_demo_environment(demo);
    close();
    // The fresh start takes over this database file: this copy lets go of it first.
    if (auto* one = SingleInstance::current())
        one->release();
    // Comes last: the environment is already set, the window closed and the single-instance hold
    // released. The saved command line is repeated so that the new start gets the same arguments.
    process_restarter()(restart_target(command_line()));
}

void App::_pin_switch() {
    auto* dialog = new SwitchUserDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Runs only after a successful switch; closing the dialog leaves the user and the basket
    // alone. The user is replaced before the shell is built, so the sidebar shows the new role's
    // entries.
    connect(dialog, &SwitchUserDialog::switched, this, [this](const User& who) {
        user = who;
        forget_sale_state();
        _build_shell();
    });
    dialog->show();
}

void App::open_settings(const QString& section) {
    // Marked before the page is built, and the old scroll position is dropped so that it cannot
    // compete with show_section. If the role has no settings entry, the page does not change.
    settings_open[section] = true;
    settings_scroll.reset();
    for (const auto& e : sidebar_entries(user ? user->role : "", features(), is_hotel()))
        if (e.page == "settings") {
            _select(e.label, e.page);
            // The layout holds only the page just built; the one it replaced may linger until deleted.
            auto* item = m_content ? m_content->layout()->itemAt(0) : nullptr;
            // The cast gives null when the settings page failed to build and the retry screen sits
            // in its place.
            if (auto* page = item ? qobject_cast<SettingsPage*>(item->widget()) : nullptr)
                page->show_section(section);
            return;
        }
}

void App::_cloud_tick() {
    try {
        auto& source = cloud_change_counter();
        if (!source)
            return;
        const std::int64_t value = source();
        if (m_last_cloud && *m_last_cloud == value)
            return;
        // Example: 7 is remembered and the counter reads 8 while goods are in the basket. Nothing
        // is stored, so 8 still differs from 7 at the next tick, and the page is redrawn once the
        // basket is empty and no modal dialog is open.
        if (!user || current_page.isEmpty() || !cart.empty() || QApplication::activeModalWidget())
            return;  // not remembered: the page is redrawn at the first tick where it is safe
        m_last_cloud = value;
        _rerender(current_page);
    } catch (...) {
    }
}

// ---- application-wide input -------------------------------------------------------------------------

bool App::eventFilter(QObject* watched, QEvent* event) {
    // The hook only listens: the event is not consumed here and still reaches the focused widget.
    // With no focus widget, the delivery to this window is the one forwarded.
    if (event->type() == QEvent::KeyPress && wedge_hook()) {
        // Every widget receives the key once; only the first delivery (to the focus widget) is forwarded.
        if (watched == QApplication::focusWidget() || (!QApplication::focusWidget() && watched == this))
            wedge_hook()(static_cast<QKeyEvent*>(event));
    }
    if (event->type() == QEvent::Wheel)
        return wheel(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

// The wheel scrolls the nearest scrolling area under the pointer. Lists and text areas keep their own
// scrolling; drop-downs and number fields never change their value on the wheel, which at a till would
// silently alter a price or a quantity.
bool App::wheel(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return false;
    const bool value_widget = w->inherits("QComboBox") || w->inherits("QAbstractSpinBox");
    // Climbs from the widget under the pointer to its ancestors. A list normally gets the wheel
    // through its inner viewport, so it is met as a parent and the event is left to it. An event
    // addressed to the list itself passes on to the scrolling area around it, and so does one over
    // a drop-down or number field.
    for (QWidget* p = w; p; p = p->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(p);
        if (!area)
            continue;
        if (p != w && !qobject_cast<QScrollArea*>(area) && !value_widget)
            return false;  // a list or text area under the pointer scrolls itself
        if (qobject_cast<QScrollArea*>(area)) {
            auto* bar = area->verticalScrollBar();
            // An area with nothing to scroll hides its bar, so the search goes on to the next one
            // outside it.
            if (!bar || !bar->isVisible())
                continue;
            auto* we = static_cast<QWheelEvent*>(event);
#ifdef __APPLE__
            const int units = -we->angleDelta().y();
#else
            // One wheel notch is an angle of 120. Turning up one notch gives -3, three single
            // steps towards the top; two notches down, -240, give 6.
            const int units = -(we->angleDelta().y() / 120) * 3;
#endif
            // The bar limits the value to its own range. The event counts as handled even at the
            // end of the range, so an outer area does not start moving.
            bar->setValue(bar->value() + units * bar->singleStep());
            return true;
        }
    }
    return value_widget;  // swallowed: no value changes on the wheel
}

void App::closeEvent(QCloseEvent* event) {
    // A closed window ends the program and the sale in hand with it: the basket and held sales live in memory only.
    if (sale_in_hand() && !seams().ask_yes_no(this,
                                              "There are goods in the basket or sales on hold; closing loses "
                                              "them.\n\nClose Tarvelo anyway?")) {
        event->ignore();
        return;
    }
    // With nothing in hand the window closes without a question. _relaunch relies on this by
    // emptying the sale before it calls close.
    event->accept();
}

}  // namespace tarvelo::ui
