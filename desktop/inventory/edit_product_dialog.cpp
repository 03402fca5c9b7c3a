/*
 * Edits one stored product and sends back only what was altered. The constructor reads the
 * product, fills the fields and records each starting value: an at_open property on the line
 * edits, an index for the supplier, and a flag for the photo. _save compares against these and
 * passes update_product a ProductEdit in which untouched fields have no value. After a successful
 * update the dialog emits saved and closes; after a failure it stays open with the edits.
 */
#include "inventory/edit_product_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/errors.h"
#include "foundation/trades.h"
#include "inventory/product_photo.h"
#include "inventory/products.h"
#include "selling/money.h"

namespace tarvelo::ui {

EditProductDialog::EditProductDialog(App* app, std::int64_t product_id, QWidget* parent)
    : QDialog(parent), m_app(app), m_id(product_id) {
    setObjectName("edit_window");
    // The dialog deletes itself on closing, so it has to be created with new and not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    // A product that is not found becomes an empty row; has() is then false for its columns, and
    // the fields start blank or at "0".
    const Row p = get_product(product_id).value_or(Row());
    const auto has = [&p](const char* c) { return p.has(c); };
    const QString name = has("name") ? qs(p.text("name")) : QString();
    setWindowTitle("Edit - " + name);
    const bool photos = image_support();
    resize(430, photos ? 570 : 430);
    setStyleSheet(QString("QDialog#edit_window { background: %1; }").arg(BG));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 14, 18, 14);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(7);
    // Keeps the starting text on the widget itself, so changed() needs nothing but the field. The
    // shown text and at_open must come from the same value, or an untouched field would count as
    // edited.
    auto entry = [&](const QString& key, const QString& title, const QString& value) {
        auto* e = new QLineEdit(value, this);
        e->setObjectName("edit_" + key);
        e->setProperty("at_open", value);
        form->addRow(label(this, title, 10, false, INK), e);
        return e;
    };
    // Every digit that counts: an untouched field must save back exactly what is stored.
    auto amount = [&](const char* c) { return has(c) ? qs(amount_text(p.num(c))) : QString("0"); };
    auto quantity = [&](const char* c) { return has(c) ? qs(quantity_text(p.num(c))) : QString("0"); };
    auto txt = [&](const char* c) { return has(c) ? qs(p.text(c)) : QString(); };
    m_name = entry("name", "Name", name);
    m_sku = entry("sku", "SKU / Barcode", txt("sku"));
    m_category = entry("category", "Category", txt("category"));
    // The "pcs" shown for a blank unit is recorded as the starting text too, so merely showing it
    // does not write it to the product.
    m_unit = entry("unit", "Unit", txt("unit").isEmpty() ? QString("pcs") : txt("unit"));
    m_cost = entry("cost_price", "Cost price", amount("cost_price"));
    m_price = entry("selling_price", "Selling price", amount("selling_price"));
    m_stock = entry("stock_qty", "Stock qty", quantity("stock_qty"));
    m_reorder = entry("reorder_level", "Reorder level", quantity("reorder_level"));

    m_supplier = new QComboBox(this);
    m_supplier->setObjectName("edit_supplier");
    for (const auto& [id, sname] : supplier_choices())
        m_supplier->addItem(qs(sname), id ? QVariant(static_cast<qlonglong>(*id)) : QVariant());
    if (has("supplier_id") && !p["supplier_id"].is_null()) {
        const int at = m_supplier->findData(static_cast<qlonglong>(p.integer("supplier_id")));
        m_supplier->setCurrentIndex(at >= 0 ? at : 0);
    }
    // Taken after the stored supplier has been selected. If that supplier is not among the
    // choices, the first entry is shown and its index recorded, so saving without touching the box
    // leaves the stored supplier alone.
    m_supplier_at_open = m_supplier->currentIndex();
    form->addRow(label(this, "Supplier", 10, false, INK), m_supplier);

    if (features()["expiry"]) {
        auto [holder, date] = _date_field(this, 12);
        m_expiry = date;
        m_expiry->setObjectName("edit_expiry_date");
        m_expiry->setText(txt("expiry_date"));
        // This field does not come from entry(), so its starting text has to be recorded by hand
        // for changed() to work.
        m_expiry->setProperty("at_open", txt("expiry_date"));
        form->addRow(label(this, "Expiry date", 10, false, INK), holder);
    } else {
        // Held out of sight so that saving leaves the stored expiry as it is.
        m_expiry = new QLineEdit(txt("expiry_date"), this);
        m_expiry->setObjectName("edit_expiry_date");
        m_expiry->setProperty("at_open", txt("expiry_date"));
        m_expiry->hide();
    }

