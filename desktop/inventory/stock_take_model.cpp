/*
 * Feeds the stock-take table from two sources: product rows read afresh by reload, and typed
 * counts held in a map outside the model. A filter changes only the list of visible row numbers,
 * which item() turns into positions in the full list. Editing writes straight to the map by
 * product id, so counts survive both filtering and reloading.
 */
#include "inventory/stock_take_model.h"

#include <QColor>
#include <QFont>

#include "app/qtext.h"
#include "inventory/name_filter.h"
#include "inventory/products.h"
#include "printing/text_cells.h"

namespace tarvelo::ui {

std::map<std::int64_t, PendingCount>& pending_stock_counts() {
    static std::map<std::int64_t, PendingCount> counts;
    return counts;
}

// The map is held by reference and must outlive the model.
StockTakeModel::StockTakeModel(std::map<std::int64_t, PendingCount>& counts, QObject* parent)
    : QAbstractTableModel(parent), m_counts(counts) {
    reload();
}

void StockTakeModel::reload() {
    // The views are told of the reset before the lists change, since old indexes mean nothing once
    // rows are replaced.
    beginResetModel();
    m_items.clear();
    m_folded.clear();
    m_by_id.clear();
    const auto rows = product_list();
    m_items.reserve(rows.size());
    m_folded.reserve(rows.size());
    for (const auto& r : rows) {
        const double stock = r.num("stock_qty");
        const std::string unit = r.text("unit");
        Item it{r.integer("id"), qs(take_chars(r.text("name"), 42)),
                qnum(stock) + (unit.empty() ? QString() : " " + qs(unit)), stock};
        // The position is noted before the item is added, when the list's size is still the index
        // the item will get.
        m_by_id[it.id] = m_items.size();
        // The filter works on the whole name, not the shortened one on display. This list must
        // stay in step with m_items, because a match is a position in both.
        m_folded.push_back(qs(r.text("name")).toCaseFolded());
        m_items.push_back(std::move(it));
    }
    // If positions 4 and 9 match, the table has two rows, and row 1 shows item 9.
    m_visible = rows_matching(m_folded, m_filter);
    endResetModel();
}

void StockTakeModel::set_filter(const QString& typed) {
    beginResetModel();
    m_filter = typed;
    m_visible = rows_matching(m_folded, m_filter);
    endResetModel();
}

// The row counts visible rows and is not checked, so it must be from 0 up to visible_count() - 1.
std::int64_t StockTakeModel::product_id(int row) const {
    return item(row).id;
}

std::optional<double> StockTakeModel::system_figure(std::int64_t id) const {
    // Looks through the full list, so a product hidden by the filter still has its figure.
    auto it = m_by_id.find(id);
    if (it == m_by_id.end())
        return std::nullopt;
    return m_items[it->second].stock;
}

int StockTakeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : visible_count();
}

int StockTakeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant StockTakeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= visible_count())
        return {};
    const Item& it = item(index.row());
    // The edit role gives the same text as the display, so an editor opens on the count already
    // typed.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
            case NAME:
                return it.name;
            case SYSTEM:
                return it.system;
            case COUNTED: {
                auto c = m_counts.find(it.id);
                return c == m_counts.end() ? QString() : c->second.text;
            }
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() != NAME)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole) {
        if (index.column() == COUNTED)
            return QColor("#FFFDF2");
        if (index.row() % 2 == 1)
            return QColor("#EEF6F4");
    }
    if (role == Qt::FontRole && index.column() == COUNTED) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

QVariant StockTakeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* titles[] = {"Product", "System", "Counted"};
    return section >= 0 && section < 3 ? QString(titles[section]) : QVariant();
}

Qt::ItemFlags StockTakeModel::flags(const QModelIndex& index) const {
    auto f = QAbstractTableModel::flags(index);
    if (index.column() == COUNTED)
        f |= Qt::ItemIsEditable;
    return f;
}

bool StockTakeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // An invalid index has column -1, so the column test turns it away too.
    if (role != Qt::EditRole || index.column() != COUNTED || index.row() >= visible_count())
        return false;
    const Item& it = item(index.row());
    const QString text = value.toString();
    // Blanking the cell withdraws the count. Other text is kept as typed, without a check here
    // that it is a number.
    if (text.trimmed().isEmpty())
        m_counts.erase(it.id);
    else
        // The figure on screen as the count is typed: what sells after this stays sold when it is applied.
        m_counts[it.id] = PendingCount{text, it.stock};
    emit dataChanged(index, index);
    return true;
}

}  // namespace tarvelo::ui
