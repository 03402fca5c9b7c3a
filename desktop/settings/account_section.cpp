/*
 * Gives the signed-in user two masked fields for a new password and stores it under their own
 * username. The button and the Enter key in the second field both lead to update_password, which
 * checks the input first and the sign-in second, and only then writes. Each failure shows one
 * message and returns with the typed text still in place.
 */
#include "settings/account_section.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "foundation/errors.h"
#include "foundation/users.h"

namespace tarvelo::ui {

AccountSection::AccountSection(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("acct_section");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(label(this, "Change my password", 10, true));
    auto* row = new QHBoxLayout;
    m_new = new QLineEdit(this);
    m_new->setObjectName("acct_new");
    m_new->setEchoMode(QLineEdit::Password);
    m_new->setPlaceholderText("New password");
    m_confirm = new QLineEdit(this);
    m_confirm->setObjectName("acct_confirm");
    m_confirm->setEchoMode(QLineEdit::Password);
    m_confirm->setPlaceholderText("Confirm password");
    auto* update = new QPushButton("Update", this);
    update->setObjectName("acct_update");
    row->addWidget(m_new, 1);
    row->addWidget(m_confirm, 1);
    row->addWidget(update);
    row->addStretch(1);
    v->addLayout(row);
    v->addWidget(label(this, "New password   ·   Confirm password", 9, false, "#666"));
    connect(update, &QPushButton::clicked, this, &AccountSection::update_password);
    connect(m_confirm, &QLineEdit::returnPressed, this, &AccountSection::update_password);
}

// The checks run from cheap to costly, and nothing is stored until all have passed. Two empty
// fields match each other and are stopped by the length check.
void AccountSection::update_password() {
    const QString typed = m_new->text();
    if (typed != m_confirm->text()) {
        seams().error(this, "Passwords do not match.");
        return;
    }
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two.
    if (static_cast<std::size_t>(typed.size()) < MIN_PASSWORD_LENGTH) {
        seams().error(this, "Password must be at least 6 characters.");
        return;
    }
    if (!m_app->user) {
        seams().error(this, "Sign in first.");
        return;
    }
    try {
        // A false result means that no account has this username any more, for instance when it
        // was removed while the user was signed in.
        if (!set_password(m_app->user->username, typed.toStdString())) {
            seams().error(this, "This account no longer exists. Sign in again.");
            return;
        }
    } catch (const UserError& e) {
        // The text of a UserError is shown as it is; other exceptions get a line in front saying
        // that the password was not changed.
        seams().error(this, qs(e.what()));
        return;
    } catch (const std::exception& e) {
        seams().error(this, "The password was not changed.\n\n" + qs(e.what()));
        return;
    }
    // Reached only after the password is stored, so a failed attempt can be corrected without
    // typing it again.
    m_new->clear();
    m_confirm->clear();
    seams().info(this, "Password updated.");
}

}  // namespace tarvelo::ui
