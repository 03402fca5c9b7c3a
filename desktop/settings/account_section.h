#pragma once

#include <QWidget>

class QLineEdit;

namespace tarvelo::ui {

class App;

// "🔐  Account": the signed-in user changes their own password.
class AccountSection : public QWidget {
    Q_OBJECT
public:
    AccountSection(App* app, QWidget* parent);
    // "Update": both fields equal and long enough, then the new password is stored and the fields cleared.
    void update_password();

private:
    App* m_app;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
};

}  // namespace tarvelo::ui
