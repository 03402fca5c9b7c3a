#pragma once

#include <QString>
#include <vector>

namespace tarvelo::ui {

// Positions of the names (already case-folded) that contain the typed text, blanks around it trimmed and case
// ignored; every position for an empty text. One pass over plain strings: fast enough for 50,000 names per key.
std::vector<int> rows_matching(const std::vector<QString>& folded_names, const QString& typed);

}  // namespace tarvelo::ui
