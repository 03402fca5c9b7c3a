#include "pharmacy/register_tab.h"

#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_widgets.h"
#include "pharmacy/lots.h"

namespace tarvelo::ui {

RegisterTab::RegisterTab(QWidget* parent) : QWidget(parent) {
    setObjectName("pharm_register_tab");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    v->addWidget(label(this, "Prescription-only & controlled-drugs dispensing register", 12, true, DARK));
    m_table = _mktree(this,
                      {{"date", "Date", 95},
                       {"receipt", "Receipt", 125},
                       {"medicine", "Medicine", 220},
                       {"qty", "Qty", 50},
                       {"batch", "Batch", 100},
                       {"prescriber", "Prescriber", 150},
                       {"rx", "Rx no.", 90},
                       {"by", "Served by", 90}},
                      12);
    m_table->setObjectName("pharm_register");
    m_table->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    v->addWidget(m_table, 1);
    m_empty = label(this, "No prescription-only / controlled dispensing recorded yet.", 10, false, "#4A5B66");
    m_empty->setObjectName("pharm_register_empty");
    v->addWidget(m_empty);
    refresh();
}

void RegisterTab::refresh() {
    try {
        m_table->clear();
        const auto lines = dispensing_register();
        for (const auto& l : lines) {
            auto* item = tree_insert(m_table,
                                     {qs(l.day), qs(l.sale_ref), qs(l.medicine), qnum(l.qty), qs(l.batch),
                                      qs(l.prescriber), qs(l.rx_no), qs(l.served_by)},
                                     QString::number(l.line_id));
            item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
            // The register keeps voided sales, marked so that nobody counts them as dispensed.
            if (l.voided) {
                for (int c = 0; c < m_table->columnCount(); ++c) {
                    item->setForeground(c, QColor("#8a8a8a"));
                    item->setToolTip(c, "Voided sale");
                }
                item->setText(1, item->text(1) + " (void)");
            }
        }
        fit_columns(m_table);
        m_empty->setVisible(lines.empty());
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

}  // namespace tarvelo::ui
