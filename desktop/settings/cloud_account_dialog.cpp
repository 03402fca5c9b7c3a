/*
 * Asks for the shop account's details and registers or signs in on a background worker, accepting
 * the dialog only when the call succeeds. submit() starts run(false), and the result comes back to
 * finish(), which accepts, shows the red line, or asks about replacing the till's data and then
 * calls run(true). The enabled state of m_go doubles as the mark that no call is running.
 */
#include "settings/cloud_account_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/background.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "connectivity/cloud_account.h"

namespace tarvelo::ui {

namespace {

// The parent owns the new field; the returned pointer is kept only to read the text later.
QLineEdit* captioned(QWidget* parent, QVBoxLayout* v, const QString& caption, const char* name) {
    v->addWidget(label(parent, caption, 9, true, "#33505C"));
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    v->addWidget(e);
    return e;
}

}  // namespace

CloudAccountDialog::CloudAccountDialog(QWidget* parent, bool create) : QDialog(parent), m_create(create) {
    setObjectName(create ? "cloud_register_dialog" : "cloud_login_dialog");
    setWindowTitle(create ? "Create shop account" : "Sign in to Tarvelo Cloud");
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(430, create ? 330 : 270);
    auto* v = new QVBoxLayout(this);
    v->setSpacing(4);
    v->addWidget(
        label(this, create ? "✨  Create your shop's cloud account" : "👤  Sign in to your shop's account", 12, true));
    v->addWidget(label(this,
                       create ? "One account per shop. Then sign every till into it."
                              : "Use the email and password the shop account was created with.",
                       9, false, "#666"));
    // Made only when creating an account. For a sign-in m_shop stays null, so each use of it has
    // to test for that.
    if (create)
        m_shop = captioned(this, v, "Shop name", "cloud_shop_name");
    m_email = captioned(this, v, "Email", "cloud_email");
    m_password = captioned(this, v, "Password", "cloud_password");
    m_password->setEchoMode(QLineEdit::Password);
    m_error = label(this, "", 9, true, RED);
    m_error->setObjectName("cloud_error");
    m_error->setWordWrap(true);
    v->addWidget(m_error);
    // The busy line is a line of its own: clearing it must never hide the red line with the service's answer.
    m_busy = label(this, "", 9, false, "#666");
    m_busy->setObjectName("cloud_busy");
    m_busy->hide();
    v->addWidget(m_busy);
    m_go = new QPushButton(create ? "Create account" : "Sign in", this);
    m_go->setObjectName("cloud_submit");
    m_go->setStyleSheet(QString("background: %1; color: white; font-weight: bold; padding: 7px;").arg(GREEN));
    v->addWidget(m_go);
    v->addStretch(1);
    connect(m_go, &QPushButton::clicked, this, &CloudAccountDialog::submit);
    (m_shop ? m_shop : m_email)->setFocus();
}

void CloudAccountDialog::submit() {
    run(false);
}

// `adopt` has an effect only on a sign-in; registering does not pass it on.
void CloudAccountDialog::run(bool adopt) {
    // submit() is public and can be called without the button, so a second call is stopped here
    // while the first still runs.
    if (!m_go->isEnabled())
        return;
    // The fields are copied into plain strings here because the worker must not touch widgets.
    // Email and shop name are trimmed, but the password is passed exactly as typed, since a space
    // can be part of it.
    const std::string email = m_email->text().trimmed().toStdString();
    const std::string password = m_password->text().toStdString();
    const std::string shop = m_shop ? m_shop->text().trimmed().toStdString() : std::string();
    m_go->setEnabled(false);
    m_error->setText("");
    show_busy(this, m_busy, m_create ? "Creating the account…" : "Signing in…");
    // A local copy, so that the worker's [=] lambda holds values only and does not capture `this`.
    const bool create = m_create;
    run_in_background<std::pair<bool, std::string>>(
        this, [=] { return create ? cloud_register(email, password, shop) : cloud_login(email, password, {}, adopt); },
        [this, adopt](const auto& result) {
            show_busy(this, m_busy, "");
            // Must come before finish(), which may call run(true): with the button still disabled
            // that second run would return at once.
            m_go->setEnabled(true);
            if (!result) {
                finish(false, "Could not reach the server: unexpected failure", false);
                return;
            }
            // The question is offered only after a first try. If the adopting try gets the same
            // answer, it is shown as an ordinary error and does not ask again.
            finish(result->first, qs(result->second), !adopt && result->second == CLOUD_HAS_OWN_DATA);
        });
}

void CloudAccountDialog::finish(bool ok, const QString& message, bool may_adopt) {
    if (ok) {
        // Set before accept(), because handlers of the accepted signal read message().
        m_message = message;
        accept();
        return;
    }
    if (may_adopt &&
        seams().ask_yes_no(this,
                           "This till already holds sales or products of its own, and the shop account has "
                           "data too.\n\nReplace this till's data with the shop's copy? A safety copy of this "
                           "till's data is kept first. Choose No to stay signed out.")) {
        run(true);
        return;
    }
    // Answering No to the question also ends here, so the service's message stays visible and the
    // dialog stays open.
    m_error->setText(message);
}

}  // namespace tarvelo::ui
