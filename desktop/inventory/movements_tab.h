#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace tarvelo::ui {

class App;

// "  Stock Movements  ": manual corrections of the stock figure, and the movement log with its export.
class MovementsTab : public QWidget {
    Q_OBJECT
public:
    MovementsTab(App* app, QWidget* parent = nullptr);

    void _apply_adjustment();
    void _export();
    void refresh_log();

private:
    App* m_app;
    QComboBox* m_product;
    QComboBox* m_type;
    QLineEdit* m_qty;
    QLineEdit* m_notes;
    QTreeWidget* m_log;
};

}  // namespace tarvelo::ui
