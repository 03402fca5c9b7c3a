#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace tarvelo::ui {

// "Commission rates": the provider tables the suggested commission comes from, band by band, with adding,
// deleting and going back to the published Uganda tables.
class CommissionRatesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommissionRatesDialog(QWidget* parent);

private:
    void reload();
    void add_band();
    void delete_band();
    void reset();

    QComboBox* m_provider;
    QComboBox* m_kind;
    QTreeWidget* m_table;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QLineEdit* m_commission;
};

}  // namespace tarvelo::ui
