#pragma once

#include <QWidget>
#include <vector>

class QGridLayout;
class QResizeEvent;

namespace tarvelo::ui {

// Figure tiles side by side while they fit, then onto as many rows as they need: on a 1024-pixel screen five wide
// money figures would otherwise push the page past the window's edge.
class TileRow : public QWidget {
public:
    explicit TileRow(QWidget* parent);

    void add_tile(QWidget* tile);
    int columns() const { return m_columns; }

    // As narrow as the widest tile, as tall as the rows the tiles take now.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int widest_tile() const;
    int columns_for(int width) const;
    void arrange(int columns);

    QGridLayout* m_grid;
    std::vector<QWidget*> m_tiles;
    int m_columns = 0;
};

}  // namespace tarvelo::ui
