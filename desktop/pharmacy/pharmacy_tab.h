#pragma once

#include <QTabWidget>

namespace tarvelo::ui {

class App;
class ExpiryTab;
class ReceiveLotTab;
class RegisterTab;
class InspectionPackTab;

// "💊 Pharmacy" of the inventory page: lots by expiry with write-offs, a delivery received as a lot, the
// dispensing register of prescription-only and controlled medicines, and the inspection pack.
class PharmacyTab : public QTabWidget {
    Q_OBJECT
public:
    PharmacyTab(App* app, QWidget* parent = nullptr);
    ExpiryTab* expiry_tab() const { return m_expiry; }
    ReceiveLotTab* receive_tab() const { return m_receive; }
    RegisterTab* register_tab() const { return m_register; }
    InspectionPackTab* pack_tab() const { return m_pack; }

signals:
    // A lot was received or written off: the product list's counts and figures have moved.
    void stock_changed();

private:
    ExpiryTab* m_expiry;
    ReceiveLotTab* m_receive;
    RegisterTab* m_register;
    InspectionPackTab* m_pack;
};

}  // namespace tarvelo::ui
