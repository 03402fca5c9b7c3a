/*
 * Shows one balance sheet table and, under it, three rows of fields for adding a fixed asset, a
 * loan or a capital movement, then a table of the entries already made. Adding, correcting and
 * removing take the same path: the reporting ledger does the write, a failure is shown in a
 * dialog, and a success ends in rebuild(), which reads the sheet and the entries again. m_ledger
 * is the shared state: it holds the entries in the order of the lower table, and that table's rows
 * carry indexes into it. Both must therefore be refilled together.
 */
#include "dashboard/balance_tab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "dashboard/report_widgets.h"
#include "foundation/errors.h"
#include "reporting/ledger.h"
#include "reporting/period.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// Keeps no figures between refreshes except the list of entries; the totals are read again after
// each successful write.
class BalanceTab : public QWidget {
public:
    BalanceTab(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
        setObjectName("rep_balance");
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* inner = _scrollable(this);
        // _scrollable hands back the inner widget, while the layout needs the outermost scrolling
        // widget, two parents up.
        outer->addWidget(inner->parentWidget()->parentWidget());
        auto* v = new QVBoxLayout(inner);
        v->setContentsMargins(12, 8, 12, 8);
        v->setSpacing(6);

        m_sheet = _mktree(inner, {{"item", "Item", 440}, {"amount", "Amount", 260}}, 17);
        m_sheet->setObjectName("balance_table");
        v->addWidget(m_sheet);
        FlatBtnOptions bold;
        bold.bold = true;
        auto* csv = _flat_btn(
            inner, "⬇  Export (CSV)",
            [this] {
                // The table is read at the click, so the export holds what is on show then, after
                // any additions or corrections.
                _export_csv(this, {"Item", "Amount"}, shown_rows(m_sheet), "balance_sheet.csv");
            },
            DARK, bold);
        csv->setObjectName("balance_csv");
        auto* csv_row = new QHBoxLayout;
        csv_row->addWidget(csv);
        csv_row->addStretch(1);
        v->addLayout(csv_row);

        v->addWidget(_sect(inner, "Add to the balance sheet"));
        // Builds one caption, field, amount and button row. The fields are handed back through the
        // pointer arguments, so they land in the members that the add callback reads later, at the
        // click. A null name asks for the capital drop-down in place of a name field, as the
        // capital row does.
        const auto entry_row = [&](const QString& title, const QString& name_key, QLineEdit** name, QLineEdit** amount,
                                   std::function<void()> add) {
            auto* row = new QHBoxLayout;
            auto* caption = label(inner, title, 10, true, DARK);
            caption->setFixedWidth(150);
            row->addWidget(caption);
            if (name) {
                *name = new QLineEdit(inner);
                (*name)->setObjectName(name_key + "_name");
                (*name)->setPlaceholderText("Name");
                (*name)->setFixedWidth(220);
                row->addWidget(*name);
            } else {
                m_capital_kind = new QComboBox(inner);
                m_capital_kind->setObjectName("capital_kind");
                // These words are also data: the chosen text is passed to add_capital_txn as the
                // kind of movement. Changing or translating them changes what the ledger receives.
                m_capital_kind->addItems({"Capital in", "Drawing"});
                m_capital_kind->setFixedWidth(220);
                row->addWidget(m_capital_kind);
            }
            *amount = new QLineEdit(inner);
            (*amount)->setObjectName(name_key + "_amount");
            (*amount)->setPlaceholderText("Amount");
            (*amount)->setFixedWidth(140);
            row->addWidget(*amount);
            bar_button(inner, row, name_key + "_add", "Add", std::move(add), true);
            row->addStretch(1);
            v->addLayout(row);
        };
        // Two lambdas are nested: the outer one is the button's action, the inner one is the write
        // that add() runs inside its error handling.
        entry_row("Fixed asset:", "asset", &m_asset_name, &m_asset_amount,
                  [this] { add([this] { add_fixed_asset(text(m_asset_name), text(m_asset_amount)); }); });
        entry_row("Loan / creditor:", "loan", &m_loan_name, &m_loan_amount,
                  [this] { add([this] { add_liability(text(m_loan_name), text(m_loan_amount)); }); });
        entry_row("Capital / drawing:", "capital", nullptr, &m_capital_amount, [this] {
            add([this] { add_capital_txn(m_capital_kind->currentText().toStdString(), text(m_capital_amount)); });
        });
        auto* tip =
            label(inner,
                  "Tip: enter your kiosk/equipment as fixed assets, any loans, and the capital you put in - the "
                  "statement then balances like an accountant's.",
                  9, false, "#777");
        tip->setWordWrap(true);
        v->addWidget(tip);

        v->addWidget(_sect(inner, "Your entries (select one to correct or remove it)"));
        m_entries = _mktree(
            inner, {{"type", "Entry", 180}, {"name", "Name", 285}, {"amount", "Amount", 210}, {"date", "Date", 145}},
            6);
        m_entries->setObjectName("balance_entries");
        v->addWidget(m_entries);
        auto* fix_row = new QHBoxLayout;
        auto* fix = _flat_btn(
            inner, "✏  Correct selected", [this] { correct_selected(); }, TEAL, bold);
        fix->setObjectName("balance_correct");
        auto* remove = _flat_btn(
            inner, "🗑  Remove selected", [this] { remove_selected(); }, RED, bold);
        remove->setObjectName("balance_remove");
        fix_row->addWidget(fix);
        fix_row->addWidget(remove);
        fix_row->addStretch(1);
        v->addLayout(fix_row);
        v->addStretch(1);
        // Must come last, because it fills both tables and they have to exist by then.
        rebuild();
    }

private:
    static std::string text(QLineEdit* e) { return e->text().toStdString(); }

