#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "printing/printers.h"

class QLabel;
class QObject;
class QTreeWidget;
class QWidget;

namespace tarvelo::ui {

class App;

// The point-of-sale screen's print status line registers here while it exists.
void set_print_status_label(QLabel* label);
// Writes the print status line when the selling screen is open (grey when no colour is given).
void _set_print_status(const QString& text, const QString& colour = {});

// The print dialog for a text; nothing for an empty text. The printers are listed off the window thread and
// fill the drop-down when found; printing waits for them.
void _open_print_window(QWidget* parent, const QString& text);
// After a sale when receipt_mode is "auto".
void _auto_print_receipt(App& app);
// The receipt area's print button.
void _print_last_receipt(App& app);
// A sales list's reprint: the selected row's id is the sale id.
void _reprint_selected(QWidget* parent, QTreeWidget* table);

// Runs a print job on the print worker, one job at a time in the order given, so the window never waits
// for a printer; `done` then runs on the event thread (dropped when `context` is gone by then).
void run_print_job(QObject* context, std::function<PrintResult()> job, std::function<void(const PrintResult&)> done);
// Prints a text like _print_text_to, off the event thread.
void _print_text_async(QObject* context, const QString& text, const QString& printer_name, int copies,
                       std::function<void(const PrintResult&)> done);
// Waits until every print job has run and its result has been delivered (tests, and closing the program).
void wait_for_print_jobs();
// Waits until every print dialog's printer list has been read and shown (tests).
void wait_for_printer_lists();

// Which printer the print dialog starts on: the saved one when listed, else the default when listed, else
// the first; -1 when there are none.
int _preselected_printer(const QStringList& labels, const QString& saved, const QString& system_default);

}  // namespace tarvelo::ui
