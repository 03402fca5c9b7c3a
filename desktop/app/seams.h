#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tarvelo::ui {

// Everything a screen asks the person through the desktop's own dialogs goes through here, so tests can
// answer without a real message box, file dialog or prompt. Titles default to the window title.
struct Seams {
    std::function<void(QWidget* parent, const QString& text)> info;
    std::function<void(QWidget* parent, const QString& text)> warn;
    std::function<void(QWidget* parent, const QString& text)> error;
    std::function<bool(QWidget* parent, const QString& text)> ask_yes_no;
    // nullopt when cancelled; the field starts with `initial`
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& prompt, bool masked,
                                         const QString& initial)>
        ask_text;
    // A number prompt starting at value, never below minimum; nullopt when cancelled.
    std::function<std::optional<double>(QWidget* parent, const QString& title, const QString& prompt, double value,
                                        double minimum)>
        ask_number;
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& suggested,
                                         const QString& filter)>
        save_file;
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& filter)> open_file;
};

// Where a file dialog opens: a bare suggested name goes into the person's documents folder (their home when
// there is none), never the folder the program was started from; a full path is kept as it is.
QString file_dialog_start(const QString& suggested);

// The dialogs in force; the real ones unless a test replaced them.
Seams& seams();
void reset_seams();

}  // namespace tarvelo::ui
