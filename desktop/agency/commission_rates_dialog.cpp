/*
 * Lists the commission bands of one provider and kind, picked in two boxes, and lets the user add,
 * delete or reset them. No bands are kept in memory: each change goes to the store and is followed
 * by reload, which reads the chosen pair again. The id attached to a table row is the only link
 * back to the stored band. A failed change shows a warning and leaves the table and the typed
 * fields as they were.
 */
#include "agency/commission_rates_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "agency/float_commission.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_widgets.h"
#include "selling/money.h"

namespace tarvelo::ui {

CommissionRatesDialog::CommissionRatesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("rates_window");
    // The page creates this window with new and does not delete it, so the window has to free
    // itself when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Commission rates");
    setMinimumWidth(700);
    setStyleSheet(QString("QDialog#rates_window { background: %1; }").arg(BG));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(8);
    v->addWidget(label(this, "📋  Commission rates", 13, true, DARK));

    auto* pick = new QHBoxLayout;
    pick->setSpacing(8);
    m_provider = new QComboBox(this);
    m_provider->setObjectName("rates_provider");
    // The item texts double as the keys passed to commission_bands and add_commission_band, so
    // changing a text changes which bands are found.
    for (auto p : COMMISSION_PROVIDERS)
        m_provider->addItem(qs(p));
    m_kind = new QComboBox(this);
    m_kind->setObjectName("rates_kind");
    for (auto k : COMMISSION_KINDS)
        m_kind->addItem(qs(k));
    pick->addWidget(m_provider);
    pick->addWidget(m_kind);
    pick->addStretch(1);
    v->addLayout(pick);

    m_table = _mktree(
        this,
        {{"from", "From (UGX)", 120}, {"to", "To (UGX)", 120}, {"commission", "Commission", 140}, {"pct", "or %", 70}},
        14);
    m_table->setObjectName("rates_table");
    v->addWidget(m_table, 1);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(6);
    auto field = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    m_from = field("rates_from");
    m_to = field("rates_to");
    m_commission = field("rates_commission");
    fields->addWidget(m_from);
    fields->addWidget(m_to);
    fields->addWidget(m_commission);
    v->addLayout(fields);
    v->addWidget(label(this, "from · to · commission (use e.g. 5% for percent)", 9, false, "#666"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    FlatBtnOptions plain;
    plain.font_size = 10;
    plain.pady = 6;
    auto* add = _flat_btn(
        this, "➕ Add band", [this] { add_band(); }, GREEN, plain);
    add->setObjectName("rates_add");
    auto* remove = _flat_btn(
        this, "🗑 Delete selected", [this] { delete_band(); }, RED, plain);
    remove->setObjectName("rates_delete");
    auto* reset_all = _flat_btn(
        this, "↺ Reset to Uganda defaults", [this] { reset(); }, TEAL, plain);
    reset_all->setObjectName("rates_reset");
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(reset_all);
    buttons->addStretch(1);
    v->addLayout(buttons);
    auto* note = label(this,
                       "Rates are the published 2026 agent tariffs - verify against your provider statement; "
                       "providers revise them.",
                       9, false, "#8A6D00");
    note->setWordWrap(true);
    v->addWidget(note);

    // Connected only now because filling the boxes moves their index from -1 to 0, which would
    // call reload before m_table is set. The first load is therefore the direct call below.
    connect(m_provider, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    reload();
}

void CommissionRatesDialog::reload() {
    // The table is emptied before the read, so after a failure it stays blank and cannot show the
    // bands of the pair chosen before.
    m_table->clear();
    try {
        for (const auto& b :
             commission_bands(m_provider->currentText().toStdString(), m_kind->currentText().toStdString()))
            tree_insert(m_table,
                        {qs(quantity_text(b.min_amt)), qs(quantity_text(b.max_amt)),
                         b.commission == 0 ? QString() : qs(quantity_text(b.commission)),
                         b.pct == 0 ? QString() : qs(quantity_text(b.pct)) + "%"},
                        QString::number(b.id));
    } catch (const std::exception& e) {
        seams().error(this, e.what());
    }
}

void CommissionRatesDialog::add_band() {
    try {
        // The three texts go over as typed, percent sign included, and reading them is left to
        // this call. The band is filed under the provider and kind on display, so it appears in
        // the table after the reload.
        add_commission_band(m_provider->currentText().toStdString(), m_kind->currentText().toStdString(),
                            m_from->text().toStdString(), m_to->text().toStdString(),
                            m_commission->text().toStdString());
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    // Reached only on success; after a refusal the fields keep their text so that it can be
    // corrected.
    for (QLineEdit* f : {m_from, m_to, m_commission})
        f->clear();
    reload();
}

void CommissionRatesDialog::delete_band() {
    const qint64 id = selected_id(m_table);
    // An id below 0 means that no row is selected, and the click then does nothing. With a row
    // selected the band goes at once, without a question.
    if (id < 0)
        return;
    try {
        delete_commission_band(id);
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    reload();
}

void CommissionRatesDialog::reset() {
    // The question is asked because this affects the bands of all providers and kinds, not just
    // the pair in the table.
    if (!seams().ask_yes_no(this, "Replace ALL bands with the published Uganda MTN/Airtel tables?"))
        return;
    try {
        // The argument is true here, while the page passes false when it opens this window, where
        // the user has not agreed to replace anything.
        seed_commission_bands(true);
    } catch (const std::exception& e) {
        seams().warn(this, e.what());
        return;
    }
    reload();
}

}  // namespace tarvelo::ui
