#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tarvelo::ui {

// A yes/no question where a plain Return answers No, the usual or safer answer (the debt payment's "No = cash").
// The real question box unless a test replaced it; reset_default_no_question() puts the real one back.
std::function<bool(QWidget* parent, const QString& text)>& ask_yes_no_default_no();
void reset_default_no_question();

}  // namespace tarvelo::ui
