/*
 * Sets this till's role in the shop network, along with the main till's address, port and
 * password. The form is filled from net_config(), and store() is the one place here that writes it
 * back. A standalone or server till is stored straight away, but a client's settings go through a
 * ping on a background worker first and are stored only if it succeeds. m_busy covers both kinds
 * of ping, so a test and a save cannot overlap.
 */
#include "settings/multi_till_box.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "app/background.h"
#include "app/builders.h"
#include "app/field_grid.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "connectivity/lan.h"
#include "connectivity/net_config.h"

namespace tarvelo::ui {

namespace {

// The position in this list is also the radio button's id, so MODES and MODE_LABELS must keep the
// same order. These strings are compared with the stored mode and written back to it, and entry 0
// is the fallback.
const char* const MODES[] = {"standalone", "server", "client"};
const char* const MODE_LABELS[] = {"Single till (this device only)", "Main till - hold the data here (server)",
                                   "Connect to the Main till (extra till)"};
const QString NO_HOST = "Enter the Main till's address first.";
// Used only as placeholder text: the field itself stays empty, which is how password() tells a
// kept password from a newly typed one.
const QString PASSWORD_SAVED = "•••••••• saved";

}  // namespace

const QString MultiTillBox::PASSWORD_TOO_SHORT = "The network password must be at least 8 characters.";

MultiTillBox::MultiTillBox(QWidget* parent) : QWidget(parent) {
    setObjectName("net_multitill");
    const NetConfig cfg = net_config();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(label(this, "Multi-till (shop Wi-Fi network)", 10, true));
    auto* hint = label(this,
                       "Run several tills in one shop off your local Wi-Fi (no internet). ONE device is the ‘Main "
                       "till’ that holds the data; the others connect to it and share the same live stock and one "
                       "combined report.",
                       9, false, "#666");
    hint->setWordWrap(true);
    v->addWidget(hint);

    m_modes = new QButtonGroup(this);
    // One below the other: side by side they are wider than a small screen.
    auto* radios = new QVBoxLayout;
    radios->setSpacing(4);
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(MODE_LABELS[i], this);
        r->setObjectName(QString("net_mode_") + MODES[i]);
        r->setChecked(cfg.mode == MODES[i]);
        m_modes->addButton(r, i);
        radios->addWidget(r);
    }
    // A stored mode that matches none of the three leaves every button clear, so the single till
    // is ticked.
    if (!m_modes->checkedButton())
        m_modes->button(0)->setChecked(true);
    v->addLayout(radios);

    m_address = new QLabel(this);
    m_address->setObjectName("net_address");
    m_address->setFont(ui_font(10, true, true));
    m_address->setStyleSheet(QString("color: %1; background: transparent;").arg(TEAL));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(m_address);

    FieldGrid grid(this, v, m_fields, "net_", 3);
    m_host = grid.entry("host", "Main till address", qs(cfg.host));
    m_host->setPlaceholderText("e.g. 192.168.1.20");
    m_port = grid.entry("port", "Port", QString::number(cfg.port));
    m_password = grid.entry("password", "Network password");
    m_password->setEchoMode(QLineEdit::Password);
    // Only the fact that a password exists is kept here; the password itself is not put in the
    // field.
    m_password_set = !cfg.token.empty();
    show_password_state();

    auto* row = new QHBoxLayout;
    m_test = new QPushButton("🔌  Test connection", this);
    m_test->setObjectName("net_test");
    m_save = primary_button(this, "💾  Save network settings");
    m_save->setObjectName("net_save");
    row->addWidget(m_test);
    row->addWidget(m_save);
    row->addStretch(1);
    v->addLayout(row);
    m_status = label(this, {}, 9, true, TEAL);
    m_status->setObjectName("net_status");
    m_status->setWordWrap(true);
    m_status->hide();
    v->addWidget(m_status);

    // Called once by hand because the signals are connected only below, after the first values are
    // in place.
    update_address();
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int) { update_address(); });
    connect(m_port, &QLineEdit::textChanged, this, [this] { update_address(); });
    connect(m_test, &QPushButton::clicked, this, &MultiTillBox::test_connection);
    connect(m_save, &QPushButton::clicked, this, &MultiTillBox::save);
}

QString MultiTillBox::mode() const {
    const int id = m_modes->checkedId();
    // checkedId() is -1 when nothing is ticked, which would index before the start of MODES.
    return MODES[id < 0 ? 0 : id];
}

void MultiTillBox::update_address() {
    const QString m = mode();
    if (m == "server") {
        // Runs on every change of the port text, so the address is looked up once and kept. An
        // empty answer is not kept: the next call asks again.
        if (m_lan_ip.isEmpty())
            m_lan_ip = qs(lan_ip());
        m_address->setText(QString("Other tills connect to:   %1 : %2").arg(m_lan_ip, m_port->text()));
    } else if (m == "client") {
        m_address->setText("Enter the Main till's address below, then Test.");
    } else {
        m_address->setText("This device keeps its own separate data.");
    }
}

