#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QLabel;

namespace tarvelo::ui {

class FlatButton;

// The bar above the function keys: "TOTAL" with the cart's total, a toggle per payment method (the one chosen
// is preselected in the payment window) and the green Pay button, which calls `pay`.
class TotalBar : public QFrame {
public:
    TotalBar(QWidget* parent, std::function<void()> pay);
    void set_total(const QString& text);
    // One of PAYMENT_METHODS; Cash until the cashier picks another.
    QString chosen_method() const { return m_method; }

private:
    void choose_method(const QString& method);

    QString m_method;
    QLabel* m_total = nullptr;
    std::vector<FlatButton*> m_method_buttons;
};

}  // namespace tarvelo::ui
