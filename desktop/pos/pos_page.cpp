#include "pos/pos_page.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "documents/customers_tab.h"
#include "documents/invoices_tab.h"
#include "foundation/trades.h"
#include "pos/debtors_tab.h"
#include "pos/sell_screen.h"

namespace tarvelo::ui {

PosPage::PosPage(App* app) {
    setObjectName("page_pos");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 8, 14, 8);
    v->setSpacing(4);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("pos_tabs");
    m_tabs->setDocumentMode(true);
    // The title shares the row of the tabs: on a laptop's screen the basket needs that height.
    m_tabs->setCornerWidget(_header(m_tabs, "🛒  Point of Sale"), Qt::TopLeftCorner);
    m_sell = new SellScreen(*app, m_tabs);
    m_sell->bind_function_keys(this);  // the keys keep working while the Debtors tab is in front
    m_tabs->addTab(m_sell, "  Sell  ");
    if (features()["invoices"])
        m_tabs->addTab(build_invoices_tab(*app, m_tabs), "  Invoices  ");
    m_tabs->addTab(build_customers_tab(*app, m_tabs), "  Customers  ");
    m_tabs->addTab(build_debtors_tab(*app, m_tabs), debtors_tab_title());
    m_tabs->setCurrentIndex(0);
    v->addWidget(m_tabs, 1);
}

}  // namespace tarvelo::ui
