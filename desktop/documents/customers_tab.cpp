/*
 * Shows a form for adding customers above a table of the stored ones, with a button to delete the
 * selected row. Text goes from the form into a NewCustomer and on to add_customer, whose
 * exceptions are the only validation feedback here. After an addition or a delete attempt
 * _cust_refresh reloads the whole table, so rows are not edited in place. Each row carries the
 * customer's id, which is how a selection leads back to the record.
 */
#include "documents/customers_tab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/customers.h"
#include "documents/doc_widgets.h"
#include "foundation/trades.h"

namespace tarvelo::ui {

namespace {

class CustomersTab : public QWidget {
public:
    explicit CustomersTab(QWidget* parent) : QWidget(parent) {
        setObjectName("customers_tab");
        // The returned layout belongs to the scrolled inner widget, not to this one; adding the
        // box and the table to it moves them there.
        auto* v = tab_column(this);

        auto* box = white_box(this, "cust_box", "Add a customer");
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(3);
        m_name = entry(box, "cust_name");
        m_type = new QComboBox(box);
        m_type->setObjectName("cust_type");
        for (auto t : CUSTOMER_TYPES)
            m_type->addItem(qs(t));
        m_phone = entry(box, "cust_phone");
        m_email = entry(box, "cust_email");
        m_tin = entry(box, "cust_tin");
        m_limit = entry(box, "cust_limit");
        grid_field(grid, 0, 0, "Name *", m_name);
        grid_field(grid, 0, 1, "Type", m_type);
        grid_field(grid, 0, 2, "Phone", m_phone);
        grid_field(grid, 1, 0, "Email", m_email);
        grid_field(grid, 1, 1, "TIN", m_tin);
        grid_field(grid, 1, 2, "Credit limit", m_limit);
        for (int c = 0; c < 3; ++c)
            grid->setColumnStretch(c, 1);
        box_layout(box)->addLayout(grid);
        FlatBtnOptions bold;
        bold.bold = true;
        auto* save = _flat_btn(
            box, "➕  Save customer", [this] { _cust_add(); }, GREEN, bold);
        save->setObjectName("cust_save");
        auto* row = new QHBoxLayout;
        row->addWidget(save);
        row->addStretch(1);
        box_layout(box)->addLayout(row);
        v->addWidget(box);

        m_table = _mktree(this,
                          {{"name", "Name", 220},
                           {"type", "Type", 120},
                           {"phone", "Phone", 140},
                           {"email", "Email", 200},
                           {"tin", "TIN", 130}},
                          10);
        m_table->setObjectName("cust_table");
        v->addWidget(m_table, 1);

        auto* remove = _flat_btn(
            this, "🗑  Delete selected customer", [this] { _cust_delete(); }, RED, bold);
        remove->setObjectName("cust_delete");
        auto* bar = new QHBoxLayout;
        bar->addWidget(remove);
        bar->addStretch(1);
        v->addLayout(bar);
        // Comes last because it fills m_table, which must exist by then.
        _cust_refresh();
    }

private:
    static QLineEdit* entry(QWidget* parent, const QString& name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        return e;
    }

    void _cust_refresh() {
        try {
            // The table is emptied before the query, so if list_customers fails the user sees an
            // error and no stale rows.
            m_table->clear();
            // The values follow the column order declared in the constructor. The id is passed
            // beside them as the row's own data, and _cust_delete gets it back through
            // selected_id.
            for (const auto& c : list_customers())
                tree_insert(m_table,
                            {qs(c.text("name")), qs(c.text("customer_type")), qs(c.text("phone")), qs(c.text("email")),
                             qs(c.text("tin"))},
                            QString::number(c.integer("id")));
            // Runs after the rows are in, since the widths depend on their contents.
            fit_columns(m_table);
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
    }

    void _cust_add() {
        NewCustomer c;
        c.name = m_name->text().toStdString();
        c.customer_type = m_type->currentText().toStdString();
        c.phone = m_phone->text().toStdString();
        c.email = m_email->text().toStdString();
        c.tin = m_tin->text().toStdString();
        // Thousands separators are dropped, so "1,500,000" is passed on as "1500000". It stays
        // text here, and an empty field is passed as an empty string.
        c.credit_limit = m_limit->text().remove(',').toStdString();
        try {
            add_customer(c);
        } catch (const std::exception& e) {
            // Returning here keeps what was typed, so the user can correct it and save again; the
            // form is cleared only after a successful add.
            seams().warn(this, e.what());
            return;
        }
        for (QLineEdit* e : {m_name, m_phone, m_email, m_tin, m_limit})
            e->clear();
        // Back to the first of CUSTOMER_TYPES, the same choice as in a newly opened form.
        m_type->setCurrentIndex(0);
        _cust_refresh();
    }

    void _cust_delete() {
        // A negative id means that no row is selected, so nothing is asked or deleted.
        const qint64 id = selected_id(m_table);
        if (id < 0) {
            seams().info(this, "Select a customer first.");
            return;
        }
        if (!seams().ask_yes_no(this, "Delete this customer?"))
            return;
        try {
            delete_customer(id);
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
        // Also runs after a failed delete, so the table shows what is really stored.
        _cust_refresh();
    }

    // All are assigned in the constructor before _cust_refresh first runs. Their Qt parents delete
    // them, so the class needs no destructor.
    QLineEdit *m_name, *m_phone, *m_email, *m_tin, *m_limit;
    QComboBox* m_type;
    QTreeWidget* m_table;
};

}  // namespace

QWidget* build_customers_tab(App&, QWidget* parent) {
    return new CustomersTab(parent);
}

}  // namespace tarvelo::ui
