/*
 * Lets the user choose which optional tools are shown and how large the text is. The two halves
 * are saved apart: save_features() writes the tick boxes and has the app rebuild its menus, while
 * apply_scale() only stores a scale for the next start. Boxes that do not apply to this trade or
 * device are never created, and their null pointers tell save_features() to leave those settings
 * alone.
 */
#include "settings/features_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/wrap_check.h"
#include "foundation/db.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "foundation/value.h"

namespace tarvelo::ui {

namespace {

// The scale is kept as text because that exact text becomes the list entry's data and is what
// apply_scale() stores.
struct Size {
    const char* label;
    const char* scale;
};
constexpr std::array<Size, 4> SIZES = {
    {{"Small (90%)", "0.9"}, {"Normal (100%)", "1.0"}, {"Large (115%)", "1.15"}, {"Extra large (130%)", "1.3"}}};
// Index into SIZES of the 100% entry, used as the fallback. It has to follow if the entries are
// reordered.
constexpr int NORMAL = 1;

// A box with its explanation wrapped beside it, ticked as the setting says.
QCheckBox* check_box(QWidget* parent, QVBoxLayout* into, const QString& name, const QString& text, const char* key) {
    auto* row = new WrapCheck(name, text, parent);
    // Only "1" counts as ticked; a setting that was never stored reads as empty and leaves the box
    // clear.
    row->box()->setChecked(get_setting(key, "") == "1");
    into->addWidget(row);
    return row->box();
}

// Product photos need JPEG: the photos are stored in it.
bool photos_available() {
    return QImageReader::supportedImageFormats().contains("jpeg");
}

}  // namespace

// Compares as numbers and not as text, so a different spelling of the same scale can still find
// its entry. "1.15" gives index 2; "1.2" equals no entry and gives 1, as does text that is not a
// number.
int FeaturesSection::scale_index(const QString& stored) {
    const auto value = parse_number(stored.toStdString());
    if (!value)
        return NORMAL;
    for (std::size_t i = 0; i < SIZES.size(); ++i)
        if (std::abs(*parse_number(SIZES[i].scale) - *value) < 1e-9)
            return static_cast<int>(i);
    return NORMAL;
}

FeaturesSection::FeaturesSection(App* app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("feat_section");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(label(this, "Features shown", 10, true));
    auto* hint = label(this,
                       "Tarvelo hides tools your trade doesn’t need so the screen stays simple. Turn these on only "
                       "if you need them.",
                       9, false, "#666");
    hint->setWordWrap(true);
    v->addWidget(hint);
    m_advanced =
        check_box(this, v, "feat_advanced", "Advanced - show every feature (for power users)", "advanced_features");
    // Only a service business gets this box. For other trades m_commodities stays null.
    if (is_service_business()) {
        m_commodities = check_box(this, v, "feat_commodities",
                                  "Also sell commodities - unlock cost price, stock count, units and suppliers (e.g. "
                                  "a salon that also sells shampoos)",
                                  "sell_commodities");
    }
    if (photos_available()) {
        m_photo = check_box(this, v, "feat_photo_confirm",
                            "Checkout photo confirmation - when a product has a photo, flash it and ask the cashier "
                            "to confirm before it is added to the sale. Leave off if you don't add product photos: "
                            "checkout continues exactly as before.",
                            "pos_photo_confirm");
    }
    auto* save = primary_button(this, "💾  Save feature options");
    save->setObjectName("feat_save");
    auto* save_row = new QHBoxLayout;
    save_row->addWidget(save);
    save_row->addStretch(1);
    v->addLayout(save_row);

    v->addSpacing(8);
    v->addWidget(label(this, "Display size", 10, true));
    auto* row = new QHBoxLayout;
    m_scale = new QComboBox(this);
    m_scale->setObjectName("feat_scale");
    for (const auto& s : SIZES)
        m_scale->addItem(s.label, QString(s.scale));
    // scale_index() returns a valid entry for whatever was stored, so the list never starts
    // without a selection.
    m_scale->setCurrentIndex(scale_index(qs(get_setting("ui_scale", "1.0"))));
    auto* apply = new QPushButton("Apply", this);
    apply->setObjectName("feat_scale_apply");
    row->addWidget(m_scale);
    row->addWidget(apply);
    row->addStretch(1);
    v->addLayout(row);
    auto* size_hint = label(this,
                            "Makes all text in the app bigger or smaller. Takes effect after you close and "
                            "reopen the app.",
                            9, false, "#666");
    size_hint->setWordWrap(true);
    v->addWidget(size_hint);
    connect(save, &QPushButton::clicked, this, &FeaturesSection::save_features);
    connect(apply, &QPushButton::clicked, this, &FeaturesSection::apply_scale);
}

void FeaturesSection::save_features() {
    // Writes the same "1" or empty text that check_box() reads back.
    auto flag = [](QCheckBox* c) { return std::string(c->isChecked() ? "1" : ""); };
    try {
        // The boxes are written as one unit, so a failure part way does not leave some options
        // changed and others not.
        in_transaction([&] {
            set_setting("advanced_features", flag(m_advanced));
            // A box that was not shown keeps its stored value; writing "" here would switch the
            // option off unseen.
            if (m_commodities)
                set_setting("sell_commodities", flag(m_commodities));
            if (m_photo)
                set_setting("pos_photo_confirm", flag(m_photo));
        });
    } catch (const std::exception& e) {
        seams().error(this, "The feature options were not saved.\n\n" + qs(e.what()));
        return;
    }
    // The message comes before the rebuild, while this section is still on the page to be its
    // parent. The rebuild stays the last step so that nothing afterwards relies on widgets it may
    // replace.
    seams().info(this, "Feature options saved. Menus and forms update now.");
    // The menus follow the features at once; the settings page comes back as it was.
    m_app->_build_shell("settings");
}

void FeaturesSection::apply_scale() {
    // The data is empty when no entry is selected, and "1.0" is stored in that case.
    const QString scale = m_scale->currentData().toString();
    try {
        set_setting("ui_scale", (scale.isEmpty() ? QString("1.0") : scale).toStdString());
    } catch (const std::exception& e) {
        seams().error(this, "The display size was not saved.\n\n" + qs(e.what()));
        return;
    }
    seams().info(this, "Display size saved.\n\nClose and reopen the app to see the new size.");
}

}  // namespace tarvelo::ui