    // Gives an empty name when nobody is signed in; corrections and removals pass it on with the
    // change.
    std::string user() const { return m_app.user ? m_app.user->username : std::string(); }

    // Empties both tables and m_ledger before reading. If either read throws, the tab stays empty
    // instead of showing old rows whose indexes no longer match an entry.
    void rebuild() {
        m_sheet->clear();
        m_entries->clear();
        m_ledger.clear();
        BalanceSheet b;
        try {
            // Both reads finish before the first row is drawn, so a failure in the second cannot
            // leave a sheet without its entries.
            b = balance_sheet();
            m_ledger = ledger_entries();
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        const auto m = money_format();
        const auto row = [this](const QString& item, const QString& amount = {}) {
            tree_insert(m_sheet, {item, amount});
        };
        row("ASSETS");
        // The three leading spaces do more than indent: the loop further down takes a row without
        // them for a heading or total and makes it bold.
        row("   Cash drawer / till float", m(b.cash_drawer));
        row("   E-float balances", m(b.floats));
        row("   Stock at cost", m(b.stock));
        row("   Debtors (unpaid invoices)", m(b.debtors));
        for (const auto& a : b.fixed_assets)
            row("   Fixed asset: " + qs(a.text("name")), m(a.num("cost")));
        row("TOTAL ASSETS", m(b.total_assets));
        row("");
        row("LIABILITIES");
        for (const auto& l : b.liabilities)
            row("   " + qs(l.text("kind")) + ": " + qs(l.text("name")), m(l.num("amount")));
        row("TOTAL LIABILITIES", m(b.liab_total));
        row("");
        row("EQUITY");
        row("   Owner's capital", m(b.capital_in));
        // The minus sign is put on as text, in front of the amount as the sheet gives it.
        row("   Drawings", "-" + m(b.drawings));
        row("   Retained earnings (lifetime)", m(b.earnings));
        row("TOTAL EQUITY", m(b.equity));
        row("");
        // A difference under 1 either way counts as rounding: a gap of 0.4 is marked balanced,
        // while 250 or -250 is marked as unrecorded items. The amount is shown in both cases.
        row("Assets - (Liabilities + Equity)",
            m(b.gap) + (std::fabs(b.gap) < 1 ? QString("   ✓ balanced") : QString("   (unrecorded items)")));
        for (int i = 0; i < m_sheet->topLevelItemCount(); ++i) {
            auto* item = m_sheet->topLevelItem(i);
            const QString t = item->text(0);
            // Picks out headings, totals and the closing difference line by their first character.
            // Spacer rows are empty and are passed over.
            if (!t.startsWith(' ') && !t.isEmpty()) {
                QFont f = item->font(0);
                f.setBold(true);
                item->setFont(0, f);
                item->setFont(1, f);
            }
        }
        for (std::size_t i = 0; i < m_ledger.size(); ++i) {
            const auto& e = m_ledger[i];
            // The index goes along as the row's hidden value, and selected() uses it to find the
            // entry again. It is good only until m_ledger is next refilled.
            tree_insert(m_entries, {qs(e.type), qs(e.name), m(e.amount), qs(e.date)}, QString::number(i));
        }
    }

    // Runs one add; a refusal (no name, a wrong amount) says why and keeps what was typed.
    void add(const std::function<void()>& write) {
        try {
            write();
        } catch (const UserError& e) {
            seams().warn(this, e.what());
            return;
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        // Clears the text fields of all three rows after a success, not just the row that was
        // added. The capital drop-down keeps its choice.
        for (auto* field : {m_asset_name, m_asset_amount, m_loan_name, m_loan_amount, m_capital_amount})
            field->clear();
        rebuild();
    }

    // Turns the current row into its ledger entry, or gives null after asking for a selection. The
    // pointer reaches into m_ledger, so it dies at the next rebuild(); callers copy the entry
    // before opening a dialog.
    const LedgerEntry* selected() {
        auto* item = m_entries->currentItem();
        if (!item) {
            seams().warn(this, "Select an entry first.");
            return nullptr;
        }
        const auto i = item->data(0, Qt::UserRole).toString().toULongLong();
        // The bounds check covers an index that m_ledger does not hold; callers then stop without
        // a message.
        return i < m_ledger.size() ? &m_ledger[i] : nullptr;
    }

    // Asks for the new name and then the new amount, and writes only when neither dialog was
    // cancelled. The ledger gets the amount as typed, so judging it is left to
    // correct_ledger_entry.
    void correct_selected() {
        const LedgerEntry* e = selected();
        if (!e)
            return;
        const LedgerEntry entry = *e;
        // A capital entry is not asked for a name. Its type travels in the name argument instead,
        // so the correction keeps the kind of movement it had.
        std::string name = entry.kind == LedgerKind::Capital ? entry.type : entry.name;
        if (entry.kind != LedgerKind::Capital) {
            const auto typed = seams().ask_text(this, "Correct entry",
                                                "Name (leave empty to keep \"" + qs(entry.name) + "\"):", false, {});
            if (!typed)
                return;
            // Cancel and empty differ here: cancel drops the correction, while an empty or blank
            // answer keeps the present name.
            if (!typed->trimmed().isEmpty())
                name = typed->trimmed().toStdString();
        }
        const auto amount =
            seams().ask_text(this, "Correct entry", "Amount (now " + qs(amount_text(entry.amount)) + "):", false, {});
        if (!amount)
            return;
        try {
            correct_ledger_entry(entry.kind, entry.id, name, amount->toStdString(), user());
        } catch (const UserError& err) {
            seams().warn(this, err.what());
            return;
        } catch (const std::exception& err) {
            seams().error(this, err.what());
            return;
        }
        rebuild();
    }

    void remove_selected() {
        const LedgerEntry* e = selected();
        if (!e)
            return;
        const LedgerEntry entry = *e;
        // The name and its space are left out when the entry has none. Type "Loan" with name
        // "Anna" reads "Remove Loan Anna" and the amount; without a name the amount follows the
        // type directly.
        const QString what =
            qs(entry.type) + (entry.name.empty() ? QString() : " " + qs(entry.name)) + " " + qmoney(entry.amount);
        if (!seams().ask_yes_no(this, "Remove " + what + " from the balance sheet?"))
            return;
        try {
            remove_ledger_entry(entry.kind, entry.id, user());
        } catch (const UserError& err) {
            seams().warn(this, err.what());
            return;
        } catch (const std::exception& err) {
            seams().error(this, err.what());
            return;
        }
        rebuild();
    }

    App& m_app;
    QTreeWidget* m_sheet = nullptr;
    QTreeWidget* m_entries = nullptr;
    QLineEdit *m_asset_name = nullptr, *m_asset_amount = nullptr, *m_loan_name = nullptr, *m_loan_amount = nullptr,
              *m_capital_amount = nullptr;
    QComboBox* m_capital_kind = nullptr;
    // Entries in the order of the m_entries rows. Sorting or filtering one without the other would
    // make a correction or removal hit the wrong entry.
    std::vector<LedgerEntry> m_ledger;
};

}  // namespace

// The parent owns the new widget, as usual in Qt, so callers do not delete it.
QWidget* _rep_balance(App& app, QWidget* parent) {
    return new BalanceTab(app, parent);
}

}  // namespace tarvelo::ui
