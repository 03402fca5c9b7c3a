#pragma once

class QWidget;

namespace tarvelo::ui {

// "  Staff & Payroll  " of the users page: a notebook of the staff list, running a month's payroll, and the
// saved runs.
QWidget* build_staff_payroll(QWidget* parent);

}  // namespace tarvelo::ui
