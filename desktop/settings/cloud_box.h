#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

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
    using Outcome = std::pair<bool, std::string>;
    // Runs one account call off the window's thread with the busy cursor, then `done` with its outcome (none
    // when it threw). Only one at a time: the box is busy until it ends.
    void run_busy(std::function<Outcome()> call, std::function<void(const std::optional<Outcome>&)> done);

    QWidget* m_box = nullptr;
    QVBoxLayout* m_layout = nullptr;
    bool m_busy = false;
};

}  // namespace tarvelo::ui
