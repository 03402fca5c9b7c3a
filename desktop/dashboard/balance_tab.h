#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// The balance sheet, and the owner's own entries on it: equipment, loans, capital put in and drawn out.
QWidget* _rep_balance(App& app, QWidget* parent);

}  // namespace tarvelo::ui
