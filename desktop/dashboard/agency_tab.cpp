/*
 * Shows agency transactions for a date range as a banner of totals, a table per account and a list
 * of single transactions. The quick buttons fill in the date fields and, like Show, end in
 * refresh(), which reads the fields again and refills everything. The period on screen is kept in
 * m_shown; the copied report is made from that period, while the CSV is made from the rows in the
 * list.
 */
#include "dashboard/agency_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "agency/float_report.h"
#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "dashboard/report_widgets.h"
#include "foundation/clock.h"
#include "inventory/iso_date.h"
#include "reporting/report_dates.h"

namespace tarvelo::ui {

namespace {

// Has no Q_OBJECT because it declares no signals or slots of its own; the buttons are wired with
// lambdas that hold this.
class AgencyTab : public QWidget {
public:
    explicit AgencyTab(QWidget* parent) : QWidget(parent) {
        setObjectName("rep_agency");
        // Two tables and a banner need more height than a small screen has: the tab scrolls.
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* inner = _scrollable(this);
        // The content of a scroll area has the viewport as its parent and the area itself as its
        // grandparent. The outer layout must get the area, not the content.
        outer->addWidget(inner->parentWidget()->parentWidget());
        auto* v = new QVBoxLayout(inner);
        v->setContentsMargins(12, 8, 12, 8);
        const std::string today = today_iso();
        m_bar = date_bar(this, "agency", today, today);
        // The inner lambda copies both dates, since it runs on a later click, long after the
        // constructor's own strings are gone.
        const auto quick = [this](const QString& name, const QString& text, std::string from, std::string to) {
            bar_button(this, m_bar.row, name, text, [this, from, to] {
                m_bar.from->setText(qs(from));
                m_bar.to->setText(qs(to));
                refresh();
            });
        };
        quick("agency_today", "Today", today, today);
        // Seven days ending today, not a calendar week: on the 10th it starts on the 4th.
        quick("agency_week", "This week", add_days(today, -6), today);
        quick("agency_month", "This month", first_of_month(today), today);
        bar_button(
            this, m_bar.row, "agency_show", "Show", [this] { refresh(); }, true);
        m_bar.row->addStretch(1);
        v->addLayout(m_bar.row);
        m_banner = banner(this, "agency_banner");
        v->addWidget(m_banner);
        v->addWidget(_sect(this, "Per account"));
        m_accounts = _mktree(this,
                             {{"account", "Account", 260},
                              {"dep", "Deposits", 170},
                              {"wd", "Withdrawals", 170},
                              {"comm", "Commission", 155},
                              {"n", "Txns", 90}},
                             5);
        m_accounts->setObjectName("agency_accounts");
        v->addWidget(m_accounts);
        v->addWidget(_sect(this, "Transactions"));
        m_txns = _mktree(this,
                         {{"date", "Date", 130},
                          {"time", "Time", 80},
                          {"account", "Account", 180},
                          {"type", "Type", 260},
                          {"amount", "Amount", 155},
                          {"comm", "Comm.", 115},
                          {"ref", "Ref", 130},
                          {"by", "By", 115}},
                         10);
        m_txns->setObjectName("agency_txns");
        v->addWidget(m_txns, 1);
        auto* buttons = new QHBoxLayout;
        FlatBtnOptions bold;
        bold.bold = true;
        auto* csv = _flat_btn(
            this, "⬇  Export (CSV)",
            [this] {
                QStringList head = headings(m_txns);
                // The list shortens this heading to "Comm." to save width, and the file gets the
                // full word. The index is the column's place in the list above, so it must move if
                // columns are added or reordered before it.
                head[5] = "Commission";
                _export_csv(this, head, shown_rows(m_txns), "agency_report.csv");
            },
            DARK, bold);
        csv->setObjectName("agency_csv");
        auto* send = _flat_btn(
            this, "📤  Send to boss (copy)", [this] { send_to_boss(); }, GREEN, bold);
        send->setObjectName("agency_send");
        buttons->addWidget(csv);
        buttons->addWidget(send);
        buttons->addStretch(1);
        v->addLayout(buttons);
        // Comes last because refresh() uses the date bar, the banner and both tables, which must
        // all exist by then.
        refresh();
    }

private:
    // Clears everything before reading the dates, so a refresh that fails leaves an empty tab
    // instead of figures from an earlier period. Without a valid period it stops there, and the
    // report is not asked for.
    void refresh() {
        m_accounts->clear();
        m_txns->clear();
        m_banner->clear();
        m_shown = period_or_warn(this, m_bar);
        if (!m_shown)
            return;
        FloatReport f;
        try {
            f = float_report(m_shown->first, m_shown->second);
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            // Forgets the period along with the failed report, so send_to_boss() refuses instead
            // of copying a report that is not on screen.
            m_shown.reset();
            return;
        }
        const auto m = money_format();
        // Each single arg() fills the lowest marker left, so the calls must stay in the order of
        // the numbers; the last call fills %6 and %7 together.
        m_banner->setText(QString("   %1 transactions   ·   Deposits %2 (%3)   ·   Withdrawals %4 (%5)   ·   "
                                  "Commission %6   ·   Fees paid %7")
                              .arg(f.count)
                              .arg(m(f.deposits))
                              .arg(f.deposits_n)
                              .arg(m(f.withdrawals))
                              .arg(f.withdrawals_n)
                              .arg(m(f.commission), m(f.fees)));
        for (const auto& a : f.per_account)
            tree_insert(m_accounts, {qs(a.account_name), m(a.dep), m(a.wd), m(a.comm), QString::number(a.n)});
        for (const auto& t : f.txns) {
            const double comm = t.num("commission");
            // Position 11 skips the ten characters of the date and one separator, so "YYYY-MM-DD
            // 14:35:09" gives "14:35"; a shorter text gives an empty cell. A commission of zero is
            // left blank so that the rows that earned one stand out.
            tree_insert(m_txns, {qs(t.text("txn_date")), qs(t.text("ts")).mid(11, 5), qs(t.text("account_name")),
                                 qs(t.text("txn_type")), m(t.num("amount")), comm == 0 ? QString() : m(comm),
                                 qs(t.text("ref")), qs(t.text("username"))});
        }
    }

    // Uses the period last shown, not what the date fields hold now, so dates typed without
    // pressing Show have no effect here. The clipboard gets the whole text, and the message shows
    // only its first 220 characters as a preview.
    void send_to_boss() {
        if (!m_shown) {
            seams().warn(this, "Show a report with real dates (YYYY-MM-DD) first.");
            return;
        }
        const QString text = qs(agency_report_text(m_shown->first, m_shown->second));
        _copy_text(text);
        seams().info(this,
                     "Report copied to clipboard.\n\nOpen WhatsApp (or SMS/email) and paste it to the owner.\n\n" +
                         text.left(220) + "…");
    }

    DateBar m_bar;
    QLabel* m_banner = nullptr;
    QTreeWidget* m_accounts = nullptr;
    QTreeWidget* m_txns = nullptr;
    // First and last date of the report on screen; empty when the dates were refused or the report
    // failed.
    std::optional<std::pair<std::string, std::string>> m_shown;
};

}  // namespace

// The parent owns the new tab and deletes it; the App argument is not used.
QWidget* _rep_agency(App&, QWidget* parent) {
    return new AgencyTab(parent);
}

}  // namespace tarvelo::ui
