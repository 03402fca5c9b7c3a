/*
 * Reads the float ledger into a row of figures, two lists and an entry form, and sends what the
 * user does back to it. An action reads the fields or asks a question, calls the ledger, and on
 * success ends in redraw; a refusal is shown as a warning and returns early, so what was typed
 * stays in the form. redraw replaces m_accounts, the snapshot that the balances list, the account
 * box and the dialogs work from, which is why the box must be filled in the same order as that
 * vector. The widgets have to exist before the first redraw, as it fills them without checking.
 */
#include "agency/agency_page.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "agency/commission_rates_dialog.h"
#include "agency/day_close_dialog.h"
#include "agency/float_commission.h"
#include "agency/transfer_dialog.h"
#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_widgets.h"
#include "foundation/errors.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

constexpr const char* PURPLE = "#5B4B8A";
// One text serves both failures in record, an amount or a commission that does not read, so it has
// to name both fields.
constexpr const char* UNREADABLE = "Enter numbers for amount / commission (commission also accepts e.g. 2%).";

QLineEdit* entry(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QLabel* caption(QWidget* parent, const QString& text) {
    return label(parent, text, 9, true, "#4A5B66");
}

// "Customer deposit (cash in)" shows as "Customer deposit".
QString short_type(const std::string& type) {
    // The cut is made at the first space followed by a bracket; a type without one is shown whole.
    // Only the list uses the short form: the form and the ledger calls keep the full text.
    const auto cut = type.find(" (");
    return qs(cut == std::string::npos ? type : type.substr(0, cut));
}

// The moment's hours and minutes: "2025-01-31T09:05:33" gives "09:05".
QString hours_minutes(const std::string& ts) {
    // Characters 11 to 15 hold the time, so the text must be at least 16 long. Anything shorter,
    // an empty timestamp included, gives a blank cell, and the test also keeps substr from
    // throwing when the start lies past the end.
    return ts.size() >= 16 ? qs(ts.substr(11, 5)) : QString();
}

}  // namespace

AgencyPage::AgencyPage(App& app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("agency_page");
    auto* v = tab_column(this);
    // Big days make wide figures: on a small screen the page scrolls sideways rather than cutting them off.
    if (auto* area = findChild<QScrollArea*>("scrollable"))
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    v->addWidget(_header(this, "📱  Float / Agency"));
    // This layout goes in empty and only keeps the place above the columns. redraw builds a new
    // row of figures each time and puts it here, so the row never has to be inserted at a position
    // in the outer layout.
    m_tiles_holder = new QVBoxLayout;
    m_tiles_holder->setContentsMargins(0, 0, 0, 0);
    v->addLayout(m_tiles_holder);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    // The stretch factors 3 and 2 share the width, so of 1000 spare pixels the lists get about 600
    // and the form 400. The top alignment keeps the form at its own height beside the taller
    // lists.
    columns->addWidget(build_lists(this), 3);
    columns->addWidget(build_form(this), 2, Qt::AlignTop);
    v->addLayout(columns, 1);
    // This must stay last: redraw writes to the lists, the account box and each entry field, and
    // those pointers are null until the two build calls above have run.
    redraw();
}

// Builds the left column with both lists empty. The buttons under the balances act on the selected
// row, which selected_line looks up at the moment of the click, so nothing here needs to follow
// the selection.
QWidget* AgencyPage::build_lists(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(_sect(w, "Float balances  (select a line to rename / remove)"));
    m_balances = _mktree(w, {{"account", "Account", 200}, {"kind", "Kind", 90}, {"balance", "Balance", 140}}, 5);
    m_balances->setObjectName("agency_balances");
    v->addWidget(m_balances);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    FlatBtnOptions small;
    small.font_size = 10;
    small.pady = 6;
    auto* rename = _flat_btn(
        w, "✏  Rename", [this] { rename_account(); }, TEAL, small);
    rename->setObjectName("agency_rename");
    auto* remove = _flat_btn(
        w, "🗑  Remove", [this] { remove_account(); }, RED, small);
    remove->setObjectName("agency_remove");
    bar->addWidget(rename);
    bar->addWidget(remove);
    // Setting a balance outright is for the people who answer for the books.
    if (may_correct()) {
        auto* correct = _flat_btn(
            w, "🛠  Correct balance", [this] { correct_balance(); }, DARK, small);
        correct->setObjectName("agency_correct");
        bar->addWidget(correct);
    }
    bar->addStretch(1);
    v->addLayout(bar);

    v->addWidget(_sect(w, "Today's transactions"));
    m_txns = _mktree(w,
                     {{"time", "Time", 60},
                      {"account", "Account", 150},
                      {"type", "Type", 170},
                      {"amount", "Amount", 120},
                      {"comm", "Comm.", 90},
                      {"ref", "Ref", 120}},
                     12);
    m_txns->setObjectName("agency_txns");
    v->addWidget(m_txns, 1);
    return w;
}

