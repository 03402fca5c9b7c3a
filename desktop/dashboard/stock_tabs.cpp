/*
 * Builds two stock reports, each queried once while its widget is made and not refreshed
 * afterwards. The valuation tab turns one InventoryValuation into headline figures, a table and a
 * parallel set of CSV rows. The alerts tab stacks several tables in a scroll area, each made by
 * section() and then filled from its own query. Query failures are shown through the dialog seams,
 * and both builders still return a usable widget.
 */
#include "dashboard/stock_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "dashboard/report_widgets.h"
#include "foundation/trades.h"
#include "inventory/stock_analytics.h"
#include "reporting/report_figures.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// A product without a unit shows the bare number, with no trailing space.
QString with_unit(double qty, const std::string& unit) {
    return unit.empty() ? qnum(qty) : qnum(qty) + " " + qs(unit);
}

// Appends the heading and then the table to `v`; the restock note below depends on the table being
// the last item.
QTreeWidget* section(QWidget* parent, QVBoxLayout* v, const QString& title, const QString& name,
                     const std::vector<TreeColumn>& columns, int height) {
    v->addWidget(_sect(parent, title));
    auto* tree = _mktree(parent, columns, height);
    tree->setObjectName(name);
    v->addWidget(tree);
    return tree;
}

}  // namespace

QWidget* _rep_inventory(App&, QWidget* parent) {
    auto* tab = new QWidget(parent);
    tab->setObjectName("rep_inventory");
    auto* v = new QVBoxLayout(tab);
    v->setContentsMargins(12, 8, 12, 8);
    // If the query throws, `iv` keeps its default value and the tab is still built, with an empty
    // table under the figures.
    InventoryValuation iv;
    try {
        iv = inventory_valuation();
    } catch (const std::exception& e) {
        seams().error(tab, e.what());
    }
    const auto m = money_format();
    v->addWidget(_kpi_row(tab, {{"Stock at cost", m(iv.at_cost), DARK},
                                {"Stock at selling", m(iv.at_selling), TEAL},
                                {"Potential gross profit", m(iv.potential_profit), GREEN}}));
    auto* tree = _mktree(tab,
                         {{"product", "Product", 285},
                          {"category", "Category", 155},
                          {"stock", "Stock", 90},
                          {"cost", "Cost", 115},
                          {"sell", "Sell", 115},
                          {"cost_value", "Cost value", 145},
                          {"sell_value", "Sell value", 145},
                          {"margin", "Margin%", 105}},
                         11);
    tree->setObjectName("inventory_table");
    // The CSV rows are built beside the table rows and not read back from the tree, because they
    // differ: they carry the unit, and their amounts use amount_text where the table shows whole
    // amounts.
    std::vector<QStringList> csv;
    csv.reserve(iv.rows.size());
    QList<QTreeWidgetItem*> items;
    for (const auto& r : iv.rows) {
        auto* item = new QTreeWidgetItem(
            QStringList{qs(r.name), qs(r.category), qnum(r.stock), qs(whole_amount(r.cost)), qs(whole_amount(r.sell)),
                        qs(whole_amount(r.cost_value)), qs(whole_amount(r.sell_value)), qnum(r.margin_pct) + "%"});
        // items.size() is still the index of this row, so the second, fourth and so on are shaded.
        // The 8 is the number of columns declared above and must change with them.
        if (items.size() % 2 == 1)
            for (int c = 0; c < 8; ++c)
                item->setBackground(c, QColor(ZEBRA));
        items.push_back(item);
        // The order of these nine values must match the heading list given to _export_csv below.
        csv.push_back({qs(r.name), qs(r.category), qs(r.unit), qs(quantity_text(r.stock)), qs(amount_text(r.cost)),
                       qs(amount_text(r.sell)), qs(amount_text(r.cost_value)), qs(amount_text(r.sell_value)),
                       qnum(r.margin_pct)});
    }
    // The rows go in with one call, so the tree is updated once and not per product.
    tree->addTopLevelItems(items);
    v->addWidget(tree, 1);
    auto* buttons = new QHBoxLayout;
    FlatBtnOptions bold;
    bold.bold = true;
    // The handler holds its own copy of the rows, since the local vector is gone by the time of a
    // click. The export therefore has the figures from when the tab was built.
    auto* b = _flat_btn(
        tab, "⬇  Export inventory (CSV)",
        [tab, csv] {
            _export_csv(tab,
                        {"name", "category", "unit", "stock_qty", "cost_price", "selling_price", "cost_value",
                         "sell_value", "margin_pct"},
                        csv, "inventory_report.csv");
        },
        DARK, bold);
    b->setObjectName("inventory_csv");
    buttons->addWidget(b);
    buttons->addStretch(1);
    v->addLayout(buttons);
    return tab;
}

