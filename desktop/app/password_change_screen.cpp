/*
 * Asks for a new password twice and lets the account in only once it has been stored. Each failed
 * check shows one message and leaves the screen and both fields as they are, so the person can
 * correct and retry. The way out without a change leads back to the sign-in screen. The card comes
 * from centred_card, which needs the object name set first.
 */
#include "app/password_change_screen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/login_screen.h"
#include "app/seams.h"
#include "app/theme.h"

namespace tarvelo::ui {

PasswordChangeScreen::PasswordChangeScreen(App* app, const User& who) {
    setObjectName("pwchange_screen");
    auto* card = centred_card(this, 560);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(34, 28, 34, 24);
    v->setSpacing(8);
    auto* title = label(card, "🔑  Choose your own password", 17, true, DARK);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    v->addWidget(title);
    auto* note = label(card,
                       QString::fromStdString(who.username) +
                           " still has the initial password that came with the program. Choose a new one "
                           "(at least 6 characters) before you go on.",
                       10, false, "#555");
    note->setWordWrap(true);
    v->addWidget(note);
    v->addSpacing(6);
    auto* first = new QLineEdit(card);
    first->setObjectName("pwchange_new");
    first->setEchoMode(QLineEdit::Password);
    first->setFont(ui_font(11));
    auto* second = new QLineEdit(card);
    second->setObjectName("pwchange_confirm");
    second->setEchoMode(QLineEdit::Password);
    second->setFont(ui_font(11));
    v->addWidget(label(card, "New password", 10, true, INK));
    v->addWidget(first);
    v->addWidget(label(card, "Type it again", 10, true, INK));
    v->addWidget(second);
    auto* save = primary_button(card, "✓  Save and continue");
    save->setObjectName("pwchange_save");
    save->setMinimumHeight(save->sizeHint().height() + 6);
    v->addSpacing(4);
    v->addWidget(save);
    auto* back = new QPushButton("Back to sign-in", card);
    back->setObjectName("pwchange_back");
    v->addWidget(back);

    // The account is captured as a copy, because the constructor's reference may be gone by the
    // time the button is pressed. The button and Enter in the second field share these steps.
    auto go = [this, app, who, first, second] {
        const QString a = first->text();
        // Length is checked before the match, so "abc" typed twice reports the length. An empty
        // field stops here too.
        if (a.size() < static_cast<int>(MIN_PASSWORD_LENGTH)) {
            seams().error(this, "Password must be at least 6 characters.");
            return;
        }
        if (a != second->text()) {
            seams().error(this, "Passwords do not match.");
            return;
        }
        // Without this check the initial password could be chosen again and the forced change
        // would achieve nothing.
        if (a.toStdString() == DEFAULT_ADMIN_PASSWORD) {
            seams().error(this, "Choose a password other than the initial one.");
            return;
        }
        // A failure to store is shown in its own words and ends the attempt, so _enter is reached
        // only after set_password has returned normally.
        try {
            set_password(who.username, a.toStdString());
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        // Nothing may follow this call that uses the screen or its fields.
        app->_enter(who);  // deletes this screen
    };
    connect(save, &QPushButton::clicked, this, go);
    connect(second, &QLineEdit::returnPressed, this, go);
    connect(back, &QPushButton::clicked, app, [app] { app->_show_login(); });
    QTimer::singleShot(0, first, [first] { first->setFocus(); });
}

}  // namespace tarvelo::ui
