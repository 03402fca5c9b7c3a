/*
 * Lays the tiles out row by row in a grid inside a scroll area; the returned scroll area owns the
 * grid and its tiles.
 */
#include "trades/tile_grid.h"

#include <QGridLayout>
#include <QScrollArea>

#include "app/builders.h"
#include "trades/tile_button.h"

namespace tarvelo::ui {

namespace {
constexpr int PER_ROW = 5;
}

QWidget* tile_grid(QWidget* parent, const std::vector<TileSpec>& tiles) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName("tile_scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    inner->setObjectName("tile_grid");
    scroll->setWidget(inner);
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(8);
    // Stretching all five columns keeps two lone tiles at a fifth of the width each.
    for (int c = 0; c < PER_ROW; ++c)
        grid->setColumnStretch(c, 1);
    int i = 0;
    for (const auto& t : tiles) {
        auto* tile = new TileButton(t.text, t.colour, inner);
        tile->setObjectName(t.name);
        if (t.tap)
            QObject::connect(tile, &FlatButton::clicked, tile, [tap = t.tap] { tap(); });
        if (t.menu)
            tile->set_menu(t.menu);
        grid->addWidget(tile, i / PER_ROW, i % PER_ROW);
        ++i;
    }
    // With 7 tiles the last one sits at row 1, column 1, and the empty row 2 takes the spare
    // height, which keeps the tiles at the top.
    grid->setRowStretch(i / PER_ROW + 1, 1);
    return scroll;
}

}  // namespace tarvelo::ui
