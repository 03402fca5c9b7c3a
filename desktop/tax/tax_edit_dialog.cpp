/*
 * Lets the user change one tax and store it. The dialog works on its own copy of the entry: the
 * constructor fills the fields from it, and save() builds a second copy from the fields, so a
 * failed save leaves the first untouched. The caller learns of a stored change through the `saved`
 * signal alone.
 */
#include "tax/tax_edit_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "selling/money.h"

namespace tarvelo::ui {

namespace {

// A rate or amount as it was stored, every digit kept, so saving an untouched dialog changes nothing.
QString plain_number(double x) {
    return qs(quantity_text(x));
}

// A typed number; 0 when empty or no number.
double typed_or_zero(const QString& text) {
    return typed_amount(text).value_or(0.0);
}

}  // namespace

// The entry is moved into m_tax, so the body must read m_tax; the parameter has been emptied by
// then.
TaxEditDialog::TaxEditDialog(QWidget* parent, TaxEntry tax) : QDialog(parent), m_tax(std::move(tax)) {
    setObjectName("tax_edit_dialog");
    setWindowTitle("Edit - " + qs(m_tax.name));
    resize(440, 360);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(qs(m_tax.name), this);
    m_name->setObjectName("tax_edit_name");
    m_calc = new QComboBox(this);
    m_calc->setObjectName("tax_edit_calc");
    // The box holds labels only. save() turns the chosen label back into its code, so two
    // calculations must not share a label.
    for (const auto& c : TAX_CALCS)
        m_calc->addItem(qs(c.label));
    m_calc->setCurrentText(qs(tax_calc_label(m_tax.calc)));
    m_rate = new QLineEdit(plain_number(m_tax.rate), this);
    m_rate->setObjectName("tax_edit_rate");
    m_amount = new QLineEdit(plain_number(m_tax.amount), this);
    m_amount->setObjectName("tax_edit_amount");
    m_period = new QComboBox(this);
    m_period->setObjectName("tax_edit_period");
    for (auto p : TAX_PERIODS)
        m_period->addItem(qs(p));
    m_period->setCurrentText(m_period->findText(qs(m_tax.period)) >= 0 ? qs(m_tax.period) : QString("Annual"));
    m_notes = new QPlainTextEdit(qs(m_tax.notes), this);
    m_notes->setObjectName("tax_edit_notes");
    // Room for four lines of text plus 12 pixels: a line spacing of 16 gives 76.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 4 + 12);
    form->addRow("Name", m_name);
    form->addRow("How calculated", m_calc);
    form->addRow("Rate %", m_rate);
    form->addRow("Amount", m_amount);
    form->addRow("Period", m_period);
    form->addRow("Qualifier / note", m_notes);
    v->addLayout(form);
    FlatBtnOptions bold;
    bold.bold = true;
    auto* save_button = _flat_btn(
        this, "💾  Save", [this] { save(); }, GREEN, bold);
    save_button->setObjectName("tax_edit_save");
    v->addWidget(save_button, 0, Qt::AlignRight);
}

void TaxEditDialog::save() {
    // Starting from the stored entry keeps what the form does not show, such as the id.
    TaxEntry t = m_tax;
    const QString name = m_name->text().trimmed();
    // An emptied name box keeps the old name.
    if (!name.isEmpty())
        t.name = name.toStdString();
    // A label without a code leaves the stored calculation as it was.
    if (auto code = tax_calc_code(m_calc->currentText().toStdString()))
        t.calc = *code;
    t.rate = typed_or_zero(m_rate->text());
    t.amount = typed_or_zero(m_amount->text());
    t.period = m_period->currentText().toStdString();
    t.notes = m_notes->toPlainText().trimmed().toStdString();
    try {
        update_tax(t);
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // Sent after the row is stored, so a listener that reads the taxes again gets the new values.
    emit saved();
    accept();
}

}  // namespace tarvelo::ui
