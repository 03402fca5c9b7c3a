#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tarvelo::ui {

// What the taxes screen's "🧾  EFRIS e-invoicing (URA)…" button does. Until the fiscal queue window is part of
// the program it says that the queue is coming; the window's own code points this at itself when it lands.
std::function<void(QWidget* parent)>& efris_window_opener();

// The message shown while there is no queue window.
extern const char* const EFRIS_COMING;

}  // namespace tarvelo::ui
