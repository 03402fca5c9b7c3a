/*
 * Gathers the message boxes, questions and file pickers into one replaceable set of functions.
 * Screens call through seams(), so swapping a member changes the behaviour for every later call,
 * and reset_seams restores the real dialogs. Cancelled prompts come back as an empty optional,
 * which callers can tell apart from an actual answer.
 */
#include "app/seams.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>

#include "app/theme.h"

namespace tarvelo::ui {

namespace {

Seams real_seams() {
    Seams s;
    s.info = [](QWidget* p, const QString& t) { QMessageBox::information(p, APP_TITLE, t); };
    s.warn = [](QWidget* p, const QString& t) { QMessageBox::warning(p, APP_TITLE, t); };
    s.error = [](QWidget* p, const QString& t) { QMessageBox::critical(p, APP_TITLE, t); };
    // Closing the box or pressing Escape counts as No.
    s.ask_yes_no = [](QWidget* p, const QString& t) {
        return QMessageBox::question(p, APP_TITLE, t, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    s.ask_text = [](QWidget* p, const QString& title, const QString& prompt, bool masked,
                    const QString& initial) -> std::optional<QString> {
        // The flag separates Cancel from OK on an empty field; the text alone is empty in both
        // cases.
        bool ok = false;
        QString v =
            QInputDialog::getText(p, title, prompt, masked ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
        if (!ok)
            return std::nullopt;
        return v;
    };
    s.ask_number = [](QWidget* p, const QString& title, const QString& prompt, double value,
                      double minimum) -> std::optional<double> {
        bool ok = false;
        // Entries are held between the caller's minimum and 1e12, with two decimals.
        const double v = QInputDialog::getDouble(p, title, prompt, value, minimum, 1e12, 2, &ok);
        if (!ok)
            return std::nullopt;
        return v;
    };
    s.save_file = [](QWidget* p, const QString& title, const QString& suggested,
                     const QString& filter) -> std::optional<QString> {
        QString f = QFileDialog::getSaveFileName(p, title, file_dialog_start(suggested), filter);
        if (f.isEmpty())
            return std::nullopt;
        return f;
    };
    s.open_file = [](QWidget* p, const QString& title, const QString& filter) -> std::optional<QString> {
        QString f = QFileDialog::getOpenFileName(p, title, file_dialog_start({}), filter);
        if (f.isEmpty())
            return std::nullopt;
        return f;
    };
    return s;
}

}  // namespace

// "invoice.pdf" becomes that name inside the Documents folder, or inside the home folder if
// Documents does not exist. An absolute path is returned unchanged, and an empty suggestion gives
// just the folder.
QString file_dialog_start(const QString& suggested) {
    if (!suggested.isEmpty() && QFileInfo(suggested).isAbsolute())
        return suggested;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return suggested.isEmpty() ? folder : QDir(folder).filePath(suggested);
}

Seams& seams() {
    static Seams s = real_seams();
    return s;
}

// Assigns into the existing object, so references obtained earlier from seams() stay valid and see
// the real dialogs again.
void reset_seams() {
    seams() = real_seams();
}

}  // namespace tarvelo::ui
