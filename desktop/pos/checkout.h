#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tarvelo::ui {

class App;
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

// Opens the payment window for the screen's cart; true when a sale was stored (the page has then been
// rebuilt and the screen object no longer exists).
bool _pos_pay_dialog(SellScreenApi& screen);

// The receipt area under the basket, drawn from the window's last receipt (an empty widget without one).
QWidget* _render_receipt_area(App& app, QWidget* parent);

// Saves the last receipt as a text file and says where it went.
void _save_share_receipt(App& app, QWidget* parent);

}  // namespace tarvelo::ui
