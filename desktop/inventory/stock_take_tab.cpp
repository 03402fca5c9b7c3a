/*
 * Shows the stock-take list and applies the typed counts as one batch. Typing goes through the
 * model into the process-wide pending map, and _apply reads that map, not the table, so counts
 * hidden by the filter are included. Each batch is sent under a request id tied to its contents.
 * Counts leave the map only after the batch has been applied.
 */
#include "inventory/stock_take_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/same_request.h"
#include "app/seams.h"
#include "connectivity/main_till_link.h"
#include "inventory/stock_take.h"
#include "inventory/stock_take_model.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// Kept for the life of the program, as the typed counts are: a count applied again after a lost answer must
// reach the main till as the same request, whenever it is pressed.
SameRequest& stock_take_request() {
    static SameRequest request;
    return request;
}

// Describes a batch as text, so that equal batches give equal keys: product 7 counted as 12
// against a figure of 10 adds "7 12 10;", with "-" standing in when no figure was seen. _apply
// gathers from a map sorted by id, so the order typed makes no difference.
std::string counts_key(const std::vector<StockCount>& counts) {
    std::string key;
    for (const auto& c : counts)
        key += std::to_string(c.product_id) + ' ' + shortest_number(c.counted) + ' ' +
               (c.seen ? shortest_number(*c.seen) : std::string("-")) + ';';
    return key;
}

}  // namespace

StockTakeTab::StockTakeTab(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("stocktake_tab");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);
    auto* intro = label(this,
                        "Physical stock count - type the counted quantity for the products you counted, then Apply. "
                        "Blank rows are left unchanged. Differences are logged.",
                        10);
    intro->setWordWrap(true);
    v->addWidget(intro);

    // 50,000 products do not fit a scroll: a filter narrows the list, counts typed elsewhere stay.
    auto* find_row = new QHBoxLayout;
    find_row->addWidget(label(this, "Filter:", 10));
    m_filter = new QLineEdit(this);
    m_filter->setObjectName("stocktake_filter");
    m_filter->setPlaceholderText("Type part of a product name");
    m_filter->setClearButtonEnabled(true);
    find_row->addWidget(m_filter, 1);
    v->addLayout(find_row);

    // The model works on the shared map, so a rebuilt tab shows the counts typed in the earlier
    // one.
    m_model = new StockTakeModel(pending_stock_counts(), this);
    m_table = new QTableView(this);
    m_table->setObjectName("stocktake_table");
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    // Row height follows the font: a 16 pixel font height gives 28.8, cut to 28.
    m_table->verticalHeader()->setDefaultSectionSize(static_cast<int>(m_table->fontMetrics().height() * 1.8));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // These triggers include a change of current cell, so moving to a Counted cell opens its
    // editor. The other columns are not marked editable by the model.
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(StockTakeModel::NAME, QHeaderView::Stretch);
    m_table->horizontalHeader()->resizeSection(StockTakeModel::SYSTEM, 150);
    m_table->horizontalHeader()->resizeSection(StockTakeModel::COUNTED, 130);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    v->addWidget(m_table, 1);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& t) { m_model->set_filter(t); });

    auto* bar = new QHBoxLayout;
    auto* apply = primary_button(this, "✅  Apply stock-take");
    apply->setObjectName("stocktake_apply");
    connect(apply, &QPushButton::clicked, this, [this] { _apply(); });
    bar->addWidget(apply);
    bar->addStretch(1);
    v->addLayout(bar);
}

void StockTakeTab::_apply() {
    // A count still in its editor counts too: closing the editor hands it to the model.
    if (const auto at = m_table->currentIndex(); at.isValid() && at.column() == StockTakeModel::COUNTED)
        m_table->setCurrentIndex(at.siblingAtColumn(StockTakeModel::NAME));
    std::vector<StockCount> counts;
    std::vector<std::int64_t> used;
    // A count whose product is no longer in the list is passed over but stays in the map.
    for (const auto& [id, pending] : pending_stock_counts()) {
        const QString text = pending.text.trimmed();
        if (text.isEmpty() || !m_model->system_figure(id))
            continue;
        // Thousands commas allowed, as in every quantity field; anything else that is no number is skipped.
        auto figure = typed_amount(text);
        if (!figure)
            continue;
        counts.push_back({id, *figure, pending.seen});
        // Remembers which counts really went into the batch, since skipped ones must not be erased
        // later.
        used.push_back(id);
    }
    if (counts.empty()) {
        seams().info(this, "Type at least one counted quantity.");
        return;
    }
    if (!seams().ask_yes_no(this, QString("Apply stock-take to %1 product(s)? Stock will be set to the counted "
                                          "figures.")
                                      .arg(counts.size())))
        return;
    int changed = 0;
    const std::string key = counts_key(counts);
    // The id is fetched by the batch's key, so changing a count, or the figure it was typed
    // against, changes the key as well.
    const std::string rid = stock_take_request().id_for(key);
    try {
        // The id is in force only for this block, which must therefore enclose the call that
        // applies the counts.
        ScopedRequestId same_count(rid);
        // The user name is empty when nobody is signed in.
        changed = apply_stock_take(counts, m_app->user ? m_app->user->username : std::string());
    } catch (const MainTillNoAnswer& e) {
        // No answer does not tell whether the counts were applied, so the key and the id that was
        // sent are noted for the next press. This handler stands before the general one because
        // handlers are tried in order.
        stock_take_request().lost(key, e.rid);
        seams().warn(this, QString::fromUtf8(e.what()) +
                               "\n\nThe counts are kept. When the main till answers again, press Apply "
                               "stock-take without changing them: they are applied only once.");
        return;
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    // The request is closed only on success; both failure paths return earlier and leave the
    // pending counts alone.
    stock_take_request().settled();
    // Erasing by id keeps entries that were skipped, such as text that is no number, so they can
    // still be corrected.
    for (auto id : used)
        pending_stock_counts().erase(id);
    seams().info(this, QString("Stock-take applied. %1 product(s) adjusted.").arg(changed));
    // Redrawing comes after the erasing, so a list built now no longer shows the applied counts.
    m_app->_rerender("inventory");
}

}  // namespace tarvelo::ui
