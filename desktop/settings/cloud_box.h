#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tarvelo::ui {

// "☁️ Tarvelo Cloud - one shop on many devices": the till's place in the shop's cloud account. Signed out it
// offers to create the account or sign in; signed in it shows who, the last sync, what waits and what was
// refused, and the account and shop-copy buttons. Redrawn after every cloud action.
class CloudBox : public QWidget {
    Q_OBJECT
public:
    explicit CloudBox(QWidget* parent);
    void refresh();

    void open_account_dialog(bool create);
    void change_password();
    void sign_out();
    void send_copy();
    void get_copy();

signals:
    // After a sign-in or account creation, which also sets up the owner dashboard push.
    void account_changed();

private:
    QWidget* m_box = nullptr;
    QVBoxLayout* m_layout = nullptr;
    bool m_busy = false;
};

}  // namespace tarvelo::ui
