/*
 * Keeps the replaceable function that opens the fiscal queue window, open_efris_window() by
 * default.
 */
#include "tax/efris_entry.h"

#include "tax/efris_window.h"

namespace tarvelo::ui {

std::function<void(QWidget* parent)>& efris_window_opener() {
    static std::function<void(QWidget*)> opener = [](QWidget* parent) { open_efris_window(parent); };
    return opener;
}

}  // namespace tarvelo::ui
