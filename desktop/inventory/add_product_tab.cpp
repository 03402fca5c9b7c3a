/*
 * Builds the form for a new product and turns what is typed into a NewProduct for add_product. The
 * constructor decides from the trade, the settings and the feature switches which fields exist,
 * and hands m_fields to the grids that build them; reading, saving and clearing all go through
 * that map by key, so a field that was not built simply reads as empty text or unchecked. The
 * photo is kept apart, in m_photo_b64, with m_photo as its thumbnail. A successful save clears the
 * form, emits product_added and then shows a message, while a failed one leaves every typed value
 * in place.
 */
#include "inventory/add_product_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/builders.h"
#include "app/field_grid.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "inventory/product_photo.h"
#include "inventory/products.h"

namespace tarvelo::ui {

namespace {

constexpr const char* AMBER = "#b26a00";
constexpr int PER_ROW = 4;

// The length N is deduced from the argument, so fixed lists of different sizes share this one
// conversion.
template <std::size_t N>
QStringList list_of(const std::array<std::string_view, N>& items) {
    QStringList out;
    for (auto i : items)
        out << qs(i);
    return out;
}

}  // namespace

AddProductTab::AddProductTab(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("add_product_tab");
    const auto feat = features();
    // A feature that is absent from the map counts as off, the same as one stored as false.
    auto on = [&feat](const char* f) {
        auto it = feat.find(f);
        return it != feat.end() && it->second;
    };
    const bool service_business = is_service_business();
    const bool pharmacy = is_pharmacy();
    // Any trade that is not a service business gets the stock fields at once. A service business
    // needs one of three things: either setting equal to "1", or the inventory feature. With
    // sell_commodities empty and advanced_features "1", for example, m_commodity is true and
    // m_service_only false.
    m_commodity = !service_business || get_setting("sell_commodities", "") == "1" ||
                  get_setting("advanced_features", "") == "1" || on("inventory");
    m_service_only = !m_commodity;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    QWidget* inner = _scrollable(this);
    // The scroll area holds `inner` in its viewport.
    outer->addWidget(inner->parentWidget()->parentWidget());
    auto* card = new QFrame(inner);
    card->setObjectName("add_card");
    // The rule is tied to the object name because QLabel is itself a QFrame: a bare QFrame
    // selector would draw the white box and border around each label inside the card as well.
    card->setStyleSheet("QFrame#add_card { background: white; border: 1px solid #E2EBEE; }");
    auto* inner_lay = new QVBoxLayout(inner);
    inner_lay->setContentsMargins(0, 4, 12, 12);
    inner_lay->addWidget(card);
    // Takes up the spare height below, so the card keeps its natural size at the top of a tall
    // window.
    inner_lay->addStretch(1);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(22, 16, 22, 18);
    v->setSpacing(8);

    auto* title = label(card, service_business ? "Add a service or product" : "Add a product", 14, true, DARK);
    title->setObjectName("add_title");
    v->addWidget(title);
    v->addSpacing(4);

    // The keys given to the grid are the ones _add and _clear look up later. A key changed here
    // must be changed there too, since text() answers an unknown key with an empty string and
    // raises no error.
    FieldGrid grid(card, v, m_fields, "add_", PER_ROW);
    grid.entry("name", QString("%1 name *").arg(m_service_only ? "Service" : "Product"));
    grid.entry("selling_price", m_service_only ? "Price *" : "Selling price *");
    if (m_commodity) {
        grid.entry("stock_qty", "Quantity in stock");
        grid.entry("cost_price", "Cost price");
    }
    // The trade's own category is moved to the front, because the first entry is the one _clear
    // returns to. Removing it before prepending keeps it from being listed twice. When a business
    // is both a service business and a pharmacy, the service branch wins and "Medicines & Health"
    // stays where it was.
    QStringList categories = list_of(INVENTORY_CATEGORIES);
    if (service_business) {
        categories.removeAll("Services");
        categories.prepend("Services");
    } else if (pharmacy) {
        categories.removeAll("Medicines & Health");
        categories.prepend("Medicines & Health");
    }
    grid.choice("category", "Category", categories);
    if (m_commodity)
        grid.choice("unit", "Unit", list_of(UNITS));
    if (m_commodity && on("barcode"))
        grid.entry("sku", "SKU / Barcode");
    // The "5" appears three times and has to agree: here, as the fallback in _add, and where
    // _clear puts it back.
    if (m_commodity)
        grid.entry("reorder_level", "Reorder level", "5");
    if (m_commodity) {
        // Each entry carries the supplier's id as item data. A choice without an id gets an
        // invalid QVariant, which _add takes to mean that no supplier was chosen.
        auto* supplier = new QComboBox(card);
        for (const auto& [id, name] : supplier_choices())
            supplier->addItem(QString::fromStdString(name), id ? QVariant(static_cast<qlonglong>(*id)) : QVariant());
        grid.add("supplier", "Supplier", supplier);
    }
    grid.check("vat", "VAT applicable");
    grid.entry("notes", "Notes");
    if (m_commodity)
        grid.choice("kind", "Type", {"Product", "Service"}, service_business ? 1 : 0);
    if (m_commodity && on("expiry")) {
        grid.entry("batch_no", "Batch / Lot no.");
        auto [holder, date] = _date_field(card, 12);
        date->setPlaceholderText("YYYY-MM-DD");
        grid.add("expiry_date", "Expiry date", date, holder);
    }
    // A service business is asked for commission even when the services feature is off; other
    // trades are asked only when it is on.
    const bool commission = on("services") || service_business;
    if (commission)
        grid.entry("commission_pct", "Commission %", "0");

    if (commission) {
        auto* note =
            label(card,
                  m_service_only ? "A service - a haircut, a plate, a room night, a massage. No stock is tracked. "
                                   "Commission % is paid to the staff who performs it."
                                 : "“Service” items (haircut, plate, room night) track no stock. Commission % is paid "
                                   "to the staff who performs the service.",
                  9, false, "#666");
        note->setObjectName("add_service_note");
        note->setWordWrap(true);
        v->addWidget(note);
    }
    if (m_service_only) {
        auto* hint = label(card,
                           "Also sell physical products (shampoos, drinks)? Turn on “Also sell commodities” under "
                           "Settings to unlock cost price, stock, units and suppliers.",
                           9, true, AMBER);
        hint->setObjectName("add_commodity_hint");
        hint->setWordWrap(true);
        v->addWidget(hint);
    }

    if (pharmacy) {
        v->addSpacing(6);
        auto* sect = _sect(card, "💊 Medicine details");
        sect->setObjectName("add_medicine_section");
        v->addWidget(sect);
        // A second grid starts its own rows under the heading but shares m_fields and the "add_"
        // prefix, so the medicine fields are read and cleared like the others and their keys must
        // differ from those used above.
        FieldGrid med(card, v, m_fields, "add_", PER_ROW);
        med.entry("generic_name", "Generic name (INN)");
        med.entry("brand_name", "Brand name");
        med.entry("strength", "Strength (e.g. 500mg)");
        med.entry("formulation", "Formulation");
        // OTC stands first and is also what _add stores when this field does not exist.
        med.choice("drug_class", "Dispensing class", {"OTC", "POM", "Controlled"});
        med.entry("nda_reg_no", "NDA reg. no.");
        med.entry("pack_size", "Pack size", "1");
        med.entry("sell_unit", "Sell unit (e.g. tablet)");
        med.check("cold_chain", "Cold-chain item");
    }

    if (image_support()) {
        v->addSpacing(6);
        v->addWidget(label(card, "Photo (optional)", 9, true, "#4A5B66"));
        auto* row = new QHBoxLayout;
        m_photo = new QLabel(card);
        m_photo->setObjectName("add_photo");
        // The four extra pixels leave room for the 1-pixel dashed border on each side of the
        // thumbnail.
        m_photo->setFixedSize(THUMB_SIDE + 4, THUMB_SIDE + 4);
        m_photo->setAlignment(Qt::AlignCenter);
        m_photo->setStyleSheet("background: #F7FAFA; border: 1px dashed #C9D6DB; color: #888;");
        auto* choose = new QPushButton("📷  Choose…", card);
        choose->setObjectName("add_photo_choose");
        auto* remove = new QPushButton("✕ Remove", card);
        remove->setObjectName("add_photo_remove");
        row->addWidget(m_photo);
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(choose);
        buttons->addWidget(remove);
        buttons->addStretch(1);
        row->addLayout(buttons);
        row->addStretch(1);
        v->addLayout(row);
        connect(choose, &QPushButton::clicked, this, &AddProductTab::_choose_photo);
        connect(remove, &QPushButton::clicked, this, &AddProductTab::_remove_photo);
        show_photo();
    }

    v->addSpacing(8);
    auto* add = primary_button(card, "➕  Add product");
    add->setObjectName("add_product_btn");
    auto* foot = new QHBoxLayout;
    foot->addWidget(add);
    auto* note = label(card, "The form clears after saving so you can add the next product.", 9, false, "#666");
    foot->addWidget(note);
    foot->addStretch(1);
    v->addLayout(foot);
    connect(add, &QPushButton::clicked, this, &AddProductTab::_add);
}

// Finds the widget by key and reads it according to its real type. For a combo box this is the
// visible text, not the item data, which is why _add fetches the supplier id separately. A missing
// key or another kind of widget, such as a check box, gives an empty string.
QString AddProductTab::text(const QString& key) const {
    const auto it = m_fields.find(key);
    if (it == m_fields.end())
        return {};
    if (auto* e = qobject_cast<QLineEdit*>(it->second))
        return e->text().trimmed();
    if (auto* c = qobject_cast<QComboBox*>(it->second))
        return c->currentText().trimmed();
    return {};
}

// The fallback is used when plain_number returns no value for the trimmed text. Callers pick it
// per field: 5 for the reorder level, 1 for the pack size, 0 for prices and stock.
double AddProductTab::number(const QString& key, double fallback) const {
    return plain_number(text(key).toStdString()).value_or(fallback);
}

// A key that was not built, or one whose widget is not a check box, counts as unchecked.
bool AddProductTab::checked(const QString& key) const {
    const auto it = m_fields.find(key);
    auto* c = it == m_fields.end() ? nullptr : qobject_cast<QCheckBox*>(it->second);
    return c && c->isChecked();
}

void AddProductTab::show_photo() {
    show_photo_thumb(m_photo, m_photo_b64);
}

// When no picture comes back from _pick_photo, the photo chosen earlier stays.
void AddProductTab::_choose_photo() {
    if (auto b64 = _pick_photo(this)) {
        m_photo_b64 = *b64;
        show_photo();
    }
}

void AddProductTab::_remove_photo() {
    m_photo_b64.reset();
    show_photo();
}

// Fills the product from the form without judging the values; add_product may refuse them by
// throwing. Fields the form left out can be read all the same, because the lookups answer for
// missing keys.
void AddProductTab::_add() {
    auto s = [this](const char* key) { return text(key).toStdString(); };
    NewProduct p;
    p.name = s("name");
    p.sku = s("sku");
    p.category = s("category");
    p.unit = s("unit");
    p.notes = s("notes");
    p.batch_no = s("batch_no");
    p.expiry_date = s("expiry_date");
    p.selling_price = number("selling_price", 0);
    p.stock_qty = number("stock_qty", 0);
    p.cost_price = number("cost_price", 0);
    p.reorder_level = number("reorder_level", 5);
    p.commission_pct = number("commission_pct", 0);
    p.pack_size = number("pack_size", 1);
    p.vat_applicable = checked("vat");
    p.cold_chain = checked("cold_chain");
    // A service-only form has no type choice, so the kind follows from m_service_only instead.
    if (m_fields.count("kind"))
        p.kind = s("kind");
    else
        p.kind = m_service_only ? "Service" : "Product";
    // The id lives in the item data, so the box is read directly here. An invalid value leaves
    // supplier_id untouched.
    if (auto it = m_fields.find("supplier"); it != m_fields.end()) {
        const QVariant id = qobject_cast<QComboBox*>(it->second)->currentData();
        if (id.isValid())
            p.supplier_id = id.toLongLong();
    }
    p.generic_name = s("generic_name");
    p.brand_name = s("brand_name");
    p.strength = s("strength");
    p.formulation = s("formulation");
    p.nda_reg_no = s("nda_reg_no");
    p.drug_class = m_fields.count("drug_class") ? s("drug_class") : "OTC";
    p.sell_unit = s("sell_unit");
    if (m_photo_b64)
        p.photo_b64 = m_photo_b64->toStdString();
    // A UserError is shown as a warning and any other standard exception as an error. Both paths
    // return before _clear, so the entries can be corrected and sent again.
    try {
        add_product(p);
    } catch (const UserError& e) {
        seams().warn(this, e.what());
        return;
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    // The name is copied first because _clear empties the field, and the message below still needs
    // it.
    const QString name = text("name");
    _clear();
    emit product_added();
    seams().info(this, "'" + name + "' added. Ready for the next product.");
}

// Works by widget type and not by key, so a newly added text, choice or check field is reset
// without a change here. Combo boxes go to their first entry.
void AddProductTab::_clear() {
    for (const auto& [key, w] : m_fields) {
        if (auto* c = qobject_cast<QCheckBox*>(w))
            c->setChecked(false);
        else if (auto* box = qobject_cast<QComboBox*>(w))
            box->setCurrentIndex(0);
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            e->clear();
    }
    // The loop has just emptied these two line edits, so their starting values are put back
    // afterwards. Both are looked up first, since the reorder level exists only with stock fields
    // and the pack size only in a pharmacy.
    if (auto it = m_fields.find("reorder_level"); it != m_fields.end())
        qobject_cast<QLineEdit*>(it->second)->setText("5");
    if (auto it = m_fields.find("pack_size"); it != m_fields.end())
        qobject_cast<QLineEdit*>(it->second)->setText("1");
    m_photo_b64.reset();
    show_photo();
    // Leaves the cursor in the name field, ready for typing the next product.
    if (auto it = m_fields.find("name"); it != m_fields.end())
        it->second->setFocus();
}

}  // namespace tarvelo::ui
