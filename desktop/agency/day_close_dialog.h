#pragma once

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "agency/float_ledger.h"

class QLineEdit;

namespace tarvelo::ui {

// "Day close - float check": the counted balance of each line beside its book balance. The ledger records the
// check and sets the book to what was counted; a count it cannot read is refused by name and the window stays.
class DayCloseDialog : public QDialog {
    Q_OBJECT
public:
    DayCloseDialog(std::vector<FloatAccount> accounts, std::string username, QWidget* parent);

signals:
    void closed_day();

private:
    void close_day();

    std::vector<FloatAccount> m_accounts;
    std::string m_user;
    std::vector<std::pair<std::int64_t, QLineEdit*>> m_fields;
};

}  // namespace tarvelo::ui