QWidget* AgencyPage::build_form(QWidget* parent) {
    auto* box = white_box(parent, "agency_form", "Record transaction");
    auto* v = box_layout(box);
    v->setSpacing(4);
    v->addWidget(caption(box, "Float account"));
    // The account box starts empty because its items come from the ledger and are refilled by
    // redraw. The type and provider boxes below hold fixed lists, so they are filled once and
    // redraw only moves them back to the first item.
    m_account = new QComboBox(box);
    m_account->setObjectName("agency_account");
    v->addWidget(m_account);
    v->addWidget(caption(box, "Transaction type"));
    m_type = new QComboBox(box);
    m_type->setObjectName("agency_type");
    // The text shown is also the value handed to suggest_commission, parse_commission and
    // record_float_txn. Rewording an item for display would therefore change what the ledger
    // receives.
    for (auto t : FLOAT_TXN_TYPES)
        m_type->addItem(qs(t));
    v->addWidget(m_type);
    v->addWidget(caption(box, "Amount (UGX)"));
    m_amount = entry(box, "agency_amount");
    m_amount->setFont(ui_font(15, true));
    v->addWidget(m_amount);
    v->addWidget(caption(box, "Commission"));
    m_commission = entry(box, "agency_commission");
    v->addWidget(m_commission);
    m_hint = label(box, {}, 9, false, GREEN);
    m_hint->setObjectName("agency_hint");
    v->addWidget(m_hint);
    v->addWidget(caption(box, "Customer phone / reference"));
    m_ref = entry(box, "agency_ref");
    v->addWidget(m_ref);

    FlatBtnOptions bold;
    bold.bold = true;
    auto* rec = _flat_btn(
        box, "✅  Record", [this] { record(); }, GREEN, bold);
    rec->setObjectName("agency_record");
    v->addSpacing(4);
    v->addWidget(rec);
    FlatBtnOptions plain;
    plain.font_size = 10;
    plain.pady = 6;
    auto* transfer = _flat_btn(
        box, "⇄  Transfer between accounts", [this] { open_transfer(); }, TEAL, plain);
    transfer->setObjectName("agency_transfer");
    auto* close_day = _flat_btn(
        box, "🔒  Day close - float check", [this] { open_day_close(); }, DARK, plain);
    close_day->setObjectName("agency_day_close");
    v->addWidget(transfer);
    v->addWidget(close_day);

    v->addSpacing(6);
    v->addWidget(label(box, "Add float account", 11, true, DARK));
    auto* add_row = new QHBoxLayout;
    add_row->setSpacing(6);
    m_new_name = entry(box, "agency_new_name");
    m_new_provider = new QComboBox(box);
    m_new_provider->setObjectName("agency_new_provider");
    for (auto p : FLOAT_PROVIDERS)
        m_new_provider->addItem(qs(p));
    m_new_opening = entry(box, "agency_new_opening");
    m_new_opening->setMaximumWidth(110);
    auto* add = _flat_btn(
        box, "Add", [this] { add_account(); }, TEAL, plain);
    add->setObjectName("agency_add");
    add_row->addWidget(m_new_name, 2);
    add_row->addWidget(m_new_provider, 1);
    add_row->addWidget(m_new_opening, 1);
    add_row->addWidget(add);
    v->addLayout(add_row);
    v->addWidget(label(box, "Name · provider (sets auto-commission) · opening balance", 9, false, "#666"));
    auto* more = new QHBoxLayout;
    more->setSpacing(6);
    auto* opening = _flat_btn(
        box, "💵  Set opening cash", [this] { set_opening_cash_prompt(); }, GREEN, plain);
    opening->setObjectName("agency_opening_cash");
    auto* rates = _flat_btn(
        box, "📋  Commission rates", [this] { open_rates(); }, PURPLE, plain);
    rates->setObjectName("agency_rates");
    more->addWidget(opening);
    more->addWidget(rates);
    v->addSpacing(4);
    v->addLayout(more);

    // The connections come after all the widgets are made and the type box is filled, because
    // adding the first item to an empty box already changes its current index. textEdited fires
    // for typing only, not for clear(), so emptying the field in redraw does not set off the hint.
    connect(m_amount, &QLineEdit::textEdited, this, [this] { update_hint(); });
    connect(m_account, &QComboBox::currentIndexChanged, this, [this] { update_hint(); });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { update_hint(); });
    return box;
}

