#pragma once

#include <QString>

class QWidget;

namespace tarvelo::ui {

class App;

// "  Customers  " of the point-of-sale page: the customers billed on credit.
QWidget* build_customers_tab(App& app, QWidget* parent);

}  // namespace tarvelo::ui
