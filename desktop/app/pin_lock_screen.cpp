/*
 * Shows who was last signed in and passes the typed PIN to the App, which decides whether it
 * unlocks. A refused PIN empties the field for another try, while the flat button switches to the
 * password sign-in. The card and its centring come from centred_card, as on the other start-up
 * screens.
 */
#include "app/pin_lock_screen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/login_screen.h"
#include "app/theme.h"

namespace tarvelo::ui {

PinLockScreen::PinLockScreen(App* app, const Row& account) {
    setObjectName("pinlock_screen");
    auto* card = centred_card(this, 420);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(34, 30, 34, 26);
    v->setSpacing(8);
    auto* title = label(card, "🔒  Welcome back", 20, true, DARK);
    title->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    // Accounts without a full name are greeted by their username.
    const std::string name = account.text("full_name").empty() ? account.text("username") : account.text("full_name");
    auto* who = label(card, QString::fromStdString(name), 12, true, TEAL);
    who->setObjectName("pin_user");
    who->setAlignment(Qt::AlignCenter);
    v->addWidget(who);
    v->addSpacing(6);
    auto* prompt = label(card, "Enter your PIN", 10, false, INK);
    prompt->setAlignment(Qt::AlignCenter);
    v->addWidget(prompt);
    auto* pin = new QLineEdit(card);
    pin->setObjectName("pin_entry");
    pin->setEchoMode(QLineEdit::Password);
    pin->setAlignment(Qt::AlignCenter);
    pin->setFont(ui_font(16));
    // Sixteen digits wide in the larger font set just above; this sizes the field and does not
    // limit the PIN's length.
    pin->setFixedWidth(pin->fontMetrics().horizontalAdvance('0') * 16);
    v->addWidget(pin, 0, Qt::AlignHCenter);
    auto* unlock = primary_button(card, "Unlock");
    unlock->setObjectName("pin_unlock");
    // Takes the width fixed on the field a few lines earlier, so the two line up; the field must
    // be sized first.
    unlock->setFixedWidth(pin->width());
    unlock->setMinimumHeight(unlock->sizeHint().height() + 6);
    v->addWidget(unlock, 0, Qt::AlignHCenter);
    auto* other = new QPushButton("Sign in with password instead", card);
    other->setObjectName("pin_use_password");
    other->setFlat(true);
    other->setStyleSheet(QString("QPushButton { border: none; background: transparent; color: %1; }"
                                 "QPushButton:hover { text-decoration: underline; }")
                             .arg(TEAL));
    v->addWidget(other, 0, Qt::AlignHCenter);
    // The field is touched only after a refusal. After a successful unlock the lambda uses nothing
    // of this screen, so the App is free to replace it.
    auto go = [app, pin] {
        if (!app->_pin_unlock(pin->text()))
            pin->clear();
    };
    connect(unlock, &QPushButton::clicked, this, go);
    connect(pin, &QLineEdit::returnPressed, this, go);
    connect(other, &QPushButton::clicked, app, [app] { app->_show_login(); });
    QTimer::singleShot(0, pin, [pin] { pin->setFocus(); });
}

}  // namespace tarvelo::ui
