/*
 * Takes one delivery of a product and books it through receive_stock. The constructor reads the
 * product once, for its name and present cost, and builds the fields; _receive checks the
 * quantity, settles the cost and books the lot. Only a successful booking emits received and
 * closes the dialog, while a refusal leaves it open with the typed values.
 */
#include "inventory/receive_stock_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/builders.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/errors.h"
#include "inventory/csv.h"
#include "inventory/products.h"
#include "selling/money.h"

namespace tarvelo::ui {

ReceiveStockDialog::ReceiveStockDialog(std::int64_t product_id, QWidget* parent) : QDialog(parent), m_id(product_id) {
    setObjectName("receive_window");
    // The dialog deletes itself on closing, so it has to be created with new and not used by its
    // opener afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // If the product is not found, the name stays empty and the opening cost is 0.
    const auto product = get_product(product_id);
    m_name = product ? QString::fromStdString(product->text("name")) : QString();
    setWindowTitle("Receive stock - " + m_name);
    setMinimumWidth(400);
    setStyleSheet(QString("QDialog#receive_window { background: %1; }").arg(BG));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(10);
    auto* title = label(this, "📦  Receive a delivery", 13, true, DARK);
    v->addWidget(title);
    auto* sub = label(this, m_name, 10, false, "#4A5B66");
    sub->setObjectName("receive_product");
    sub->setWordWrap(true);
    v->addWidget(sub);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    auto entry = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    m_qty = entry("receive_qty");
    m_batch = entry("receive_batch");
    // The holder goes into the grid, while the entry inside it is kept for reading the date.
    auto [date_holder, date_entry] = _date_field(this, 12);
    m_expiry = date_entry;
    m_expiry->setObjectName("receive_expiry");
    m_expiry->setPlaceholderText("YYYY-MM-DD");
    m_cost = entry("receive_cost");
    m_cost_at_open = product ? product->num("cost_price") : 0;
    m_cost->setText(QString::fromStdString(amount_text(m_cost_at_open)));
    const std::pair<QString, QWidget*> rows[] = {{"Quantity received *", m_qty},
                                                 {"Batch no. (optional)", m_batch},
                                                 {"Expiry date YYYY-MM-DD (optional)", date_holder},
                                                 {"Cost price per unit", m_cost}};
    // Each pair takes two grid rows, the caption above its field: quantity uses rows 0 and 1,
    // batch 2 and 3, expiry 4 and 5, cost 6 and 7.
    int r = 0;
    for (const auto& [text, field] : rows) {
        grid->addWidget(label(this, text, 9, true, "#4A5B66"), r++, 0);
        grid->addWidget(field, r++, 0);
    }
    v->addLayout(grid);
    v->addSpacing(4);

    auto* go = primary_button(this, "📦  Receive");
    go->setObjectName("receive_btn");
    go->setDefault(true);
    v->addWidget(go, 0, Qt::AlignRight);
    connect(go, &QPushButton::clicked, this, &ReceiveStockDialog::_receive);
    m_qty->setFocus();
}

void ReceiveStockDialog::_receive() {
    const double qty = csv_number(m_qty->text().toStdString()).value_or(0);
    // Text that is no number has become 0 by now, so it is refused along with zero and negative
    // figures. Written as a negation, the test also stops NaN, which "qty <= 0" would let through.
    if (!(qty > 0)) {
        seams().warn(this, "Enter the quantity received.");
        return;
    }
    // An untouched field is recognised by formatting the opening cost again and comparing texts.
    // The stored figure is then used directly, so digits the display may not show are not lost.
    const double cost = m_cost->text() == QString::fromStdString(amount_text(m_cost_at_open))
                            ? m_cost_at_open
                            : csv_number(m_cost->text().toStdString()).value_or(0);
    try {
        receive_stock(m_id, qty, m_batch->text().toStdString(), m_expiry->text().toStdString(), cost);
    } catch (const UserError& e) {
        seams().warn(this, e.what());
        return;
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // The message appears after the dialog has closed, so it is shown over the parent, and its
    // text is put together beforehand.
    QWidget* over = parentWidget();
    const QString said = "Received " + QString::fromStdString(shortest_number(qty)) + " of " + m_name + ".";
    emit received();
    close();
    seams().info(over, said);
}

}  // namespace tarvelo::ui
