/*
 * Builds the inventory screen in one pass through the constructor: a header above a tab widget
 * that begins with the list and the add form, followed by tabs that depend on the feature switches
 * and the trade. The list is the hub. It is the first tab created, and the add form and the
 * pharmacy tab, when there is one, have their signals connected to its refresh.
 */
#include "inventory/inventory_page.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "documents/expenses_tab.h"
#include "documents/purchase_orders_tab.h"
#include "foundation/trades.h"
#include "inventory/add_product_tab.h"
#include "inventory/barcode_window.h"
#include "inventory/movements_tab.h"
#include "inventory/product_list_tab.h"
#include "inventory/stock_take_tab.h"
#include "inventory/suppliers_tab.h"
#include "pharmacy/pharmacy_tab.h"

namespace tarvelo::ui {

QString item_word() {
    return is_service_business() ? "Service" : "Product";
}

InventoryPage::InventoryPage(App* app) {
    setObjectName("page_inventory");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 16, 24, 12);
    v->setSpacing(8);
    v->addWidget(_header(this, "📦  Inventory"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("inventory_tabs");
    m_tabs->setDocumentMode(true);
    const QString word = item_word();
    // The list tab looks at this hook in its constructor to decide whether it gets a Barcodes
    // button, so the hook must be filled before the tab is created. One that is already set stays
    // as it is.
    if (!ProductListTab::barcode_window())
        ProductListTab::barcode_window() = open_barcode_window;
    m_list = new ProductListTab(app, m_tabs);
    m_add = new AddProductTab(app, m_tabs);
    // The word Product gives the titles Products and Add Product, the word Service gives Services
    // and Add Service.
    m_tabs->addTab(m_list, "  " + word + "s  ");
    m_tabs->addTab(m_add, "  Add " + word + "  ");
    // Stock control: counts, corrections and the movement log, suppliers.
    const auto on = features();
    if (on.at("stocktake"))
        m_tabs->addTab(new StockTakeTab(app, m_tabs), "  Stock-take  ");
    if (on.at("inventory"))
        m_tabs->addTab(new MovementsTab(app, m_tabs), "  Stock Movements  ");
    if (on.at("suppliers")) {
        m_tabs->addTab(new SuppliersTab(m_tabs), "  Suppliers  ");
        m_tabs->addTab(build_purchase_orders_tab(*app, m_tabs), "  📄 Purchase orders  ");
    }
    m_tabs->addTab(build_expenses_tab(*app, m_tabs), "  Expenses  ");
    if (is_pharmacy()) {
        auto* pharmacy = new PharmacyTab(app, m_tabs);
        m_tabs->addTab(pharmacy, "  💊 Pharmacy  ");
        // Lots received or written off there change the counts and figures of the product list.
        connect(pharmacy, &PharmacyTab::stock_changed, m_list, &ProductListTab::refresh);
    }
    // A product added on the form shows in the list at once.
    connect(m_add, &AddProductTab::product_added, m_list, &ProductListTab::refresh);
    v->addWidget(m_tabs, 1);
}

}  // namespace tarvelo::ui
