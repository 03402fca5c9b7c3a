#pragma once

#include <QWidget>

class QTabWidget;

namespace tarvelo::ui {

class App;
class SellScreen;

// "🛒  Point of Sale" (page_pos): the selling screen and the debtors, each on its own tab.
class PosPage : public QWidget {
    Q_OBJECT
public:
    explicit PosPage(App* app);
    SellScreen* sell_screen() const { return m_sell; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs = nullptr;
    SellScreen* m_sell = nullptr;
};

}  // namespace tarvelo::ui
