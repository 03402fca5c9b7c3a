/*
 * Puts the four pharmacy tabs together and passes their stock changes on. A write-off or a
 * delivery leaves here as this widget's own stock_changed(), so the owner needs one connection
 * only.
 */
#include "pharmacy/pharmacy_tab.h"

#include "pharmacy/expiry_tab.h"
#include "pharmacy/inspection_pack_tab.h"
#include "pharmacy/receive_lot_tab.h"
#include "pharmacy/register_tab.h"

namespace tarvelo::ui {

PharmacyTab::PharmacyTab(App* app, QWidget* parent) : QTabWidget(parent) {
    setObjectName("pharmacy_tabs");
    setDocumentMode(true);
    m_expiry = new ExpiryTab(app, this);
    m_receive = new ReceiveLotTab(this);
    m_register = new RegisterTab(this);
    m_pack = new InspectionPackTab(this);
    addTab(m_expiry, "  Expiry && Batches  ");  // a lone "&" would mark a shortcut letter
    addTab(m_receive, "  Receive Stock  ");
    addTab(m_register, "  Controlled Register  ");
    addTab(m_pack, "  🧾 Inspection pack  ");
    connect(m_expiry, &ExpiryTab::stock_changed, this, &PharmacyTab::stock_changed);
    // A new lot shows among the lots at once.
    connect(m_receive, &ReceiveLotTab::received, m_expiry, &ExpiryTab::refresh);
    // Connected after the refresh above, and Qt calls slots in connection order, so the lots are
    // redrawn before the owner is told.
    connect(m_receive, &ReceiveLotTab::received, this, &PharmacyTab::stock_changed);
}

}  // namespace tarvelo::ui
