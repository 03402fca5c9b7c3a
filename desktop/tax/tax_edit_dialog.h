#pragma once

#include <QDialog>

#include "tax/tax_list.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tarvelo::ui {

// "Edit - <name>": one tax's name, calculation, rate, amount, period and note. Saving stores the row, says
// `saved` and closes the dialog; a saving failure is said and the dialog stays open.
class TaxEditDialog : public QDialog {
    Q_OBJECT
public:
    TaxEditDialog(QWidget* parent, TaxEntry tax);

signals:
    void saved();

private:
    void save();

    TaxEntry m_tax;
    QLineEdit *m_name, *m_rate, *m_amount;
    QComboBox *m_calc, *m_period;
    QPlainTextEdit* m_notes;
};

}  // namespace tarvelo::ui
