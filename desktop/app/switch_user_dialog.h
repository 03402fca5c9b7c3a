#pragma once

#include <QDialog>

#include "foundation/users.h"

namespace tarvelo::ui {

// "Switch user": another active person takes the till with their PIN.
class SwitchUserDialog : public QDialog {
    Q_OBJECT
public:
    explicit SwitchUserDialog(QWidget* parent);
    void attempt();

signals:
    void switched(const tarvelo::User& who);
};

}  // namespace tarvelo::ui
