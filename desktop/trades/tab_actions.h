#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "hospitality/tabs.h"

class QWidget;

namespace tarvelo::ui {

class App;

// What the Tables, Rooms and Sell screens do with open tabs. Each ends by rebuilding the point-of-sale page when
// it changed what the page shows.

// The window property that holds the loaded tab's lines as this till last read or wrote them (JSON): what this
// till changed since is laid over the tab when another till changed it meanwhile.
inline constexpr const char* LOADED_TAB_CART = "loaded_tab_cart";
std::vector<CartLine> loaded_tab_lines(const App& app);

// The till now edits this tab: its cart becomes the Sell screen's cart.
void load_tab(App& app, const TabView& tab);
// Before a tab is loaded: what the basket holds is never dropped. A loaded tab's cart is written back into its
// tab; a sale being built, or a tab's cart that could not be written (changed or closed at another till), goes
// to the held sales and the person is told.
void set_aside_cart(App& app, QWidget* parent);
// The till no longer edits a tab; the cart stays as it is.
void forget_tab(App& app);
// The signed-in user's user name ("" when none).
std::string signed_in_name(const App& app);

// Rebuilds the point-of-sale page: on its Sell tab, or on the given tab ("Tables", "Rooms").
void rebuild_pos(App& app, const QString& tab = {});

// A tap on a table or "Open / add order": loads the tab and shows the Sell tab; a tab gone meanwhile just
// redraws the tables.
void open_tab_on_till(App& app, std::int64_t tab_id, const QString& back_to);
// Sends the tab's stored order to the kitchen after asking for a note; the answer is shown.
void send_tab_from_tile(App& app, QWidget* parent, std::int64_t tab_id);

// The Sell screen's "Hold tab": writes the cart into the loaded tab (only while nobody else changed it), forgets
// it and empties the cart; then offers to send the new items to the kitchen.
void hold_tab(App& app, QWidget* parent);
// The Sell screen's "Send to kitchen": writes the cart into the loaded tab and sends what is new. The tab stays
// loaded.
void send_loaded_tab(App& app, QWidget* parent);
// After a write refused because another till changed the tab: loads the tab as that till left it with this
// till's own changes laid over it (nothing written yet) and says so. False when the tab is gone; then the
// basket is kept as a sale of its own and the tab forgotten.
bool take_fresh_tab(App& app, QWidget* parent, const TabWrite& refused);

}  // namespace tarvelo::ui
