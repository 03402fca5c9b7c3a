#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// "  Taxes  " of the dashboard: the tax profile, a period, every tax with whether it applies and what has
// accrued, the figures behind them, the tax list's editing and the country presets.
QWidget* build_taxes_tab(App& app, QWidget* parent);

}  // namespace tarvelo::ui
