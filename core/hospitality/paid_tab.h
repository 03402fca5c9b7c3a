#pragma once

#include <cstdint>

namespace tarvelo {

// A tab whose cart was just paid at the till: the tab goes, and a room whose folio it was needs cleaning
// before the next guest. False when there was no such tab (another till settled it first); nothing changes.
bool close_paid_tab(std::int64_t tab_id);

}  // namespace tarvelo
