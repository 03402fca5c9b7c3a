/*
 * Builds the sign-in form and hands what is typed to the App, which does the actual login. The
 * button and Enter in the password field run the same submit step. The lower button relaunches the
 * program into or out of the demo, depending on TARVELO_DEMO at the time the screen is built.
 * centred_card is shared with the other start-up screens, which fill the returned card with a
 * layout of their own.
 */
#include "app/login_screen.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "app/app.h"
#include "app/builders.h"
#include "app/theme.h"
#include "foundation/settings.h"

namespace tarvelo::ui {

QWidget* centred_card(QWidget* screen, int width) {
    // A plain QWidget subclass paints its style sheet background only with this attribute set.
    screen->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name so that child widgets do not inherit the background; the
    // caller must therefore have named the screen before calling.
    screen->setStyleSheet(QString("QWidget#%1 { background: %2; }").arg(screen->objectName(), BG));
    auto* grid = new QGridLayout(screen);
    grid->setContentsMargins(20, 20, 20, 20);
    auto* card = new QFrame(screen);
    card->setObjectName("start_card");
    card->setStyleSheet("QFrame#start_card { background: white; border: 1px solid #E2EBEE; border-radius: 6px; }");
    card->setFixedWidth(width);
    // The empty outer rows and columns take all the spare space, which keeps the card in the
    // middle cell at any window size.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->addWidget(card, 1, 1);
    return card;
}

LoginScreen::LoginScreen(App* app) {
    setObjectName("login_screen");
    auto* card = centred_card(this, 560);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(34, 28, 34, 24);
    v->setSpacing(8);

    // Before a company name has been stored, the title falls back to the program's own name.
    const QString company = QString::fromStdString(get_setting("company_name", ""));
    auto* title = label(card, "🏪  " + (company.isEmpty() ? APP_TITLE : company), 20, true, DARK);
    title->setObjectName("login_title");
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    v->addWidget(title);
    v->addSpacing(10);

    auto* user = new QLineEdit(card);
    user->setObjectName("login_username");
    user->setFont(ui_font(11));
    // Measured in the field's own font, so setFont has to come first; the field has room for about
    // 26 digits.
    user->setMinimumWidth(user->fontMetrics().horizontalAdvance('0') * 26);
    auto* pass = new QLineEdit(card);
    pass->setObjectName("login_password");
    pass->setFont(ui_font(11));
    pass->setEchoMode(QLineEdit::Password);
    v->addWidget(label(card, "Username", 10, true, INK));
    v->addWidget(user);
    v->addWidget(label(card, "Password", 10, true, INK));
    v->addWidget(pass);
    auto* show = new QCheckBox("Show password", card);
    show->setObjectName("login_show");
    show->setFont(ui_font(9));
    show->setStyleSheet("QCheckBox { color: #666; }");
    v->addWidget(show);
    connect(show, &QCheckBox::toggled, pass,
            [pass](bool on) { pass->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });

    auto* go = primary_button(card, "Sign in");
    go->setObjectName("login_submit");
    go->setMinimumHeight(go->sizeHint().height() + 6);
    v->addSpacing(4);
    v->addWidget(go);
    // The fields are read when submit runs, not when the lambda is made, so each attempt sends the
    // current text.
    auto submit = [app, user, pass] { app->_do_login(user->text(), pass->text()); };
    connect(go, &QPushButton::clicked, this, submit);
    connect(pass, &QLineEdit::returnPressed, this, submit);

    auto* hint = label(card, "First-time login: admin", 9, false, "#888");
    hint->setObjectName("login_hint");
    v->addWidget(hint);
    v->addSpacing(8);

    const char* demo = std::getenv("TARVELO_DEMO");
    // Only the exact value "1" counts as a demo run; unset, empty or "0" leads to the button that
    // opens the demo.
    if (demo && std::string_view(demo) == "1") {
        auto* banner = label(card, "🎭  DEMO SHOP - your real business data is untouched", 10, true, "#a05a00");
        banner->setObjectName("login_demo_banner");
        banner->setStyleSheet("color: #a05a00; background: #fdf0e0; padding: 6px;");
        banner->setWordWrap(true);
        v->addWidget(banner);
        auto* leave = new QPushButton("⏻  Leave demo (back to my business)", card);
        leave->setObjectName("login_demo");
        connect(leave, &QPushButton::clicked, app, [app] { app->_relaunch(false); });
        v->addWidget(leave);
    } else {
        auto* open = new QPushButton("🎭  Open demo shop (sandbox - real data untouched)", card);
        open->setObjectName("login_demo");
        connect(open, &QPushButton::clicked, app, [app] { app->_relaunch(true); });
        v->addWidget(open);
    }
    // Focus is asked for again once the event loop runs, after the screen has been put in place.
    // With the field as context, the call is dropped if the field is deleted first.
    QTimer::singleShot(0, user, [user] { user->setFocus(); });
    user->setFocus();
}

}  // namespace tarvelo::ui
