#pragma once

class QWidget;

namespace tarvelo::ui {

class App;

// The antibiotic stewardship record of the last 30 days and the latest decisions.
QWidget* _rep_steward(App& app, QWidget* parent);
// Staff performance over a period, with CSV.
QWidget* _rep_staff(App& app, QWidget* parent);
// The audit log, for administrators.
QWidget* _rep_audit(App& app, QWidget* parent);

}  // namespace tarvelo::ui
