#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace tarvelo::ui {

// A count typed on the stock-take tab, with the system figure it was typed against.
struct PendingCount {
    QString text;
    double seen = 0;
};

// Counts typed and not yet applied, by product id, for the life of the process: a rebuild of the page (a
// product added, an import, a sign-in switch) keeps them until they are applied.
std::map<std::int64_t, PendingCount>& pending_stock_counts();

// The stock-take list as a model: one row per active product (Product, System, Counted), the Counted column
// editable. Typed counts live in the map it is given (the window's), not in the rows, so refilling the rows, a
// filter or a rebuild of the page never loses one.
class StockTakeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NAME = 0, SYSTEM = 1, COUNTED = 2 };

    StockTakeModel(std::map<std::int64_t, PendingCount>& counts, QObject* parent = nullptr);

    // Reads the active products again (by category, then name) and keeps the filter.
    void reload();
    void set_filter(const QString& typed);
    std::int64_t product_id(int row) const;
    int visible_count() const { return static_cast<int>(m_visible.size()); }
    int product_count() const { return static_cast<int>(m_items.size()); }
    // The system figure shown for a product now; nothing for one that is not in the list.
    std::optional<double> system_figure(std::int64_t id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    struct Item {
        std::int64_t id;
        QString name;
        QString system;
        double stock;
    };
    const Item& item(int row) const {
        return m_items[static_cast<std::size_t>(m_visible[static_cast<std::size_t>(row)])];
    }

    std::map<std::int64_t, PendingCount>& m_counts;
    std::vector<Item> m_items;
    std::vector<QString> m_folded;
    std::vector<int> m_visible;
    std::map<std::int64_t, std::size_t> m_by_id;
    QString m_filter;
};

}  // namespace tarvelo::ui
