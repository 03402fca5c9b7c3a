#include "pos/checkout.h"

#include <QWidget>

// Placeholder until the payment window lands: the selling screen links against these.
namespace tarvelo::ui {

std::optional<ManagerApproval> _manager_approval(QWidget*, const QString&) {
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
