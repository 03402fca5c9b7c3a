#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "agency/float_ledger.h"

class QComboBox;
class QLineEdit;

namespace tarvelo::ui {

// "Transfer between accounts": money from one line (or the drawer) to another, with the charge it cost. Stays
// open on a refusal so nothing typed is lost.
class TransferDialog : public QDialog {
    Q_OBJECT
public:
    TransferDialog(std::vector<FloatAccount> accounts, std::string username, QWidget* parent);

signals:
    void transferred();

private:
    void transfer();

    std::vector<FloatAccount> m_accounts;
    std::string m_user;
    QComboBox* m_from;
    QComboBox* m_to;
    QLineEdit* m_amount;
    QLineEdit* m_fee;
    QLineEdit* m_ref;
};

}  // namespace tarvelo::ui
