#include "pos/checkout.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "connectivity/main_till_link.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "foundation/users.h"
#include "hospitality/tabs.h"
#include "pos/pos_api.h"
#include "pos/steward_panel.h"
#include "printing/print_actions.h"
#include "printing/receipt.h"
#include "selling/money.h"
#include "selling/sales.h"
#include "trades/tab_actions.h"

namespace tarvelo::ui {

namespace {

QString whole_text(double x) {
    return QString::number(round_half_even(x, 0), 'f', 0);
}

// Amounts are compared to the cent: the lines' sum may carry binary dust (1.1 x 1,500 is 1650.0000000000002),
// and a cashier who typed the total must not be told it is short.
bool short_of(double paid, double total) {
    return round2(paid) < round2(total);
}

// The short labels of the methods, in PAYMENT_METHODS order.
// The checkout of the cart in hand keeps one request id from the first press until the sale is stored, the main
// till refuses it, or the cart changes: a retry after a lost answer is the same sale to the main till. Kept on the
// window, which owns the cart.
constexpr const char* CHECKOUT_RID = "checkout_rid";
constexpr const char* CHECKOUT_REVISION = "checkout_revision";
// The request id of a checkout whose answer was lost: the main till is asked what became of it before anything
// else is sold, also when the basket has changed since.
constexpr const char* LOST_RID = "checkout_lost_rid";

std::string checkout_request_id(App& app, const Cart& cart) {
    const QString known = app.property(CHECKOUT_RID).toString();
    if (known.isEmpty() || app.property(CHECKOUT_REVISION).toULongLong() != cart.revision()) {
        app.setProperty(CHECKOUT_REVISION, QVariant::fromValue<qulonglong>(cart.revision()));
        app.setProperty(CHECKOUT_RID, QString::fromStdString(new_request_id()));
    }
    return app.property(CHECKOUT_RID).toString().toStdString();
}

void forget_checkout_request(App& app) {
    app.setProperty(CHECKOUT_RID, QString());
    app.setProperty(LOST_RID, QString());
}

const QString SALE_MAY_BE_STORED =
    "The main till did not answer, so this sale may have been stored there or not.\n\nThe basket is kept. When the "
    "main till answers again, press Complete sale: the till first asks the main till about this sale, shows its "
    "receipt if it was stored, and never stores it twice.";

const QString EARLIER_BASKET_STORED =
    "The main till had stored the earlier basket as %1 before its answer was lost. The basket has changed since, so "
    "nothing was sold now.\n\nIf the customer did not pay for %1, void it on the Reports page. Press Complete sale "
    "again to sell the basket in hand as a new sale.";

constexpr const char* SHORT_LABELS[] = {"💵 Cash", "📱 MoMo", "💳 Card", "🏦 Bank", "＋ Split", "📒 Credit"};

constexpr const char* CREDIT = "Credit / Account";

// No name, or the counter's stand-in for one.
bool is_walk_in(const QString& name) {
    return name.trimmed().isEmpty() || name.trimmed().compare("Walk-in", Qt::CaseInsensitive) == 0;
}

const char* const QUICK_KEYS[] = {"+1,000", "+2,000", "+5,000", "+10,000", "+20,000", "+50,000", "EXACT", "Clear"};

}  // namespace

// ---------------------------------------------------------------- manager approval

std::function<std::optional<ManagerApproval>(QWidget*, const QString&)>& manager_approval_answer() {
    static std::function<std::optional<ManagerApproval>(QWidget*, const QString&)> answer;
    return answer;
}

ManagerApprovalDialog::ManagerApprovalDialog(QWidget* parent, const QString& reason) : QDialog(parent) {
    setObjectName("manager_approval");
    setWindowTitle("Manager approval");
    setModal(true);
    setStyleSheet(QString("QDialog { background: %1; }").arg(BG));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(22, 18, 22, 16);
    v->setSpacing(6);
    auto* why = label(this, reason, 12, true, INK);
    why->setObjectName("mgr_reason");
    why->setWordWrap(true);
    v->addWidget(why);
    v->addWidget(label(this, "A manager or admin must approve this.", 10, false, "#666"));
    v->addSpacing(6);
    v->addWidget(label(this, "Manager username", 10));
    m_user = new QLineEdit(this);
    m_user->setObjectName("mgr_user");
    v->addWidget(m_user);
    v->addWidget(label(this, "Password", 10));
    m_password = new QLineEdit(this);
    m_password->setObjectName("mgr_password");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet("lineedit-password-character: 8226;");
    v->addWidget(m_password);
    m_error = label(this, QString(), 10, false, RED);
    m_error->setObjectName("mgr_error");
    v->addWidget(m_error);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* approve_btn = primary_button(this, "Approve");
    approve_btn->setObjectName("mgr_approve");
    approve_btn->setAutoDefault(false);
    auto* cancel_btn = new QPushButton("Cancel", this);
    cancel_btn->setObjectName("mgr_cancel");
    cancel_btn->setAutoDefault(false);
    row->addWidget(approve_btn);
    row->addWidget(cancel_btn);
    v->addLayout(row);
    connect(approve_btn, &QPushButton::clicked, this, [this] { approve(); });
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_password, &QLineEdit::returnPressed, this, [this] { approve(); });
    setMinimumWidth(360);
    m_user->setFocus();
}

