/*
 * Keeps the staff list: a form adds an employee, a table shows the stored ones with their status,
 * and two buttons switch the selected one on or off or delete them. Each action writes to the
 * store first and then goes through after_change(), which reads the table afresh and tells the
 * owner through `changed`. No employee is cached here: a row carries only its texts and its id,
 * and the id is what the buttons act on.
 */
#include "tax/staff_tab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_widgets.h"
#include "tax/staff.h"

namespace tarvelo::ui {

StaffTab::StaffTab(QWidget* parent) : QWidget(parent) {
    setObjectName("staff_tab");
    auto* v = tab_column(this);

    auto* box = white_box(this, "staff_add_box", "Add an employee");
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(3);
    // Captures by reference, which is fine because it is called only inside this constructor. The
    // box is the parent of each field and deletes it.
    auto field = [&](const char* name) {
        auto* f = new QLineEdit(box);
        f->setObjectName(name);
        return f;
    };
    m_name = field("staff_name");
    m_position = field("staff_position");
    m_department = field("staff_department");
    m_salary = field("staff_salary");
    m_tin = field("staff_tin");
    m_nssf = field("staff_nssf");
    m_bank = field("staff_bank");
    grid_field(grid, 0, 0, "Full name *", m_name);
    grid_field(grid, 0, 1, "Position", m_position);
    grid_field(grid, 0, 2, "Department", m_department);
    grid_field(grid, 0, 3, "Gross monthly salary (0 = commission-only)", m_salary);
    grid_field(grid, 1, 0, "TIN", m_tin);
    grid_field(grid, 1, 1, "NSSF number", m_nssf);
    grid_field(grid, 1, 2, "Bank / MoMo details", m_bank);
    FlatBtnOptions bold;
    bold.bold = true;
    auto* save_button = _flat_btn(
        box, "➕  Save employee", [this] { save_employee(); }, GREEN, bold);
    save_button->setObjectName("staff_save");
    grid->addWidget(save_button, 3, 3, Qt::AlignLeft | Qt::AlignBottom);
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    box_layout(box)->addLayout(grid);
    v->addWidget(box);

    m_table = _mktree(this,
                      {{"name", "Name", 220},
                       {"position", "Position", 170},
                       {"department", "Department", 160},
                       {"salary", "Gross salary", 150},
                       {"status", "Status", 120}},
                      9);
    m_table->setObjectName("staff_table");
    v->addWidget(m_table, 1);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    auto* toggle = _flat_btn(
        this, "Toggle active/inactive", [this] { toggle_selected(); }, TEAL, bold);
    toggle->setObjectName("staff_toggle");
    auto* remove = _flat_btn(
        this, "🗑  Delete", [this] { delete_selected(); }, RED, bold);
    remove->setObjectName("staff_delete");
    bar->addWidget(toggle);
    bar->addWidget(remove);
    bar->addStretch(1);
    v->addLayout(bar);
    // Not after_change(): nothing has changed yet, and the owner can set `changed` only once the
    // constructor is done.
    refresh();
}

void StaffTab::refresh() {
    try {
        // The rows are rebuilt from nothing, so the selection is lost and the user selects again
        // before the next action.
        m_table->clear();
        for (const auto& e : list_employees()) {
            const double salary = e.num("gross_salary");
            // A salary of 0 reads "Commission only" and one of 1,200,000 is shown as money. The id
            // given last is what selected_id() returns for the row.
            tree_insert(m_table,
                        {qs(e.text("name")), qs(e.text("position")), qs(e.text("department")),
                         salary > 0 ? qmoney(salary) : QString("Commission only"),
                         e.integer("active") == 1 ? QString("✅ Active") : QString("❌ Inactive")},
                        QString::number(e.integer("id")));
        }
        fit_columns(m_table);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

// The table is redrawn before the owner is told, so this tab already shows the new list when
// `changed` runs.
void StaffTab::after_change() {
    refresh();
    if (changed)
        changed();
}

void StaffTab::save_employee() {
    NewEmployee e;
    e.name = m_name->text().toStdString();
    e.position = m_position->text().trimmed().toStdString();
    e.department = m_department->text().trimmed().toStdString();
    // An empty box is a commission-only employee; a salary typed in a form we cannot read is not, or the
    // month's payslips would pay nothing without a word.
    const QString salary = m_salary->text().trimmed();
    // Three outcomes: an empty box gives 0, a readable number gives its value, and other text
    // gives no value and stops the save below.
    const auto gross = salary.isEmpty() ? std::optional<double>(0.0) : typed_amount(salary);
    if (!gross) {
        seams().warn(this, "Enter the salary as a number, for example 1,200,000 (0 or empty = commission-only).");
        return;
    }
    e.gross_salary = *gross;
    e.tin = m_tin->text().trimmed().toStdString();
    e.nssf_number = m_nssf->text().trimmed().toStdString();
    e.bank_details = m_bank->text().trimmed().toStdString();
    try {
        add_employee(e);
    } catch (const std::exception& err) {
        // The form is left as typed, so the user can correct the one wrong entry and save again.
        seams().warn(this, err.what());
        return;
    }
    // Reached only once the employee is stored. Cleared boxes also keep a second click from
    // sending the same employee again.
    for (QLineEdit* f : {m_name, m_position, m_department, m_salary, m_tin, m_nssf, m_bank})
        f->clear();
    after_change();
}

void StaffTab::toggle_selected() {
    // A negative id means that no row is selected.
    const qint64 id = selected_id(m_table);
    if (id < 0) {
        seams().info(this, "Select an employee first.");
        return;
    }
    try {
        toggle_employee(id);
    } catch (const std::exception& e) {
        // No return here: the list is read again after a failure too, so the table shows what is
        // really stored.
        seams().error(this, e.what());
    }
    after_change();
}

void StaffTab::delete_selected() {
    const qint64 id = selected_id(m_table);
    if (id < 0) {
        seams().info(this, "Select an employee first.");
        return;
    }
    if (!seams().ask_yes_no(this, "Delete this employee?"))
        return;
    try {
        // The id was taken before the question was asked, so the answer applies to the employee
        // selected when Delete was pressed.
        delete_employee(id);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
    after_change();
}

}  // namespace tarvelo::ui
