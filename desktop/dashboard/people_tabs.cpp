/*
 * Builds three report pages: antibiotic stewardship, staff performance over a period, and the
 * audit trail. Stewardship and audit are read once while their page is built, whereas the staff
 * page queries again from its buttons. Stored values are made readable on the way into the tables,
 * with timestamps cut by moment and decision codes worded by action_text. Exceptions from the
 * queries are reported through seams().error. The audit log is queried only after the signed-in
 * user's role has been checked.
 */
#include "dashboard/people_tabs.h"

#include <QFrame>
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
#include "foundation/users.h"
#include "inventory/iso_date.h"
#include "pharmacy/steward.h"
#include "reporting/period.h"
#include "reporting/report_dates.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

constexpr const char* AMBER = "#B9770E";
constexpr const char* STEWARD_GREEN = "#1B8A5A";
constexpr const char* STEWARD_RED = "#C0392B";

// Makes a white card with a large figure above a small caption. The name becomes the card's object
// name, and the figure's label adds "_value" to it, so steward_sold holds steward_sold_value. It
// also goes into the style sheet as an id, so it must be unique and without spaces.
QWidget* figure_box(QWidget* parent, const QString& name, const QString& value, const QString& caption,
                    const QString& colour) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    // The rule is tied to this frame's name because QLabel derives from QFrame: a plain QFrame
    // rule would draw the border around both labels inside as well.
    box->setStyleSheet(QString("QFrame#%1 { background: white; border: 1px solid #E2EBEE; }").arg(name));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(16, 10, 16, 10);
    auto* big = label(box, value, 20, true, colour);
    big->setObjectName(name + "_value");
    v->addWidget(big);
    v->addWidget(label(box, caption, 9, false, "#555"));
    return box;
}

QString action_text(const std::string& action) {
    if (action == "sold_ok")
        return "Sold as advised";
    if (action == "sold_against_advice")
        return "Sold AGAINST advice";
    if (action == "referral")
        return "Referral advised";
    if (action == "no_sale")
        return "No sale";
    // A code not listed above is shown as stored, so an unfamiliar decision still appears in the
    // table.
    return qs(action);
}

// The moment as people read it: "2025-01-31 08:00".
QString moment(const std::string& ts, int chars) {
    // The length decides the precision: from "2025-01-31T08:00:27", 16 characters give "2025-01-31
    // 08:00" and 19 keep the seconds. Text shorter than that comes back whole.
    return qs(ts).replace('T', ' ').left(chars);
}

// Period table of staff figures with a totals banner and a line for the top performer. All three
// are filled by refresh from one result, so they describe the same period.
class StaffTab : public QWidget {
public:
    explicit StaffTab(QWidget* parent) : QWidget(parent) {
        setObjectName("rep_staff");
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(12, 8, 12, 8);
        const std::string today = today_iso();
        m_bar = date_bar(this, "staff", first_of_month(today), today);
        bar_button(this, m_bar.row, "staff_today", "Today", [this, today] {
            // Both fields are set before the refresh, so the query sees a period of a single day
            // and the fields show what was asked for.
            m_bar.from->setText(qs(today));
            m_bar.to->setText(qs(today));
            refresh();
        });
        bar_button(
            this, m_bar.row, "staff_show", "Show", [this] { refresh(); }, true);
        m_bar.row->addStretch(1);
        v->addLayout(m_bar.row);
        m_banner = banner(this, "staff_banner");
        v->addWidget(m_banner);
        m_top = label(this, "", 11, true, GREEN);
        m_top->setObjectName("staff_top");
        v->addWidget(m_top);
        m_tree = _mktree(this,
                         {{"staff", "Staff", 260},
                          {"clients", "Clients served", 155},
                          {"items", "Items", 105},
                          {"sales", "Sales", 180},
                          {"commission", "Commission", 170}},
                         12);
        m_tree->setObjectName("staff_table");
        v->addWidget(m_tree, 1);
        auto* buttons = new QHBoxLayout;
        FlatBtnOptions bold;
        bold.bold = true;
        // The export reads the headings and rows from the table when clicked, so it writes what
        // the last refresh displayed.
        auto* csv = _flat_btn(
            this, "⬇  Export (CSV)",
            [this] { _export_csv(this, headings(m_tree), shown_rows(m_tree), "staff_performance.csv"); }, DARK, bold);
        csv->setObjectName("staff_csv");
        buttons->addWidget(csv);
        buttons->addStretch(1);
        v->addLayout(buttons);
        // Runs after every widget has been created, because refresh writes to the banner, the top
        // line and the table.
        refresh();
    }

private:
    void refresh() {
        // Everything is blanked first, so a rejected period or a failed query leaves an empty page
        // and not figures that belong to other dates.
        m_tree->clear();
        m_banner->clear();
        m_top->clear();
        const auto period = period_or_warn(this, m_bar);
        if (!period)
            return;
        StaffPerformance s;
        try {
            s = staff_performance(period->first, period->second);
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        const auto m = money_format();
        // The counts fill %1 and %2 one at a time, and the last call fills %3 and %4 with the
        // formatted sums together.
        m_banner->setText(QString("   %1 staff    ·    %2 clients served    ·    %3 sales    ·    %4 commission")
                              .arg(s.totals.people)
                              .arg(s.totals.clients)
                              .arg(m(s.totals.revenue), m(s.totals.commission)));
        // The first row is named as top performer without comparing any figures, so this line
        // depends on the order in which staff_performance returns its rows. With no rows the line
        // stays empty.
        if (!s.rows.empty())
            m_top->setText(QString("🏆  Top performer:  %1   -   %2 clients, %3 sales")
                               .arg(qs(s.rows[0].person))
                               .arg(s.rows[0].clients)
                               .arg(m(s.rows[0].revenue)));
        for (const auto& r : s.rows)
            tree_insert(m_tree,
                        {qs(r.person), QString::number(r.clients), qnum(r.items), m(r.revenue), m(r.commission)});
    }

    DateBar m_bar;
    QLabel* m_banner = nullptr;
    QLabel* m_top = nullptr;
    QTreeWidget* m_tree = nullptr;
};

}  // namespace

