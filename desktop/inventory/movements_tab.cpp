/*
 * Lets a person correct a stock figure by hand and shows the movement log beneath the form.
 * Applying reads the fields, derives a request id from their contents, sends the adjustment under
 * that id and, on success, clears the quantity and notes and reads the log again. The request
 * memory is shared by all instances of the tab, so its three steps must stay in order: ask for the
 * id before sending, mark it lost when no answer comes, settle it once the adjustment went
 * through. The export reads the movements afresh instead of copying the table.
 */
#include "inventory/movements_tab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <map>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/same_request.h"
#include "app/seams.h"
#include "app/theme.h"
#include "connectivity/main_till_link.h"
#include "documents/doc_widgets.h"
#include "inventory/stock_take.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// An adjustment pressed again after a lost answer must reach the main till as the same request, even when the
// page was drawn again in between.
SameRequest& adjustment_request() {
    static SameRequest request;
    return request;
}

}  // namespace

MovementsTab::MovementsTab(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("movements_tab");
    auto* v = tab_column(this);

    auto* box = white_box(this, "adj_box", "Adjust stock (correction, write-off, transfer…)");
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    m_product = new QComboBox(box);
    m_product->setObjectName("adj_product");
    // Built as one model: tens of thousands of products would take seconds item by item.
    auto* items = new QStandardItemModel(m_product);
    const auto products = adjustable_products();
    // Names are counted in a first pass, so that the first of two namesakes gets its id as well.
    // Two products called Sugar with ids 7 and 12 show as Sugar (#7) and Sugar (#12), while a name
    // used once stays bare.
    std::map<std::string, int> seen;
    for (const auto& p : products)
        ++seen[p.text("name")];
    QList<QStandardItem*> column;
    column.reserve(static_cast<qsizetype>(products.size()));
    for (const auto& p : products) {
        // Two products may share a name: the id tells them apart, and the adjustment goes by id.
        QString shown = qs(p.text("name"));
        if (seen[p.text("name")] > 1)
            shown += QString(" (#%1)").arg(p.integer("id"));
        auto* item = new QStandardItem(shown);
        // The id travels with the item under UserRole; _apply_adjustment reads it back from there
        // and never parses the shown text.
        item->setData(QVariant::fromValue<qint64>(p.integer("id")), Qt::UserRole);
        item->setEditable(false);
        column.append(item);
    }
    items->appendColumn(column);
    m_product->setModel(items);
    // With uniform sizes the popup measures one item and reuses the result, instead of measuring
    // each of a very long list.
    if (auto* list = qobject_cast<QListView*>(m_product->view()))
        list->setUniformItemSizes(true);
    m_product->setMaxVisibleItems(18);
    m_type = new QComboBox(box);
    m_type->setObjectName("adj_type");
    for (auto t : ADJUSTMENT_TYPES)
        m_type->addItem(qs(t));
    m_qty = new QLineEdit(box);
    m_qty->setObjectName("adj_qty");
    m_notes = new QLineEdit(box);
    m_notes->setObjectName("adj_notes");
    grid_field(grid, 0, 0, "Product", m_product);
    grid_field(grid, 0, 1, "Type", m_type);
    grid_field(grid, 0, 2, "Qty (+/-)", m_qty);
    grid_field(grid, 0, 3, "Notes / ref", m_notes);
    FlatBtnOptions bold;
    bold.bold = true;
    auto* apply = _flat_btn(
        box, "Apply adjustment", [this] { _apply_adjustment(); }, TEAL, bold);
    apply->setObjectName("adj_apply");
    grid->addWidget(apply, 1, 4, Qt::AlignLeft | Qt::AlignBottom);
    grid->setColumnStretch(0, 3);
    for (int c = 1; c < 4; ++c)
        grid->setColumnStretch(c, 2);
    box_layout(box)->addLayout(grid);
    v->addWidget(box);
    connect(m_qty, &QLineEdit::returnPressed, this, [this] { _apply_adjustment(); });

    v->addWidget(label(this, "Stock movement log", 11, true));
    m_log = _mktree(this,
                    {{"date", "Date", 110},
                     {"product", "Product", 260},
                     {"type", "Type", 170},
                     {"qty", "Qty", 80},
                     {"notes", "Notes", 260}},
                    12);
    m_log->setObjectName("movements_table");
    v->addWidget(m_log, 1);

    auto* bar = new QHBoxLayout;
    auto* export_csv = _flat_btn(
        this, "⬇  Export movements (CSV)", [this] { _export(); }, TEAL, bold);
    export_csv->setObjectName("movements_export");
    bar->addWidget(export_csv);
    bar->addStretch(1);
    v->addLayout(bar);
    refresh_log();
}

void MovementsTab::refresh_log() {
    try {
        // The table is emptied before the movements are read, so a failed read leaves it empty or
        // partly filled behind the error message.
        m_log->clear();
        for (const auto& m : stock_movements(300))
            tree_insert(m_log,
                        {qs(m.text("adj_date")), qs(m.text("product_name")), qs(m.text("adj_type")),
                         qs(signed_quantity(m.num("qty"))), qs(m.text("notes"))},
                        QString::number(m.integer("id")));
        fit_columns(m_log);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

void MovementsTab::_apply_adjustment() {
    // The index is -1 when there are no products to choose from; there is then no id to adjust.
    if (m_product->currentIndex() < 0)
        return;
    const auto id = m_product->currentData(Qt::UserRole).value<qint64>();
    // Thousands commas allowed; an empty or unreadable quantity reads 0, and 0 does nothing.
    const double qty = typed_amount(m_qty->text()).value_or(0.0);
    if (qty == 0)
        return;
    const std::string type = m_type->currentText().toStdString(), notes = m_notes->text().toStdString();
    // The key holds everything that makes this adjustment what it is: product, quantity, type and
    // notes. Changing one of them gives another key and so counts as a new adjustment, while
    // pressing again with the fields untouched gives the same key.
    const std::string key = std::to_string(id) + ' ' + shortest_number(qty) + ' ' + type + '\n' + notes;
    const std::string rid = adjustment_request().id_for(key);
    try {
        // The id is in force for this one call: the guard is destroyed when the try block is left,
        // also by an exception.
        ScopedRequestId same_adjustment(rid);
        adjust_stock(id, qty, type, notes, m_app->user ? m_app->user->username : std::string());
    } catch (const MainTillNoAnswer& e) {
        // No answer does not tell whether the adjustment was stored. The id is therefore
        // remembered under the key, and the fields keep their text so that the next press builds
        // the same key.
        adjustment_request().lost(key, e.rid);
        seams().warn(this, QString::fromUtf8(e.what()) +
                               "\n\nWhen the main till answers again, press Apply adjustment without changing "
                               "it: it is applied only once.");
        return;
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    // Reached only when the adjustment went through. Settling comes before the log is read, so a
    // failing log cannot leave a finished request open.
    adjustment_request().settled();
    m_qty->clear();
    m_notes->clear();
    refresh_log();
}

void MovementsTab::_export() {
    try {
        std::vector<QStringList> rows;
        for (const auto& m : stock_movements(0))
            rows.push_back({qs(m.text("adj_date")), qs(m.text("product_name")), qs(m.text("adj_type")),
                            qs(quantity_text(m.num("qty"))), qs(m.text("notes"))});
        _export_csv(this, {"date", "product", "type", "qty", "notes"}, rows, "stock_movements.csv");
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

}  // namespace tarvelo::ui
