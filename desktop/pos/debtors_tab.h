#pragma once

#include <QString>

class QWidget;

namespace tarvelo::ui {

class App;

// "  📒 Debtors (%d)  " with the number of open debts, or "  📒 Debtors  " with none.
QString debtors_tab_title();
QWidget* build_debtors_tab(App& app, QWidget* parent);

}  // namespace tarvelo::ui
