#pragma once

#include <QString>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace tarvelo::ui {

class TileButton;

struct TileSpec {
    QString name;  // objectName
    QString text;
    QString colour;
    std::function<void()> tap;
    std::function<void(QMenu&)> menu;  // none: no menu
};

// A scrollable grid of tiles, five to a row in columns of equal width.
QWidget* tile_grid(QWidget* parent, const std::vector<TileSpec>& tiles);

}  // namespace tarvelo::ui
