#pragma once

#include <QWidget>
#include <functional>
#include <optional>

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
    // The LST box read for a run: empty is 0; a text we cannot read or a negative amount is warned about.
    std::optional<double> typed_lst();

    QLineEdit *m_period, *m_lst;
    QTreeWidget* m_table;
    QLabel* m_summary;
};

}  // namespace tarvelo::ui
