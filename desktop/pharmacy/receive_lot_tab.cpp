/*
 * Takes a delivery through a form and books it with receive_stock() as a lot of the chosen
 * product. The constructor fills the product list, keeping each product's id beside its name, and
 * _receive() checks the form, books the lot, clears the fields and emits received(). The tab
 * redraws no lists itself; listeners to that signal do.
 */
#include "pharmacy/receive_lot_tab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "documents/doc_widgets.h"
#include "foundation/errors.h"
#include "inventory/products.h"
#include "pharmacy/lots.h"
#include "selling/money.h"

namespace tarvelo::ui {

ReceiveLotTab::ReceiveLotTab(QWidget* parent) : QWidget(parent) {
    setObjectName("pharm_receive_tab");
    auto* v = tab_column(this);
    auto* box = white_box(this, "pharm_receive_box", "Receive a new lot into stock (tracks batch + expiry)");
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    m_product = new QComboBox(box);
    m_product->setObjectName("pharm_receive_product");
    m_product->setEditable(false);
    // If the products cannot be read, the error is shown and the form is still built. With an
    // empty list no item is current, and _receive() then returns at once.
    try {
        for (const auto& [id, name] : active_products_by_name())
            m_product->addItem(qs(name), QVariant::fromValue<qlonglong>(id));
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
    m_product->setMinimumContentsLength(24);
    m_batch = new QLineEdit(box);
    m_batch->setObjectName("pharm_receive_batch");
    auto [date_holder, date] = _date_field(box, 12);
    m_expiry = date;
    m_expiry->setObjectName("pharm_receive_expiry");
    m_expiry->setPlaceholderText("YYYY-MM-DD");
    m_qty = new QLineEdit(box);
    m_qty->setObjectName("pharm_receive_qty");
    m_cost = new QLineEdit(box);
    m_cost->setObjectName("pharm_receive_cost");
    grid_field(grid, 0, 0, "Product", m_product);
    grid_field(grid, 0, 1, "Batch / Lot no.", m_batch);
    grid_field(grid, 0, 2, "Expiry date", date_holder);
    grid_field(grid, 1, 0, "Qty received", m_qty);
    grid_field(grid, 1, 1, "Unit cost", m_cost);
    auto* go = primary_button(box, "📥  Receive into stock");
    go->setObjectName("pharm_receive_go");
    connect(go, &QPushButton::clicked, this, &ReceiveLotTab::_receive);
    grid->addWidget(go, 3, 2, Qt::AlignLeft | Qt::AlignBottom);
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    box_layout(box)->addLayout(grid);
    v->addWidget(box);
    v->addStretch(1);
}

void ReceiveLotTab::_receive() {
    if (m_product->currentIndex() < 0)
        return;
    const std::int64_t id = m_product->currentData().toLongLong();
    const QString name = m_product->currentText();
    const double qty = typed_amount(m_qty->text()).value_or(0);
    // Written as "not above 0" so that a NaN is refused too, which a test for "0 or less" would
    // let through. Text that gives no amount has already become 0 and ends here.
    if (!(qty > 0)) {
        seams().warn(this, "Enter a quantity.");
        return;
    }
    // The cost is optional: without an amount, 0 is passed on.
    const double cost = typed_amount(m_cost->text()).value_or(0);
    try {
        // The expiry must be a real YYYY-MM-DD day or empty: lots are sold and found expired by that text.
        receive_stock(id, qty, m_batch->text().toStdString(), m_expiry->text().toStdString(), cost);
    } catch (const UserError& e) {
        seams().warn(this, e.what());
        return;
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // Reached only after the lot is booked, so a refused entry stays in the form to be corrected.
    // The product stays chosen, ready for another batch of it.
    for (QLineEdit* f : {m_batch, m_expiry, m_qty, m_cost})
        f->clear();
    // Emitted before the message, so directly connected lists are already up to date when it
    // appears. The message uses the saved qty and name because the quantity field is empty by now.
    emit received();
    seams().info(this, "Received " + qs(quantity_text(qty)) + " of " + name + ".");
}

}  // namespace tarvelo::ui
