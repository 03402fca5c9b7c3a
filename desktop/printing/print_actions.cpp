/*
 * Takes receipt text from a sale, a sales list or the receipt area to a printer without blocking
 * the window. Two single-thread pools do the slow work, one for print jobs and one for finding
 * printers, and both post their results back to the event thread, where widgets may be touched. A
 * receipt goes either straight to the saved printer or through the print window, which is also
 * where a failed automatic print ends up. Dialogs can be closed while work is under way, so
 * callbacks check a QPointer before they use any widget.
 */
#include "printing/print_actions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QThreadPool>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/settings.h"

namespace tarvelo::ui {

namespace {

// The QPointer turns null by itself when the label is destroyed, so a closed selling screen needs
// no unregistering and later status texts are dropped.
QPointer<QLabel>& status_label() {
    static QPointer<QLabel> label;
    return label;
}

// One worker: jobs reach the printers in the order they were given, and a serial receipt that holds its
// port for seconds never holds the window.
QThreadPool& print_pool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        // A negative expiry keeps the worker thread alive between jobs instead of ending it when
        // idle.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Printer discovery runs programs (lpstat) that can take seconds on a busy or broken print system; it runs
// here, never on the window thread. Its own worker, so a receipt printing on the print worker never holds up
// a dialog's list. Not owned by the application: closing the program must not wait for a hung lpstat.
QThreadPool& list_pool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// A setting that cannot be read counts as empty, which the callers treat as no saved printer.
std::string setting_text(const char* key) {
    try {
        return get_setting(key, "");
    } catch (...) {
        return {};
    }
}

}  // namespace

void set_print_status_label(QLabel* label) {
    status_label() = label;
}

void _set_print_status(const QString& text, const QString& colour) {
    if (auto* l = status_label().data()) {
        l->setText(text);
        l->setStyleSheet(QString("color: %1;").arg(colour.isEmpty() ? QString("#666") : colour));
    }
}

// The job runs on the print worker and its result is posted to the application object, whose
// thread then runs `done`. A job that throws is turned into a failed PrintResult, so the caller
// hears of it like any other failure and no exception leaves the pool thread.
void run_print_job(QObject* context, std::function<PrintResult()> job, std::function<void(const PrintResult&)> done) {
    QPointer<QObject> ctx(context);
    // Shared, so the worker and the queued call hold one callback object instead of copying it.
    auto shared_done = std::make_shared<std::function<void(const PrintResult&)>>(std::move(done));
    print_pool().start([ctx, job = std::move(job), shared_done] {
        PrintResult result;
        try {
            result = job();
        } catch (const std::exception& e) {
            result = {false, e.what()};
        } catch (...) {
            result = {false, "The printer could not be reached."};
        }
        // The answer goes back to the event thread, where the context is checked: gone means nobody waits.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [ctx, shared_done, result] {
                if (ctx && *shared_done)
                    (*shared_done)(result);
            },
            Qt::QueuedConnection);
    });
}

// Text and printer name are converted before the job is queued, so the worker owns its own strings
// and shares none with the window.
void _print_text_async(QObject* context, const QString& text, const QString& printer_name, int copies,
                       std::function<void(const PrintResult&)> done) {
    run_print_job(
        context,
        [t = text.toStdString(), p = printer_name.toStdString(), copies] { return _print_text_to(t, p, copies); },
        std::move(done));
}