void AgencyPage::redraw() {
    FloatSummary s;
    std::vector<Row> txns;
    // The two reads fail separately in effect. If the summary throws, s keeps its initial state
    // and no transactions are read; if only the transactions throw, the figures and balances are
    // still shown above an empty list. Either way drawing goes on after the message, so the page
    // does not keep stale rows.
    try {
        s = float_summary();
        txns = float_txns_for();
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
    // From here on, a pointer obtained earlier from chosen_account or selected_line may no longer
    // be valid, since the vector it points into is replaced. Callers must finish with such a
    // pointer before they call redraw.
    m_accounts = s.accounts;

    // The old row goes at once: a message shown right after a redraw would otherwise show both rows.
    if (m_tiles) {
        m_tiles->hide();
        m_tiles_holder->removeWidget(m_tiles);
        m_tiles->deleteLater();
    }
    m_tiles = _kpi_row(this, {{"Cash drawer", qmoney(s.cash), DARK},
                              {"Deposits today", qmoney(s.deposits), TEAL},
                              {"Withdrawals today", qmoney(s.withdrawals), DARK},
                              {"Commission today", qmoney(s.commission), PURPLE},
                              {"Transactions", QString::number(s.count), GREEN}});
    m_tiles->setObjectName("agency_tiles");
    m_tiles_holder->addWidget(m_tiles);

    m_balances->clear();
    // Each row carries the account id as text, and selected_line compares that id with m_accounts.
    // Names are for display only, so two lines with the same name would still be told apart.
    for (const auto& a : m_accounts)
        tree_insert(m_balances, {qs(a.name), a.is_cash() ? QString("Cash") : QString("E-float"), qmoney(a.balance)},
                    QString::number(a.id));
    fit_columns(m_balances);
    m_txns->clear();
    for (const auto& t : txns) {
        const double comm = t.num("commission");
        // A commission of exactly 0 gives an empty cell instead of a zero, so that rows that
        // earned something stand out.
        tree_insert(m_txns,
                    {hours_minutes(t.text("ts")), qs(t.text("account_name")), short_type(t.text("txn_type")),
                     qmoney(t.num("amount")), comm == 0 ? QString() : qmoney(comm), qs(t.text("ref"))},
                    QString::number(t.integer("id")));
    }
    fit_columns(m_txns);

    // The form starts again: the first e-float line, else the first account; the first type; empty fields.
    {
        // Clearing and refilling the box would fire currentIndexChanged several times and run
        // update_hint on a half-filled list. The blocker holds the signals back until the end of
        // this block, and the hint is cleared at the end of redraw instead.
        const QSignalBlocker quiet(m_account);
        m_account->clear();
        int first_line = -1;
        for (std::size_t i = 0; i < m_accounts.size(); ++i) {
            m_account->addItem(qs(m_accounts[i].name), QVariant::fromValue<qint64>(m_accounts[i].id));
            if (first_line < 0 && !m_accounts[i].is_cash())
                first_line = static_cast<int>(i);
        }
        // With Cash, MTN and Airtel in that order, first_line is 1 and MTN is chosen. With a cash
        // line alone it stays -1 and index 0 is taken; with no accounts the box is left at -1,
        // which chosen_account reports as null.
        m_account->setCurrentIndex(first_line >= 0 ? first_line : (m_accounts.empty() ? -1 : 0));
    }
    {
        const QSignalBlocker quiet(m_type);
        m_type->setCurrentIndex(0);
    }
    for (QLineEdit* f : {m_amount, m_commission, m_ref, m_new_name, m_new_opening})
        f->clear();
    m_new_provider->setCurrentIndex(0);
    m_hint->clear();
}

// Uses the box position directly as an index into m_accounts, which holds only because redraw
// fills both in the same order. Sorting or filtering the box would pick the wrong account. Null
// means nothing is chosen, and callers must test for it.
const FloatAccount* AgencyPage::chosen_account() const {
    const int i = m_account->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= m_accounts.size())
        return nullptr;
    return &m_accounts[static_cast<std::size_t>(i)];
}

