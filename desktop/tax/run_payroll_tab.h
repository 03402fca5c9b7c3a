#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QTreeWidget;

namespace tarvelo::ui {

// "  Run Payroll  ": a month's payslips for every active employee, previewed, then saved as that month's run.
class RunPayrollTab : public QWidget {
    Q_OBJECT
public:
    explicit RunPayrollTab(QWidget* parent);
    // Runs after a run was saved (the history lists it).
    std::function<void()> saved;
    void preview();

private:
    void save_run();

    QLineEdit *m_period, *m_lst;
    QTreeWidget* m_table;
    QLabel* m_summary;
};

}  // namespace tarvelo::ui
