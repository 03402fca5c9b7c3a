#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QTreeWidget;

namespace tarvelo::ui {

// "  History  ": every saved payslip by month, printing one, the month's payslips as a printable page, and
// deleting a saved month.
class PayrollHistoryTab : public QWidget {
    Q_OBJECT
public:
    explicit PayrollHistoryTab(QWidget* parent);
    // Runs after a month was deleted.
    std::function<void()> changed;
    void refresh();

private:
    void delete_period();
    void print_payslip();
    void payslips_page();

    QTreeWidget* m_table;
    QLineEdit* m_period;
};

}  // namespace tarvelo::ui
