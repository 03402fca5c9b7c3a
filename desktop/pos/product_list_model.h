#pragma once

#include <QAbstractTableModel>
#include <vector>

namespace tarvelo::ui {

struct PosProduct;

// The till's product list: ITEM, PRICE, STOCK over the filtered rows, zebra-tinted, low stock in red with " ⚠".
// Texts are made only for the rows on screen, so a catalogue of tens of thousands filters at every key.
class ProductListModel : public QAbstractTableModel {
public:
    explicit ProductListModel(QObject* parent);
    void set_rows(std::vector<const PosProduct*> rows);
    const PosProduct* at(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<const PosProduct*> m_rows;
};

// At or below its reorder level (5 when none is set), for anything that is not a service.
bool low_stock(const PosProduct& product);

}  // namespace tarvelo::ui
