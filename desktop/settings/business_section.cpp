/*
 * Builds the settings form from the stored values and writes it back in a single call. The
 * constructor makes one field per setting through FieldGrid, and text_of() finds a field again in
 * m_fields by its key, so the keys used in save() must match those in the constructor. A
 * successful save and a printer refresh both end in App::_rerender("settings"), which replaces
 * this widget, so neither may rely on it for long afterwards. A failed save returns before that
 * and leaves the typed text in place.
 */
#include "settings/business_section.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/field_grid.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "maintenance/settings_form.h"
#include "printing/printers.h"

namespace tarvelo::ui {

namespace {

// Shown text only: the item carries an empty string as its data, so choosing it stores no printer
// name.
constexpr const char* SYSTEM_DEFAULT = "System default";
constexpr const char* ORANGE = "#b26a00";
// Suggestions, not a limit: the currency box is editable, so another code can be typed or come
// from the stored setting.
const QStringList CURRENCIES = {"UGX", "KSh", "TZS", "USD"};
// The part before the first space is what width_shown() compares, so each entry must start with
// its number and be followed by a space.
const QStringList WIDTHS = {"32 (58 mm paper)", "42 (80 mm paper)", "48 (80 mm paper)"};

QString setting(const char* key, const char* fallback = "") {
    return qs(get_setting(key, fallback));
}

// "System default" then the printers found; each item's data is what gets stored. A saved printer that is
// not found now (switched off, unplugged) stays a choice, so saving the other fields does not lose it.
void fill_printers(QComboBox* box, const QStringList& labels, const QString& saved) {
    // Must stay the first item: index 0 is the fallback below for an empty or unmatched saved
    // name.
    box->addItem(SYSTEM_DEFAULT, QString());
    for (const auto& l : labels)
        box->addItem(l, l);
    // With "Till A" saved and only "Office" found, the list becomes System default, Office, "Till
    // A  (not found now)". The last one has plain "Till A" as its data, so findData() returns 2
    // and a later save stores the name without the suffix.
    if (!saved.isEmpty() && !labels.contains(saved))
        box->addItem(saved + "  (not found now)", saved);
    const int at = saved.isEmpty() ? 0 : box->findData(saved);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace

// Matches on the first word alone, so both "42" and " 42 (80 mm paper)" show as "42 (80 mm
// paper)". The whole word must be equal: "4" does not match "42".
QString BusinessSection::width_shown(const QString& stored) {
    const QString first = stored.trimmed().section(' ', 0, 0, QString::SectionSkipEmpty);
    for (const auto& w : WIDTHS)
        if (!first.isEmpty() && w.section(' ', 0, 0) == first)
            return w;
    // A width outside the list, such as "40", is shown as stored so that saving does not change
    // it. Only an empty setting falls back to the first choice.
    return stored.isEmpty() ? WIDTHS.front() : stored;
}

BusinessSection::BusinessSection(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("biz_section");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    FieldGrid grid(this, v, m_fields, "biz_", 2);
    grid.entry("company_name", "Pharmacy name", setting("company_name"));
    grid.entry("company_tin", "TIN", setting("company_tin"));
    grid.entry("company_reg_no", "Registration no.", setting("company_reg_no"));
    grid.entry("company_pobox", "P.O. Box", setting("company_pobox"));
    grid.entry("company_phone", "Phone", setting("company_phone"));
    grid.entry("company_email", "Email", setting("company_email"));
    grid.entry("company_address", "Address", setting("company_address"));
    auto* currency = grid.choice("currency", "Currency code", CURRENCIES);
    // Has to come before setEditText(), which does nothing on a box without an edit line.
    currency->setEditable(true);
    currency->setEditText(setting("currency", "UGX"));
    grid.entry("vat_rate", "VAT rate (e.g. 0.18)", setting("vat_rate"));
    grid.entry("nssf_employee_rate", "NSSF employee rate (e.g. 0.05)", setting("nssf_employee_rate"));
    grid.entry("nssf_employer_rate", "NSSF employer rate (e.g. 0.10)", setting("nssf_employer_rate"));

    // Asked for once, so that both printer boxes, the hint and the note further down agree on what
    // was found.
    const PrinterList found = _list_printers();
    QStringList labels;
    for (const auto& l : found.labels)
        labels << qs(l);
    auto* receipt = grid.choice("receipt_printer", "Receipt printer", {});
    fill_printers(receipt, labels, setting("receipt_printer"));
    auto* kitchen = grid.choice("kitchen_printer", "Kitchen printer (auto-print tickets)", {});
    fill_printers(kitchen, labels, setting("kitchen_printer"));
    auto* width = grid.choice("receipt_width", "Receipt width (match your paper)", WIDTHS);
    width->setEditable(true);
    width->setEditText(width_shown(setting("receipt_width")));
    grid.entry("receipt_footer", "Receipt footer", setting("receipt_footer"));

    const int n = static_cast<int>(labels.size());
    QString hint;
    if (n > 0 && !found.default_name.empty())
        hint = QString("Detected %1 printer(s). Default: %2.  ").arg(n).arg(qs(found.default_name));
    else if (n > 0)
        hint = QString("Detected %1 printer(s).  ").arg(n);
    else
        hint = "No printers detected yet.  ";
    hint +=
        "Choose your receipt printer above and Save - then 'Print receipt' prints to it instantly, with no "
        "dialog.";
    auto* hint_label = label(this, hint, 9, false, "#666");
    hint_label->setObjectName("biz_printer_hint");
    hint_label->setWordWrap(true);
    v->addWidget(hint_label);

    auto* row = new QHBoxLayout;
    auto* refresh = new QPushButton("🔄  Refresh printer list", this);
    refresh->setObjectName("biz_refresh_printers");
    row->addWidget(refresh);
    // The note appears only when no printer was found. Otherwise a stretch takes its place, which
    // keeps the button at its own width on the left.
    if (n == 0) {
        auto* note = label(this,
                           "  ← plugged a printer in just now? Add it in the Mac's Printers settings first, then "
                           "tap this.",
                           9, false, ORANGE);
        note->setObjectName("biz_printer_note");
        note->setWordWrap(true);
        row->addWidget(note, 1);
    } else {
        row->addStretch(1);
    }
    v->addLayout(row);
    auto* save_btn = primary_button(this, "💾  Save settings");
    save_btn->setObjectName("biz_save");
    auto* save_row = new QHBoxLayout;
    save_row->addWidget(save_btn);
    save_row->addStretch(1);
    v->addLayout(save_row);
    connect(refresh, &QPushButton::clicked, this, &BusinessSection::refresh_printers);
    connect(save_btn, &QPushButton::clicked, this, &BusinessSection::save);
}

// Gives the value to store for a key. An unknown key, or a widget that is neither a line edit nor
// a combo box, gives an empty string and no error, so a misspelt key would silently save as blank.
QString BusinessSection::text_of(const QString& key) const {
    auto it = m_fields.find(key);
    if (it == m_fields.end())
        return {};
    if (auto* e = qobject_cast<QLineEdit*>(it->second))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(it->second)) {
        // Typed text need not match an item, so an editable box (currency, width) is read by its
        // text. The printer boxes are read by their data, which leaves out the "not found now"
        // suffix and turns "System default" into an empty string.
        if (c->isEditable())
            return c->currentText();
        return c->currentData().toString();
    }
    return {};
}

void BusinessSection::save() {
    auto t = [this](const char* key) { return text_of(key).toStdString(); };
    BusinessSettings form;
    form.company_name = t("company_name");
    form.company_tin = t("company_tin");
    form.company_reg_no = t("company_reg_no");
    form.company_pobox = t("company_pobox");
    form.company_phone = t("company_phone");
    form.company_email = t("company_email");
    form.company_address = t("company_address");
    form.currency = t("currency");
    form.vat_rate = t("vat_rate");
    form.nssf_employee_rate = t("nssf_employee_rate");
    form.nssf_employer_rate = t("nssf_employer_rate");
    form.receipt_printer = t("receipt_printer");
    form.kitchen_printer = t("kitchen_printer");
    // This is the full shown text, for example "42 (80 mm paper)", not the bare number.
    // width_shown() takes either form when the form is built again.
    form.receipt_width = t("receipt_width");
    form.receipt_footer = t("receipt_footer");
    // A UserError is shown alone as a warning, because its text is meant for the reader; other
    // exceptions get a sentence in front and are shown as an error. Both ways return before the
    // redraw, which would throw away what was typed.
    try {
        save_business_settings(form);
    } catch (const UserError& e) {
        seams().warn(this, qs(e.what()));
        return;
    } catch (const std::exception& e) {
        seams().error(this, "The settings were not saved.\n\n" + qs(e.what()));
        return;
    }
    seams().info(this, "Settings saved. Some changes apply on the next screen.");
    // Comes after the message, which has this widget as its parent, because the redraw replaces
    // the widget.
    m_app->_rerender("settings");
}

void BusinessSection::refresh_printers() {
    App* app = m_app;
    // Cleared before the redraw, since the new section's constructor asks for the printer list and
    // would otherwise be given the cached one.
    clear_printer_cache();
    app->_rerender("settings");  // this section goes once the event loop turns; nothing below touches it
    const auto n = static_cast<int>(_list_printers().labels.size());
    // The message hangs on the app and not on this section: its event loop may delete the section,
    // and a child message box would go with it.
    QWidget* parent = app;
    if (n > 0)
        seams().info(parent, QString("Found %1 printer(s).").arg(n));
    else
        seams().info(parent,
                     "Still no printers.\n\nA Bluetooth thermal printer that is paired often doesn't appear in the "
                     "computer's printer list. Connect it with its USB cable (or add it in the system's printer "
                     "settings), then tap 'Refresh printer list' again.");
}

}  // namespace tarvelo::ui
