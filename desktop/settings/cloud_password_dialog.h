#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvelo::ui {

// "Change cloud password": the account's password, changed at the service; other tills stay signed in.
class CloudPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit CloudPasswordDialog(QWidget* parent);
    void submit();

private:
    QLineEdit* m_current;
    QLineEdit* m_new;
    QLabel* m_error;
    QPushButton* m_go;
};

}  // namespace tarvelo::ui
