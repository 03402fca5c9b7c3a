#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvelo::ui {

// "Create shop account" / "Sign in to Tarvelo Cloud". The call runs on a background worker; a failure stays in
// the red line with the dialog open. A till that holds data of its own is asked before it takes the shop copy.
class CloudAccountDialog : public QDialog {
    Q_OBJECT
public:
    CloudAccountDialog(QWidget* parent, bool create);
    void submit();
    // The result message of the call that succeeded.
    QString message() const { return m_message; }

private:
    void finish(bool ok, const QString& message, bool may_adopt);
    void run(bool adopt);

    bool m_create;
    QLineEdit* m_shop = nullptr;
    QLineEdit* m_email;
    QLineEdit* m_password;
    QLabel* m_error;
    QLabel* m_busy;
    QPushButton* m_go;
    QString m_message;
};

}  // namespace tarvelo::ui