// The order matters: after the wait every finished job has posted its result, and sendPostedEvents
// then delivers those results without needing a running event loop. It belongs on the event
// thread, which owns the posted calls.
void wait_for_print_jobs() {
    print_pool().waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void wait_for_printer_lists() {
    list_pool().waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// With the labels A and B, a saved C and the default B, the saved name is not listed, so the
// result is 1. An empty name is skipped rather than looked up.
int _preselected_printer(const QStringList& labels, const QString& saved, const QString& system_default) {
    if (!saved.isEmpty() && labels.contains(saved))
        return static_cast<int>(labels.indexOf(saved));
    if (!system_default.isEmpty() && labels.contains(system_default))
        return static_cast<int>(labels.indexOf(system_default));
    return labels.isEmpty() ? -1 : 0;
}

// Builds the dialog and shows it at once with the printer list and the Print button disabled, then
// starts the listing. The queued answer fills the list and enables both. A successful print closes
// the dialog; a failed one keeps it open with the reason, ready for another try.
void _open_print_window(QWidget* parent, const QString& text) {
    if (text.isEmpty())
        return;
    auto* dlg = new QDialog(parent);
    dlg->setObjectName("print_window");
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle("Print receipt");
    dlg->resize(390, 580);
    auto* lay = new QVBoxLayout(dlg);

    auto* heading = new QLabel("Print preview", dlg);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.15);
    heading->setFont(hf);
    lay->addWidget(heading);

    auto* preview = new QPlainTextEdit(text, dlg);
    preview->setObjectName("print_preview");
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(mono_family());
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(9);
    preview->setFont(mono);
    preview->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QString(42, 'M')) + 24);
    preview->setStyleSheet("QPlainTextEdit { background: white; color: black; }");
    lay->addWidget(preview, 1);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Printer", dlg));
    auto* printer = new QComboBox(dlg);
    printer->setObjectName("print_printer");
    printer->setEditable(false);
    printer->setEnabled(false);
    printer->setPlaceholderText("Looking for printers…");
    row->addWidget(printer, 1);
    lay->addLayout(row);

    auto* copies_row = new QHBoxLayout;
    copies_row->addWidget(new QLabel("Copies", dlg));
    auto* copies = new QSpinBox(dlg);
    copies->setObjectName("print_copies");
    copies->setRange(1, 20);
    copies->setValue(1);
    copies->setMinimumWidth(70);
    copies_row->addWidget(copies);
    copies_row->addStretch(1);
    lay->addLayout(copies_row);

    auto* status = new QLabel(dlg);
    status->setObjectName("print_status");
    status->setWordWrap(true);
    status->setStyleSheet(QString("color: %1;").arg(RED));
    lay->addWidget(status);

    auto* buttons = new QHBoxLayout;
    // The dialog deletes itself on close, while print and listing callbacks may still be waiting.
    // They ask this pointer whether the dialog, and with it its child widgets, still exists.
    QPointer<QDialog> self(dlg);
    FlatBtnOptions bold;
    bold.bold = true;
    auto* go = _flat_btn(dlg, "🖨  Print", {}, GREEN, bold);
    go->setObjectName("print_go");
    go->setEnabled(false);  // until the printers are listed, so the saved printer is the one used
    auto* cancel = _flat_btn(
        dlg, "Cancel",
        [self] {
            if (self)
                self->close();
        },
        "#888888");
    cancel->setObjectName("print_cancel");
    buttons->addWidget(go);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    lay->addLayout(buttons);

    // Shared by the click handler, the print result and the listing result, which run after this
    // function has returned.
    auto busy = std::make_shared<bool>(false);
    QObject::connect(go, &FlatButton::clicked, dlg, [=] {
        if (*busy)
            return;  // one job per click: a second click while printing would print twice
        // The spin box's own text: anything but a whole number prints one copy.
        const int n = print_copies(copies->text().toStdString());
        // With no printer listed the index is -1 and an empty name is passed on.
        const QString chosen = printer->currentIndex() >= 0 ? printer->currentText() : QString();
        *busy = true;
        go->setEnabled(false);
        status->setStyleSheet("color: #666;");
        status->setText("🖨  Printing…");
        // The application is the context here, not the dialog: the result then still arrives after
        // the dialog is closed, and the selling screen's status line can report the print.
        _print_text_async(QCoreApplication::instance(), text, chosen, n,
                          [self, status, go, busy](const PrintResult& r) {
                              if (r.ok)
                                  _set_print_status("🧾 Printed to " + qs(r.info) + ".", GREEN);
                              // The status line above does not depend on the dialog; everything
                              // below does.
                              if (!self)
                                  return;
                              *busy = false;
                              go->setEnabled(true);
                              if (r.ok) {
                                  self->close();
                              } else {
                                  status->setStyleSheet(QString("color: %1;").arg(RED));
                                  status->setText("⚠️ " + qs(r.info));
                              }
                          });
    });

    dlg->show();
    dlg->raise();
    dlg->activateWindow();

    // Read on the window thread and given to the worker by value.
    const QString saved = qs(setting_text("receipt_printer"));
    list_pool().start([self, printer, lay, status, go, busy, saved] {
        // If the listing throws, this stays empty and the dialog shows its note about missing
        // printers.
        PrinterList found;
        try {
            found = _list_printers();
        } catch (...) {
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;  // the program is closing
        QMetaObject::invokeMethod(
            app,
            [self, printer, lay, status, go, busy, saved, found] {
                // Must come before any captured widget is used: printer, status and go are
                // children of the dialog and die with it.
                if (!self)
                    return;
                QStringList labels;
                for (const auto& l : found.labels)
                    labels << qs(l);
                printer->setPlaceholderText({});
                printer->addItems(labels);
                // Adding items to an empty combo box selects the first one, so the wanted printer
                // is set afterwards. An empty list gives -1, no selection.
                printer->setCurrentIndex(_preselected_printer(labels, saved, qs(found.default_name)));
                printer->setEnabled(true);
                if (labels.isEmpty()) {
                    auto* none = new QLabel(
                        "No printers found. Add a printer in your computer's Printers settings, then reopen this.",
                        self);
                    none->setObjectName("print_none_note");
                    none->setWordWrap(true);
                    none->setStyleSheet(QString("color: %1;").arg(RED));
                    lay->insertWidget(lay->indexOf(status), none);
                }
                go->setEnabled(!*busy);
            },
            Qt::QueuedConnection);
    });
}

