/*
 * Lets the user record expenses, see them in a table with their total, delete a selected one and
 * export the list as CSV. The constructor builds the widgets and then calls _exp_refresh, which
 * fills the table and the total from list_expenses and expenses_total. Adding and deleting go
 * through add_expense and delete_expense and then refresh again, so the table shows what the store
 * returns rather than a local copy. Exceptions from these calls are caught here and shown through
 * seams().
 */
#include "documents/expenses_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_widgets.h"
#include "documents/expenses.h"
#include "foundation/clock.h"
#include "foundation/rounding.h"
#include "foundation/trades.h"
#include "selling/doc_totals.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// Holds no expense data of its own: the members point to child widgets, and the id kept with each
// table row is the link back to the stored expense. Qt deletes the children together with the tab,
// so no destructor is needed.
class ExpensesTab : public QWidget {
public:
    explicit ExpensesTab(QWidget* parent) : QWidget(parent) {
        setObjectName("expenses_tab");
        auto* v = tab_column(this);

        auto* box = white_box(this, "exp_box", "Record an expense / purchase");
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(3);
        // The holder is what goes into the grid; the edit is kept in m_date because _exp_add reads
        // its text.
        auto [date_holder, date] = _date_field(box, 12);
        m_date = date;
        m_date->setObjectName("exp_date");
        m_date->setText(qs(today_iso()));
        m_category = new QComboBox(box);
        m_category->setObjectName("exp_category");
        for (auto c : EXPENSE_CATEGORIES)
            m_category->addItem(qs(c));
        m_vendor = new QLineEdit(box);
        m_vendor->setObjectName("exp_vendor");
        m_amount = new QLineEdit(box);
        m_amount->setObjectName("exp_amount");
        m_description = new QLineEdit(box);
        m_description->setObjectName("exp_description");
        // The box says what it does: the VAT is added to the amount typed, which is the amount before VAT.
        m_vat = new QCheckBox(QString("Add recoverable input VAT (%1%) on top of the amount")
                                  .arg(qnum(round_half_even(vat_rate() * 100, 2))),
                              box);
        m_vat->setObjectName("exp_input_vat");
        grid_field(grid, 0, 0, "Date", date_holder);
        grid_field(grid, 0, 1, "Category", m_category);
        grid_field(grid, 0, 2, "Vendor / payee", m_vendor);
        grid_field(grid, 0, 3, "Amount (before VAT)", m_amount);
        grid_field(grid, 1, 0, "Description", m_description);
        // A grid_field takes two grid rows, label then field, so the fields of row 1 sit in grid
        // row 3. Placing the check box and the button in row 3 lines them up with the description
        // field, not with its label.
        grid->addWidget(m_vat, 3, 1, 1, 2);
        FlatBtnOptions bold;
        bold.bold = true;
        auto* add = _flat_btn(
            box, "➕  Add expense", [this] { _exp_add(); }, GREEN, bold);
        add->setObjectName("exp_add");
        grid->addWidget(add, 3, 3, Qt::AlignLeft);
        for (int c = 0; c < 4; ++c)
            grid->setColumnStretch(c, 1);
        box_layout(box)->addLayout(grid);
        v->addWidget(box);

        m_table = _mktree(this,
                          {{"date", "Date", 110},
                           {"category", "Category", 170},
                           {"vendor", "Vendor", 180},
                           {"description", "Description", 260},
                           {"total", "Total", 130}},
                          10);
        m_table->setObjectName("exp_table");
        // The stretch of 1 gives the table the spare height of the column.
        v->addWidget(m_table, 1);

        auto* bar = new QHBoxLayout;
        bar->setSpacing(8);
        auto* remove = _flat_btn(
            this, "🗑  Delete selected", [this] { _exp_delete(); }, RED, bold);
        remove->setObjectName("exp_delete");
        auto* export_csv = _flat_btn(
            this, "⬇  Export (CSV)", [this] { _exp_export(); }, TEAL, bold);
        export_csv->setObjectName("exp_export");
        m_total = label(this, {}, 11, true);
        m_total->setObjectName("exp_total");
        bar->addWidget(remove);
        bar->addWidget(export_csv);
        bar->addStretch(1);
        bar->addWidget(m_total);
        v->addLayout(bar);
        // Has to come after m_table and m_total are created, since it writes to both.
        _exp_refresh();
    }

private:
    // Rebuilds the table and the total from the store. Clearing the table also drops the
    // selection, so after a refresh the user has to select a row again before deleting.
    void _exp_refresh() {
        try {
            m_table->clear();
            for (const auto& r : list_expenses())
                tree_insert(m_table,
                            {qs(r.text("expense_date")), qs(r.text("category")), qs(r.text("vendor")),
                             qs(r.text("description")), qmoney(r.num("total"))},
                            QString::number(r.integer("id")));
            fit_columns(m_table);
            m_total->setText("Total expenses: " + qmoney(expenses_total()));
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
    }

    // Copies the form into a NewExpense and stores it. If add_expense throws, its message is shown
    // as a warning and the form is left as typed, so the user can correct it and press the button
    // again.
    void _exp_add() {
        NewExpense e;
        e.expense_date = m_date->text().toStdString();
        e.category = m_category->currentText().toStdString();
        e.vendor = m_vendor->text().toStdString();
        e.description = m_description->text().toStdString();
        // Text that gives no amount is passed on as 0.0; this method does not judge the amount
        // itself.
        e.amount = typed_amount(m_amount->text()).value_or(0.0);
        e.input_vat = m_vat->isChecked();
        try {
            add_expense(e);
        } catch (const std::exception& err) {
            seams().warn(this, err.what());
            return;
        }
        // The date and the category are left alone, so the next expense starts with the same ones.
        for (QLineEdit* f : {m_vendor, m_description, m_amount})
            f->clear();
        m_vat->setChecked(false);
        _exp_refresh();
    }

    // Deletes the selected expense after a yes/no question. The id is read before the question, so
    // the answer applies to the row that was selected when the button was pressed.
    void _exp_delete() {
        const qint64 id = selected_id(m_table);
        if (id < 0) {
            seams().info(this, "Select an expense first.");
            return;
        }
        if (!seams().ask_yes_no(this, "Delete this expense?"))
            return;
        try {
            delete_expense(id);
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
        // Runs after a failed delete too, so the table is read again from the store in either
        // case.
        _exp_refresh();
    }

    // Reads the expenses afresh instead of copying the table, because the file also carries the
    // subtotal and VAT, which the table does not show. Amounts go through number_text here, not
    // through qmoney as on screen.
    void _exp_export() {
        std::vector<QStringList> rows;
        try {
            for (const auto& r : list_expenses())
                rows.push_back({qs(r.text("expense_date")), qs(r.text("category")), qs(r.text("vendor")),
                                qs(r.text("description")), qs(number_text(r.num("subtotal"))),
                                qs(number_text(r.num("vat"))), qs(number_text(r.num("total")))});
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            // Stops before _export_csv, so a failed read does not export a partly filled list.
            return;
        }
        // The headings must stay in the same order as the values pushed into each row above: the
        // fifth heading, subtotal, belongs to the fifth value.
        _export_csv(this, {"date", "category", "vendor", "description", "subtotal", "vat", "total"}, rows,
                    "expenses.csv");
    }

    QLineEdit *m_date, *m_vendor, *m_amount, *m_description;
    QComboBox* m_category;
    QCheckBox* m_vat;
    QTreeWidget* m_table;
    QLabel* m_total;
};

}  // namespace

// The App argument is unnamed because this tab does not use it. The new tab belongs to parent,
// which deletes it in the usual Qt way.
QWidget* build_expenses_tab(App&, QWidget* parent) {
    return new ExpensesTab(parent);
}

}  // namespace tarvelo::ui
