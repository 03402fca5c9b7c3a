/*
 * Builds a small modal form with a list of active usernames and a masked PIN field, checks the
 * pair, and hands the person over through the switched signal. The constructor gives both fields
 * object names and attempt() looks them up by those names, so the two places must be changed
 * together. A failed attempt leaves the dialog open for another try.
 */
#include "app/switch_user_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/builders.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/db.h"

namespace tarvelo::ui {

SwitchUserDialog::SwitchUserDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("switch_user_dialog");
    setWindowTitle("Switch user");
    setModal(true);
    setFixedSize(340, 220);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 14, 18, 14);
    v->addWidget(label(this, "🔁  Switch user", 13, true, DARK));
    auto* form = new QGridLayout;
    form->setColumnStretch(1, 1);
    auto* who = new QComboBox(this);
    who->setObjectName("switch_user");
    for (const auto& r : q("SELECT username FROM users WHERE active = 1 ORDER BY username"))
        who->addItem(QString::fromStdString(r.text("username")));
    auto* pin = new QLineEdit(this);
    pin->setObjectName("switch_pin");
    pin->setEchoMode(QLineEdit::Password);
    pin->setFont(ui_font(12));
    form->addWidget(label(this, "Username", 10, false, INK), 0, 0);
    form->addWidget(who, 0, 1);
    form->addWidget(label(this, "PIN", 10, false, INK), 1, 0);
    form->addWidget(pin, 1, 1);
    v->addLayout(form);
    auto* go = primary_button(this, "✓  Switch");
    go->setObjectName("switch_go");
    v->addWidget(go);
    connect(go, &QPushButton::clicked, this, &SwitchUserDialog::attempt);
    // Enter in the PIN field takes the same path as the button.
    connect(pin, &QLineEdit::returnPressed, this, &SwitchUserDialog::attempt);
    pin->setFocus();
}

void SwitchUserDialog::attempt() {
    auto* who = findChild<QComboBox*>("switch_user");
    auto* pin = findChild<QLineEdit*>("switch_pin");
    std::optional<Row> row;
    // An exception from the check is shown as a warning and goes no further, so it cannot escape
    // into Qt's event loop.
    try {
        row = verify_pin(who->currentText().toStdString(), pin->text().toStdString());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    // An empty result covers both a wrong PIN and a user without one, which is why the message
    // names both.
    if (!row) {
        seams().warn(this, "Wrong PIN - or this user has no PIN yet (set one under Users).");
        return;
    }
    // The dialog is accepted, and so hidden, before the signal goes out: slots connected directly
    // run with it off the screen, and still before an exec() call returns.
    const User user{row->text("username"), row->text("full_name"), row->text("role")};
    accept();
    emit switched(user);
}

}  // namespace tarvelo::ui
