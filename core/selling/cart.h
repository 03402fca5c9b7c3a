#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelo {

// How the commission on a service line is split between staff.
struct CommissionSplit {
    std::string staff;
    double pct = 0;
};

// One line of a cart. Open tabs and the main till see it as a JSON object with the same keys.
struct CartLine {
    std::optional<std::int64_t> product_id;  // none for a line that sells no catalogue item (a room night)
    std::string product_name;
    std::string unit;
    double qty = 0;
    double unit_price = 0;    // VAT included
    double discount_pct = 0;  // stored with the line, takes no part in any total
    double line_total = 0;    // the line's amount in every total
    bool vat_applicable = false;
    std::string drug_class;
    std::string generic_name;
    std::string kind;  // "Service" or "Product"
    std::string staff;
    std::vector<CommissionSplit> commissions;
    std::optional<double> commission_pct;  // read only for a line without a product
};

// Keys in the order open tabs have always stored them; commission_pct only when the line has one.
nlohmann::ordered_json cart_line_to_json(const CartLine& line);
// A missing key reads as empty, 0 or false; numbers written as text are read as numbers.
CartLine cart_line_from_json(const nlohmann::ordered_json& object);

nlohmann::ordered_json cart_to_json(const std::vector<CartLine>& cart);
// Anything but an array of objects reads as an empty cart; non-object entries are skipped.
std::vector<CartLine> cart_from_json(const nlohmann::ordered_json& array);

// The sum of the lines' line_total.
double _cart_total(const std::vector<CartLine>& cart);
// The same for a cart as stored in a tab; a line without line_total counts 0.
double _cart_total(const nlohmann::ordered_json& cart);

// Reading JSON from peers and stored tabs: numbers as numbers, numeric text as its number; the rest, and
// nan or inf, as nothing.
std::optional<double> json_number(const nlohmann::ordered_json& v);
// A row id: a whole number that fits one, given as a number or as text; anything else (2^63, 1.5) is nothing.
std::optional<std::int64_t> json_id(const nlohmann::ordered_json& v);

// Quantities and amounts from here up are no shop's; refusing them keeps every sum finite and exact to the cent.
inline constexpr double MAX_AMOUNT = 1e12;
std::string json_text(const nlohmann::ordered_json& v);

}  // namespace tarvelo
