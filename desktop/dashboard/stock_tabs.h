#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// Stock valuation at cost and at selling price, with CSV.
QWidget* _rep_inventory(App& app, QWidget* parent);
// The restocking guide, expiring lots, what to re-order and what does not sell.
QWidget* _rep_alerts(App& app, QWidget* parent);

}  // namespace tarvelo::ui
