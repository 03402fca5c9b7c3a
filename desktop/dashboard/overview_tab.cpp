/*
 * Lays out the dashboard's front page from a single reading of the figures: a row of five tiles,
 * two lists side by side, and the recent sales with a reprint button. The trade is looked up once
 * and handed to the query, the tiles and both lists, so they agree on what kind of business is
 * shown. Nothing here reads the figures again after the page is built. If the reading fails, one
 * red line of text takes the place of the whole page. Double-click and button both reprint through
 * the replaceable function from dashboard_reprint().
 */
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "dashboard/dashboard_page.h"
#include "printing/print_actions.h"
#include "reporting/dashboard.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// Muted colour for what needs no attention: a low-stock count of zero, and the text of voided
// sales.
constexpr const char* GREY = "#8A969C";
constexpr const char* PURPLE = "#5B4B8A";

// Chooses the five tiles for a trade, in display order. Counts go through QString::number and sums
// of money through qmoney, so a new tile must pick the one that fits its figure.
std::vector<Tile> tiles_for(DashboardTrade trade, const DashboardOverview& o) {
    switch (trade) {
        case DashboardTrade::Agency:
            return {{"Today's sales", qmoney(o.today_sales), GREEN},
                    {"Deposits today", qmoney(o.deposits_today), TEAL},
                    {"Withdrawals today", qmoney(o.withdrawals_today), DARK},
                    {"Commission today", qmoney(o.float_commission_today), PURPLE},
                    {"Cash drawer", qmoney(o.cash_drawer), DARK}};
        case DashboardTrade::Services:
            return {{"Today's sales", qmoney(o.today_sales), GREEN},
                    {"This month", qmoney(o.month_sales), TEAL},
                    {"Total revenue", qmoney(o.total_revenue), DARK},
                    {"Clients today", QString::number(o.clients_today), PURPLE},
                    {"Commission today", qmoney(o.commission_today), DARK}};
        // Retail leaves the switch for the return below, which also serves as the result for a
        // value that matches no case.
        case DashboardTrade::Retail:
            break;
    }
    // The last tile changes colour with its count: 0 is grey, and 1 or more is red.
    return {{"Today's sales", qmoney(o.today_sales), GREEN},
            {"This month", qmoney(o.month_sales), TEAL},
            {"Total POS revenue", qmoney(o.total_revenue), DARK},
            {"Active products", QString::number(o.active_products), PURPLE},
            {"Low-stock items", QString::number(o.low_stock_count), o.low_stock_count > 0 ? RED : GREY}};
}

// A titled list, eight rows high.
QTreeWidget* titled_list(QWidget* parent, QVBoxLayout* into, const QString& title, const std::vector<TreeColumn>& cols,
                         const QString& name) {
    into->addWidget(_sect(parent, title));
    auto* tree = _mktree(parent, cols, 8);
    tree->setObjectName(name);
    // The stretch lets the table, not its heading, take up spare height.
    into->addWidget(tree, 1);
    return tree;
}

// Builds the list that differs by trade: float accounts, today's staff or low stock. Each case
// fills its own table under its own object name, so code that looks a table up by name finds just
// the one for the current trade.
QWidget* left_list(QWidget* parent, DashboardTrade trade, const DashboardOverview& o) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    switch (trade) {
        case DashboardTrade::Agency: {
            auto* t = titled_list(w, v, "📱  Float balances",
                                  {{"account", "Account", 200}, {"kind", "Kind", 90}, {"balance", "Balance", 130}},
                                  "dash_floats");
            // Any kind other than exactly "cash" is shown as E-float.
            for (const auto& f : o.floats)
                tree_insert(t,
                            {qs(f.name), f.kind == "cash" ? QString("Cash") : QString("E-float"), qmoney(f.balance)});
            break;
        }
        case DashboardTrade::Services: {
            auto* t = titled_list(w, v, "💈  Staff today",
                                  {{"staff", "Staff", 160},
                                   {"clients", "Clients", 70},
                                   {"sales", "Sales", 120},
                                   {"commission", "Commission", 110}},
                                  "dash_staff");
            for (const auto& s : o.staff_today)
                tree_insert(t, {qs(s.person), QString::number(s.clients), qmoney(s.sales), qmoney(s.commission)});
            break;
        }
        case DashboardTrade::Retail: {
            auto* t = titled_list(w, v, "⚠️  Low-stock items",
                                  {{"product", "Product", 250},
                                   {"stock", "Stock", 80},
                                   {"reorder", "Reorder", 100},
                                   {"unit", "Unit", 70}},
                                  "dash_low_stock");
            for (const auto& l : o.low_stock) {
                auto* item = tree_insert(t, {qs(l.name), qnum(l.stock_qty), qnum(l.reorder_level), qs(l.unit)});
                // Every product here is low, so red in the stock column singles out those that
                // have run out: 0 or a negative quantity turns red, while 4 against a reorder
                // level of 10 keeps the normal colour.
                if (l.stock_qty <= 0)
                    item->setForeground(1, QColor(RED));
            }
            break;
        }
    }
    return w;
}

