#pragma once

#include <QDialog>
#include <cstdint>

class QLineEdit;

namespace tarvelo::ui {

// "Receive stock - %s": one delivery of the product as its own lot, with its batch number and expiry.
class ReceiveStockDialog : public QDialog {
    Q_OBJECT
public:
    ReceiveStockDialog(std::int64_t product_id, QWidget* parent);
    void _receive();

signals:
    void received();

private:
    std::int64_t m_id;
    QString m_name;
    QLineEdit *m_qty, *m_batch, *m_expiry, *m_cost;
    double m_cost_at_open = 0;  // the product's cost as stored; an untouched field gives exactly this
};

}  // namespace tarvelo::ui
