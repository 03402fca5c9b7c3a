#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QGridLayout;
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose_method(const QString& method);
    // Every toggle keeps its whole label: on a narrow bar they go two rows of three, and a total that still
    // does not fit steps down in size.
    void fit();
    void place_toggles(int per_row);

    QString m_method;
    QLabel* m_total = nullptr;
    QGridLayout* m_toggles = nullptr;
    int m_per_row = 0;
    std::vector<FlatButton*> m_method_buttons;
};

}  // namespace tarvelo::ui
