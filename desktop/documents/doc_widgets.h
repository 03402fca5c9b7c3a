#pragma once

#include <QString>

class QFrame;
class QGridLayout;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

namespace tarvelo::ui {

// The shapes the customers, invoices, expenses and purchase-order tabs share.

// The tab's content column inside a vertical scroll area filling the tab, with the tabs' margins: on a small
// screen the page scrolls rather than drawing its table under its buttons.
QVBoxLayout* tab_column(QWidget* tab);

// A white box with a bold title; fields go into the returned box's layout (a QVBoxLayout).
QFrame* white_box(QWidget* parent, const QString& object_name, const QString& title);
QVBoxLayout* box_layout(QFrame* box);

// A field with its label above it, at a row and column of a grid (each field takes two grid rows).
void grid_field(QGridLayout* grid, int row, int col, const QString& title, QWidget* field);

// Widens each column to its widest cell (never narrower than it was made), so no number or amount is cut.
void fit_columns(QTreeWidget* table);

// The id kept with the selected row of a table, or -1 when nothing is selected.
qint64 selected_id(QTreeWidget* table);

}  // namespace tarvelo::ui
