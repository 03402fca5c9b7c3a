/*
 * Keeps carts that were put aside at a till and turns a held sale into JSON and back. hold moves
 * the live cart into the list with a customer and a label; resume moves one out again, after
 * passing the cart being built to hold.
 */
#include "selling/held_sales.h"

#include <utility>

#include "foundation/clock.h"
#include "foundation/text.h"

namespace tarvelo {

using ojson = nlohmann::ordered_json;

ojson HeldSale::to_json() const {
    ojson j = ojson::object();
    j["customer"] = customer;
    j["cart"] = cart.to_json();
    j["label"] = label;
    return j;
}

HeldSale HeldSale::from_json(const ojson& object) {
    HeldSale held;
    if (!object.is_object())
        return held;
    if (auto it = object.find("customer"); it != object.end())
        held.customer = json_text(*it);
    if (auto it = object.find("cart"); it != object.end())
        held.cart = Cart::from_json(*it);
    if (auto it = object.find("label"); it != object.end())
        held.label = json_text(*it);
    return held;
}

std::string HeldSale::choice_text() const {
    if (customer.empty() || customer == "Walk-in")
        return label;
    return label + " · " + customer;
}

bool HeldSales::hold(Cart& cart, const std::string& customer) {
    if (cart.empty())
        return false;
    HeldSale held;
    held.customer = trim(customer);
    if (held.customer.empty())
        held.customer = "Walk-in";
    const std::string now = now_iso();  // YYYY-MM-DDTHH:MM:SS
    // Characters 11 to 15 are the hour and minute, "14:05" out of "T14:05:09". The lines are
    // counted here because the move below empties the cart.
    held.label =
        (now.size() >= 16 ? now.substr(11, 5) : std::string()) + " · " + std::to_string(cart.size()) + " item(s)";
    held.cart = std::move(cart);
    m_sales.push_back(std::move(held));
    return true;
}

std::optional<std::string> HeldSales::resume(std::size_t index, Cart& cart, const std::string& customer) {
    // Tested before hold lengthens the list; otherwise an index equal to the old size would pick
    // the cart just held.
    if (index >= m_sales.size())
        return std::nullopt;
    // Held after the chosen one, so the chosen one keeps its place.
    hold(cart, customer);
    HeldSale chosen = std::move(m_sales[index]);
    m_sales.erase(m_sales.begin() + static_cast<std::ptrdiff_t>(index));
    cart = std::move(chosen.cart);
    return chosen.customer;
}

}  // namespace tarvelo
