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
#include "trades/rooms_tab.h"
#include "trades/tables_tab.h"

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
    // Restaurants and bars see their tables, hotels their rooms.
    if (is_restaurant())
        m_tabs->addTab(new TablesTab(*app, m_tabs), "  🍽 Tables  ");
    if (is_hotel())
        m_tabs->addTab(new RoomsTab(*app, m_tabs), "  🛏 Rooms  ");
    if (features()["invoices"])
        m_tabs->addTab(build_invoices_tab(*app, m_tabs), "  Invoices  ");
    m_tabs->addTab(build_customers_tab(*app, m_tabs), "  Customers  ");
    m_tabs->addTab(build_debtors_tab(*app, m_tabs), debtors_tab_title());
    m_tabs->setCurrentIndex(0);
    // A table or room action asked to come back to its own tab; opening a tab shows the Sell tab.
    if (app->requested_tab.startsWith("pos:")) {
        const QString wanted = app->requested_tab.mid(4);
        app->requested_tab.clear();
        for (int i = 0; i < m_tabs->count(); ++i)
            if (m_tabs->tabText(i).trimmed().endsWith(wanted))
                m_tabs->setCurrentIndex(i);
    }
    v->addWidget(m_tabs, 1);
}

}  // namespace tarvelo::ui
