#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// "  📄 Purchase orders  " of the inventory page: orders raised to suppliers, printed, and followed to delivery.
QWidget* build_purchase_orders_tab(App& app, QWidget* parent);

}  // namespace tarvelo::ui
