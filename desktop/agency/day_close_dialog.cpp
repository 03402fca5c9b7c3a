/*
 * Takes a counted balance for each float account and hands the counts to the ledger in one call,
 * then reports book against actual. The constructor pairs each account id with its entry field in
 * m_fields, and close_day walks those pairs. The accounts are a copy, so the book figures are
 * those from when the window was opened.
 */
#include "agency/day_close_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"

namespace tarvelo::ui {

DayCloseDialog::DayCloseDialog(std::vector<FloatAccount> accounts, std::string username, QWidget* parent)
    : QDialog(parent), m_accounts(std::move(accounts)), m_user(std::move(username)) {
    setObjectName("day_close_window");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Day close - float check");
    setMinimumWidth(680);
    setStyleSheet(QString("QDialog#day_close_window { background: %1; }").arg(BG));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(8);
    v->addWidget(label(this, "🔒  Day close - float check", 13, true, DARK));
    v->addWidget(label(this, "Type the ACTUAL balance for each line (leave blank to skip):", 10, false, "#4A5B66"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    int r = 0;
    for (const auto& a : m_accounts) {
        const QString text = a.is_cash() ? QString("Cash counted in drawer") : qs(a.name) + " (SIM/till balance)";
        grid->addWidget(label(this, text, 10, true, INK), r, 0);
        grid->addWidget(label(this, "book: " + qmoney(a.balance), 10, false, "#666"), r, 1);
        auto* field = new QLineEdit(this);
        field->setObjectName(QString("day_close_count_%1").arg(a.id));
        field->setMinimumWidth(160);
        grid->addWidget(field, r, 2);
        // The id is stored beside the field, so close_day does not depend on the row order.
        m_fields.emplace_back(a.id, field);
        ++r;
    }
    grid->setColumnStretch(2, 1);
    v->addLayout(grid);
    FlatBtnOptions bold;
    bold.bold = true;
    auto* go = _flat_btn(
        this, "🔒  Close the day", [this] { close_day(); }, DARK, bold);
    go->setObjectName("day_close_go");
    v->addWidget(go);
}

void DayCloseDialog::close_day() {
    // Every count typed goes to the ledger as typed: one it cannot read is named there, never skipped here.
    std::vector<FloatCount> counts;
    for (const auto& [id, field] : m_fields) {
        const QString typed = field->text().trimmed();
        // Blank and 0 differ: an empty field leaves the line out, while a typed 0 is sent as a
        // count of nothing.
        if (!typed.isEmpty())
            counts.push_back({id, typed.toStdString()});
    }
    if (counts.empty()) {
        seams().warn(this, "Type at least one actual balance.");
        return;
    }
    std::vector<FloatCheck> result;
    try {
        result = day_close_float(counts, m_user);
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    QString text = "Day close recorded (and logged):\n";
    for (const auto& c : result)
        text += "\n" + qs(c.name) + ":  book " + qmoney(c.expected) + "  →  actual " + qmoney(c.actual) + "   (" +
                (c.variance >= 0 ? "+" : "") + qmoney(c.variance) + ")";
    // The signal goes first, so the page is redrawn before the message appears. accept() then
    // closes this window and sets its deletion going, so the message hangs on the parent instead;
    // the QPointer turns null if the parent is destroyed meanwhile.
    QPointer<QWidget> owner = parentWidget();
    emit closed_day();
    accept();
    seams().info(owner ? owner.data() : nullptr, text);
}

}  // namespace tarvelo::ui
