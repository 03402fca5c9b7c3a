/*
 * Draws a sales and profit report for a typed or quickly chosen period, and lets the user copy,
 * save or export it. The quick buttons and the Show button all end in show_report(), which reads
 * the two date fields, fetches the summary and lays out a banner and blocks of rows. What
 * succeeded is kept in m_report and m_shown, and the three output buttons work from these, not
 * from the date fields. They refuse to run while m_shown is empty.
 */
#include "dashboard/business_tab.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "dashboard/report_widgets.h"
#include "foundation/clock.h"
#include "foundation/trades.h"
#include "inventory/iso_date.h"
#include "reporting/period.h"
#include "reporting/report_dates.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// The rule to keep is that m_report means something only while m_shown has a value; a failed
// refresh empties m_shown but may leave older figures in m_report.
class BusinessTab : public QWidget {
public:
    explicit BusinessTab(QWidget* parent) : QWidget(parent) {
        setObjectName("rep_business");
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(12, 8, 12, 8);
        const std::string today = today_iso();
        m_bar = date_bar(this, "business", today, today);
        // Each quick button writes its two dates into the fields and then takes the same path as
        // Show, so the fields agree with the report. The dates are captured by value because the
        // strings they come from are gone once the constructor returns.
        const auto quick = [this](const QString& name, const QString& text, std::string from, std::string to) {
            bar_button(this, m_bar.row, name, text, [this, from, to] {
                m_bar.from->setText(qs(from));
                m_bar.to->setText(qs(to));
                show_report();
            });
        };
        quick("business_today", "Today", today, today);
        const std::string yesterday = add_days(today, -1);
        quick("business_yesterday", "Yesterday", yesterday, yesterday);
        // Seven days counting today, not a calendar week: with today at 2025-03-31 the report
        // starts on 2025-03-25.
        quick("business_week", "This week", add_days(today, -6), today);
        quick("business_month", "This month", first_of_month(today), today);
        bar_button(
            this, m_bar.row, "business_show", "Show", [this] { show_report(); }, true);
        m_bar.row->addStretch(1);
        outer->addLayout(m_bar.row);

        auto* inner = _scrollable(this);
        // The stretch of 1 gives spare height to the report, so the buttons below stay in view
        // while the blocks scroll.
        outer->addWidget(inner->parentWidget()->parentWidget(), 1);
        m_body = new QVBoxLayout(inner);
        m_body->setContentsMargins(0, 6, 0, 6);
        m_body->setSpacing(6);
        m_inner = inner;

        auto* buttons = new QHBoxLayout;
        FlatBtnOptions bold;
        bold.bold = true;
        auto* copy = _flat_btn(
            this, "📤  Copy for WhatsApp / SMS", [this] { copy_text(); }, GREEN, bold);
        copy->setObjectName("business_copy");
        auto* save = _flat_btn(
            this, "💾  Save report (.txt)", [this] { save_text(); }, TEAL, bold);
        save->setObjectName("business_save");
        auto* csv = _flat_btn(
            this, "⬇  Export CSV", [this] { export_csv(); }, DARK, bold);
        csv->setObjectName("business_csv");
        buttons->addWidget(copy);
        buttons->addWidget(save);
        buttons->addWidget(csv);
        buttons->addStretch(1);
        outer->addLayout(buttons);
        // Needs m_bar, m_body and m_inner set, so it ends the constructor; the tab opens on
        // today's figures.
        show_report();
    }

private:
    // Clears the old report first, then either fills the body with the new one or with a single
    // red message.
    void show_report() {
        clear_layout(m_body);
        QString error;
        const auto period = typed_period(m_bar, &error);
        // Emptied before the read and set again only after period_report returns. An exception in
        // between therefore leaves the output buttons refusing, and they cannot send figures under
        // the wrong dates.
        m_shown.reset();
        if (period) {
            try {
                m_report = period_report(period->first, period->second);
                m_shown = period;
            } catch (const std::exception& e) {
                error = qs(e.what());
            }
        }
        // Both failures meet here: dates that typed_period turned down, and a report that threw.
        // The text in error follows the hint about dates.
        if (!m_shown) {
            auto* l = label(m_inner, QString("Check the dates (YYYY-MM-DD): %1").arg(error), 10, true, RED);
            l->setObjectName("business_error");
            l->setWordWrap(true);
            m_body->addWidget(l);
            m_body->addStretch(1);
            return;
        }
        const PeriodSummary& p = m_report;
        const auto m = money_format();
        // Each arg call fills the lowest places still open: sales take %1, the count %2, and the
        // last call puts net profit in %3 and gross in %4.
        m_body->addWidget(banner(m_inner, "business_banner",
                                 QString("   Sales %1   ·   %2 transactions   ·   Net profit %3   ·   Gross %4")
                                     .arg(m(p.sales))
                                     .arg(p.tx)
                                     .arg(m(p.net), m(p.gross))));
        std::vector<std::pair<QString, QString>> money_in = {{"Cash", m(p.cash)},
                                                             {"Mobile Money", m(p.momo_total)},
                                                             {"Card / Bank", m(p.card)},
                                                             {"Discounts given", m(p.discount)}};
        // Voids get a line only when there were some, with their number in the label and their sum
        // as the amount.
        if (p.voids_n > 0)
            money_in.push_back({QString("Voided sales (%1)").arg(p.voids_n), m(p.voids_s)});
        block("business_money_in", "How money came in", money_in);
        block("business_profit", "Profit",
              {{"Sales revenue", m(p.sales)},
               {"Cost of goods sold", "-" + m(p.cogs)},
               {"Gross profit", m(p.gross)},
               {"Expenses", "-" + m(p.expenses)},
               {"Net profit / (loss)", m(p.net)}});
        if (!p.top.empty()) {
            std::vector<std::pair<QString, QString>> rows;
            // Shows at most the first five, in the order the summary gives them; three sellers
            // give three rows. The number in brackets is the quantity.
            for (std::size_t i = 0; i < p.top.size() && i < 5; ++i)
                rows.push_back({qs(p.top[i].name) + "  (" + qnum(p.top[i].qty) + ")", m(p.top[i].revenue)});
            // The first trade that matches decides the title, and the general wording is left for
            // the rest.
            const QString title = is_hotel()        ? "Top rooms & extras"
                                  : is_restaurant() ? "Top dishes"
                                  : is_salon()      ? "Top services"
                                                    : "Top 5 sellers";
            block("business_top", title, rows);
        }
        // With a single person there is nothing to compare, so the block is left out. From two
        // people on, at most eight are listed.
        if (p.staff.size() > 1) {
            std::vector<std::pair<QString, QString>> rows;
            for (std::size_t i = 0; i < p.staff.size() && i < 8; ++i)
                rows.push_back(
                    {qs(p.staff[i].person) + QString("  (%1)").arg(p.staff[i].clients), m(p.staff[i].revenue)});
            block("business_staff", "By staff", rows);
        }
        if (!p.momo.empty()) {
            std::vector<std::pair<QString, QString>> rows;
            for (const auto& g : p.momo)
                rows.push_back({qs(g.provider) + QString("  (%1)").arg(g.n), m(g.amount)});
            block("business_momo", "Mobile Money breakdown", rows);
        }
        m_body->addStretch(1);
    }