QWidget* _rep_alerts(App&, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName("rep_alerts");
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = _scrollable(holder);
    // _scrollable returns the content widget; its parent is the viewport and the next one up is
    // the scroll area, which is what the layout must hold.
    outer->addWidget(inner->parentWidget()->parentWidget());
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(12, 8, 12, 8);
    v->setSpacing(4);
    // One try covers all the sections. Each table is added before its query runs, so a failure
    // leaves that table empty or part filled, keeps the ones above it and skips those below.
    try {
        auto* guide = section(inner, v, "Restock guide - average monthly consumption (AMC)", "alerts_restock",
                              {{"product", "Product", 285},
                               {"amc", "AMC / month", 130},
                               {"stock", "In stock", 130},
                               {"mos", "Months of stock", 155},
                               {"order", "Suggested order", 155}},
                              9);
        auto* note = label(inner,
                           "AMC is what you sell per month, averaged over the last 3 months. Suggested order tops "
                           "each product up to 2 months of stock.",
                           9, false, "#777");
        note->setWordWrap(true);
        // Puts the note between heading and table: with the heading at 0 and the table at 1,
        // count() - 1 is 1, and the table moves to 2.
        v->insertWidget(v->count() - 1, note);
        // Special values get words or blanks: zero consumption reads "no sales", an unset number
        // of months "-", and a zero suggestion stays empty so that real orders stand out.
        for (const auto& r : amc_restock())
            tree_insert(guide,
                        {qs(r.name), r.amc == 0 ? QString("no sales") : qnum(r.amc), with_unit(r.stock_qty, r.unit),
                         r.mos ? qnum(*r.mos) : QString("-"), r.suggest == 0 ? QString() : QString::number(r.suggest)});
        // Trades without the expiry feature get no expiry section at all, and its query is not
        // run.
        const auto flags = features();
        if (flags.count("expiry") && flags.at("expiry")) {
            auto* exp =
                section(inner, v, "Expiring soon (next 30 days)", "alerts_expiring",
                        {{"product", "Product", 285}, {"expiry", "Expiry", 145}, {"stock", "In stock", 130}}, 6);
            // The 30 days here are also written in the section heading, as are the 60 days of the
            // dead stock query; change each pair together.
            for (const auto& r : expiring_soon(30))
                tree_insert(exp, {qs(r.text("name")), qs(r.text("expiry_date")),
                                  with_unit(r.num("stock_qty"), r.text("unit"))});
        }
        auto* low =
            section(inner, v, "To re-order now (at/below reorder level)", "alerts_reorder",
                    {{"product", "Product", 285}, {"stock", "In stock", 130}, {"level", "Reorder level", 145}}, 6);
        for (const auto& r : reorder_list())
            tree_insert(
                low, {qs(r.text("name")), with_unit(r.num("stock_qty"), r.text("unit")), qnum(r.num("reorder_level"))});
        auto* dead = section(inner, v, "Dead stock (no sale in 60 days)", "alerts_dead",
                             {{"product", "Product", 285}, {"stock", "In stock", 130}, {"last", "Last sold", 145}}, 6);
        // A null last_sold means no recorded sale, so it is tested before the value is read as
        // text.
        for (const auto& r : dead_stock(60))
            tree_insert(dead, {qs(r.text("name")), qnum(r.num("stock_qty")),
                               r["last_sold"].is_null() ? QString("never") : qs(r.text("last_sold"))});
    } catch (const std::exception& e) {
        seams().error(holder, e.what());
    }
    // Added even after a failure, to keep the sections at the top when they do not fill the
    // height.
    v->addStretch(1);
    return holder;
}

}  // namespace tarvelo::ui
