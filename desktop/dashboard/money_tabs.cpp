/*
 * Builds three money reports as notebook pages: a profit-and-loss statement read once as its page
 * is made, and two period reports that can be run again. The period reports share one cycle. The
 * constructor makes a date bar running from the first of the month to today, then the widgets, and
 * finally calls refresh, which the button also calls. Refresh empties the table, checks the dates,
 * queries, and fills the table and its total line. Query errors go to the user through
 * seams().error instead of leaving the page.
 */
#include "dashboard/money_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "dashboard/report_widgets.h"
#include "foundation/clock.h"
#include "printing/print_actions.h"
#include "reporting/dayend.h"
#include "reporting/report_dates.h"
#include "reporting/report_figures.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// Gives a page its object name and the margins and spacing shared by the tabs here. The layout
// installs itself on the widget, and Qt allows one layout per widget, so call this once per tab
// and add everything else to the layout it returns.
QVBoxLayout* tab_layout(QWidget* tab, const QString& name) {
    tab->setObjectName(name);
    auto* v = new QVBoxLayout(tab);
    v->setContentsMargins(12, 8, 12, 8);
    v->setSpacing(6);
    return v;
}

// Makes a bold button with an object name by which it can be found. The command is moved into the
// button, so whatever it captures must live as long as the button can be clicked.
FlatButton* action(QWidget* parent, const QString& name, const QString& text, std::function<void()> command,
                   const QString& colour = DARK) {
    FlatBtnOptions bold;
    bold.bold = true;
    auto* b = _flat_btn(parent, text, std::move(command), colour, bold);
    b->setObjectName(name);
    return b;
}

// Period list of sales. Refresh fills both the table and m_rows from one query; reprinting works
// from the table's selection, while the CSV export works from m_rows.
class SalesTab : public QWidget {
public:
    explicit SalesTab(QWidget* parent) : QWidget(parent) {
        auto* v = tab_layout(this, "rep_sales");
        const std::string today = today_iso();
        m_bar = date_bar(this, "sales", first_of_month(today), today);
        bar_button(
            this, m_bar.row, "sales_apply", "Apply", [this] { refresh(); }, true);
        m_total = banner(this, "sales_total");
        m_bar.row->addSpacing(16);
        m_bar.row->addWidget(m_total);
        m_bar.row->addStretch(1);
        v->addLayout(m_bar.row);
        m_tree = _mktree(this,
                         {{"date", "Date", 130},
                          {"receipt", "Receipt", 195},
                          {"customer", "Customer", 210},
                          {"total", "Total", 155},
                          {"method", "Method", 170},
                          {"served", "Served by", 155}},
                         12);
        m_tree->setObjectName("sales_table");
        // The clicked item is ignored, because the reprint takes the tree and works from its
        // selection, just as the button below does. Passing this as context ends the connection
        // with the tab.
        connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { _reprint_selected(this, m_tree); });
        v->addWidget(m_tree, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(action(
            this, "sales_reprint", "🖨  Reprint selected receipt", [this] { _reprint_selected(this, m_tree); },
            TEAL));
        buttons->addWidget(action(this, "sales_csv", "⬇  Export sales (CSV)", [this] { export_csv(); }));
        buttons->addStretch(1);
        v->addLayout(buttons);
        v->addWidget(label(this, "Tip: double-click any sale to reprint its receipt.", 9, false, "#777"));
        // Must come last: refresh uses the date bar, the total label and the table, which are null
        // or empty until the lines above have run.
        refresh();
    }

private:
    void refresh() {
        // The table and m_rows are emptied together before anything can fail, so after a bad
        // period or a failed query there are no rows of the previous period left to show or
        // export.
        m_tree->clear();
        m_rows.clear();
        const auto period = period_or_warn(this, m_bar);
        if (!period) {
            m_total->setText("Sales in period: -");
            return;
        }
        try {
            m_rows = sales_list(period->first, period->second);
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        // One formatter serves all the rows and the total, so they are written alike.
        const auto m = money_format();
        double total = 0;
        // Thousands of rows in a busy month: filled in one go, not row by row through the model's signals.
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(m_rows.size()));
        for (const auto& r : m_rows) {
            total += r.total;
            auto* item = new QTreeWidgetItem(QStringList{qs(r.sale_date), qs(r.sale_ref), qs(r.customer_name),
                                                         m(r.total), qs(r.payment_method), qs(r.served_by)});
            // The sale's id travels with its row as text under UserRole in column 0, because the
            // visible columns show just the receipt reference.
            item->setData(0, Qt::UserRole, QString::number(r.id));
            // The size is read before the item is appended, so it equals the row's index: the
            // first row (0) stays plain, the second (1) is shaded, the third (2) is plain again.
            if (items.size() % 2 == 1)
                for (int c = 0; c < 6; ++c)
                    item->setBackground(c, QColor(ZEBRA));
            items.push_back(item);
        }
        // The tree takes ownership of the items here, and its clear() deletes them at the next
        // refresh.
        m_tree->addTopLevelItems(items);
        m_total->setText("Sales in period: " + m(total));
    }

    // Writes the rows of the last refresh from the data itself, passing totals through amount_text
    // instead of the money format shown in the table. The column order must match the heading list
    // below.
    void export_csv() {
        std::vector<QStringList> rows;
        rows.reserve(m_rows.size());
        for (const auto& r : m_rows)
            rows.push_back({qs(r.sale_date), qs(r.sale_ref), qs(r.customer_name), qs(amount_text(r.total)),
                            qs(r.payment_method), qs(r.served_by)});
        // The dates in the file name come from the two fields: 2025-01-01 and 2025-01-31 give
        // sales_2025-01-01_2025-01-31.csv.
        _export_csv(this, {"date", "receipt", "customer", "total", "method", "served_by"}, rows,
                    "sales_" + m_bar.from->text() + "_" + m_bar.to->text() + ".csv");
    }

