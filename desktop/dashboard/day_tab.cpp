/*
 * Shows one business day: its sales figures, the totals by cashier, a cash-up form and the sales
 * that can be voided. rebuild() reads the day from the date field, stores it in m_day, and makes
 * the contents of m_body anew. Recording a cash-up works on m_day and only updates a line of text.
 * Voiding a sale asks for a reason and a manager first, then calls rebuild(), because the day's
 * figures have changed.
 */
#include "dashboard/day_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "pos/checkout.h"
#include "reporting/dayend.h"
#include "reporting/report_dates.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// Gives the cash-up and void sections the same titled white box; the caller puts its own layout
// inside.
QGroupBox* frame(QWidget* parent, const QString& title) {
    auto* box = new QGroupBox(title, parent);
    box->setFont(ui_font(10, true));
    box->setStyleSheet(
        QString("QGroupBox { background: white; border: 1px solid #D9E4E8; margin-top: 12px; padding: 14px 10px 8px "
                "10px; } QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 2px; color: %1; }")
            .arg(DARK));
    return box;
}

// The date bar lives as long as the tab, while everything under it is replaced at each refresh.
// The pointers to the float, count, result line and sales table are therefore good only until the
// next rebuild().
class DayTab : public QWidget {
public:
    DayTab(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
        setObjectName("day_tab");
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* inner = _scrollable(this);
        outer->addWidget(inner->parentWidget()->parentWidget());
        auto* v = new QVBoxLayout(inner);
        v->setContentsMargins(14, 10, 14, 10);
        v->setSpacing(8);

        auto* bar = new QHBoxLayout;
        bar->addWidget(label(inner, "Business date", 10, true, DARK));
        // _date_field gives back two widgets: the outer one goes into the layout, the other is the
        // line edit to read and write.
        auto [field, entry] = _date_field(inner, 12);
        m_date = entry;
        m_date->setObjectName("day_date");
        m_date->setText(qs(today_iso()));
        bar->addWidget(field);
        auto* show = primary_button(inner, "Show");
        show->setObjectName("day_show");
        connect(show, &QPushButton::clicked, this, [this] { rebuild(); });
        bar->addWidget(show);
        bar->addStretch(1);
        v->addLayout(bar);

        m_body = new QWidget(inner);
        m_body->setObjectName("day_body");
        // Installed empty here, and rebuild() casts the body's layout back to QVBoxLayout. Another
        // kind of layout would break that cast.
        new QVBoxLayout(m_body);
        m_body->layout()->setContentsMargins(0, 0, 0, 0);
        v->addWidget(m_body);
        v->addStretch(1);
        rebuild();
    }

