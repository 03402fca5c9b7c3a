#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "selling/cart.h"

namespace tarvelo {

// A cart put aside at the till, to be recalled later. As JSON: {"customer", "cart" (its lines), "label"}.
struct HeldSale {
    std::string customer;
    Cart cart;
    std::string label;  // "14:05 · 3 item(s)": when it was held and how many lines

    nlohmann::ordered_json to_json() const;
    static HeldSale from_json(const nlohmann::ordered_json& object);
    // What the till's drop-down shows: the label, and " · " with the customer unless a walk-in.
    std::string choice_text() const;
};

// The sales held at one till, oldest first. They live in memory only and are never shared with other tills.
class HeldSales {
public:
    // Puts the cart aside under the customer (trimmed; "Walk-in" when blank), labelled with the time of day and
    // its number of lines, and empties it. An empty cart is not held: false.
    bool hold(Cart& cart, const std::string& customer);
    // Makes held sale `index` the cart and returns its customer. A cart that is being built is held first (as
    // the newest), so nothing is lost. Nothing happens, and nothing is returned, when there is no such sale.
    std::optional<std::string> resume(std::size_t index, Cart& cart, const std::string& customer);

    const std::vector<HeldSale>& sales() const { return m_sales; }
    const HeldSale& operator[](std::size_t index) const { return m_sales.at(index); }
    std::size_t size() const { return m_sales.size(); }
    bool empty() const { return m_sales.empty(); }
    void clear() { m_sales.clear(); }

private:
    std::vector<HeldSale> m_sales;
};

}  // namespace tarvelo
