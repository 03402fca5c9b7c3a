/*
 * Collects two accounts, an amount, an optional fee and a reference, and passes them to the ledger
 * as one transfer. transfer checks the entries in turn and stops at the first problem with the
 * window still open. Only after the ledger accepts does it emit transferred and close, so a
 * listener can read the new balances at once.
 */
#include "agency/transfer_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <exception>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"

namespace tarvelo::ui {

namespace {

// Empty is 0; anything else must read as a number.
std::optional<double> amount_or_zero(const QLineEdit* field) {
    // Trimming makes a field of spaces count as empty. An empty amount therefore reads as 0 and
    // gets the more fitting message further down in transfer, while an empty fee is simply no fee.
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return 0.0;
    return typed_amount(text);
}

}  // namespace

TransferDialog::TransferDialog(std::vector<FloatAccount> accounts, std::string username, QWidget* parent)
    : QDialog(parent), m_accounts(std::move(accounts)), m_user(std::move(username)) {
    setObjectName("transfer_window");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Transfer between accounts");
    setMinimumWidth(420);
    setStyleSheet(QString("QDialog#transfer_window { background: %1; }").arg(BG));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(8);
    v->addWidget(label(this, "⇄  Transfer between accounts", 13, true, DARK));

    auto combo = [this](const QString& name) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        for (const auto& a : m_accounts)
            c->addItem(qs(a.name), QVariant::fromValue<qint64>(a.id));
        // Needed because a box selects its first item by itself when it is filled. Without this
        // both boxes would start on the same account, and the check for a missing choice in
        // transfer would not catch an untouched box.
        c->setCurrentIndex(-1);  // nothing chosen until the person chooses
        return c;
    };
    auto field = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    m_from = combo("transfer_from");
    m_to = combo("transfer_to");
    m_amount = field("transfer_amount");
    m_fee = field("transfer_fee");
    m_ref = field("transfer_ref");
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    const std::pair<QString, QWidget*> rows[] = {{"From (money leaves)", m_from},
                                                 {"To (money arrives)", m_to},
                                                 {"Amount (UGX)", m_amount},
                                                 {"Transfer charge / fee (optional)", m_fee},
                                                 {"Reference (optional)", m_ref}};
    int r = 0;
    for (const auto& [text, w] : rows) {
        grid->addWidget(label(this, text, 10, true, "#4A5B66"), r, 0);
        grid->addWidget(w, r, 1);
        ++r;
    }
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    FlatBtnOptions bold;
    bold.bold = true;
    auto* go = _flat_btn(
        this, "⇄  Transfer", [this] { transfer(); }, TEAL, bold);
    go->setObjectName("transfer_go");
    v->addWidget(go);
}

void TransferDialog::transfer() {
    const auto amount = amount_or_zero(m_amount);
    const auto fee = amount_or_zero(m_fee);
    if (!amount || !fee) {
        seams().warn(this, "Enter numbers for the amount and the fee.");
        return;
    }
    // Written as a negation so that a value that is not a number is turned away along with 0 and
    // negatives, since each comparison with it is false.
    if (!(*amount > 0)) {
        seams().warn(this, "Enter the amount to transfer.");
        return;
    }
    // An index of -1 has no item data and would be read as id 0, so this has to come before the
    // ids are taken. The ids come from the items, so the order of the list does not matter.
    if (m_from->currentIndex() < 0 || m_to->currentIndex() < 0) {
        seams().warn(this, "Pick both accounts.");
        return;
    }
    try {
        transfer_float(m_from->currentData().toLongLong(), m_to->currentData().toLongLong(), *amount, *fee,
                       m_ref->text().toStdString(), m_user);
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    emit transferred();
    accept();
}

}  // namespace tarvelo::ui