    // Removes the old sections, reads the day, and adds the new ones from top to bottom. When the
    // day is refused or a read fails, the body stays empty, so no button is left that could act on
    // a day not shown.
    void rebuild() {
        auto* lay = static_cast<QVBoxLayout*>(m_body->layout());
        while (auto* item = lay->takeAt(0)) {
            // deleteLater is needed because this can run from a click on the Void button, which
            // sits inside the widgets being removed. Deleting them at once would destroy the
            // button while its click is still being handled. The layout item is a separate object
            // and can go straight away.
            if (auto* w = item->widget())
                w->deleteLater();
            delete item;
        }
        // Fixes the day for the sections below. Editing the date field afterwards changes nothing
        // until Show is pressed.
        m_day = m_date->text().trimmed().toStdString();
        ZReport z;
        std::vector<Row> sales;
        CashBesideSales beside;
        try {
            // A day such as "2025-3-31" would match no sales and show an empty day as if nothing was sold.
            check_report_day(m_day, "business");
            // All three reads come before any widget is made, so a failure in the last one cannot
            // leave half a day on screen.
            z = zreport(m_day);
            sales = voidable_sales(m_day);
            beside = cash_beside_sales(m_day);
        } catch (const UserError& e) {
            seams().warn(this, e.what());
            return;
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        lay->setSpacing(10);
        lay->addWidget(figures(z));
        // A day without sales has no cashiers to list, so the section is left out; the others
        // appear even then.
        if (z.summary.count > 0)
            lay->addWidget(cashiers(z));
        lay->addWidget(cashup(z, beside));
        lay->addWidget(voids(sales));
    }

private:
    // Lays out the day's figures as pairs of title and value, filling the first column before
    // starting the second.
    QWidget* figures(const ZReport& z) {
        auto* box = new QFrame(m_body);
        box->setObjectName("day_figures");
        box->setStyleSheet("QFrame#day_figures { background: white; border: 1px solid #E2EBEE; }");
        auto* g = new QGridLayout(box);
        g->setContentsMargins(16, 12, 16, 12);
        g->setHorizontalSpacing(18);
        g->setVerticalSpacing(6);
        const CashSummary& s = z.summary;
        // The first text of each cell names its value label: "cash" becomes day_cash. It also
        // picks the total for its own colour, so the keys should not be changed lightly.
        const std::vector<std::tuple<QString, QString, QString>> cells = {
            {"transactions", "Transactions", QString::number(s.count)},
            {"cash", "Cash sales", qmoney(s.cash)},
            {"momo", "Mobile Money", qmoney(s.momo)},
            {"card", "Card / Bank", qmoney(s.card)},
            {"other", "Other (credit/split)", qmoney(s.other)},
            {"total", "Total sales", qmoney(s.total)},
            {"invoice_pay", "Invoice payments in", qmoney(s.invoice_pay)},
            {"discounts", "Discounts given", qmoney(z.discounts)},
            {"voids", "Voids", QString("%1  (%2)").arg(z.void_count).arg(qmoney(z.void_total))},
        };
        const int per_column = 5;
        for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
            const auto& [key, title, value] = cells[static_cast<std::size_t>(i)];
            // Each column of figures takes two grid columns, title and value. Cell 3 lands in row
            // 3, columns 0 and 1; cell 7 has 7 % 5 = 2 and 7 / 5 = 1, so it lands in row 2,
            // columns 2 and 3.
            const int row = i % per_column, col = (i / per_column) * 2;
            g->addWidget(label(box, title, 10, false, "#4A5B66"), row, col);
            auto* val = label(box, value, 11, true, key == "total" ? QString(DARK) : QString(INK));
            val->setObjectName("day_" + key);
            g->addWidget(val, row, col + 1);
        }
        // The two columns stay together on the left, however wide the window.
        g->setColumnMinimumWidth(1, 220);
        // Column 4 holds nothing; it takes up the spare width that would otherwise push the
        // figures apart.
        g->setColumnStretch(4, 1);
        return box;
    }

    QWidget* cashiers(const ZReport& z) {
        auto* w = new QWidget(m_body);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        v->addWidget(_sect(w, "By cashier"));
        auto* tree = _mktree(w, {{"cashier", "Cashier", 220}, {"n", "Sales", 90}, {"total", "Total", 140}}, 4);
        tree->setObjectName("day_cashiers");
        for (const auto& c : z.by_cashier)
            tree_insert(tree, {qs(c.cashier), QString::number(c.n), qmoney(c.total)});
        v->addWidget(tree);
        return w;
    }

    // Builds the form for the opening float and the counted cash. Both fields start empty at every
    // rebuild(), so typed amounts do not carry over to another day.
    QWidget* cashup(const ZReport&, const CashBesideSales& beside) {
        auto* box = frame(m_body, " End-of-day cash-up ");
        auto* v = new QVBoxLayout(box);
        auto* row = new QHBoxLayout;
        row->addWidget(label(box, "Opening float", 10));
        m_float = new QLineEdit(box);
        m_float->setObjectName("day_float");
        m_float->setFixedWidth(140);
        row->addWidget(m_float);
        row->addSpacing(16);
        row->addWidget(label(box, "Counted cash in drawer", 10));
        m_counted = new QLineEdit(box);
        m_counted->setObjectName("day_counted");
        m_counted->setFixedWidth(140);
        row->addWidget(m_counted);
        row->addSpacing(16);
        FlatBtnOptions bold;
        bold.bold = true;
        auto* record = _flat_btn(
            box, "💾  Record cash-up", [this] { record_cashup_now(); }, GREEN, bold);
        record->setObjectName("day_record");
        row->addWidget(record);
        row->addStretch(1);
        v->addLayout(row);
        // Starts as an explanation and is overwritten with the result once a cash-up is recorded.
        m_cashup_line = label(box, "Expected cash = opening float + cash sales.", 10, false, "#777");
        m_cashup_line->setObjectName("day_cashup_line");
        v->addWidget(m_cashup_line);
        // Why a drawer may hold more than expected, without changing what is expected.
        if (beside.debt_payments > 0 || beside.credit_paid_now > 0) {
            auto* also =
                label(box,
                      "Also taken in cash, not in the expected figure: debt payments " + qmoney(beside.debt_payments) +
                          "   ·   paid now on credit sales " + qmoney(beside.credit_paid_now),
                      10, false, "#4A5B66");
            also->setObjectName("day_cash_beside");
            also->setWordWrap(true);
            v->addWidget(also);
        }
        return box;
    }

