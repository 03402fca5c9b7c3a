#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QTreeWidget;

namespace tarvelo::ui {

// "  Staff  ": adding employees, the staff list, switching them on and off and deleting them.
class StaffTab : public QWidget {
    Q_OBJECT
public:
    explicit StaffTab(QWidget* parent);
    // Runs after every change to the staff list (the payroll preview follows it).
    std::function<void()> changed;
    void refresh();

private:
    void save_employee();
    void toggle_selected();
    void delete_selected();
    void after_change();

    QLineEdit *m_name, *m_position, *m_department, *m_salary, *m_tin, *m_nssf, *m_bank;
    QTreeWidget* m_table;
};

}  // namespace tarvelo::ui