    if (photos) {
        if (has("photo_b64") && !p["photo_b64"].is_null() && !p.text("photo_b64").empty())
            m_photo_b64 = qs(p.text("photo_b64"));
        auto* row = new QHBoxLayout;
        m_photo = new QLabel(this);
        m_photo->setObjectName("edit_photo");
        m_photo->setFixedSize(THUMB_SIDE + 4, THUMB_SIDE + 4);
        m_photo->setAlignment(Qt::AlignCenter);
        m_photo->setStyleSheet("background: white; border: 1px solid #D9E4E8; color: #888;");
        auto* change = new QPushButton("📷  Change…", this);
        change->setObjectName("edit_photo_change");
        auto* remove = new QPushButton("✕ Remove", this);
        remove->setObjectName("edit_photo_remove");
        row->addWidget(m_photo);
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(change);
        buttons->addWidget(remove);
        buttons->addStretch(1);
        row->addLayout(buttons);
        row->addStretch(1);
        form->addRow(label(this, "Photo", 10, false, INK), row);
        connect(change, &QPushButton::clicked, this, &EditProductDialog::_change_photo);
        connect(remove, &QPushButton::clicked, this, &EditProductDialog::_remove_photo);
        show_photo();
    }
    v->addLayout(form);
    v->addStretch(1);
    auto* save = primary_button(this, "💾  Save");
    save->setObjectName("edit_save");
    // Enter pressed in one of the line edits triggers Save.
    save->setDefault(true);
    v->addWidget(save, 0, Qt::AlignRight);
    connect(save, &QPushButton::clicked, this, &EditProductDialog::_save);
}

void EditProductDialog::show_photo() {
    show_photo_thumb(m_photo, m_photo_b64);
}

void EditProductDialog::_change_photo() {
    if (auto b64 = _pick_photo(this)) {
        m_photo_b64 = *b64;
        m_photo_changed = true;
        show_photo();
    }
}

// The flag is what tells a removed photo from an untouched one, as m_photo_b64 is empty in both
// cases when the product had none.
void EditProductDialog::_remove_photo() {
    m_photo_b64.reset();
    m_photo_changed = true;
    show_photo();
}

// Compares text, not values. Typing something and then restoring it counts as unchanged, while
// turning "1000" into "1000.0" counts as a change.
bool EditProductDialog::changed(const QLineEdit* field) const {
    return field->text() != field->property("at_open").toString();
}

void EditProductDialog::_save() {
    // Only what the person changed is saved: the rest may have moved since the dialog opened (a sale on
    // another till takes stock), and the stored figures are kept as they are.
    auto text = [this](QLineEdit* f) { return changed(f) ? std::optional(f->text().toStdString()) : std::nullopt; };
    // If the stock opened at 10 and a sale has since taken it to 8, an untouched field yields no
    // value and the 8 stands; typing 12 sends 12.
    auto number = [this](QLineEdit* f) {
        return changed(f) ? std::optional(plain_number(f->text().toStdString()).value_or(0)) : std::nullopt;
    };
    ProductEdit e;
    e.name = text(m_name);
    e.sku = text(m_sku);
    e.category = text(m_category);
    e.unit = text(m_unit);
    e.cost_price = number(m_cost);
    e.selling_price = number(m_price);
    e.stock_qty = number(m_stock);
    e.reorder_level = number(m_reorder);
    e.expiry_date = text(m_expiry);
    // supplier_changed without a supplier_id means that the supplier was taken away; without the
    // flag, that could not be told from a supplier left alone.
    if (m_supplier->currentIndex() != m_supplier_at_open) {
        e.supplier_changed = true;
        if (const QVariant supplier = m_supplier->currentData(); supplier.isValid())
            e.supplier_id = supplier.toLongLong();
    }
    // Follows the same pattern: the flag with no photo data asks for the photo to be removed.
    if (m_photo_changed) {
        e.photo_changed = true;
        if (m_photo_b64)
            e.photo_b64 = m_photo_b64->toStdString();
    }
    try {
        // The username is passed along with the edit, or an empty string when there is no app or
        // no signed-in user.
        update_product(m_id, e, m_app && m_app->user ? m_app->user->username : std::string());
    } catch (const UserError& err) {
        seams().warn(this, err.what());
        return;
    } catch (const std::exception& err) {
        seams().error(this, err.what());
        return;
    }
    // Listeners are told while the dialog is still open, before closing sets its deletion in
    // motion.
    emit saved();
    close();
}

}  // namespace tarvelo::ui
