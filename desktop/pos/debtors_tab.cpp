/*
 * Shows who still owes money on credit sales and takes payments against those debts. A single
 * refresh redraws the banner, the table and the tab's label from the debtors book; the
 * constructor, a later return to the tab, the Refresh button, the live watcher and a recorded
 * payment all go through it. Each table row carries its sale's id, which is how a payment finds
 * its debt again. The book is the only source of truth: the widgets hold nothing but the last
 * drawing and the user's selection.
 */
#include "pos/debtors_tab.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/default_no_question.h"
#include "app/live_refresh.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "reporting/change_mark.h"
#include "reporting/dayend.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// The tab rebuilds from the debtors book each time it comes into view, so a credit sale made on the Sell tab
// shows up at once.
class DebtorsTab : public QWidget {
public:
    DebtorsTab(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
        setObjectName("debtors_tab");
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(12, 10, 12, 10);
        v->setSpacing(8);

        m_banner = label(this, {}, 12, true);
        m_banner->setObjectName("debtors_banner");
        m_banner->setMinimumHeight(static_cast<int>(34 * font_scale()));
        v->addWidget(m_banner);

        m_table = _mktree(this,
                          {{"customer", "Customer", 200},
                           {"receipt", "Receipt", 150},
                           {"date", "Date", 130},
                           {"total", "Sale total", 140},
                           {"paid", "Paid so far", 140},
                           {"owes", "Still owes", 140}},
                          13);
        m_table->setObjectName("debtors_table");
        v->addWidget(m_table, 1);

        auto* bar = new QHBoxLayout;
        bar->setSpacing(8);
        FlatBtnOptions bold;
        bold.bold = true;
        auto* pay = _flat_btn(
            this, "💵  Record payment", [this] { record_payment(); }, GREEN, bold);
        pay->setObjectName("debtors_pay");
        auto* history = _flat_btn(
            this, "🕒  Payment history", [this] { show_history(); }, TEAL, bold);
        history->setObjectName("debtors_history");
        auto* again = _flat_btn(
            this, "⟳  Refresh", [this] { refresh(); }, "#5f6f78", bold);
        again->setObjectName("debtors_refresh");
        bar->addWidget(pay);
        bar->addWidget(history);
        bar->addWidget(again);
        bar->addStretch(1);
        v->addLayout(bar);

        auto* tip = label(this,
                          "Tip: sell on credit from the Sell tab - payment method 'Credit / Account' with the "
                          "customer's name.",
                          9, false, "#777");
        tip->setWordWrap(true);
        v->addWidget(tip);
        refresh();
        // Another till's credit sale, payment or void shows up without leaving the tab.
        new LiveRefresh(
            this, [] { return sales_change_mark(); }, [this] { refresh(); });
    }

