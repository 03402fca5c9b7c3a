#include "hospitality/paid_tab.h"

#include "foundation/db.h"

namespace tarvelo {

bool close_paid_tab(std::int64_t tab_id) {
    bool found = false;
    // Both writes or neither: a deleted folio with its room still "Occupied" would block nothing but would
    // tell the front desk the guest is still in.
    in_transaction([&] {
        auto tab = q1("SELECT id, room_id FROM open_tabs WHERE id = ?", {tab_id});
        if (!tab)
            return;
        found = true;
        ex("DELETE FROM open_tabs WHERE id = ?", {tab_id});
        if (!(*tab)["room_id"].is_null())
            ex("UPDATE rooms SET status = 'Needs cleaning' WHERE id = ?", {tab->integer("room_id")});
    });
    return found;
}

}  // namespace tarvelo
