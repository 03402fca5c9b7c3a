#pragma once

#include <QString>
#include <QStringList>
#include <map>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace tarvelo::ui {

// Form fields laid out a number to a row, each with its label above it. A field is named prefix + key and
// its label prefix + "label_" + key; every field is also kept in `fields` by key.
class FieldGrid {
public:
    FieldGrid(QWidget* parent, QVBoxLayout* into, std::map<QString, QWidget*>& fields, const QString& prefix,
              int per_row);

    // `shown` may be a holder around the field (a date entry with its calendar button).
    void add(const QString& key, const QString& title, QWidget* field, QWidget* shown = nullptr);
    QLineEdit* entry(const QString& key, const QString& title, const QString& value = {});
    QComboBox* choice(const QString& key, const QString& title, const QStringList& items, int preselect = 0);
    // The box carries its own text; the heading above it stays empty so it is not said twice.
    QCheckBox* check(const QString& key, const QString& title);

private:
    QWidget* m_parent;
    std::map<QString, QWidget*>& m_fields;
    QString m_prefix;
    int m_per_row;
    QGridLayout* m_grid;
    int m_count = 0;
};

}  // namespace tarvelo::ui
