/*
 * Edits the settings for sending shop summaries to the owner dashboard and pushes once right after
 * saving. save_and_push() stores the form, shows the values that were actually kept, and starts a
 * background push only if the feature is enabled. reload() refills the form when the settings
 * change elsewhere. Both leave the token field empty, with a placeholder telling whether a token
 * is stored, and both do nothing while a push is running.
 */
#include "settings/online_box.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/background.h"
#include "app/builders.h"
#include "app/field_grid.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "connectivity/online.h"

namespace tarvelo::ui {

namespace {

// Placeholder only; the field stays empty so that token() can tell a new token from the saved one.
const QString TOKEN_SAVED = "•••••••• saved";

}  // namespace

OnlineBox::OnlineBox(QWidget* parent) : QWidget(parent) {
    setObjectName("net_online");
    const OnlineConfig cfg = online_config();
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(label(this, "🌐 Tarvelo Online - owner dashboard", 10, true));
    auto* hint = label(this,
                       "Watch this shop from anywhere on your phone. The shop stays fully offline - when internet is "
                       "available, the till sends a small summary to your dashboard. Ask your vendor for the three "
                       "details below to activate.",
                       9, false, "#666");
    hint->setWordWrap(true);
    v->addWidget(hint);

    m_enabled = new QCheckBox("Enable Tarvelo Online on this till", this);
    m_enabled->setObjectName("online_enabled");
    m_enabled->setChecked(cfg.enabled);
    v->addWidget(m_enabled);

    FieldGrid grid(this, v, m_fields, "online_", 4);
    m_server = grid.entry("server", "Server address", qs(cfg.server));
    m_server->setPlaceholderText("https://…");
    m_shop = grid.entry("shop", "Shop ID", qs(cfg.shop));
    m_token = grid.entry("token", "Push token");
    m_token->setEchoMode(QLineEdit::Password);
    m_token_set = !cfg.token.empty();
    show_token_state();
    m_interval = grid.entry("interval", "Every (min)", QString::number(cfg.interval));

    auto* row = new QHBoxLayout;
    // "&&" shows one "&": a lone one would mark a keyboard shortcut and vanish from the label.
    m_save = primary_button(this, "📤  Save && push now");
    m_save->setObjectName("online_save");
    row->addWidget(m_save);
    // Starts with the last recorded status, so the user sees it without pushing first.
    m_status = label(this, qs(online_status().message), 9, true, TEAL);
    m_status->setObjectName("online_status");
    m_status->setWordWrap(true);
    row->addWidget(m_status, 1);
    v->addLayout(row);

    connect(m_save, &QPushButton::clicked, this, &OnlineBox::save_and_push);
}

// Replaces everything in the form with the stored settings, including edits not yet saved. It is
// skipped during a push, when the form is locked and the status line reports progress.
void OnlineBox::reload() {
    if (m_busy)
        return;
    const OnlineConfig cfg = online_config();
    m_enabled->setChecked(cfg.enabled);
    m_server->setText(qs(cfg.server));
    m_shop->setText(qs(cfg.shop));
    // Drops a half-typed token as well, since token() would prefer it to the one now stored.
    m_token->clear();
    m_token_set = !cfg.token.empty();
    show_token_state();
    m_interval->setText(QString::number(cfg.interval));
    m_status->setText(qs(online_status().message));
}

void OnlineBox::show_token_state() {
    m_token->setPlaceholderText(m_token_set ? TOKEN_SAVED : QString("from your vendor"));
    m_token->setToolTip(m_token_set ? QString("A push token is saved. Type a new one to change it.") : QString());
}

// Typed text wins; a blank field means the stored token, or an empty one if none is stored.
// Clearing the field therefore does not remove a saved token.
std::string OnlineBox::token() const {
    const QString typed = m_token->text().trimmed();
    if (!typed.isEmpty() || !m_token_set)
        return typed.toStdString();
    return online_config().token;
}

// Sets the status text only when a push starts. When it ends, the result handler must replace the
// text itself.
void OnlineBox::set_busy(bool on) {
    m_busy = on;
    for (auto* w : std::initializer_list<QWidget*>{m_enabled, m_server, m_shop, m_token, m_interval, m_save})
        w->setEnabled(!on);
    if (on)
        m_status->setText("Pushing to the owner dashboard…");
}

void OnlineBox::save_and_push() {
    if (m_busy)
        return;
    bool whole = false;
    int interval = m_interval->text().trimmed().toInt(&whole);
    // Blank or non-numeric text becomes 5 minutes. Any whole number, such as 0, goes on to
    // set_online_config() as typed.
    if (!whole)
        interval = 5;
    OnlineConfig cfg;
    try {
        // The returned settings, not the typed ones, fill the form below, so it shows what was
        // kept even where that differs from the input.
        cfg = set_online_config(m_enabled->isChecked(), m_server->text().toStdString(), m_shop->text().toStdString(),
                                token(), interval);
    } catch (const std::exception& e) {
        seams().error(this, "The owner dashboard settings were not saved.\n\n" + qs(e.what()));
        return;
    }
    m_token->clear();
    m_token_set = !cfg.token.empty();
    show_token_state();
    m_server->setText(qs(cfg.server));
    m_shop->setText(qs(cfg.shop));
    m_interval->setText(QString::number(cfg.interval));
    // Switching the feature off is still a save, but nothing is pushed.
    if (!cfg.enabled) {
        m_status->setText("saved - Online is OFF");
        return;
    }
    set_busy(true);
    run_in_background<std::pair<bool, std::string>>(
        this, [] { return push_online(); },
        [this](const auto& result) {
            set_busy(false);
            // Read again once the push is over and before the message opens, so "Pushing…" does
            // not linger behind it.
            m_status->setText(qs(online_status().message));
            if (result && result->first)
                seams().info(this, "Connected!  " + qs(result->second) +
                                       "\n\nThe till will now update your dashboard automatically whenever it has "
                                       "internet.");
            else
                seams().warn(this, result ? qs(result->second) : QString("The push failed."));
        });
}

}  // namespace tarvelo::ui