    // Redraws everything from the book while keeping the user's selection. An exception from the
    // reads ends up in an error message, so callers such as the live watcher need no handling of
    // their own.
    void refresh() {
        try {
            const DebtorsTotal t = debtors_total();
            if (t.count > 0) {
                m_banner->setText(QString("   %1 customer(s) owe you %2 in total").arg(t.count).arg(qmoney(t.total)));
                m_banner->setStyleSheet(
                    QString("background: #FFF4E0; color: #8A4B00; border-left: 5px solid #E8A54B; padding: 6px;"));
            } else {
                m_banner->setText("   ✓ Nobody owes you money right now");
                m_banner->setStyleSheet(
                    QString("background: #E6F4EC; color: %1; border-left: 5px solid %1; padding: 6px;").arg(GREEN));
            }
            // The selected sale's id has to be copied before clear(), which deletes the items.
            // Without it each background refresh would drop the row the user is about to record a
            // payment on.
            const auto* chosen = m_table->currentItem();
            const QString keep = chosen ? chosen->data(0, Qt::UserRole).toString() : QString();
            m_table->clear();
            for (const auto& d : list_debtors()) {
                auto* item = tree_insert(m_table,
                                         {qs(d.customer_name), qs(d.sale_ref), qs(d.sale_date), qmoney(d.total),
                                          qmoney(d.paid), qmoney(d.owed)},
                                         QString::number(d.id));
                // Column 5 is "Still owes"; moving the columns in the constructor means changing
                // this index too.
                item->setForeground(5, QColor(RED));
                item->setFont(5, ui_font(10, true));
                // Matches by sale id, not by row, since rows shift as debts come and go. A debt
                // that has since been cleared matches nothing, so no row is selected again for it.
                if (!keep.isEmpty() && item->data(0, Qt::UserRole).toString() == keep)
                    m_table->setCurrentItem(item);
            }
            retitle();
        } catch (const std::exception& e) {
            seams().error(this, e.what());
        }
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        // The constructor has already filled the table, so the first show skips a second read.
        // Spontaneous shows come from the window system, for example when a minimised window is
        // restored, and are not a return to the tab.
        if (!e->spontaneous() && m_shown_once)
            refresh();
        m_shown_once = true;
    }

private:
    // The notebook's tab label carries the count of open debts.
    void retitle() {
        // QTabWidget keeps its pages inside an inner stacked widget, so the tab widget is not the
        // direct parent and the search has to climb.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                const int at = tabs->indexOf(this);
                // During construction the tab has not been added yet and indexOf() gives -1; the
                // page then passes the first title to addTab() itself.
                if (at >= 0)
                    tabs->setTabText(at, debtors_tab_title());
                return;
            }
    }

    // Takes one payment against the selected debt: reads the debt afresh, asks for amount and
    // method, records it, reports what is left and redraws. Leaving at any check before
    // record_debt_payment() writes nothing.
    void record_payment() {
        auto* item = m_table->currentItem();
        if (!item) {
            seams().warn(this, "Select a debt in the list first.");
            return;
        }
        const std::int64_t sale_id = item->data(0, Qt::UserRole).toLongLong();
        std::optional<Debtor> debt;
        // The row may be older than the book, so the debt is looked up again by id; the prompt
        // then quotes the amount owed now, not the one drawn.
        for (const auto& d : list_debtors())
            if (d.id == sale_id)
                debt = d;
        if (!debt) {  // paid off from another till since the list was drawn
            refresh();
            return;
        }
        // The three values go into a single arg() call, which fills the places in one pass; with
        // chained calls a customer name containing "%2" would be taken as a place to fill.
        const auto amount =
            seams().ask_number(this, "Record payment",
                               QString("%1 owes %2 on %3.\n\nAmount received now:")
                                   .arg(qs(debt->customer_name), qmoney(debt->owed), qs(debt->sale_ref)),
                               debt->owed, 0);
        // No value means the prompt was cancelled; zero is treated the same way, so no empty
        // payment is recorded.
        if (!amount || *amount == 0)
            return;
        const bool momo = ask_yes_no_default_no()(this, "Was this paid by Mobile Money?\n(No = cash)");
        // With nobody signed in the payment is recorded under an empty name.
        const std::string who = m_app.user ? m_app.user->username : std::string();
        double remaining = 0;
        try {
            // Returns what is still owed after this payment. If it throws, its message is shown
            // and the success message and redraw are skipped.
            remaining = record_debt_payment(sale_id, *amount, momo ? "Mobile Money" : "Cash", who);
        } catch (const std::exception& e) {
            seams().warn(this, e.what());
            return;
        }
        // Amounts are floating point, so a leftover no larger than the tolerance counts as cleared
        // instead of showing a tiny debt.
        const QString state =
            remaining <= DEBT_TOLERANCE ? QString("✓ Debt fully cleared!") : "Still owing: " + qmoney(remaining);
        seams().info(this, QString("Recorded %1 from %2.\n%3").arg(qmoney(*amount), qs(debt->customer_name), state));
        refresh();
    }

    // Opens a separate window that is read once and not refreshed. show() returns at once, so the
    // dialog lives on the heap and deletes itself when closed.
    void show_history() {
        auto* dlg = new QDialog(this);
        dlg->setObjectName("debt_history");
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->setWindowTitle("Debt payments received");
        dlg->resize(560, 420);
        auto* v = new QVBoxLayout(dlg);
        auto* tree = _mktree(dlg,
                             {{"date", "Date", 120},
                              {"customer", "Customer", 160},
                              {"receipt", "Receipt", 130},
                              {"amount", "Amount", 100},
                              {"method", "Method", 100}},
                             10);
        tree->setObjectName("debt_history_table");
        try {
            for (const auto& r : debt_payment_history(200))
                tree_insert(tree, {qs(r.text("pay_date")), qs(r.text("customer_name")), qs(r.text("sale_ref")),
                                   qmoney(r.num("amount")), qs(r.text("method"))});
        } catch (const std::exception& e) {
            // The window still opens after a failed read, holding whatever rows were added before
            // it.
            seams().error(this, e.what());
        }
        v->addWidget(tree);
        dlg->show();
    }

    App& m_app;
    QLabel* m_banner = nullptr;
    QTreeWidget* m_table = nullptr;
    // Set by the first show, so that only later ones trigger a redraw.
    bool m_shown_once = false;
};

}  // namespace

// Serves both the page's first addTab() and every later retitle. A failed read is swallowed and
// leaves the count at 0, giving the plain title, so building the page does not fail over a label.
QString debtors_tab_title() {
    std::int64_t count = 0;
    try {
        count = debtors_total().count;
    } catch (const std::exception&) {
    }
    return count > 0 ? QString::fromUtf8("  📒 Debtors (%1)  ").arg(count) : QString::fromUtf8("  📒 Debtors  ");
}

QWidget* build_debtors_tab(App& app, QWidget* parent) {
    return new DebtorsTab(app, parent);
}

}  // namespace tarvelo::ui