QWidget* _rep_steward(App&, QWidget* parent) {
    auto* tab = new QWidget(parent);
    tab->setObjectName("rep_steward");
    auto* v = new QVBoxLayout(tab);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(label(tab, "Antibiotic stewardship - last 30 days", 12, true, DARK));
    StewardSummary s;
    std::vector<Row> recent;
    try {
        const std::string today = today_iso();
        // The start is counted back from today: on 2025-01-31 the period begins at 2025-01-01.
        s = steward_summary(add_days(today, -30), today);
        // This query is not given the dates above, so the table need not match the counts in the
        // boxes.
        recent = steward_recent(200);
    } catch (const std::exception& e) {
        seams().error(tab, e.what());
    }
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(figure_box(tab, "steward_sold", QString::number(s.sold), "antibiotic sales", DARK));
    // The first %1 is replaced and the closing percent sign stays, so 35 reads "35%". The colour
    // turns at 40: a share of 39 is green and 40 is already amber.
    boxes->addWidget(figure_box(tab, "steward_share", QString("%1%").arg(s.watch_share), "Watch / Reserve share",
                                s.watch_share >= 40 ? AMBER : STEWARD_GREEN));
    boxes->addWidget(
        figure_box(tab, "steward_referrals", QString::number(s.referrals), "referrals advised", STEWARD_GREEN));
    // A single sale against advice is enough to turn the figure red; zero keeps the neutral
    // colour.
    boxes->addWidget(figure_box(tab, "steward_against", QString::number(s.against_advice), "sold against advice",
                                s.against_advice > 0 ? STEWARD_RED : DARK));
    boxes->addStretch(1);
    v->addLayout(boxes);
    // The map must hold the keys A, W and R, even for a group with no sales, because at() throws
    // when a key is missing.
    auto* mix = label(tab,
                      QString("AWaRe mix: Access %1 · Watch %2 · Reserve %3 (WHO target: at least 60% Access)")
                          .arg(s.aw.at("A"))
                          .arg(s.aw.at("W"))
                          .arg(s.aw.at("R")),
                      10, false, "#777");
    mix->setObjectName("steward_mix");
    v->addWidget(mix);
    v->addWidget(_sect(tab, "Recent stewardship decisions"));
    auto* tree = _mktree(tab,
                         {{"when", "When", 180},
                          {"abx", "Antibiotic", 210},
                          {"aware", "AWaRe", 105},
                          {"reason", "Reason", 340},
                          {"action", "Action", 210}},
                         12);
    tree->setObjectName("steward_table");
    // The time is cut to the minute, and the group and action codes are turned into words; the
    // antibiotic and the reason are shown as recorded.
    for (const auto& r : recent)
        tree_insert(tree, {moment(r.text("ts"), 16), qs(r.text("abx")), qs(aware_group(r.text("aware"))),
                           qs(r.text("indication")), action_text(r.text("action"))});
    v->addWidget(tree, 1);
    return tab;
}

QWidget* _rep_staff(App&, QWidget* parent) {
    return new StaffTab(parent);
}

// Builds the audit page. The heading and the table are made for every caller, so the page looks
// the same whether or not rows may be loaded into it.
QWidget* _rep_audit(App& app, QWidget* parent) {
    auto* tab = new QWidget(parent);
    tab->setObjectName("rep_audit");
    auto* v = new QVBoxLayout(tab);
    v->setContentsMargins(12, 8, 12, 8);
    v->addWidget(label(tab, "Audit trail - voids, discounts, cash-ups, stock takes, price changes", 12, true, DARK));
    auto* tree = _mktree(
        tab, {{"when", "When", 195}, {"user", "User", 145}, {"action", "Action", 220}, {"details", "Details", 545}},
        16);
    tree->setObjectName("audit_table");
    // Built only for an administrator; anyone else who reaches it sees nothing of the log.
    if (app.user && app.user->role == "Admin") {
        try {
            // Nineteen characters keep the seconds, which helps to tell apart entries made within
            // the same minute.
            for (const auto& r : audit_entries(400))
                tree_insert(tree, {moment(r.text("ts"), 19), qs(r.text("username")), qs(r.text("action")),
                                   qs(r.text("details"))});
        } catch (const std::exception& e) {
            seams().error(tab, e.what());
        }
    }
    v->addWidget(tree, 1);
    return tab;
}

}  // namespace tarvelo::ui
