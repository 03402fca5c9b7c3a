/*
 * Serves the products to a table view through three lists: the rows as read, their case-folded
 * names at the same positions, and the positions that pass the filter. A row number from the view
 * always goes through the third list to reach the first. Reloading or filtering rebuilds that
 * third list inside a model reset, except when a reload finds the same products, which only swaps
 * the rows.
 */
#include "inventory/label_products_model.h"

#include <QColor>
#include <algorithm>

#include "app/qtext.h"
#include "foundation/text.h"
#include "inventory/barcodes.h"
#include "inventory/name_filter.h"

namespace tarvelo::ui {

LabelProductsModel::LabelProductsModel(QObject* parent) : QAbstractTableModel(parent) {
    reload();
}

void LabelProductsModel::reload() {
    auto fresh = label_products();
    // The same products in the same order (codes given, prices changed): the rows change in place and the
    // view keeps its selection and scroll position.
    const bool same = fresh.size() == m_rows.size() &&
                      std::equal(fresh.begin(), fresh.end(), m_rows.begin(), [](const Row& a, const Row& b) {
                          return a.integer("id") == b.integer("id") && a.text("name") == b.text("name");
                      });
    // Ids and names agree position by position, so the folded names and the visible positions
    // still fit the fresh rows and are not rebuilt.
    if (same) {
        m_rows = std::move(fresh);
        // With no visible row the last index would be row -1, which is invalid, so nothing is
        // announced.
        if (!m_visible.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(fresh);
    m_folded.clear();
    m_folded.reserve(m_rows.size());
    for (const auto& r : m_rows)
        m_folded.push_back(qs(r.text("name")).toCaseFolded());
    // The filter typed earlier is applied again, so a reload does not bring hidden rows back.
    m_visible = rows_matching(m_folded, m_filter);
    endResetModel();
}

void LabelProductsModel::set_filter(const QString& typed) {
    beginResetModel();
    m_filter = typed;
    m_visible = rows_matching(m_folded, m_filter);
    endResetModel();
}

std::int64_t LabelProductsModel::product_id(int r) const {
    return row(r).integer("id");
}

std::vector<Row> LabelProductsModel::visible_rows() const {
    std::vector<Row> out;
    out.reserve(m_visible.size());
    for (int i : m_visible)
        out.push_back(m_rows[static_cast<std::size_t>(i)]);
    return out;
}

int LabelProductsModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows: a valid parent must report 0.
    return parent.isValid() ? 0 : static_cast<int>(m_visible.size());
}

int LabelProductsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant LabelProductsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The view's row is a position in the filtered list: with visible positions 4 and 9, row 1
    // shows product row 9.
    const Row& r = row(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0:
                return qs(r.text("name"));
            case 1: {
                // A code made only of blanks counts as none; the grey colour below uses the same
                // trimmed test.
                const std::string code = trim(r.text("sku"));
                return code.empty() ? QString("— none yet —") : qs(code);
            }
            case 2:
                return qs(whole_amount(r.num("selling_price")));
            case 3:
                return qnum(r.num("stock_qty"));
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() >= 2)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && index.column() == 1 && trim(r.text("sku")).empty())
        return QColor("#888888");
    if (role == Qt::BackgroundRole && index.row() % 2 == 1)
        return QColor("#EEF6F4");
    return {};
}

QVariant LabelProductsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        static const char* titles[] = {"Product", "Barcode", "Price", "Stock"};
        return section >= 0 && section < 4 ? QString(titles[section]) : QVariant();
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant((section >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

}  // namespace tarvelo::ui
