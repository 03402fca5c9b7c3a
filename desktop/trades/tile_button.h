#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "app/builders.h"

class QMenu;

namespace tarvelo::ui {

// A large tile of the tables and rooms grids: a tap runs its command, the secondary or middle button opens its
// menu when it has one.
class TileButton : public FlatButton {
    Q_OBJECT
public:
    TileButton(const QString& text, const QString& colour, QWidget* parent = nullptr);
    // Fills the menu shown on the tile; none means the tile has no menu.
    void set_menu(std::function<void(QMenu&)> fill) { m_fill = std::move(fill); }
    bool has_menu() const { return static_cast<bool>(m_fill); }
    // The tile's menu as it would open (tests trigger its actions).
    std::unique_ptr<QMenu> build_menu();
    QString colour() const { return bg(); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::function<void(QMenu&)> m_fill;
};

}  // namespace tarvelo::ui
