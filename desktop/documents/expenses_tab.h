#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// "  Expenses  " of the inventory page: the expenses book behind profit, tax and the balance sheet.
QWidget* build_expenses_tab(App& app, QWidget* parent);

}  // namespace tarvelo::ui
