/*
 * Lists the dispensing register as a read-only view: the code here changes no sale or stock.
 * refresh() reads the lines from dispensing_register(), adds one row for each, marks those of
 * voided sales and then settles the column widths. A note below the table shows when there are no
 * lines.
 */
#include "pharmacy/register_tab.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_widgets.h"
#include "pharmacy/lots.h"
#include "selling/money.h"

namespace tarvelo::ui {

RegisterTab::RegisterTab(QWidget* parent) : QWidget(parent) {
    setObjectName("pharm_register_tab");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    v->addWidget(label(this, "Prescription-only & controlled-drugs dispensing register", 12, true, DARK));
    // The values in refresh() must follow this order. Some columns are also addressed by number: 1
    // receipt, 2 medicine, 3 quantity and 5 prescriber.
    m_table = _mktree(this,
                      {{"date", "Date", 95},
                       {"receipt", "Receipt", 125},
                       {"medicine", "Medicine", 220},
                       {"qty", "Qty", 50},
                       {"batch", "Batch", 100},
                       {"prescriber", "Prescriber", 150},
                       {"rx", "Rx no.", 90},
                       {"by", "Served by", 90}},
                      8);
    m_table->setObjectName("pharm_register");
    // The medicine's name takes the room the other columns leave, elided when short of it (whole in its tooltip).
    m_table->header()->setStretchLastSection(false);
    m_table->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(m_table, 1);
    m_empty = label(this, "No prescription-only / controlled dispensing recorded yet.", 10, false, "#4A5B66");
    m_empty->setObjectName("pharm_register_empty");
    v->addWidget(m_empty);
    // Comes last because it uses both the table and the note below it.
    refresh();
}

void RegisterTab::refresh() {
    try {
        m_table->clear();
        // Kept in a variable because the lines are needed twice, for the rows and to decide
        // whether the note shows.
        const auto lines = dispensing_register();
        for (const auto& l : lines) {
            auto* item = tree_insert(m_table,
                                     {qs(l.day), qs(l.sale_ref), qs(l.medicine), qs(quantity_text(l.qty)), qs(l.batch),
                                      qs(l.prescriber), qs(l.rx_no), qs(l.served_by)},
                                     QString::number(l.line_id));
            item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
            item->setToolTip(2, qs(l.medicine));
            item->setToolTip(5, qs(l.prescriber));
            // The register keeps voided sales, marked so that nobody counts them as dispensed.
            if (l.voided) {
                // Runs after the tooltips above are set, since it replaces them: on a voided row,
                // "Voided sale" matters more than the full names.
                for (int c = 0; c < m_table->columnCount(); ++c) {
                    item->setForeground(c, QColor("#8a8a8a"));
                    item->setToolTip(c, "Voided sale");
                }
                // Receipt "A12" becomes "A12 (void)", so the mark can be read without relying on
                // colour. It is added before the columns are fitted, so the longer text is there
                // to be measured.
                item->setText(1, item->text(1) + " (void)");
            }
        }
        // Fitted once all rows are in. The limit on the prescriber works from the width this
        // leaves: 300 becomes 220, while 150 stays 150.
        fit_columns(m_table);
        // A long prescriber is elided too (whole in its tooltip), so that every column stays in view.
        m_table->setColumnWidth(5, std::min(m_table->columnWidth(5), 220));
        m_empty->setVisible(lines.empty());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

}  // namespace tarvelo::ui
