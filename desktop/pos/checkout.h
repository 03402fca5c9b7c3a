#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace tarvelo::ui {

class App;
class FlatButton;
class SellScreenApi;

struct ManagerApproval {
    QString username;
    QString full_name;
    QString role;
};

// The approval window: the approving manager, or nothing when cancelled. Waits until it closes.
std::optional<ManagerApproval> _manager_approval(QWidget* parent, const QString& reason);
// Tests answer the approval window through this when it is set (it receives the reason).
std::function<std::optional<ManagerApproval>(QWidget* parent, const QString& reason)>& manager_approval_answer();

// The "Manager approval" window itself; _manager_approval runs it modally.
class ManagerApprovalDialog : public QDialog {
public:
    ManagerApprovalDialog(QWidget* parent, const QString& reason);
    // "Approve": closes with the manager when the login is a manager's, else says so and stays.
    void approve();
    const std::optional<ManagerApproval>& approved() const { return m_approved; }

private:
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_error = nullptr;
    std::optional<ManagerApproval> m_approved;
};

// What was paid with each method: the amount received for cash, received + other for split, the amount
// paid now for credit, the total for the others. Amounts ignore commas; unreadable ones count 0.
double amount_from_text(const QString& text);

// The "Take payment" window for a selling screen's cart.
class PayDialog : public QDialog {
public:
    PayDialog(SellScreenApi& screen, QWidget* parent);

    QString method() const { return m_method; }
    // Rebuilds the payment fields, the change display and the quick-cash keys for the method.
    void choose_method(const QString& method);
    // The amount paid for the chosen method against `total`.
    double paid(double total) const;
    // A quick-cash key: "+1,000" ... "+50,000", "EXACT" or "Clear".
    void quick_cash(const QString& key);
    // Recalculates the screen's totals and the change display.
    void recalc();
    // Completes the sale (the "✅  Complete sale" button and Return). True when this call stored it.
    bool _pos_complete();
    bool completed() const { return m_completed; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool attempt();

    SellScreenApi* m_screen;
    App& m_app;
    QString m_method;
    QLabel* m_total = nullptr;
    QVBoxLayout* m_fields_holder = nullptr;
    QPointer<QWidget> m_fields;
    QPointer<QLineEdit> m_amount, m_other, m_momo_ref, m_customer;
    QPointer<QComboBox> m_provider;
    QPointer<QLabel> m_change;
    bool m_busy = false;
    bool m_completed = false;
};

// Opens the payment window for the screen's cart; true when a sale was stored (the page has then been
// rebuilt and the screen object no longer exists).
bool _pos_pay_dialog(SellScreenApi& screen);

// The receipt area under the basket, drawn from the window's last receipt (an empty widget without one).
QWidget* _render_receipt_area(App& app, QWidget* parent);

// Saves the last receipt as a text file and says where it went.
void _save_share_receipt(App& app, QWidget* parent);
// Shows a saved receipt in the file manager; tests replace it so nothing is launched.
std::function<void(const QString& path)>& receipt_reveal();

}  // namespace tarvelo::ui
