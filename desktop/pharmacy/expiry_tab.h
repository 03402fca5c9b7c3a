#pragma once

#include <QWidget>

class QTreeWidget;

namespace tarvelo::ui {

class App;

// "Expiry & Batches": every lot holding stock by expiry, with its days left, value and status, and the
// write-offs of an expired or damaged lot.
class ExpiryTab : public QWidget {
    Q_OBJECT
public:
    ExpiryTab(App* app, QWidget* parent = nullptr);
    void refresh();
    // "🗑  Write off selected (expired/damaged) lot": the whole lot.
    void _write_off_lot();
    // "✂  Write off damaged units": part of the lot.
    void _write_off_units();

signals:
    void stock_changed();

private:
    App* m_app;
    QTreeWidget* m_table;
};

}  // namespace tarvelo::ui
