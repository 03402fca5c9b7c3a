#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QVBoxLayout;

namespace tarvelo::ui {

class App;

// The product list tab: stock figures, expiry warnings, the category filter, the table of active products
// and the actions on the selected one, and the bulk import.
class ProductListTab : public QWidget {
    Q_OBJECT
public:
    ProductListTab(App* app, QWidget* parent = nullptr);

    // Opens the barcode window for the list; while unset the "🏷  Barcodes" button is not shown.
    static std::function<void(QWidget* parent)>& barcode_window();

    // Figures, expiry lines, category choices (keeping the chosen one while it still exists) and the table.
    void refresh();
    // The table alone, for the chosen category.
    void fill_table();

    void _restock();
    void _edit_selected();
    void _deactivate();
    void _receive_stock();
    void _show_lots();
    void _import_csv();
    void _download_template();

private:
    // The selected product's id and name, or nothing after saying `none_message`.
    std::optional<std::pair<std::int64_t, QString>> selected(const QString& none_message);
    void fill_figures();
    void fill_expiry();
    void fill_categories();

    App* m_app;
    QWidget* m_tiles_holder;
    QVBoxLayout* m_tiles_lay;
    QWidget* m_tiles = nullptr;
    QLabel* m_expired;
    QLabel* m_expiring;
    QComboBox* m_filter;
    QTreeWidget* m_table;
    QLineEdit* m_qty;
};

}  // namespace tarvelo::ui
