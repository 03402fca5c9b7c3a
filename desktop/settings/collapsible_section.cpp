/*
 * Puts a clickable bar above a body widget and shows or hides the body. A click flips the state
 * through set_open() and then emits toggled(), while a direct call to set_open() changes the view
 * without the signal.
 */
#include "settings/collapsible_section.h"

#include <QVBoxLayout>

#include "app/builders.h"
#include "app/theme.h"

namespace tarvelo::ui {

namespace {
constexpr const char* BAR = "#E4E8EA";
constexpr const char* BAR_HOVER = "#D6DDE0";
}  // namespace

CollapsibleSection::CollapsibleSection(const QString& key, const QString& title, bool open, QWidget* parent)
    : QWidget(parent), m_key(key), m_title(title) {
    setObjectName("settings_" + key);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    FlatBtnOptions o;
    o.fg = INK;
    o.hover = BAR_HOVER;
    o.bold = true;
    o.font_size = 11;
    o.anchor = Qt::AlignLeft;
    o.padx = 12;
    o.pady = 9;
    m_header = _flat_btn(
        this, title,
        [this] {
            set_open(!m_open);
            // Sent after set_open(), so m_open already holds the new state.
            emit toggled(m_key, m_open);
        },
        BAR, o);
    m_header->setObjectName("settings_" + key + "_header");
    m_body = new QWidget(this);
    m_body->setObjectName("settings_" + key + "_body");
    m_body_layout = new QVBoxLayout(m_body);
    m_body_layout->setContentsMargins(14, 10, 14, 14);
    m_body_layout->setSpacing(8);
    v->addWidget(m_header);
    v->addWidget(m_body);
    // Comes last because set_open() uses both the bar and the body.
    set_open(open);
}

void CollapsibleSection::set_open(bool open) {
    m_open = open;
    // Built from m_title each time, so the old arrow is replaced and not added to.
    m_header->setText((open ? "▾  " : "▸  ") + m_title);
    m_body->setVisible(open);
}

}  // namespace tarvelo::ui
