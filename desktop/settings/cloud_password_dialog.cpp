/*
 * Takes the current and the new account password and has a background worker send both to the
 * cloud account service. The submit button doubles as the in-flight flag: submit() disables it
 * before the worker starts, refuses to run while it is disabled, and the result handler enables it
 * again. Success closes the dialog and tells the user; failure leaves it open with the reason in
 * red under the fields.
 */
#include "settings/cloud_password_dialog.h"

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

CloudPasswordDialog::CloudPasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("cloud_password_dialog");
    setWindowTitle("Change cloud password");
    setModal(true);
    resize(400, 230);
    auto* v = new QVBoxLayout(this);
    v->setSpacing(4);
    v->addWidget(label(this, "🔑  Change account password", 12, true));
    auto field = [&](const QString& caption, const char* name) {
        v->addWidget(label(this, caption, 9, true, "#33505C"));
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setEchoMode(QLineEdit::Password);
        v->addWidget(e);
        return e;
    };
    m_current = field("Current password", "cloud_current_password");
    m_new = field("New password (6+)", "cloud_new_password");
    m_error = label(this, "", 9, true, RED);
    m_error->setObjectName("cloud_password_error");
    m_error->setWordWrap(true);
    v->addWidget(m_error);
    m_go = new QPushButton("Change password", this);
    m_go->setObjectName("cloud_password_submit");
    m_go->setStyleSheet(QString("background: %1; color: white; font-weight: bold; padding: 7px;").arg(GREEN));
    v->addWidget(m_go);
    v->addStretch(1);
    connect(m_go, &QPushButton::clicked, this, &CloudPasswordDialog::submit);
    m_current->setFocus();
}

void CloudPasswordDialog::submit() {
    if (!m_go->isEnabled())
        return;
    // Both texts are copied out here because the worker must not touch widgets. They are not
    // trimmed, so a space counts as part of a password.
    const std::string current = m_current->text().toStdString();
    const std::string fresh = m_new->text().toStdString();
    m_go->setEnabled(false);
    run_in_background<std::pair<bool, std::string>>(
        this, [=] { return cloud_change_password(current, fresh); },
        [this](const auto& result) {
            m_go->setEnabled(true);
            // The result is tested before its pair is read: without a pair there is no reason to
            // show, and the text falls back to "Failed."
            if (result && result->first) {
                accept();
                // The message hangs on the parent because accept() has just hidden this dialog.
                seams().info(parentWidget(), "Password changed. Other tills stay signed in until they next sign out.");
                return;
            }
            m_error->setText(result ? qs(result->second) : QString("Failed."));
        });
}

}  // namespace tarvelo::ui
