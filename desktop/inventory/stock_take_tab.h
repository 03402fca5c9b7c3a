#pragma once

#include <QWidget>

class QLineEdit;
class QTableView;

namespace tarvelo::ui {

class App;
class StockTakeModel;

// "  Stock-take  ": the physical count. Every active product with its system figure and a count to type; Apply
// turns the typed counts into corrections.
class StockTakeTab : public QWidget {
    Q_OBJECT
public:
    StockTakeTab(App* app, QWidget* parent = nullptr);
    StockTakeModel* model() const { return m_model; }

    void _apply();

private:
    App* m_app;
    StockTakeModel* m_model;
    QLineEdit* m_filter;
    QTableView* m_table;
};

}  // namespace tarvelo::ui