    DateBar m_bar;
    QLabel* m_total = nullptr;
    QTreeWidget* m_tree = nullptr;
    // Rows behind the table, in the same order; empty after a refresh that did not succeed.
    std::vector<SaleListRow> m_rows;
};

// Period list of mobile-money sales with a total per provider. Unlike the sales tab it keeps no
// copy of the rows, so the export is taken from the table, with amounts and dashes as displayed.
class MomoTab : public QWidget {
public:
    explicit MomoTab(QWidget* parent) : QWidget(parent) {
        auto* v = tab_layout(this, "rep_momo");
        const std::string today = today_iso();
        m_bar = date_bar(this, "momo", first_of_month(today), today);
        bar_button(
            this, m_bar.row, "momo_show", "Show", [this] { refresh(); }, true);
        m_bar.row->addStretch(1);
        v->addLayout(m_bar.row);
        m_total = banner(this, "momo_total");
        v->addWidget(m_total);
        m_tree = _mktree(this,
                         {{"receipt", "Receipt", 195},
                          {"date", "Date", 130},
                          {"provider", "Provider", 170},
                          {"ref", "MoMo reference", 210},
                          {"amount", "Amount", 155},
                          {"cashier", "Cashier", 155}},
                         12);
        m_tree->setObjectName("momo_table");
        v->addWidget(m_tree, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(action(this, "momo_csv", "⬇  Export (CSV)", [this] {
            _export_csv(this, headings(m_tree), shown_rows(m_tree), "mobile_money.csv");
        }));
        buttons->addStretch(1);
        v->addLayout(buttons);
        refresh();
    }

private:
    void refresh() {
        m_tree->clear();
        const auto period = period_or_warn(this, m_bar);
        if (!period) {
            m_total->clear();
            return;
        }
        MomoReport r;
        try {
            r = momo_report(period->first, period->second);
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        const auto m = money_format();
        QStringList providers;
        // Each provider becomes its name followed by its sum, and the parts are joined by two
        // spaces: sums of 300 for A and 200 for B read "(A 300  B 200)", apart from the money
        // format.
        for (const auto& [provider, sum] : r.by_provider)
            providers << qs(provider) + " " + m(sum);
        // Both values go in through a single arg call, so a percent sign inside a provider's name
        // is not taken for a placeholder.
        m_total->setText(QString("Total mobile money: %1    (%2)").arg(m(r.total), providers.join("  ")));
        // Provider, reference and cashier may be blank and then show as "-"; receipt and date are
        // written as they come.
        const auto dash = [](const std::string& s) { return s.empty() ? QString("-") : qs(s); };
        for (const auto& row : r.rows)
            tree_insert(m_tree, {qs(row.text("sale_ref")), qs(row.text("sale_date")), dash(row.text("momo_provider")),
                                 dash(row.text("momo_ref")), m(row.num("total")), dash(row.text("served_by"))});
    }

    DateBar m_bar;
    QLabel* m_total = nullptr;
    QTreeWidget* m_tree = nullptr;
};

}  // namespace

QWidget* _rep_pl(App&, QWidget* parent) {
    auto* tab = new QWidget(parent);
    auto* v = tab_layout(tab, "rep_pl");
    v->addWidget(label(tab, "Profit & Loss summary", 12, true, DARK));
    ProfitAndLoss p;
    try {
        p = profit_and_loss();
    } catch (const std::exception& e) {
        seams().error(tab, e.what());
    }
    // Costs are negated here so that they read as deductions: expenses of 500 are listed as -500.
    // Gross and net are taken ready-made from the report and not recomputed from these lines.
    const std::pair<const char*, double> lines[] = {
        {"POS Sales Revenue", p.revenue},
        {"Cost of Goods Sold (POS)", -p.cogs},
        {"Gross Profit (POS)", p.gross},
        {"Operating Expenses", -p.expenses},
        {"Payroll Cost (gross + employer NSSF)", -p.payroll},
        {"Net Profit / (Loss)", p.net},
    };
    auto* tree = _mktree(tab, {{"item", "Line item", 415}, {"amount", "Amount", 235}}, 6);
    tree->setObjectName("pl_table");
    const auto m = money_format();
    std::vector<QStringList> csv;
    // The table and the CSV rows are filled in the same pass, so both hold the same lines in the
    // same order, differing just in how the amount is written.
    for (const auto& [item, amount] : lines) {
        tree_insert(tree, {item, m(amount)});
        csv.push_back({item, qs(amount_text(amount))});
    }
    v->addWidget(tree);
    auto* buttons = new QHBoxLayout;
    // The rows are captured by value, because the local vector is gone once this function returns
    // while the button lives on with the tab.
    buttons->addWidget(action(tab, "pl_csv", "⬇  Export P&L (CSV)", [tab, csv] {
        _export_csv(tab, {"Line item", "Amount"}, csv, "profit_and_loss.csv");
    }));
    buttons->addStretch(1);
    v->addLayout(buttons);
    v->addStretch(1);
    return tab;
}

QWidget* _rep_sales(App&, QWidget* parent) {
    return new SalesTab(parent);
}

QWidget* _rep_momo(App&, QWidget* parent) {
    return new MomoTab(parent);
}

}  // namespace tarvelo::ui
