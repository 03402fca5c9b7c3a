/*
 * Builds the full-window page with the agreement text and its two buttons. Agreeing records the
 * acceptance and moves the app on to the PIN or the login screen; declining closes the app without
 * recording anything. The page keeps no state of its own and works through the App pointer, which
 * its button handlers hold and which must therefore outlive it.
 */
#include "app/eula_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/theme.h"
#include "foundation/paths.h"
#include "foundation/users.h"
#include "maintenance/first_run.h"

namespace tarvelo::ui {

// A const at namespace scope is normally private to its source file; the extern declaration in the
// header is what lets others use this one. The adjacent pieces join into a single string, so each
// piece that breaks off inside a sentence must end with its own space, and a blank line between
// clauses comes from "\n\n".
const char* const AGREEMENT_TEXT =
    "TARVELO BUSINESS MANAGER - LICENCE AGREEMENT\n\n"
    "1. Use. You may install and use this program on the computers of your business, for running that "
    "business: selling, stock, accounts, taxes, payroll and the records that go with them.\n\n"
    "2. Your data. Everything you enter is stored in one database file on your own computer (or on your main "
    "till). It belongs to you. The program sends nothing anywhere unless you switch on a network or cloud "
    "feature yourself, and then only to the address you configure.\n\n"
    "3. Backups. You are responsible for keeping copies of your data. The program makes a daily copy on this "
    "computer and lets you save a backup wherever you choose; keep one away from this computer too.\n\n"
    "4. Figures and taxes. The program computes totals, taxes and payroll from the rates and rules you set. "
    "Check them against your revenue authority's current rules; you remain responsible for your returns and "
    "for what you tell your customers and staff.\n\n"
    "5. Medicines. In a pharmacy the program helps you follow dispensing and stewardship rules. It does not "
    "replace the judgement of a qualified pharmacist or the law of your country.\n\n"
    "6. No warranty. The program is provided as it is, without any warranty. To the extent the law allows, "
    "its makers are not liable for lost profits, lost data or other indirect loss arising from its use.\n\n"
    "7. Acceptance. By choosing \"I Agree\" you accept these terms for your business.";

// The app is not passed on as the Qt parent, so the page starts without one and whoever creates it
// has to place it.
EulaScreen::EulaScreen(App* app) {
    setObjectName("eula_screen");
    setStyleSheet(QString("QWidget#eula_screen { background: %1; }").arg(BG));
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute the BG colour would not show.
    setAttribute(Qt::WA_StyledBackground);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(40, 26, 40, 26);
    v->setSpacing(8);
    v->addWidget(label(this, "License Agreement", 16, true, INK));
    v->addWidget(label(this, "Please read and accept to use Tarvelo Business Manager.", 10, false, "#666"));
    auto* text = new QPlainTextEdit(this);
    text->setObjectName("eula_text");
    text->setReadOnly(true);
    text->setPlainText(AGREEMENT_TEXT);
    text->setFont(ui_font(10));
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setStyleSheet("QPlainTextEdit { background: white; border: 1px solid #ccc; padding: 8px; }");
    // The stretch gives the text all the spare height, so the buttons stay at the bottom.
    v->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FlatBtnOptions agree;
    agree.hover = "#16996a";
    agree.font_size = 10;
    agree.bold = true;
    auto* ok = _flat_btn(
        this, "✓  I Agree",
        [app] {
            // Acceptance is stored before the next screen opens. A user set up for quick unlock
            // gets the PIN screen, otherwise the normal login follows.
            accept_eula();
            if (quick_unlock_user())
                app->_show_pinlock();
            else
                app->_show_login();
        },
        GREEN, agree);
    ok->setObjectName("eula_agree");
    FlatBtnOptions decline;
    decline.hover = "#666";
    decline.font_size = 10;
    auto* no = _flat_btn(
        this, "Decline & Quit", [app] { app->close(); }, "#7a7a7a", decline);
    no->setObjectName("eula_decline");
    buttons->addWidget(ok);
    buttons->addSpacing(8);
    buttons->addWidget(no);
    v->addLayout(buttons);
}

}  // namespace tarvelo::ui
