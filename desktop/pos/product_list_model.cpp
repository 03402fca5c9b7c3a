/*
 * Serves a table view its cells from a vector of borrowed product pointers. set_rows() swaps the
 * whole vector inside a model reset, so a view drops every index it held. Each data() call looks
 * its product up through at(), and a row outside the vector yields an empty value. low_stock()
 * decides both the warning sign in the stock column and the red text of the whole row, so the two
 * agree.
 */
#include "pos/product_list_model.h"

#include <QColor>

#include "app/builders.h"
#include "pos/products_card.h"
#include "selling/money.h"

namespace tarvelo::ui {

ProductListModel::ProductListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The model does not own the products: whoever passes the pointers must keep the products alive
// and in place until the next call.
void ProductListModel::set_rows(std::vector<const PosProduct*> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Null for any row outside the list, including the -1 that callers pass when nothing is
// highlighted.
const PosProduct* ProductListModel::at(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)];
}

int ProductListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProductListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

// With a reorder level of 10, a stock of 10 is low and 11 is not; with no level set, 5 is low and
// 6 is not.
bool low_stock(const PosProduct& product) {
    const Row& r = product.row;
    if (r.text("kind") == "Service")
        return false;
    double level = 5;
    // A missing, null or blank level keeps the default of 5, while a stored 0 counts as a level of
    // its own.
    if (r.has("reorder_level") && !r["reorder_level"].is_null() && !r.text("reorder_level").empty())
        level = r.num("reorder_level", 5);
    return r.num("stock_qty") <= level;
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const {
    const PosProduct* p = at(index.row());
    if (!p)
        return {};
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == 0)
                return QString::fromStdString(p->row.text("name"));
            if (index.column() == 1)
                return QString::fromStdString(whole_amount(p->row.num("selling_price")));
            return QString::fromStdString(shortest_number(p->row.num("stock_qty"))) +
                   (low_stock(*p) ? QString(" ⚠") : QString());
        case Qt::ToolTipRole:
            // The whole name, strength included, wherever a narrow column had to shorten it.
            if (index.column() == 0)
                return QString::fromStdString(p->row.text("name"));
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                           : Qt::AlignRight | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            if (low_stock(*p))
                return QColor("#C0392B");
            return {};
        case Qt::BackgroundRole:
            // Rows count from 0, so the second, fourth and sixth rows get the tint.
            if (index.row() % 2 == 1)
                return QColor(ZEBRA);
            return {};
        default:
            return {};
    }
}

QVariant ProductListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? QString("ITEM") : section == 1 ? QString("PRICE") : QString("STOCK");
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

}  // namespace tarvelo::ui