void ManagerApprovalDialog::approve() {
    std::optional<User> who;
    try {
        who = verify_manager(m_user->text().trimmed().toStdString(), m_password->text().toStdString());
    } catch (const std::exception&) {
        who.reset();
    }
    if (!who) {
        m_error->setText("Not a valid manager/admin login.");
        return;
    }
    m_approved = ManagerApproval{QString::fromStdString(who->username), QString::fromStdString(who->full_name),
                                 QString::fromStdString(who->role)};
    accept();
}

std::optional<ManagerApproval> _manager_approval(QWidget* parent, const QString& reason) {
    if (auto& answer = manager_approval_answer())
        return answer(parent, reason);
    ManagerApprovalDialog dlg(parent, reason);
    dlg.exec();
    return dlg.approved();
}

// ---------------------------------------------------------------- payment window

double amount_from_text(const QString& text) {
    QString t = text;
    t.remove(',');
    bool ok = false;
    double v = t.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

PayDialog::PayDialog(SellScreenApi& screen, QWidget* parent) : QDialog(parent), m_screen(&screen), m_app(screen.app()) {
    setObjectName("pay_dialog");
    setWindowTitle("Take payment");
    setModal(true);
    setStyleSheet("QDialog#pay_dialog { background: white; }");
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect g = main->geometry();
        move(g.x() + g.width() / 2 - 230, g.y() + 120);
    }

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(8);
    // Large amounts in the change display widen the window rather than being cut off.
    v->setSizeConstraint(QLayout::SetMinimumSize);
    v->addWidget(label(this, "TAKE PAYMENT", 10, true, "#4A5B66"));
    m_total = label(this, QString(), 26, true, DARK);
    m_total->setObjectName("pay_total");
    m_total->setFont(ui_font(26, true, true));
    v->addWidget(m_total);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    for (std::size_t i = 0; i < PAYMENT_METHODS.size(); ++i) {
        QString method = qs(PAYMENT_METHODS[i]);
        auto* b =
            _flat_btn(this, SHORT_LABELS[i], [this, method] { choose_method(method); }, "white",
                      {.fg = "#55636a", .hover = "#F1F7F8", .font_size = 10, .bold = false, .padx = 10, .pady = 8});
        b->setObjectName("pay_method_" + method);
        // Wide enough for the chosen (bold) look, so choosing a method moves no other button.
        b->setMinimumWidth(QFontMetrics(ui_font(11, true)).horizontalAdvance(SHORT_LABELS[i]) + 2 * 10 + 8);
        grid->addWidget(b, static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    v->addLayout(grid);

    m_fields_holder = new QVBoxLayout;
    v->addLayout(m_fields_holder);

    auto* complete =
        _flat_btn(this, "✅  Complete sale", [this] { _pos_complete(); }, GREEN,
                  {.fg = "white", .hover = "#16996a", .font_size = 13, .bold = true, .padx = 14, .pady = 12});
    complete->setObjectName("pay_complete");
    v->addSpacing(4);
    v->addWidget(complete);
    setMinimumWidth(460);

    QString preset = screen.chosen_method();
    bool known = false;
    for (auto m : PAYMENT_METHODS)
        known = known || qs(m) == preset;
    choose_method(known ? preset : QString("Cash"));
}

void PayDialog::choose_method(const QString& method) {
    m_method = method;
    for (std::size_t i = 0; i < PAYMENT_METHODS.size(); ++i) {
        QString m = qs(PAYMENT_METHODS[i]);
        auto* b = findChild<FlatButton*>("pay_method_" + m);
        if (!b)
            continue;
        bool on = m == method;
        b->set_colors(on ? "#E1F5EE" : "white", on ? "#04342C" : "#55636a", on ? "#E1F5EE" : "#F1F7F8");
        b->setFont(ui_font(11, on));
    }

    // Switching methods forgets what was typed for the previous one.
    delete m_fields.data();
    m_fields = new QWidget(this);
    m_fields->setObjectName("pay_fields");
    m_fields_holder->addWidget(m_fields);
    auto* v = new QVBoxLayout(m_fields);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(4);
    bool wl = win_layout();
    auto amount_field = [&](const QString& caption, const QString& name) {
        v->addWidget(label(m_fields, caption, wl ? 9 : 13, false, "#4A5B66"));
        auto* e = new QLineEdit(m_fields);
        e->setObjectName(name);
        e->setFont(ui_font(wl ? 12 : 22, true, true));
        connect(e, &QLineEdit::textChanged, this, [this] { recalc(); });
        v->addWidget(e);
        return e;
    };
    m_amount = m_other = m_momo_ref = m_customer = nullptr;
    m_provider = nullptr;
    if (method == "Cash" || method == "Split")
        m_amount = amount_field("Amount received", "pay_amount");
    if (method == "Split")
        m_other = amount_field("Other (MoMo / Card)", "pay_other");
    if (method == CREDIT) {
        // A debt is owed by someone: the name is asked for here, where the cashier decides on credit.
        v->addWidget(label(m_fields, "Customer (who owes the balance)", wl ? 9 : 13, false, "#4A5B66"));
        m_customer = new QLineEdit(m_fields);
        m_customer->setObjectName("pay_customer");
        m_customer->setFont(ui_font(wl ? 12 : 16));
        if (m_screen) {
            const QString named = m_screen->customer_text().trimmed();
            if (!is_walk_in(named))
                m_customer->setText(named);
        }
        v->addWidget(m_customer);
        m_amount = amount_field("Amount paid now", "pay_amount");
    }
    if (method == "Mobile Money") {
        v->addWidget(label(m_fields, "Provider", 12, false, "#4A5B66"));
        m_provider = new QComboBox(m_fields);
        m_provider->setObjectName("pay_provider");
        m_provider->setFont(ui_font(12));
        for (auto p : MOMO_PROVIDERS)
            m_provider->addItem(qs(p));
        m_provider->setCurrentIndex(0);
        v->addWidget(m_provider);
        v->addWidget(label(m_fields, "Transaction reference (from the SMS)", 12, false, "#4A5B66"));
        m_momo_ref = new QLineEdit(m_fields);
        m_momo_ref->setObjectName("pay_momo_ref");
        m_momo_ref->setFont(ui_font(wl ? 14 : 16, false, true));
        v->addWidget(m_momo_ref);
    }

    m_change = label(m_fields, QString(), wl ? 14 : 32, true);
    m_change->setObjectName("pay_change");
    m_change->setAlignment(Qt::AlignCenter);
    // The window keeps its width while amounts are typed: the display is as wide as its longest likely text from
    // the start, and a longer one is cut rather than widening the window under the cashier's hands.
    {
        const double total = m_screen ? m_screen->_pos_totals().total : 0.0;
        const QString widest = "Balance " + qmoney(std::max(total * 10, 9999999.0));
        m_change->setMinimumWidth(QFontMetrics(m_change->font()).horizontalAdvance(widest) + 2 * 8 + 4);
        m_change->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    v->addSpacing(4);
    v->addWidget(m_change);

    if (method == "Cash" || method == "Split") {
        v->addWidget(label(m_fields, "Quick cash - tap the notes received", 9, false, "#8aa0a8"));
        auto* keys = new QGridLayout;
        keys->setSpacing(5);
        for (int i = 0; i < 8; ++i) {
            QString key = QUICK_KEYS[i];
            QString bg = "#EAF3F5", fg = TEAL, hover = "#D6EBF1";
            if (key == "EXACT") {
                bg = "#E1F5EE";
                fg = "#0F6E56";
                hover = "#CBEDE0";
            } else if (key == "Clear") {
                bg = "#FBE3DE";
                fg = "#8E2413";
                hover = "#F6CFC7";
            }
            auto* b = _flat_btn(m_fields, key, [this, key] { quick_cash(key); }, bg,
                                {.fg = fg, .hover = hover, .font_size = 11, .bold = true, .padx = 6, .pady = 8});
            b->setObjectName("pay_quick_" + key);
            keys->addWidget(b, i / 4, i % 4);
        }
        v->addLayout(keys);
    }
    recalc();
    if (m_customer && m_customer->text().isEmpty())
        m_customer->setFocus();
    else if (m_amount)
        m_amount->setFocus();
    else
        setFocus();
    adjustSize();
}

double PayDialog::paid(double total) const {
    if (m_method == "Cash" || m_method == CREDIT)
        return m_amount ? amount_from_text(m_amount->text()) : 0.0;
    if (m_method == "Split")
        return (m_amount ? amount_from_text(m_amount->text()) : 0.0) +
               (m_other ? amount_from_text(m_other->text()) : 0.0);
    return total;
}

void PayDialog::recalc() {
    if (!m_screen || !m_change)
        return;
    double total = m_screen->_pos_totals().total;
    m_total->setText(qmoney(total));
    double p = paid(total);
    QString text, fg, bg;
    if (m_method == "Cash" || m_method == "Split") {
        if (p <= 0) {
            text = "🔒 Drawer locked", fg = "#a05a00", bg = "white";
        } else if (short_of(p, total)) {
            text = "Short " + qmoney(total - p), fg = "white", bg = RED;
        } else {
            text = "Change " + qmoney(p - total), fg = "white", bg = GREEN;
        }
    } else if (m_method == CREDIT) {
        text = "Balance " + qmoney(std::max(0.0, total - p)), fg = "white", bg = "#a05a00";
    } else {
        text = "No change due", fg = "#666", bg = "white";
    }
    m_change->setText(text);
    m_change->setProperty("bg", bg);
    m_change->setStyleSheet(QString("color: %1; background: %2; padding: 8px; border-radius: 4px;").arg(fg, bg));
}

void PayDialog::quick_cash(const QString& key) {
    if (!m_amount || !m_screen)
        return;
    if (key == "Clear") {
        m_amount->clear();
    } else if (key == "EXACT") {
        // The total itself, to the cent: a whole number rounded down would come out short.
        m_amount->setText(qs(amount_text(m_screen->_pos_totals().total)));
    } else {
        double note = amount_from_text(key.mid(1));
        m_amount->setText(whole_text(amount_from_text(m_amount->text()) + note));
    }
    recalc();
}

void PayDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        _pos_complete();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool PayDialog::_pos_complete() {
    // A double click or a held Return arrives while the first press is still at work (inside a message or
    // the approval window), or after the sale is stored: either way one sale only.
    if (m_busy || m_completed || !m_screen)
        return false;
    m_busy = true;
    bool stored = false;
    try {
        stored = attempt();
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    if (stored)
        m_completed = true;
    if (m_app.cart.empty()) {
        if (stored)
            accept();
        else
            reject();
    }
    return stored;
}

bool PayDialog::attempt() {
    App& app = m_app;
    SellScreenApi& screen = *m_screen;
    if (app.cart.empty()) {
        seams().info(this, "The cart is empty.");
        return false;
    }
    PosTotals totals = screen._pos_totals();
    double paid_amount = paid(totals.total);
    if (m_method != CREDIT && short_of(paid_amount, totals.total)) {
        seams().warn(this, "Amount received (" + qmoney(paid_amount) + ") is less than the total (" +
                               qmoney(totals.total) + ").");
        return false;
    }
    QString customer_text = screen.customer_text().trimmed();
    if (m_method == CREDIT) {
        customer_text = m_customer ? m_customer->text().trimmed() : QString();
        if (is_walk_in(customer_text)) {
            seams().warn(this, "A credit sale needs the customer's name - type who owes the balance.");
            if (m_customer)
                m_customer->setFocus();
            return false;
        }
    }
    if (totals.discount > 0 && app.user && app.user->role == "Cashier") {
        auto manager = _manager_approval(this, "Approve discount of " + qmoney(totals.discount));
        if (!manager || app.cart.empty())
            return false;
        try {
            log_audit(manager->username.toStdString(), "Approved discount",
                      money(totals.discount) + " approved for " + app.user->username);
        } catch (const std::exception& e) {
            seams().error(this, QString::fromUtf8(e.what()));
            return false;
        }
    }

    std::string provider, momo_ref;
    if (m_method == "Mobile Money") {
        provider = m_provider ? m_provider->currentText().toStdString() : std::string();
        momo_ref = m_momo_ref ? m_momo_ref->text().trimmed().toStdString() : std::string();
    }
    std::string served_by;
    if (app.user)
        served_by = app.user->full_name.empty() ? app.user->username : app.user->full_name;
    std::string customer = customer_text.isEmpty() ? std::string("Walk-in") : customer_text.toStdString();
    std::string presc = screen.prescriber_text().trimmed().toStdString();
    std::string rx_no = screen.rx_no_text().trimmed().toStdString();
    std::string method = m_method.toStdString();

    const Cart sold = app.cart;
    const std::string rid = checkout_request_id(app, sold);
    SaleResult result;
    try {
        std::optional<SaleResult> stored;
        // After a lost answer the main till is asked first what became of the sale: it may hold it already.
        if (const std::string lost = app.property(LOST_RID).toString().toStdString(); !lost.empty()) {
            stored = sale_outcome(lost);
            if (lost != rid) {
                // The basket changed after the answer was lost: the earlier basket may stand as a sale of its own,
                // and selling this one on top would charge its lines twice.
                app.setProperty(LOST_RID, QString());
                if (stored) {
                    seams().warn(this, EARLIER_BASKET_STORED.arg(qs(stored->sale_ref)));
                    return false;
                }
            } else if (stored) {
                seams().info(this, QString("The main till had stored this sale as %1 before its answer was lost. "
                                           "Here is its receipt; nothing was sold twice.")
                                       .arg(qs(stored->sale_ref)));
            }
        }
        if (!stored) {
            ScopedRequestId same_checkout(rid);
            // A loaded tab is paid and closed in one step, and only while no other till has changed it: a dish
            // another waiter added is never deleted unbilled.
            if (app.open_tab_id)
                stored = pay_loaded_tab(*app.open_tab_id, app.open_tab_version, sold.lines(), customer, method,
                                        Value(paid_amount), served_by, Value(totals.discount), "", presc, rx_no,
                                        provider, momo_ref, "");
            else
                stored = complete_sale(sold.lines(), customer, method, Value(paid_amount), served_by,
                                       Value(totals.discount), "", presc, rx_no, provider, momo_ref, "");
        }
        result = *stored;
    } catch (const MainTillNoAnswer&) {
        // An earlier lost checkout not yet cleared up stays the one to ask about: this one was not sent.
        if (app.property(LOST_RID).toString().isEmpty())
            app.setProperty(LOST_RID, QString::fromStdString(rid));
        seams().warn(this, SALE_MAY_BE_STORED);
        return false;
    } catch (const MainTillUnreachable& e) {
        // Nothing reached the main till (or it could not be asked): the same checkout may simply be tried again.
        seams().error(this, QString::fromUtf8(e.what()));
        return false;
    } catch (const NetworkPasswordMismatch& e) {
        seams().error(this, QString::fromUtf8(e.what()));
        return false;
    } catch (const std::exception& e) {
        // A refusal (stock, a bad amount): nothing was stored, and the next press is a new request.
        forget_checkout_request(app);
        seams().error(this, QString::fromUtf8(e.what()));
        return false;
    }
    forget_checkout_request(app);

    // From here the sale is stored: nothing below may leave the cart behind for a second charge.
    QString receipt;
    try {
        receipt = QString::fromStdString(build_receipt_text(
            result.sale_ref, sold.lines(), result.subtotal, result.vat, result.total, totals.discount, method,
            paid_amount, result.change, customer, served_by, result.balance, presc, rx_no, provider, momo_ref));
    } catch (const std::exception&) {
        receipt = QString::fromStdString(result.sale_ref + "  " + money(result.total));
    }
    app.cart.clear();

    forget_tab(app);  // closed with the sale

    app.last_receipt_text = receipt;
    app.last_receipt_ref = QString::fromStdString(result.sale_ref);

    _steward_after_sale(app, screen.steward_panel(), sold, result.sale_ref);

    bool auto_print = false;
    try {
        auto_print = get_setting("receipt_mode", "show") == "auto";
    } catch (const std::exception&) {
    }
    m_screen = nullptr;  // the rebuild below deletes the screen
    screen.rebuild_page();
    if (auto_print) {
        QPointer<App> target(&app);
        QTimer::singleShot(150, &app, [target] {
            if (target)
                _auto_print_receipt(*target);
        });
    }
    return true;
}

bool _pos_pay_dialog(SellScreenApi& screen) {
    if (screen.app().cart.empty()) {
        seams().info(screen.screen_widget(), "The cart is empty.");
        return false;
    }
    // The window belongs to the main window, not the screen: the screen is rebuilt while the window is open.
    QWidget* host = screen.screen_widget() ? screen.screen_widget()->window() : nullptr;
    PayDialog dlg(screen, host);
    dlg.exec();
    return dlg.completed();
}

// ---------------------------------------------------------------- receipt area

QWidget* _render_receipt_area(App& app, QWidget* parent) {
    auto* area = new QWidget(parent);
    area->setObjectName("receipt_area");
    if (app.last_receipt_text.isEmpty())
        return area;
    auto* v = new QVBoxLayout(area);
    v->setContentsMargins(0, 6, 0, 0);
    v->setSpacing(4);

    auto* head = new QHBoxLayout;
    auto* title = label(area, "🧾  Receipt", 10, true, DARK);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // on a narrow column the buttons stay whole
    head->addWidget(title, 1);
    QPointer<App> target(&app);
    auto* print = _flat_btn(area, "🖨  Print receipt",
                            [target] {
                                if (target)
                                    _print_last_receipt(*target);
                            },
                            TEAL, {.fg = "white", .hover = DARK, .font_size = 11, .bold = true, .padx = 12, .pady = 6});
    print->setObjectName("receipt_print");
    print->setMinimumSize(print->sizeHint());
    head->addWidget(print);
    auto* share = _flat_btn(area, "💾  Share",
                            [target, area] {
                                if (target)
                                    _save_share_receipt(*target, area);
                            },
                            DARK, {.fg = "white", .hover = TEAL, .font_size = 10, .bold = true, .padx = 12, .pady = 6});
    share->setObjectName("receipt_share");
    share->setMinimumSize(share->sizeHint());
    head->addWidget(share);
    v->addLayout(head);

    auto* status = label(area, QString(), 8, false, "#666");
    status->setObjectName("receipt_status");
    status->setWordWrap(true);
    status->setMaximumWidth(290);
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addWidget(status);
    set_print_status_label(status);

    auto* text = new QPlainTextEdit(area);
    text->setObjectName("receipt_text");
    text->setReadOnly(true);
    text->setFont(ui_font(8, false, true));
    text->setPlainText(app.last_receipt_text);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setStyleSheet("QPlainTextEdit { background: #fbfbf9; border: 1px solid #E2EBEE; }");
    QFontMetrics fm(text->font());
    int lines = win_layout() ? 5 : 7;
    int frame = 2 * text->frameWidth() + static_cast<int>(2 * text->document()->documentMargin());
    // Forty characters wide where the column allows; a narrower column scrolls the receipt sideways instead of
    // cutting it.
    text->setMaximumWidth(fm.horizontalAdvance(QString(40, 'M')) + frame +
                          text->verticalScrollBar()->sizeHint().width());
    text->setMinimumWidth(fm.horizontalAdvance(QString(16, 'M')) + frame +
                          text->verticalScrollBar()->sizeHint().width());
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A receipt wider than 40 characters scrolls sideways; the bar must not eat into the lines shown.
    text->setFixedHeight(fm.lineSpacing() * lines + frame + text->horizontalScrollBar()->sizeHint().height());
    v->addWidget(text);
    return area;
}

std::function<void(const QString& path)>& receipt_reveal() {
    static std::function<void(const QString&)> reveal = [](const QString& path) {
#if defined(Q_OS_MACOS)
        QProcess::startDetached("open", {"-R", path});
#elif defined(Q_OS_WIN)
        QProcess::startDetached("explorer", {"/select," + QDir::toNativeSeparators(path)});
#else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
    };
    return reveal;
}

void _save_share_receipt(App& app, QWidget* parent) {
    if (app.last_receipt_text.isEmpty())
        return;
    QString path;
    try {
        auto saved = save_receipt_file(app.last_receipt_text.toStdString(), app.last_receipt_ref.toStdString());
        path = QString::fromStdString(saved.string());
    } catch (const std::exception& e) {
        seams().error(parent, QString::fromUtf8(e.what()));
        return;
    }
    try {
        if (auto& reveal = receipt_reveal())
            reveal(path);
    } catch (...) {
        // Showing the folder is a convenience; the file is saved either way.
    }
    seams().info(parent, "Receipt saved as a file:\n" + path +
                             "\n\nAttach it in WhatsApp or email to send the customer a free digital copy.");
}

}  // namespace tarvelo::ui
