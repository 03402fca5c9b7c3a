#include "tax/payroll_page.h"

#include <QTabWidget>

#include "tax/payroll_history_tab.h"
#include "tax/run_payroll_tab.h"
#include "tax/staff_tab.h"

namespace tarvelo::ui {

QWidget* build_staff_payroll(QWidget* parent) {
    auto* tabs = new QTabWidget(parent);
    tabs->setObjectName("payroll_tabs");
    tabs->setDocumentMode(true);
    auto* staff = new StaffTab(tabs);
    auto* run = new RunPayrollTab(tabs);
    auto* history = new PayrollHistoryTab(tabs);
    tabs->addTab(staff, "  Staff  ");
    tabs->addTab(run, "  Run Payroll  ");
    tabs->addTab(history, "  History  ");
    // Each tab shows the others' changes: the preview follows the staff list, the history the saved runs.
    staff->changed = [run] { run->preview(); };
    run->saved = [history] { history->refresh(); };
    history->changed = [run] { run->preview(); };
    return tabs;
}

}  // namespace tarvelo::ui
