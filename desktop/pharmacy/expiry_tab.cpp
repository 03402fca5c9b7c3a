/*
 * Shows the stock lots as a table and writes off the selected one, whole or in part. refresh()
 * rebuilds the rows from stock_lots() and ties each row to its lot id, which both write-offs read
 * back through selected_id(). They hand that id to write_off_lot(), redraw the table and then emit
 * stock_changed(), so listeners hear of it once this tab has been redrawn. A redraw alone emits
 * nothing.
 */
#include "pharmacy/expiry_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_widgets.h"
#include "foundation/errors.h"
#include "pharmacy/lots.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// Expired lots and those within 30 days share one red. The switch has no default, so a compiler
// that checks enum switches can point out a status added later. NoDate leaves the switch and takes
// the colour at the end.
QString status_colour(ExpiryStatus s) {
    switch (s) {
        case ExpiryStatus::Expired:
        case ExpiryStatus::Within30:
            return RED;
        case ExpiryStatus::Within90:
            return "#9a6700";
        case ExpiryStatus::Fine:
            return GREEN;
        case ExpiryStatus::NoDate:
            break;
    }
    return "#4A5B66";
}

}  // namespace

ExpiryTab::ExpiryTab(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("pharm_expiry_tab");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    m_table = _mktree(this,
                      {{"product", "Product", 240},
                       {"batch", "Batch", 100},
                       {"expiry", "Expiry", 100},
                       {"days", "Days left", 80},
                       {"qty", "Qty", 70},
                       {"value", "Lot value", 120},
                       {"status", "Status", 100}},
                      8);
    m_table->setObjectName("pharm_lots");
    // The medicine's name takes the room the figures leave, elided when short of it (whole in its tooltip), so
    // the value and status stay in view on a small screen.
    m_table->header()->setStretchLastSection(false);
    m_table->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c : {3, 4, 5})
        m_table->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(m_table, 1);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    FlatBtnOptions bold;
    bold.bold = true;
    auto* whole = _flat_btn(
        this, "🗑  Write off selected (expired/damaged) lot", [this] { _write_off_lot(); }, RED, bold);
    whole->setObjectName("pharm_write_off");
    auto* part = _flat_btn(
        this, "✂  Write off damaged units", [this] { _write_off_units(); }, "#8a4b08", bold);
    part->setObjectName("pharm_write_off_units");
    bar->addWidget(whole);
    bar->addWidget(part);
    bar->addStretch(1);
    v->addLayout(bar);
    // Comes last because it fills m_table, which has to exist by then.
    refresh();
}

// Column positions are plain numbers here and in the constructor: 3 to 5 are the right-aligned
// figures, 6 is the coloured status. _write_off_units() also reads columns 0, 1 and 4 back as
// text, so reordering the headings means changing all of these places.
void ExpiryTab::refresh() {
    try {
        // Emptied before the lots are read, so a failed read leaves an empty table and not rows of
        // an earlier state.
        m_table->clear();
        for (const auto& lot : stock_lots()) {
            const auto& e = lot.expiry_state;
            auto* item = tree_insert(
                m_table,
                {qs(lot.product_name), qs(lot.batch_no), qs(lot.expiry),
                 e.days_left ? QString::number(*e.days_left) : QString(), qs(quantity_text(lot.qty_remaining)),
                 qmoney(lot.value()), qs(expiry_status_label(e.status))},
                QString::number(lot.id));
            for (int c : {3, 4, 5})
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            item->setForeground(6, QColor(status_colour(e.status)));
            item->setToolTip(0, qs(lot.product_name));
        }
        // Each figure column as wide as its widest cell or heading and no wider, so the names keep the room.
        for (int c = 1; c < m_table->columnCount(); ++c) {
            m_table->resizeColumnToContents(c);
            // Adds 10 pixels of air to the fitted width: a column fitted at 70 ends up 80 wide.
            m_table->setColumnWidth(c, m_table->columnWidth(c) + 10);
        }
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

void ExpiryTab::_write_off_lot() {
    const qint64 id = selected_id(m_table);
    if (id < 0) {
        seams().info(this, "Select a lot first.");
        return;
    }
    if (!seams().ask_yes_no(this, "Write off this lot and remove it from stock?"))
        return;
    try {
        // The user name is empty when there is no app or nobody is signed in. No quantity is
        // passed, unlike in _write_off_units(), because the whole lot goes.
        write_off_lot(id, m_app && m_app->user ? m_app->user->username : std::string(), WriteOffReason::Expired);
    } catch (const UserError& e) {
        seams().warn(this, e.what());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
    refresh();
    emit stock_changed();
}

void ExpiryTab::_write_off_units() {
    const qint64 id = selected_id(m_table);
    if (id < 0) {
        seams().info(this, "Select a lot first.");
        return;
    }
    const QTreeWidgetItem* row = m_table->currentItem();
    // Taken from the Qty cell, so the prompt works with the same figure the user sees; text that
    // gives no amount counts as 0.
    const double holds = typed_amount(row->text(4)).value_or(0);
    const QString batch = row->text(1).isEmpty() ? QString("-") : row->text(1);
    // The three texts go into one arg() call, which fills the places in a single pass. With
    // chained calls, a product name containing "%2" would have the batch put inside it.
    const auto qty =
        seams().ask_number(this, "Write off damaged units",
                           QString("How many units of %1 (batch %2) are damaged or broken?\nThe lot holds %3.")
                               .arg(row->text(0), batch, row->text(4)),
                           holds, 0);
    // No number means the prompt was left without an answer, so the lot stays as it is.
    if (!qty)
        return;
    try {
        write_off_lot(id, m_app && m_app->user ? m_app->user->username : std::string(), WriteOffReason::Damaged, *qty);
    } catch (const UserError& e) {
        seams().warn(this, e.what());
        return;
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    refresh();
    emit stock_changed();
}

}  // namespace tarvelo::ui
