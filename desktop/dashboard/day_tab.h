#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// The Day / Cash-up tab of the reports notebook: the Z-report of a business day, the drawer count, and the
// void of a sale with a manager's approval.
QWidget* build_day_tab(App& app, QWidget* parent);

}  // namespace tarvelo::ui
