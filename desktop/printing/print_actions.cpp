#include "printing/print_actions.h"

#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/app.h"

// Until the printer transports land, "printing" shows the text in a read-only window.
namespace tarvelo::ui {

namespace {
QPointer<QLabel>& status_label() {
    static QPointer<QLabel> label;
    return label;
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

void _open_print_window(QWidget* parent, const QString& text) {
    if (text.isEmpty())
        return;
    auto* dlg = new QDialog(parent);
    dlg->setObjectName("print_window");
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle("Print");
    auto* lay = new QVBoxLayout(dlg);
    auto* view = new QPlainTextEdit(text, dlg);
    view->setReadOnly(true);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lay->addWidget(view);
    dlg->resize(420, 520);
    dlg->show();
}

void _auto_print_receipt(App& app) {
    _open_print_window(&app, app.last_receipt_text);
}

void _print_last_receipt(App& app) {
    _open_print_window(&app, app.last_receipt_text);
}

void _reprint_selected(QWidget*, QTreeWidget*) {}

}  // namespace tarvelo::ui
