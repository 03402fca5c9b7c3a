#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QTreeWidget;
class QWidget;

namespace tarvelo::ui {

// Pieces the report tabs share.

// "From" and "To" date fields in a row; the entries are named <prefix>_from and <prefix>_to.
struct DateBar {
    QHBoxLayout* row = nullptr;
    QLineEdit* from = nullptr;
    QLineEdit* to = nullptr;
};
DateBar date_bar(QWidget* parent, const QString& prefix, const std::string& from, const std::string& to);
// A plain button on a date bar, named `name`.
void bar_button(QWidget* parent, QHBoxLayout* row, const QString& name, const QString& text,
                std::function<void()> command, bool primary = false);

// The typed days, trimmed, when both are real YYYY-MM-DD days in order; otherwise nothing, and `error` says why.
std::optional<std::pair<std::string, std::string>> typed_period(const DateBar& bar, QString* error);
// The same, warning through the dialog seams when the days are wrong.
std::optional<std::pair<std::string, std::string>> period_or_warn(QWidget* parent, const DateBar& bar);

// Money for many rows: the currency is read once, not once per figure.
std::function<QString(double)> money_format();

// Removes and deletes everything in a layout (nested layouts too).
void clear_layout(QLayout* layout);

// Every row of a table as shown, for CSV export.
std::vector<QStringList> shown_rows(QTreeWidget* tree);
QStringList headings(QTreeWidget* tree);

// A bold line for a total or a banner.
QLabel* banner(QWidget* parent, const QString& name, const QString& text = {});

}  // namespace tarvelo::ui
