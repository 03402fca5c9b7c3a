#pragma once

#include <functional>

class QWidget;

namespace tarvelo::ui {

// What the taxes screen's "🧾  EFRIS e-invoicing (URA)…" button does: it opens the fiscal queue window. Tests
// put a stand-in here to see the button reach it.
std::function<void(QWidget* parent)>& efris_window_opener();

}  // namespace tarvelo::ui