// Gives the warning itself when no row matches, so callers just return on null. The result points
// into m_accounts and lasts until the next redraw.
const FloatAccount* AgencyPage::selected_line() {
    const qint64 id = selected_id(m_balances);
    for (const auto& a : m_accounts)
        if (a.id == id)
            return &a;
    seams().warn(this, "Select an account line first.");
    return nullptr;
}

std::string AgencyPage::user() const {
    return m_app.user ? m_app.user->username : std::string();
}

bool AgencyPage::may_correct() const {
    // The role must match exactly, capital letter included, and without a user the answer is
    // false.
    return m_app.user && (m_app.user->role == "Admin" || m_app.user->role == "Manager");
}

void AgencyPage::update_hint() {
    const auto* account = chosen_account();
    // An empty or unreadable amount counts as 0 here, because a half-typed number is normal while
    // the user is typing; record is the place that complains.
    const double amount = typed_amount(m_amount->text()).value_or(0.0);
    std::optional<double> suggested;
    try {
        if (account)
            suggested = suggest_commission(account->provider, m_type->currentText().toStdString(), amount);
    } catch (const std::exception&) {
        // A hint that cannot be worked out is simply not shown; recording will say what is wrong.
    }
    // The hint is only text. It is not copied into the commission field, so what record parses is
    // what the user typed there, even if that is nothing.
    m_hint->setText(suggested && *suggested != 0 ? "auto commission: " + qmoney(*suggested) : QString());
}

