#pragma once

#include <QWidget>

class QLineEdit;
class QTreeWidget;

namespace tarvelo::ui {

// "  Suppliers  ": the supplier list that product forms, the import and purchase orders choose from.
class SuppliersTab : public QWidget {
    Q_OBJECT
public:
    explicit SuppliersTab(QWidget* parent = nullptr);

    void _save();
    void _delete_selected();
    void refresh();

private:
    QLineEdit* m_name;
    QLineEdit* m_contact;
    QLineEdit* m_phone;
    QLineEdit* m_email;
    QLineEdit* m_supplies;
    QLineEdit* m_notes;
    QTreeWidget* m_table;
};

}  // namespace tarvelo::ui