// Builds the best-seller list, which has the same columns and data field for every trade; only the
// heading changes, to mention services where they are sold.
QWidget* right_list(QWidget* parent, DashboardTrade trade, const DashboardOverview& o) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* t = titled_list(
        w, v, trade == DashboardTrade::Services ? "🏆  Top services & products" : "🏆  Top products by revenue",
        {{"product", "Product", 260}, {"revenue", "Revenue", 150}, {"units", "Units", 70}}, "dash_top");
    for (const auto& p : o.top)
        tree_insert(t, {qs(p.name), qmoney(p.revenue), qnum(p.qty)});
    return w;
}

}  // namespace

// Returns a reference to the one shared function, set to _reprint_selected on the first call.
// Assigning to it replaces what a reprint does on every overview page, including those already
// built, because the handlers look it up at each click.
std::function<void(QWidget*, QTreeWidget*)>& dashboard_reprint() {
    static std::function<void(QWidget*, QTreeWidget*)> reprint = _reprint_selected;
    return reprint;
}

QWidget* _dash_overview(App&, QWidget* parent) {
    auto* inner = _scrollable(parent);
    // The content widget sits in the scroll area's viewport, so its grandparent is the scroll area
    // itself. That outer widget must be named and returned; returning inner would hand the caller
    // the content without its scrolling frame.
    QWidget* area = inner->parentWidget()->parentWidget();
    area->setObjectName("dash_overview");
    auto* v = new QVBoxLayout(inner);
    v->setContentsMargins(4, 12, 12, 8);
    v->setSpacing(12);

    const DashboardTrade trade = dashboard_trade();
    DashboardOverview o;
    try {
        o = dashboard_overview(trade);
    } catch (const std::exception& e) {
        // Shown in the page instead of a message box, and the function returns before any tile or
        // list is made from empty figures.
        v->addWidget(label(inner, QString("Could not read the figures: %1").arg(e.what()), 10, false, RED));
        v->addStretch(1);
        return area;
    }

    auto* tiles = _kpi_row(inner, tiles_for(trade, o));
    tiles->setObjectName("dash_tiles");
    v->addWidget(tiles);

    auto* lists = new QHBoxLayout;
    lists->setSpacing(14);
    // Equal stretch factors split the width evenly between the two lists.
    lists->addWidget(left_list(inner, trade, o), 1);
    lists->addWidget(right_list(inner, trade, o), 1);
    v->addLayout(lists);

    v->addWidget(_sect(inner, "Recent sales  (double-click a row to reprint its receipt)"));
    auto* recent = _mktree(inner,
                           {{"ref", "Receipt", 170},
                            {"date", "Date", 130},
                            {"customer", "Customer", 200},
                            {"total", "Total", 130},
                            {"method", "Method", 140}},
                           7);
    recent->setObjectName("dash_recent");
    for (const auto& s : o.recent) {
        // The sale's id is passed along with the visible texts, since the columns themselves carry
        // just the receipt reference.
        auto* item = tree_insert(
            recent, {qs(s.sale_ref), qs(s.sale_date), qs(s.customer_name), qmoney(s.total), qs(s.payment_method)},
            QString::number(s.id));
        if (s.voided) {  // still listed so it can be reprinted, but plainly not a live sale
            for (int c = 0; c < recent->columnCount(); ++c)
                item->setForeground(c, QColor(GREY));
            item->setToolTip(0, "Voided");
        }
    }
    // The window is asked for at click time, because the page may not yet sit in its final window
    // while it is being built. The table is both the captured pointer and the context, so the
    // handler cannot outlive it.
    QObject::connect(recent, &QTreeWidget::itemDoubleClicked, recent,
                     [recent](QTreeWidgetItem*, int) { dashboard_reprint()(recent->window(), recent); });
    v->addWidget(recent);

    auto* row = new QHBoxLayout;
    FlatBtnOptions bold;
    bold.bold = true;
    auto* reprint = _flat_btn(
        inner, "🖨  Reprint selected receipt", [recent] { dashboard_reprint()(recent->window(), recent); }, TEAL,
        bold);
    reprint->setObjectName("dash_reprint");
    row->addWidget(reprint);
    row->addStretch(1);
    v->addLayout(row);
    // Takes the leftover height, so the button row stays directly below the table.
    v->addStretch(1);
    return area;
}

}  // namespace tarvelo::ui
