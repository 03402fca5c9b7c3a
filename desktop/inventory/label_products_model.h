#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/value.h"

namespace tarvelo::ui {

// The goods of the barcode window as a model (Product, Barcode, Price, Stock) with a name filter: 50,000
// products are rows of a table view, never widgets.
class LabelProductsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LabelProductsModel(QObject* parent = nullptr);

    void reload();
    void set_filter(const QString& typed);
    std::int64_t product_id(int row) const;
    // The rows the filter shows, as read (name, sku, selling_price, stock_qty).
    std::vector<Row> visible_rows() const;
    int product_count() const { return static_cast<int>(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const Row& row(int r) const { return m_rows[static_cast<std::size_t>(m_visible[static_cast<std::size_t>(r)])]; }

    std::vector<Row> m_rows;
    std::vector<QString> m_folded;
    std::vector<int> m_visible;
    QString m_filter;
};

}  // namespace tarvelo::ui
