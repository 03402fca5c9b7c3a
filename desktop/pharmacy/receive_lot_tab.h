#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace tarvelo::ui {

// "Receive Stock": a delivery received as a new lot with its batch number and expiry.
class ReceiveLotTab : public QWidget {
    Q_OBJECT
public:
    explicit ReceiveLotTab(QWidget* parent = nullptr);
    // "📥  Receive into stock".
    void _receive();

signals:
    void received();

private:
    QComboBox* m_product;
    QLineEdit *m_batch, *m_expiry, *m_qty, *m_cost;
};

}  // namespace tarvelo::ui
