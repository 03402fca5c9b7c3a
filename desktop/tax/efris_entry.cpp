#include "tax/efris_entry.h"

#include "app/seams.h"

namespace tarvelo::ui {

const char* const EFRIS_COMING =
    "🧾  EFRIS e-invoicing (URA) is coming in a later update.\n\nThe queue manager that sends your sales to "
    "URA's fiscal system will open from this button. Until then nothing is sent to URA from this till; keep "
    "issuing fiscal receipts the way you do today.";

std::function<void(QWidget* parent)>& efris_window_opener() {
    static std::function<void(QWidget*)> opener = [](QWidget* parent) {
        seams().info(parent, QString::fromUtf8(EFRIS_COMING));
    };
    return opener;
}

}  // namespace tarvelo::ui
