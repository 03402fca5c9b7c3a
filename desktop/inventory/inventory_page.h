#pragma once

#include <QWidget>

class QTabWidget;

namespace tarvelo::ui {

class App;
class ProductListTab;
class AddProductTab;

// "📦  Inventory": a notebook of the product list and the add form; further tabs join it as they are built.
class InventoryPage : public QWidget {
    Q_OBJECT
public:
    explicit InventoryPage(App* app);
    ProductListTab* list_tab() const { return m_list; }
    AddProductTab* add_tab() const { return m_add; }

private:
    QTabWidget* m_tabs;
    ProductListTab* m_list;
    AddProductTab* m_add;
};

// "Product", or "Service" in a service business.
QString item_word();

}  // namespace tarvelo::ui