// Prints one copy to the saved printer with no dialog. Without a saved printer, or when the print
// fails, the print window opens with the same text, so the cashier can pick a printer. An empty
// text ends there too, since the window does not open for it.
void _auto_print_receipt(App& app) {
    const QString text = app.last_receipt_text;
    const QString printer = qs(setting_text("receipt_printer"));
    if (printer.isEmpty() || text.isEmpty()) {
        _open_print_window(&app, text);
        return;
    }
    _set_print_status("🖨  Printing to " + printer + "…");
    QPointer<App> window(&app);
    // The text is captured by value, so a sale finished in the meantime cannot change what the
    // fallback window shows.
    _print_text_async(&app, text, printer, 1, [window, text](const PrintResult& r) {
        if (r.ok) {
            _set_print_status("🧾 Printed to " + qs(r.info) + ".", GREEN);
            return;
        }
        // Clears the "Printing to" line, as the print window takes over from here.
        _set_print_status({});
        if (window)
            _open_print_window(window, text);
    });
}

void _print_last_receipt(App& app) {
    _open_print_window(&app, app.last_receipt_text);
}

// Rebuilds the receipt from the stored sale and opens the print window on it. With several rows
// selected, the first of the selection is used.
void _reprint_selected(QWidget* parent, QTreeWidget* table) {
    QTreeWidgetItem* item = nullptr;
    if (table) {
        const auto selected = table->selectedItems();
        item = selected.isEmpty() ? nullptr : selected.first();
    }
    if (!item) {
        seams().info(parent, "Select a sale in the list first.");
        return;
    }
    // The id stored on the row comes first; the text of the first column is used only when there
    // is none.
    QString id_text = item->data(0, Qt::UserRole).toString();
    if (id_text.isEmpty())
        id_text = item->text(0);
    bool whole = false;
    // The whole text has to be a number: " 42 " gives 42 after trimming, while "42a" ends the
    // reprint silently.
    const qlonglong id = id_text.trimmed().toLongLong(&whole);
    if (!whole)
        return;
    // An exception and a sale that is not found both leave this empty and lead to the same
    // message.
    std::optional<std::string> text;
    try {
        text = _reconstruct_receipt(id);
    } catch (...) {
    }
    if (!text) {
        seams().error(parent, "Could not find that sale.");
        return;
    }
    _open_print_window(parent, qs(*text));
}

}  // namespace tarvelo::ui
