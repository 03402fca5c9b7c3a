#pragma once

#include <QString>

class QAbstractItemView;
class QFrame;

namespace tarvelo::ui {

// The till table look: large type and tall rows for a counter.
void till_style(QAbstractItemView* view);
// Names the frame and gives it the look of the selling screen's columns: white, with a hairline border.
void card_style(QFrame* frame, const QString& name);
// The height of a till table's row, in pixels.
int till_row_height();

}  // namespace tarvelo::ui