    // Adds one titled table at the end of the body. The name becomes the table's object name, so
    // it should stay different for each block.
    void block(const QString& name, const QString& title, const std::vector<std::pair<QString, QString>>& rows) {
        m_body->addWidget(label(m_inner, title, 11, true, DARK));
        // The table is as tall as its rows, from 1 to 12: four rows give 4, none give 1, and
        // fifteen give 12 with a scroll bar for the rest.
        const int height = std::clamp(static_cast<int>(rows.size()), 1, 12);
        auto* tree = _mktree(m_inner, {{"item", "Item", 390}, {"amount", "Amount", 235}}, height);
        tree->setObjectName(name);
        tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        for (const auto& [item, amount] : rows)
            tree_insert(tree, {item, amount});
        m_body->addWidget(tree);
    }

    // The label of the copied text: "Today", the day itself, or the two days.
    std::string period_label() const {
        const auto& [from, to] = *m_shown;
        if (from == to && from == today_iso())
            return "Today";
        return from == to ? from : from + " to " + to;
    }

    // The gate in front of copy, save and export: they read m_shown or m_report without a check of
    // their own.
    bool need_report() {
        if (m_shown)
            return true;
        seams().warn(this, "Show a report with real dates (YYYY-MM-DD) first.");
        return false;
    }

    void copy_text() {
        if (!need_report())
            return;
        // The text is made again from the dates on show, so dates typed since then without
        // pressing Show have no effect. Only the first 240 characters go into the message; the
        // clipboard gets it all.
        const QString text = qs(business_report_text(m_shown->first, m_shown->second, period_label()));
        _copy_text(text);
        seams().info(this,
                     "Report copied to clipboard.\n\nOpen WhatsApp (or SMS / email) and paste it to send to the "
                     "owner.\n\n" +
                         text.left(240) + "…");
    }

    void save_text() {
        if (!need_report())
            return;
        const auto& [from, to] = *m_shown;
        // One day suggests "report_2025-03-31.txt", a range "report_2025-03-25_to_2025-03-31.txt".
        const QString suggested = qs(from == to ? "report_" + from + ".txt" : "report_" + from + "_to_" + to + ".txt");
        const auto path = seams().save_file(this, "Save report", suggested, "Text (*.txt)");
        if (!path)
            return;
        QFile f(*path);
        const QByteArray bytes = qs(business_report_text(from, to, period_label())).toUtf8();
        // The comparison is in bytes after the UTF-8 conversion, since write() counts bytes and
        // not characters. A short write is reported as a failure, just like a file that cannot be
        // opened. Truncate drops the old content when the file exists.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
            seams().error(this, "Could not save " + *path + ": " + f.errorString());
            return;
        }
        f.close();
        seams().info(this, "Saved:\n" + *path);
    }

    void export_csv() {
        if (!need_report())
            return;
        const PeriodSummary& p = m_report;
        // Amounts go out through amount_text, not through the money format used on screen.
        const auto n = [](double v) { return qs(amount_text(v)); };
        // A fixed list of ten figures from the summary on show. Voids, top sellers, staff and the
        // Mobile Money breakdown are not part of it.
        _export_csv(this, {"Metric", "Value"},
                    {{"Sales", n(p.sales)},
                     {"Transactions", QString::number(p.tx)},
                     {"Cash", n(p.cash)},
                     {"Mobile Money", n(p.momo_total)},
                     {"Card/Bank", n(p.card)},
                     {"Discounts", n(p.discount)},
                     {"Cost of goods", n(p.cogs)},
                     {"Expenses", n(p.expenses)},
                     {"Gross profit", n(p.gross)},
                     {"Net profit", n(p.net)}},
                    "business_report.csv");
    }

    DateBar m_bar;
    QWidget* m_inner = nullptr;
    QVBoxLayout* m_body = nullptr;
    PeriodSummary m_report;
    // First and last day of the report on show, or empty when the last attempt failed.
    std::optional<std::pair<std::string, std::string>> m_shown;
};

}  // namespace

// The App argument is left unnamed because the tab needs nothing from it; it is there so the
// signature matches the header.
QWidget* _rep_business(App&, QWidget* parent) {
    return new BusinessTab(parent);
}

}  // namespace tarvelo::ui