void AgencyPage::record() {
    const auto* account = chosen_account();
    const QString amount_text = m_amount->text().trimmed();
    // An empty field becomes 0 and is passed on, leaving the ledger to accept or refuse it, while
    // text that does not read stops here with no value.
    const auto amount = amount_text.isEmpty() ? std::optional<double>(0.0) : typed_amount(amount_text);
    if (!amount) {
        seams().warn(this, UNREADABLE);
        return;
    }
    const std::string type = m_type->currentText().toStdString();
    double commission = 0;
    try {
        // The amount has to be read first, since a commission may be given as a percentage of it.
        // Provider and type go along as well, the same inputs the hint is worked out from.
        commission = parse_commission(m_commission->text().toStdString(), *amount,
                                      account ? account->provider : std::string(), type);
    } catch (const UserError&) {
        seams().warn(this, UNREADABLE);
        return;
    }
    try {
        // Without a chosen account the id sent is 0. A refusal returns before redraw, which would
        // otherwise wipe the entry the user has to mend.
        record_float_txn(account ? account->id : 0, type, *amount, commission, m_ref->text().toStdString(), "", user());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    redraw();
}

void AgencyPage::add_account() {
    const QString name = m_new_name->text().trimmed();
    if (name.isEmpty()) {
        seams().warn(this, "Enter the account name (e.g. MTN Float).");
        return;
    }
    // An opening balance typed in a form we cannot read would open the line at 0 without a word.
    const QString opening_text = m_new_opening->text().trimmed();
    const auto opening = opening_text.isEmpty() ? std::optional<double>(0.0) : typed_amount(opening_text);
    if (!opening) {
        seams().warn(this, "Enter the opening balance as a number, for example 500,000.");
        return;
    }
    try {
        add_float_account(name.toStdString(), *opening, m_new_provider->currentText().toStdString());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    redraw();
}

void AgencyPage::rename_account() {
    const auto* line = selected_line();
    if (!line)
        return;
    const auto answer = seams().ask_text(this, "Rename", "New name for this account:", false, qs(line->name));
    if (!answer || answer->trimmed().isEmpty())
        return;
    try {
        rename_float_account(line->id, answer->toStdString());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    redraw();
}

void AgencyPage::remove_account() {
    const auto* line = selected_line();
    if (!line)
        return;
    // Any balance other than 0, a negative one too, brings the longer question with the figure in
    // it, so money still on the books is not dropped unnoticed.
    const QString question = line->balance != 0
                                 ? "'" + qs(line->name) + "' still shows a balance of " + qmoney(line->balance) +
                                       ".\n\nRemove it anyway? (Its history stays in the records.)"
                                 : QString("Remove this account line?");
    if (!seams().ask_yes_no(this, question))
        return;
    try {
        remove_float_account(line->id, user());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    redraw();
}

void AgencyPage::set_opening_cash_prompt() {
    // If there is no cash line the prompt shows 0 as the book figure; if there were several, the
    // last one would be shown. The figure is only for the prompt and is not sent to the ledger.
    double book = 0;
    for (const auto& a : m_accounts)
        if (a.is_cash())
            book = a.balance;
    const auto answer =
        seams().ask_text(this, "Set opening cash",
                         "Cash physically in the drawer right now (UGX):\n(book currently shows " + qmoney(book) + ")",
                         false, QString());
    if (!answer || answer->trimmed().isEmpty())
        return;
    const auto counted = typed_amount(*answer);
    // This tests whether a number was read, not its value, so a typed 0 for an empty drawer goes
    // through.
    if (!counted) {
        seams().warn(this, "Enter a number.");
        return;
    }
    try {
        set_opening_cash(*counted, user());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    redraw();
}

void AgencyPage::correct_balance() {
    const auto* line = selected_line();
    if (!line)
        return;
    const auto answer = seams().ask_text(
        this, "Correct balance",
        "Correct balance of " + qs(line->name) + " (UGX):\n(book currently shows " + qmoney(line->balance) + ")", false,
        QString());
    if (!answer || answer->trimmed().isEmpty())
        return;
    const auto value = typed_amount(*answer);
    if (!value) {
        seams().warn(this, "Enter a number.");
        return;
    }
    // The figure typed is the new balance itself, not a difference: with 80,000 on the books and
    // 75,000 counted, the user types 75,000.
    try {
        correct_float_balance(line->id, *value, user());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    redraw();
}

void AgencyPage::open_transfer() {
    // The dialog gets its own copy of the accounts, so a redraw of the page cannot pull them away
    // from under it. It deletes itself on closing, and open() returns at once, which is why the
    // redraw hangs on a signal instead of following the call.
    auto* dlg = new TransferDialog(m_accounts, user(), this);
    connect(dlg, &TransferDialog::transferred, this, &AgencyPage::redraw);
    dlg->open();
}

void AgencyPage::open_day_close() {
    auto* dlg = new DayCloseDialog(m_accounts, user(), this);
    connect(dlg, &DayCloseDialog::closed_day, this, &AgencyPage::redraw);
    dlg->open();
}

void AgencyPage::open_rates() {
    try {
        // Seeding comes before the window is made because its constructor loads the bands straight
        // away. If it fails, the window is not opened.
        seed_commission_bands(false);
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    auto* dlg = new CommissionRatesDialog(this);
    // finished comes however the window is closed. Only the hint is worked out again, since
    // changed rates do not alter balances and a redraw would clear a half-typed transaction.
    connect(dlg, &QDialog::finished, this, [this] { update_hint(); });
    dlg->open();
}

}  // namespace tarvelo::ui
