/*
 * Supplies the layout pieces of the document tabs: a scrolling column, titled white boxes,
 * captioned grid fields and small table helpers. A tab adds boxes to the layout from tab_column
 * and fills each through box_layout.
 */
#include "documents/doc_widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/builders.h"
#include "app/theme.h"

namespace tarvelo::ui {

QVBoxLayout* tab_column(QWidget* tab) {
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* inner = _scrollable(tab);
    // The scroll area holds `inner` in its viewport.
    outer->addWidget(inner->parentWidget()->parentWidget());
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    return v;
}

QFrame* white_box(QWidget* parent, const QString& object_name, const QString& title) {
    auto* box = new QFrame(parent);
    box->setObjectName(object_name);
    // The selector names this frame by its object name, so the border is not repeated on the
    // widgets inside.
    box->setStyleSheet(QString("QFrame#%1 { background: white; border: 1px solid #E2EBEE; }").arg(object_name));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(14, 10, 14, 12);
    v->setSpacing(6);
    auto* heading = label(box, title, 12, true, DARK);
    heading->setObjectName(object_name + "_title");
    v->addWidget(heading);
    return box;
}

QVBoxLayout* box_layout(QFrame* box) {
    // The cast is unchecked: it holds for frames made by white_box, which installs a QVBoxLayout.
    return static_cast<QVBoxLayout*>(box->layout());
}

void grid_field(QGridLayout* grid, int row, int col, const QString& title, QWidget* field) {
    auto* l = label(field->parentWidget(), title, 9, true, "#4A5B66");
    // Each field takes two grid rows, caption above entry: row 1 uses grid rows 2 and 3.
    grid->addWidget(l, row * 2, col);
    grid->addWidget(field, row * 2 + 1, col);
}

void fit_columns(QTreeWidget* table) {
    // The last column stretches to the table's edge by itself.
    for (int c = 0; c + 1 < table->columnCount(); ++c) {
        // Columns only grow: made at 220, one stays 220 for contents of 150 but becomes 242 for
        // contents of 230.
        const int made = table->columnWidth(c);
        table->resizeColumnToContents(c);
        table->setColumnWidth(c, std::max(made, table->columnWidth(c) + 12));
    }
}

qint64 selected_id(QTreeWidget* table) {
    auto* item = table->currentItem();
    // The current item can be unselected, for example after a deselecting click, and then does not
    // count.
    if (!item || !item->isSelected())
        return -1;
    return item->data(0, Qt::UserRole).toLongLong();
}

}  // namespace tarvelo::ui
