#include "app/tile_row.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>

namespace tarvelo::ui {

namespace {
constexpr int SPACING = 10;

// What a layout would give the tile at the least: its own hint, or more if it was set a minimum.
int least_width(const QWidget* tile) {
    return tile->minimumSizeHint().expandedTo(tile->minimumSize()).width();
}
}  // namespace

TileRow::TileRow(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this)) {
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(SPACING);
    m_grid->setVerticalSpacing(SPACING);
}

void TileRow::add_tile(QWidget* tile) {
    m_tiles.push_back(tile);
    m_columns = 0;  // laid out again, all on one row until the first resize says otherwise
    arrange(static_cast<int>(m_tiles.size()));
}

int TileRow::widest_tile() const {
    int widest = 0;
    for (const auto* t : m_tiles)
        widest = std::max(widest, least_width(t));
    return widest;
}

QSize TileRow::minimumSizeHint() const {
    return {widest_tile(), m_grid->minimumSize().height()};
}

// The most columns whose widest tiles still fit side by side (each column as wide as its widest tile).
int TileRow::columns_for(int width) const {
    const int count = static_cast<int>(m_tiles.size());
    for (int columns = count; columns > 1; --columns) {
        std::vector<int> widths(static_cast<std::size_t>(columns), 0);
        for (int i = 0; i < count; ++i) {
            int& w = widths[static_cast<std::size_t>(i % columns)];
            w = std::max(w, least_width(m_tiles[static_cast<std::size_t>(i)]));
        }
        int needed = (columns - 1) * SPACING;
        for (const int w : widths)
            needed += w;
        if (needed <= width)
            return columns;
    }
    return 1;
}

void TileRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_tiles.empty())
        arrange(columns_for(event->size().width()));
}

void TileRow::arrange(int columns) {
    if (columns == m_columns || columns <= 0)
        return;
    for (auto* t : m_tiles)
        m_grid->removeWidget(t);
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnStretch(c, 0);
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
    m_columns = columns;
    updateGeometry();
}

}  // namespace tarvelo::ui
