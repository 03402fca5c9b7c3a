#include "pos/pos_style.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QTreeView>
#include <cmath>

#include "app/theme.h"

namespace tarvelo::ui {

int till_row_height() {
    return static_cast<int>(std::lround((win_layout() ? 37 : 42) * font_scale()));
}

void till_style(QAbstractItemView* view) {
    const bool win = win_layout();
    const double scale = font_scale();
    view->setFont(ui_font(win ? 13.5 : 15.5));
    // A product's name ends with its strength ("Amoxil 500mg caps"): a long name wraps onto a second line, and
    // one longer still loses its middle, never its end.
    if (auto* tree = qobject_cast<QTreeView*>(view))
        tree->setWordWrap(true);
    view->setTextElideMode(Qt::ElideMiddle);
    view->setStyleSheet(QString("QTreeView { background: white; color: %1; border: none; }"
                                "QTreeView::item { height: %2px; }"
                                "QTreeView::item:selected { background: %3; color: white; }"
                                "QHeaderView::section { font-size: %4pt; font-weight: bold; color: %1;"
                                " background: #F1F6F7; border: none; padding: 4px %5px; }")
                            .arg(INK)
                            .arg(till_row_height())
                            .arg(TEAL)
                            .arg(scaled_size(win ? 12 : 13, scale))
                            .arg(win ? 4 : 6));
}

void card_style(QFrame* frame, const QString& name) {
    frame->setObjectName(name);
    frame->setStyleSheet(QString("QFrame#%1 { background: white; border: 1px solid #E2EBEE; }").arg(name));
}

}  // namespace tarvelo::ui