void MultiTillBox::show_password_state() {
    m_password->setPlaceholderText(m_password_set ? PASSWORD_SAVED : QString("at least 8 characters"));
    m_password->setToolTip(m_password_set ? QString("A network password is saved. Type a new one to change it.")
                                          : QString());
}

// Typed text wins. With a blank field the saved password is read afresh from the settings, and
// with none saved the result is empty. Emptying the field, or typing only spaces, therefore keeps
// a saved password and does not remove it.
std::string MultiTillBox::password() const {
    const QString typed = m_password->text().trimmed();
    if (!typed.isEmpty() || !m_password_set)
        return typed.toStdString();
    return net_config().token;
}

// Locks the whole form while a ping runs, so the fields cannot drift from the values being tested.
// Each path that turns it on must turn it off in its result handler, or the form stays locked.
void MultiTillBox::set_busy(bool on, const QString& doing) {
    m_busy = on;
    for (auto* w : std::initializer_list<QWidget*>{m_host, m_port, m_password, m_test, m_save})
        w->setEnabled(!on);
    for (auto* b : m_modes->buttons())
        b->setEnabled(!on);
    show_busy(this, m_status, on ? doing : QString());
}

void MultiTillBox::test_connection() {
    if (m_busy)
        return;
    const QString host = m_host->text().trimmed();
    QString port = m_port->text().trimmed();
    // A blank port is tested as the default one, the same port save() would store for it.
    if (port.isEmpty())
        port = QString::number(DEFAULT_PORT);
    if (host.isEmpty()) {
        seams().warn(this, NO_HOST);
        return;
    }
    set_busy(true, QString("Testing the connection to %1 : %2…").arg(host, port));
    run_in_background<std::pair<bool, std::string>>(
        this, [h = host.toStdString(), p = port.toStdString(), t = password()] { return ping_server(h, p, t); },
        [this](const auto& result) {
            set_busy(false);
            // A failed ping brings its own reason. The fixed text is for a worker that returned no
            // result at all.
            if (result && result->first)
                seams().info(this, qs(result->second));
            else
                seams().error(this, result ? qs(result->second) : QString("The main till could not be reached."));
        });
}

void MultiTillBox::save() {
    if (m_busy)
        return;
    const std::string m = mode().toStdString();
    const QString host = m_host->text().trimmed();
    bool whole = false;
    int port = m_port->text().trimmed().toInt(&whole);
    // toInt() clears the flag for blank text, letters or a number too large for an int, so "",
    // "abc" and "0" all become the default port. "70000" and "-5" are whole numbers and reach the
    // range check below.
    if (!whole || port == 0)
        port = DEFAULT_PORT;
    if (port < 0 || port > 65535) {
        seams().warn(this, "The port must be from 1 to 65535 (8770 unless your shop uses another).");
        return;
    }
    const QString typed = m_password->text().trimmed();
    // Measures only a newly typed password. A blank field passes, because it means keeping the
    // saved password or having none.
    if (!typed.isEmpty() && typed.size() < MIN_PASSWORD) {
        seams().warn(this, PASSWORD_TOO_SHORT);
        return;
    }
    // Fetched once, so the password that is tested is also the one stored.
    const std::string token = password();
    // Only a client depends on another till, so the other two modes are stored without a test and
    // may leave the address blank.
    if (m != "client") {
        store(m, host.toStdString(), port, token);
        return;
    }
    if (host.isEmpty()) {
        seams().warn(this, NO_HOST);
        return;
    }
    // A client till keeps no data of its own: settings that cannot reach the main till would leave it with none.
    set_busy(true, QString("Testing the connection to %1 : %2…").arg(host).arg(port));
    run_in_background<std::pair<bool, std::string>>(
        this, [h = host.toStdString(), port, token] { return ping_server(h, std::to_string(port), token); },
        [this, m, h = host.toStdString(), port, token](const auto& result) {
            set_busy(false);
            if (!result || !result->first) {
                seams().error(
                    this, "Not saved - " + (result ? qs(result->second) : QString("the main till did not answer.")));
                return;
            }
            store(m, h, port, token);
        });
}

// Writes the settings, then brings the form into line with them: the typed password is cleared and
// replaced by the saved hint, and a port that was blank now shows the number stored. If writing
// throws, the form keeps what was typed for another try.
void MultiTillBox::store(const std::string& m, const std::string& host, int port, const std::string& token) {
    try {
        set_net_config(m, host, port, token);
    } catch (const std::exception& e) {
        seams().error(this, "The network settings were not saved.\n\n" + qs(e.what()));
        return;
    }
    m_password->clear();
    m_password_set = !token.empty();
    show_password_state();
    m_port->setText(QString::number(port));
    seams().info(this,
                 "Network settings saved.\n\nPlease CLOSE and REOPEN the app on this device for the change to "
                 "take effect.");
}

}  // namespace tarvelo::ui
