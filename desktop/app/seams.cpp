#include "app/seams.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "app/theme.h"

namespace tarvelo::ui {

namespace {

Seams real_seams() {
    Seams s;
    s.info = [](QWidget* p, const QString& t) { QMessageBox::information(p, APP_TITLE, t); };
    s.warn = [](QWidget* p, const QString& t) { QMessageBox::warning(p, APP_TITLE, t); };
    s.error = [](QWidget* p, const QString& t) { QMessageBox::critical(p, APP_TITLE, t); };
    s.ask_yes_no = [](QWidget* p, const QString& t) {
        return QMessageBox::question(p, APP_TITLE, t, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    s.ask_text = [](QWidget* p, const QString& title, const QString& prompt, bool masked) -> std::optional<QString> {
        bool ok = false;
        QString v = QInputDialog::getText(p, title, prompt, masked ? QLineEdit::Password : QLineEdit::Normal, {}, &ok);
        if (!ok)
            return std::nullopt;
        return v;
    };
    s.ask_number = [](QWidget* p, const QString& title, const QString& prompt, double value,
                      double minimum) -> std::optional<double> {
        bool ok = false;
        const double v = QInputDialog::getDouble(p, title, prompt, value, minimum, 1e12, 2, &ok);
        if (!ok)
            return std::nullopt;
        return v;
    };
    s.save_file = [](QWidget* p, const QString& title, const QString& suggested,
                     const QString& filter) -> std::optional<QString> {
        QString f = QFileDialog::getSaveFileName(p, title, suggested, filter);
        if (f.isEmpty())
            return std::nullopt;
        return f;
    };
    s.open_file = [](QWidget* p, const QString& title, const QString& filter) -> std::optional<QString> {
        QString f = QFileDialog::getOpenFileName(p, title, {}, filter);
        if (f.isEmpty())
            return std::nullopt;
        return f;
    };
    return s;
}

}  // namespace

Seams& seams() {
    static Seams s = real_seams();
    return s;
}

void reset_seams() {
    seams() = real_seams();
}

}  // namespace tarvelo::ui
