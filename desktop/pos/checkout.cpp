#include "pos/checkout.h"

#include <QWidget>

// Placeholder until the payment window lands: the selling screen links against these.
namespace tarvelo::ui {

std::function<std::optional<ManagerApproval>(QWidget* parent, const QString& reason)>& manager_approval_answer() {
    static std::function<std::optional<ManagerApproval>(QWidget*, const QString&)> answer;
    return answer;
}

std::optional<ManagerApproval> _manager_approval(QWidget* parent, const QString& reason) {
    if (auto& answer = manager_approval_answer())
        return answer(parent, reason);
    return std::nullopt;
}

bool _pos_pay_dialog(SellScreenApi&) {
    return false;
}

QWidget* _render_receipt_area(App&, QWidget* parent) {
    return new QWidget(parent);
}

void _save_share_receipt(App&, QWidget*) {}

}  // namespace tarvelo::ui
