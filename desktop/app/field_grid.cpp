/*
 * Places form fields in a grid, left to right and then down, and records each in the caller's map.
 * entry(), choice() and check() make a widget and pass it to add(), which does the naming and
 * placing. The map is held by reference, so it must outlive the grid.
 */
#include "app/field_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/builders.h"

namespace tarvelo::ui {

FieldGrid::FieldGrid(QWidget* parent, QVBoxLayout* into, std::map<QString, QWidget*>& fields, const QString& prefix,
                     int per_row)
    : m_parent(parent), m_fields(fields), m_prefix(prefix), m_per_row(per_row) {
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(3);
    for (int c = 0; c < m_per_row; ++c)
        m_grid->setColumnStretch(c, 1);
    into->addLayout(m_grid);
}

void FieldGrid::add(const QString& key, const QString& title, QWidget* field, QWidget* shown) {
    field->setObjectName(m_prefix + key);
    auto* l = label(m_parent, title, 9, true, "#4A5B66");
    l->setObjectName(m_prefix + "label_" + key);
    // Each line of fields uses three grid rows: label, field and a 10-pixel gap. With three per
    // row, the fifth field (m_count 4) gets row 3, column 1, its widget in row 4.
    const int row = (m_count / m_per_row) * 3;
    const int col = m_count % m_per_row;
    m_grid->addWidget(l, row, col);
    m_grid->addWidget(shown ? shown : field, row + 1, col);
    m_grid->setRowMinimumHeight(row + 2, 10);
    // Stores the field itself even when a holder is shown; a repeated key replaces the earlier
    // entry.
    m_fields[key] = field;
    ++m_count;
}

QLineEdit* FieldGrid::entry(const QString& key, const QString& title, const QString& value) {
    auto* e = new QLineEdit(value, m_parent);
    add(key, title, e);
    return e;
}

QComboBox* FieldGrid::choice(const QString& key, const QString& title, const QStringList& items, int preselect) {
    auto* c = new QComboBox(m_parent);
    c->addItems(items);
    c->setCurrentIndex(preselect);
    add(key, title, c);
    return c;
}

QCheckBox* FieldGrid::check(const QString& key, const QString& title) {
    auto* c = new QCheckBox(title, m_parent);
    add(key, {}, c);
    return c;
}

}  // namespace tarvelo::ui
