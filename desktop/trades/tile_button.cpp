#include "trades/tile_button.h"

#include <QMenu>
#include <QMouseEvent>

#include "app/theme.h"

namespace tarvelo::ui {

TileButton::TileButton(const QString& text, const QString& colour, QWidget* parent) : FlatButton(text, parent) {
    setFont(ui_font(11, true));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    set_padding(8, 10);
    set_colors(colour, "white", DARK);
    // Four lines of about fourteen characters; five tiles still fit a row on a 1024-pixel screen.
    const QFontMetrics fm(font());
    setMinimumWidth(120);
    setFixedHeight(fm.lineSpacing() * 4 + 24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::unique_ptr<QMenu> TileButton::build_menu() {
    if (!m_fill)
        return nullptr;
    // Not a child of the tile: an action may rebuild the page, and the tile with it, while the menu is open.
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName("tile_menu");
    m_fill(*menu);
    return menu;
}

void TileButton::mouseReleaseEvent(QMouseEvent* e) {
    if ((e->button() == Qt::RightButton || e->button() == Qt::MiddleButton) && m_fill &&
        rect().contains(e->position().toPoint())) {
        auto menu = build_menu();
        menu->exec(e->globalPosition().toPoint());
        return;
    }
    FlatButton::mouseReleaseEvent(e);
}

}  // namespace tarvelo::ui
