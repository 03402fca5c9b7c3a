#pragma once

#include <QString>

class QLabel;
class QTreeWidget;
class QWidget;

namespace tarvelo::ui {

class App;

// The point-of-sale screen's print status line registers here while it exists.
void set_print_status_label(QLabel* label);
// Writes the print status line when the selling screen is open (grey when no colour is given).
void _set_print_status(const QString& text, const QString& colour = {});

// The print dialog for a text; nothing for an empty text.
void _open_print_window(QWidget* parent, const QString& text);
// After a sale when receipt_mode is "auto".
void _auto_print_receipt(App& app);
// The receipt area's print button.
void _print_last_receipt(App& app);
// A sales list's reprint: the selected row's id is the sale id.
void _reprint_selected(QWidget* parent, QTreeWidget* table);

}  // namespace tarvelo::ui
