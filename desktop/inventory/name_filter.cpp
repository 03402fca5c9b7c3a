/*
 * Folds the typed text the same way as the names, so that a plain substring search ignores case,
 * and returns positions in ascending order.
 */
#include "inventory/name_filter.h"

namespace tarvelo::ui {

std::vector<int> rows_matching(const std::vector<QString>& folded, const QString& typed) {
    const QString needle = typed.trimmed().toCaseFolded();
    std::vector<int> out;
    out.reserve(folded.size());
    for (int i = 0; i < static_cast<int>(folded.size()); ++i)
        if (needle.isEmpty() || folded[static_cast<std::size_t>(i)].contains(needle))
            out.push_back(i);
    return out;
}

}  // namespace tarvelo::ui