    // Lists the day's voidable sales, with "-" where no cashier is stored.
    QWidget* voids(const std::vector<Row>& sales) {
        auto* box = frame(m_body, " Void a sale (returns stock; needs manager) ");
        auto* v = new QVBoxLayout(box);
        m_sales = _mktree(
            box,
            {{"ref", "Receipt", 170}, {"total", "Total", 130}, {"method", "Method", 150}, {"cashier", "Cashier", 120}},
            5);
        m_sales->setObjectName("day_void_table");
        for (const auto& r : sales) {
            const std::string cashier = r.text("served_by");
            tree_insert(m_sales,
                        {qs(r.text("sale_ref")), qmoney(r.num("total")), qs(r.text("payment_method")),
                         cashier.empty() ? QString("-") : qs(cashier)},
                        QString::number(r.integer("id")));
        }
        v->addWidget(m_sales);
        auto* row = new QHBoxLayout;
        FlatBtnOptions bold;
        bold.bold = true;
        auto* void_btn = _flat_btn(
            box, "🗑  Void selected", [this] { void_selected(); }, RED, bold);
        void_btn->setObjectName("day_void");
        row->addWidget(void_btn);
        row->addStretch(1);
        v->addLayout(row);
        return box;
    }

    // Sends the two fields as typed and leaves it to record_cashup to refuse what is not a number.
    // There is no rebuild() afterwards, so the typed amounts and the result stay on screen
    // together.
    void record_cashup_now() {
        // The full name is preferred and the username stands in when it is empty. With nobody
        // signed in, both this and the user below are empty.
        const std::string name =
            m_app.user ? (m_app.user->full_name.empty() ? m_app.user->username : m_app.user->full_name) : std::string();
        const std::string user = m_app.user ? m_app.user->username : std::string();
        CashUp c;
        try {
            // Uses the day on show and not the date field, which may have been edited since.
            c = record_cashup(m_day, name, Value(m_float->text().toStdString()), Value(m_counted->text().toStdString()),
                              "", user);
        } catch (const UserError& e) {  // "Enter numbers for the float and count."
            seams().warn(this, e.what());
            return;
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        m_cashup_line->setText(QString("Expected %1   ·   Counted %2   ·   Variance %3")
                                   .arg(qmoney(c.expected), qmoney(c.counted), qmoney(c.variance)));
        m_cashup_line->setFont(ui_font(10, true));
        m_cashup_line->setStyleSheet(
            QString("color: %1; background: transparent;").arg(std::fabs(c.variance) < 1 ? GREEN : RED));
    }

    // Goes through selection, reason and manager approval in that order, and stops at the first
    // one missing. Nothing is written before the approval.
    void void_selected() {
        auto* item = m_sales->currentItem();
        if (!item) {
            seams().warn(this, "Select a sale to void.");
            return;
        }
        // Taken before the dialogs open, so the sale to void is settled whatever happens to the
        // selection meanwhile.
        const std::int64_t sale_id = item->data(0, Qt::UserRole).toLongLong();
        const auto reason = seams().ask_text(this, "Void sale", "Reason for voiding this sale?", false, {});
        // Cancelling and giving a blank reason both end the void without a message; spaces alone
        // do not count as a reason.
        if (!reason || reason->trimmed().isEmpty())
            return;
        const auto manager = _manager_approval(this, "Approve void of this sale");
        if (!manager)
            return;
        // The void is recorded under the approving manager's name, not that of the signed-in user.
        const QString by = manager->full_name.isEmpty() ? manager->username : manager->full_name;
        try {
            void_sale(sale_id, reason->trimmed().toStdString(), by.toStdString());
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        seams().info(this, "Sale voided and stock returned.");
        // The voided sale changes the totals and the list of sales, so the whole day is read
        // again.
        rebuild();
    }

    App& m_app;
    QLineEdit* m_date = nullptr;
    QWidget* m_body = nullptr;
    // The day on show, trimmed, as last read by rebuild(); the cash-up is booked on it.
    std::string m_day;
    QLineEdit* m_float = nullptr;
    QLineEdit* m_counted = nullptr;
    QLabel* m_cashup_line = nullptr;
    QTreeWidget* m_sales = nullptr;
};

}  // namespace

// The tab loads today's figures while it is being made. The parent owns it.
QWidget* build_day_tab(App& app, QWidget* parent) {
    return new DayTab(app, parent);
}

}  // namespace tarvelo::ui
