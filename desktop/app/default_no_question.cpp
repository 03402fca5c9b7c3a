/*
 * Keeps one shared function object that starts as the real message box; callers run or replace it
 * through the returned reference.
 */
#include "app/default_no_question.h"

#include <QMessageBox>

#include "app/theme.h"

namespace tarvelo::ui {

namespace {

bool real_question(QWidget* parent, const QString& text) {
    // Only Yes counts as true, so dismissing the box with Escape means No.
    return QMessageBox::question(parent, APP_TITLE, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace

std::function<bool(QWidget* parent, const QString& text)>& ask_yes_no_default_no() {
    static std::function<bool(QWidget*, const QString&)> ask = real_question;
    return ask;
}

void reset_default_no_question() {
    ask_yes_no_default_no() = real_question;
}

}  // namespace tarvelo::ui
