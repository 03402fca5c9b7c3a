/*
 * Keeps the supplier list: a form adds one, a table shows them, and a button deletes the selected
 * one. Saving and deleting both go to the supplier store first and then call refresh, which reads
 * the whole table again instead of patching single rows. Failures are shown as messages and do not
 * leave the tab's methods.
 */
#include "inventory/suppliers_tab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_widgets.h"
#include "foundation/errors.h"
#include "inventory/suppliers.h"

namespace tarvelo::ui {

SuppliersTab::SuppliersTab(QWidget* parent) : QWidget(parent) {
    setObjectName("suppliers_tab");
    auto* v = tab_column(this);
    auto* box = white_box(this, "sup_box", "Add a supplier");
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    // The entries belong to the white box, so Qt deletes them together with it.
    const auto entry = [box](const char* name) {
        auto* e = new QLineEdit(box);
        e->setObjectName(name);
        return e;
    };
    m_name = entry("sup_name");
    m_contact = entry("sup_contact");
    m_phone = entry("sup_phone");
    m_email = entry("sup_email");
    m_supplies = entry("sup_supplies");
    m_notes = entry("sup_notes");
    grid_field(grid, 0, 0, "Name *", m_name);
    grid_field(grid, 0, 1, "Contact person", m_contact);
    grid_field(grid, 0, 2, "Phone", m_phone);
    grid_field(grid, 1, 0, "Email", m_email);
    grid_field(grid, 1, 1, "Supplies", m_supplies);
    grid_field(grid, 1, 2, "Notes", m_notes);
    // Equal stretch shares the spare width evenly among the three form columns.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    box_layout(box)->addLayout(grid);
    auto* save = primary_button(box, "➕  Save supplier");
    save->setObjectName("sup_save");
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    auto* save_row = new QHBoxLayout;
    save_row->addWidget(save);
    save_row->addStretch(1);
    box_layout(box)->addLayout(save_row);
    v->addWidget(box);

    // The column order must match the order of the values refresh inserts. Notes are taken in the
    // form but have no column here.
    m_table = _mktree(this,
                      {{"name", "Name", 220},
                       {"contact", "Contact", 160},
                       {"phone", "Phone", 130},
                       {"email", "Email", 200},
                       {"supplies", "Supplies", 220}},
                      10);
    m_table->setObjectName("suppliers_table");
    v->addWidget(m_table, 1);

    auto* bar = new QHBoxLayout;
    FlatBtnOptions bold;
    bold.bold = true;
    auto* remove = _flat_btn(
        this, "🗑  Delete selected supplier", [this] { _delete_selected(); }, RED, bold);
    remove->setObjectName("sup_delete");
    bar->addWidget(remove);
    bar->addStretch(1);
    v->addLayout(bar);
    // The first filling comes last, as it needs the table built above.
    refresh();
}

void SuppliersTab::refresh() {
    try {
        // The table is emptied before the suppliers are read, so a failed read leaves it blank
        // under the error message instead of showing old rows.
        m_table->clear();
        // Each row carries its supplier's id as text beside the visible values, which lets a
        // deletion go by id even when two suppliers share a name.
        for (const auto& s : supplier_rows())
            tree_insert(m_table,
                        {qs(s.text("name")), qs(s.text("contact_person")), qs(s.text("phone")), qs(s.text("email")),
                         qs(s.text("supplies"))},
                        QString::number(s.integer("id")));
        fit_columns(m_table);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

void SuppliersTab::_save() {
    // The values are matched to the struct by position, so their order here must follow its
    // fields.
    NewSupplier s{m_name->text().toStdString(),  m_contact->text().toStdString(),  m_phone->text().toStdString(),
                  m_email->text().toStdString(), m_supplies->text().toStdString(), m_notes->text().toStdString()};
    try {
        // The tab does not check the starred name itself. Whatever add_supplier refuses with a
        // UserError is shown as a warning, and the form keeps its text for correction.
        add_supplier(s);
    } catch (const UserError& e) {
        seams().warn(this, e.what());
        return;
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // The form is cleared only once the supplier is stored, then the cursor returns to the name,
    // ready for the next one.
    for (auto* e : {m_name, m_contact, m_phone, m_email, m_supplies, m_notes})
        e->clear();
    m_name->setFocus();
    refresh();
}

void SuppliersTab::_delete_selected() {
    const qint64 id = selected_id(m_table);
    // A negative id means that no row is selected.
    if (id < 0) {
        seams().info(this, "Select a supplier first.");
        return;
    }
    if (!seams().ask_yes_no(this, "Delete this supplier?"))
        return;
    try {
        // If this throws, the table is left as it was, with the row still listed.
        delete_supplier(id);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    refresh();
}

}  // namespace tarvelo::ui
