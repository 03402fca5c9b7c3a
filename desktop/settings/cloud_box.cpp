/*
 * Draws the till's cloud account state and runs the account and shop-copy actions. The
 * constructor, an accepted account dialog and a finished sign-out call refresh(), which replaces
 * the body under the fixed heading with one built from cloud_status(). Signing out, sending and
 * getting a copy go through run_busy() and share m_busy, so one of these starts only when none of
 * the others is running. Their outcomes come back in a callback after the worker ends.
 */
#include "settings/cloud_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/background.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "connectivity/cloud_account.h"
#include "connectivity/cloud_sync.h"
#include "connectivity/online.h"
#include "settings/cloud_account_dialog.h"
#include "settings/cloud_password_dialog.h"

namespace tarvelo::ui {

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

CloudBox::CloudBox(QWidget* parent) : QWidget(parent) {
    setObjectName("net_cloud");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(label(this, "☁️ Tarvelo Cloud - one shop on many devices", 10, true));
    auto* hint = label(this,
                       "Create one account for your shop, sign every till into it, and they all sync over the "
                       "internet - same products, same stock, same sales - even with each device on its own "
                       "connection.",
                       9, false, "#666");
    hint->setWordWrap(true);
    v->addWidget(hint);
    // Needed before refresh(), which adds the new body to this layout.
    m_layout = v;
    refresh();
}

void CloudBox::refresh() {
    if (m_box) {
        // Hidden at once: a message box shown right after runs its own event loop, in which the old box would
        // otherwise stay drawn over the new one until it is deleted.
        m_box->hide();
        m_layout->removeWidget(m_box);
        // Deletion waits for the event loop, so for a moment the old and new bodies are both
        // children of this widget under the same object name. Look inside m_box, not `this`, to
        // find the current buttons.
        m_box->deleteLater();
    }
    m_box = new QWidget(this);
    m_box->setObjectName("cloud_box");
    auto* v = new QVBoxLayout(m_box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    // Read once, so that the choice of branch and all the lines drawn describe the same moment.
    const CloudStatus s = cloud_status();
    if (s.signed_in) {
        auto* who = label(m_box, QString("✅  Signed in as  %1   ·   shop: %2").arg(qs(s.email), qs(s.shop_name)), 10,
                          true, GREEN);
        who->setObjectName("cloud_signed_in");
        v->addWidget(who);
        auto* sync = label(m_box,
                           QString("Last sync: %1   ·   Device: %2")
                               .arg(s.last_sync.empty() ? QString("not yet") : qs(s.last_sync), qs(s.device)),
                           9, false, "#666");
        sync->setObjectName("cloud_last_sync");
        v->addWidget(sync);
        // With 3 waiting and 2 refused it reads "Waiting to send: 3   ·   Refused from other
        // tills: 2  (details in cloud_refused.log)" in red. With none refused, the part in
        // brackets is empty and the line is grey.
        auto* queue = label(m_box,
                            QString("Waiting to send: %1   ·   Refused from other tills: %2%3")
                                .arg(s.waiting)
                                .arg(s.refused)
                                .arg(s.refused > 0 ? QString("  (details in cloud_refused.log)") : QString()),
                            9, false, s.refused > 0 ? RED : "#666");
        queue->setObjectName("cloud_queue");
        v->addWidget(queue);
        auto* row1 = new QHBoxLayout;
        auto* password = button(m_box, "cloud_change_password", "🔑  Change password");
        auto* out = button(m_box, "cloud_sign_out", "⏻  Sign out this till");
        row1->addWidget(password);
        row1->addWidget(out);
        row1->addStretch(1);
        v->addLayout(row1);
        auto* row2 = new QHBoxLayout;
        auto* send = button(m_box, "cloud_send_copy", "⬆  Send full shop copy to cloud");
        auto* get = button(m_box, "cloud_get_copy", "⬇  Get full shop copy from cloud");
        row2->addWidget(send);
        row2->addWidget(get);
        row2->addStretch(1);
        v->addLayout(row2);
        auto* tip = label(m_box,
                          "Use these once when adding a new till: 'Send' from the till that has the shop's data, "
                          "then 'Get' on the new till.",
                          8, false, "#888");
        tip->setWordWrap(true);
        v->addWidget(tip);
        // The receiver is this widget, which outlives the body. The connections end with the
        // buttons when an old body is deleted, so a redraw has nothing to disconnect.
        connect(password, &QPushButton::clicked, this, &CloudBox::change_password);
        connect(out, &QPushButton::clicked, this, &CloudBox::sign_out);
        connect(send, &QPushButton::clicked, this, &CloudBox::send_copy);
        connect(get, &QPushButton::clicked, this, &CloudBox::get_copy);
    } else {
        auto* row = new QHBoxLayout;
        auto* create = primary_button(m_box, "✨  Create shop account");
        create->setObjectName("cloud_create");
        auto* in = button(m_box, "cloud_sign_in", "👤  Sign in to existing account");
        row->addWidget(create);
        row->addWidget(in);
        row->addStretch(1);
        v->addLayout(row);
        connect(create, &QPushButton::clicked, this, [this] { open_account_dialog(true); });
        connect(in, &QPushButton::clicked, this, [this] { open_account_dialog(false); });
    }
    m_layout->addWidget(m_box);
}

// open() returns at once, so the rest happens in the accepted handler. A cancelled dialog does not
// emit that signal and leaves the box as it was.
void CloudBox::open_account_dialog(bool create) {
    auto* dialog = new CloudAccountDialog(this, create);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Copied first: the dialog deletes itself on closing, which may happen while the message
        // below runs its event loop.
        const QString message = dialog->message();
        // The redraw and the signal come before the message, so the box already shows the account
        // while the message is open and listeners do not wait for it to be dismissed.
        refresh();
        emit account_changed();
        seams().info(this, message + "\n\nThis till now syncs with every other till signed into the same account.");
    });
    dialog->open();
}

