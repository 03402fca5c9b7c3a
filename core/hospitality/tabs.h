#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "selling/cart.h"
#include "selling/sales.h"

namespace tarvelo {

// An open tab as the screens see it: a restaurant table, a bar tab or a room folio, with its cart read back.
struct TabView {
    std::int64_t id = 0;
    std::string label;
    std::string tab_kind;  // "Table" or "Room"
    std::string cart;      // the stored JSON text
    std::string staff;
    std::string customer;
    std::optional<std::int64_t> room_id;
    std::string opened_at;
    std::string kitchen_sent;  // JSON object: quantity already sent per dish name
    // Moves forward at every change of the cart, staff or customer: a till that loaded the tab at one version
    // knows whether another till has changed it since.
    std::int64_t version = 0;
    std::vector<CartLine> items;  // empty when the stored text is not a JSON array
    double total = 0;             // the sum of the lines' line_total
};

nlohmann::json tab_to_json(const TabView& tab);
TabView tab_from_json(const nlohmann::json& object);

// Opens a tab and returns its id. The label may not be empty.
std::int64_t open_tab(const std::string& label, const std::vector<CartLine>& cart = {},
                      const std::string& tab_kind = "Table", const std::string& staff = "",
                      const std::string& customer = "Walk-in", std::optional<std::int64_t> room_id = std::nullopt);
// Every open tab of the kind (all when none), in id order.
std::vector<TabView> list_tabs(const std::optional<std::string>& tab_kind = std::nullopt);
std::optional<TabView> get_tab(std::int64_t tab_id);

// What a write to a tab came to. On success `tab` is the tab as now stored; on a stale write it is the tab as
// the other till left it, so the screen can show what is really on it; a tab that is gone has none.
struct TabWrite {
    bool ok = false;
    std::string message;
    std::optional<TabView> tab;
};

// Replaces the tab's cart (and the staff or customer when given). With an expected version the write happens
// only while the tab is still at that version: another till's dishes are never overwritten by a till that had
// not seen them. Without one the cart is replaced whatever it held.
TabWrite update_tab(std::int64_t tab_id, const std::vector<CartLine>& cart,
                    std::optional<std::int64_t> expected_version = std::nullopt,
                    const std::optional<std::string>& staff = std::nullopt,
                    const std::optional<std::string>& customer = std::nullopt);
void delete_tab(std::int64_t tab_id);

// A till's changes laid over a tab another till changed meanwhile: `loaded` is what the till loaded, `mine` what
// it holds now, `fresh` the tab as stored. What this till added (or took away) since loading, per product (per
// name for lines without one), is applied to the fresh cart: the other till's dishes stay and so do this
// till's. A quantity never goes below 0; a line at 0 goes. Lines keep the fresh order, new ones come last.
std::vector<CartLine> merge_tab_cart(const std::vector<CartLine>& fresh, const std::vector<CartLine>& loaded,
                                     const std::vector<CartLine>& mine);

// Pays what the tab holds now, as an ordinary sale, and closes it; a room folio leaves its room "Needs
// cleaning". One step under the write lock: the tab cannot change, or be paid twice, half-way.
SaleResult settle_tab(std::int64_t tab_id, const std::string& method, const Value& paid, const std::string& served_by,
                      const Value& order_disc = 0.0, const std::string& momo_provider = "",
                      const std::string& momo_ref = "");

// The till's payment of a tab it loaded at `version`, with the cart as the till now holds it (the loaded dishes
// and whatever this till added). Refused with a message, charging nothing, when the tab has changed at another
// till since (its new dishes would be deleted unbilled) or is gone (another till took its payment). Otherwise
// the sale is stored and the tab closed in one step.
SaleResult pay_loaded_tab(std::int64_t tab_id, std::int64_t version, const std::vector<CartLine>& cart,
                          const std::string& customer_name, const std::string& method, const Value& paid,
                          const std::string& served_by, const Value& order_disc = 0.0, const std::string& notes = "",
                          const std::string& rx_presc = "", const std::string& rx_no = "",
                          const std::string& momo_provider = "", const std::string& momo_ref = "",
                          const std::string& staff = "");

// The main till's side of the forwarded operations: positional JSON arguments in, JSON out.
nlohmann::json open_tab_json(const nlohmann::json& args);
nlohmann::json update_tab_json(const nlohmann::json& args);
nlohmann::json delete_tab_json(const nlohmann::json& args);
nlohmann::json settle_tab_json(const nlohmann::json& args);
nlohmann::json pay_loaded_tab_json(const nlohmann::json& args);

}  // namespace tarvelo