// Nothing is redrawn afterwards, as the box shows nothing that depends on the password.
void CloudBox::change_password() {
    auto* dialog = new CloudPasswordDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void CloudBox::sign_out() {
    if (m_busy)
        return;
    if (!seams().ask_yes_no(this,
                            "Sign this till out of the cloud account?\n\nLocal data stays on this device, but it "
                            "stops syncing with the other tills."))
        return;
    // The service is told first, and a dead or slow one takes up to its time-out: never on the window's thread.
    if (auto* out = m_box->findChild<QPushButton*>("cloud_sign_out")) {
        // Not undone here: refresh() replaces this button after the call, whatever the outcome.
        out->setEnabled(false);
        out->setText("⏳  Signing out…");
    }
    // The outcome is not looked at. refresh() reads the status again, so if the till is still
    // signed in, the signed-in view returns with a working button.
    run_busy([] { return cloud_logout(); }, [this](const auto&) { refresh(); });
}

// Sets m_busy without testing it, so each caller has to check it first. A second call would
// otherwise run beside the first, and whichever ended first would clear the flag for both.
void CloudBox::run_busy(std::function<Outcome()> call, std::function<void(const std::optional<Outcome>&)> done) {
    m_busy = true;
    setCursor(Qt::BusyCursor);
    run_in_background<Outcome>(this, std::move(call), [this, done = std::move(done)](const auto& result) {
        // Cleared before `done`, which may open a message box or redraw: the box is then usable
        // again and the busy pointer is not left over the message.
        m_busy = false;
        unsetCursor();
        done(result);
    });
}

void CloudBox::send_copy() {
    if (m_busy)
        return;
    run_busy([] { return cloud_backup(); },
             [this](const auto& result) {
                 // There are three outcomes: success shows a fixed text, a refused call shows its
                 // own message, and a call that threw has no result and gets the general text.
                 // `result` must be tested before its members are read.
                 if (result && result->first)
                     seams().info(this,
                                  "⬆ Full shop copy uploaded. New tills that sign in will now start with everything "
                                  "on this till.");
                 else
                     seams().warn(this, result ? qs(result->second) : QString("The upload failed."));
             });
}

void CloudBox::get_copy() {
    if (m_busy)
        return;
    // Asked before anything starts, because a successful download replaces the till's data; No
    // leaves everything untouched.
    if (!seams().ask_yes_no(this,
                            "Download the shop's full copy from the cloud?\n\nThis REPLACES this till's local "
                            "data with the shop copy (a safety backup of the current data is kept). Continue?"))
        return;
    run_busy([] { return cloud_get_shop_copy(); },
             [this](const auto& result) {
                 if (result && result->first) {
                     // The message comes before the close, so the owner learns why the window goes
                     // away. After a failure the window stays open, and since m_busy is already
                     // false the download can be tried again.
                     seams().info(this,
                                  "⬇ Full shop copy downloaded. The app will now close - reopen it to load the "
                                  "shop's data.");
                     // window() is the top-level window that holds this box, so the whole window
                     // is closed and not just the settings section.
                     if (QWidget* w = window())
                         w->close();
                 } else {
                     seams().warn(this, result ? qs(result->second) : QString("The download failed."));
                 }
             });
}

}  // namespace tarvelo::ui
