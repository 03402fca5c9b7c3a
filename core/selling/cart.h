#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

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

// The figures of a cart, as the till shows them and as complete_sale stores them.
struct CartTotals {
    double subtotal = 0;
    double vat = 0;  // contained in the prices, never added on top
    double discount = 0;
    double total = 0;
};

// Subtotal = the sum of the line totals; VAT = the VAT contained in the VAT-applicable lines at `rate` (a
// fraction); total = subtotal less the order discount, never below 0. With a discount on a cart worth something
// the VAT shrinks with the total and is rounded to 2 decimals; without one it is left unrounded.
CartTotals cart_totals(const std::vector<CartLine>& lines, double order_disc, double rate);

// The memo under the discount field: "Subtotal UGX 5,000   Discount -UGX 1,000   incl. VAT 18% UGX 610", the
// discount only when above 0 and the VAT only when above 0, its rate in whole percent (truncated).
std::string totals_memo(const CartTotals& totals, double rate);

// "Only 3 pcs of Panadol 500mg in stock." (the stock in shortest number form).
std::string stock_warning(double stock, const std::string& unit, const std::string& name);

// The line as the basket lists it: its name, and for a service line with commission splits "  · " and the
// splits as "Amina 33% + Brian 10%".
std::string cart_line_label(const CartLine& line);

// The cart of a till: its lines in the order their products were first added, and the rules for changing them.
// Held sales and open tabs store it as the JSON array of its lines (to_json / from_json).
class Cart {
public:
    // What a change of quantity did to the line.
    enum class QtyChange { Changed, Removed };

    Cart() = default;
    explicit Cart(std::vector<CartLine> lines);
    Cart(const Cart&) = default;
    Cart(Cart&&) = default;
    // A cart put in the place of another is a change like any other: the revision never goes back.
    Cart& operator=(const Cart& other);
    Cart& operator=(Cart&& other) noexcept;

    static Cart from_json(const nlohmann::ordered_json& array);
    nlohmann::ordered_json to_json() const;

    const std::vector<CartLine>& lines() const { return m_lines; }
    const CartLine& operator[](std::size_t index) const { return m_lines.at(index); }
    std::size_t size() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    // Moves forward at every change of the lines, so a caller can tell whether the cart changed since it looked.
    std::uint64_t revision() const { return m_revision; }
    // Whether a line sells this product.
    bool holds(std::int64_t product_id) const;

    // Adds qty of a product row (columns id, name, selling_price, stock_qty, unit, vat_applicable, generic_name,
    // drug_class, kind) and returns the line's index. A product already in the cart gets its quantity raised on
    // its first line and keeps that line's price. Goods are refused with stock_warning() as a UserError when the
    // cart would hold more than the row's stock_qty; services are never tested. A quantity of 0 or less (or no
    // number) adds nothing.
    std::optional<std::size_t> add(const Row& product, double qty);
    // The line's quantity raised or lowered by delta; at 0 or below the line goes. A raise is tested against the
    // product's stock as it is now in the database (goods only; a line without a product, or whose product is
    // gone, is not tested) and refused with stock_warning() as a UserError.
    QtyChange bump(std::size_t index, double delta);
    // The line's quantity set to qty; 0 or less removes the line, anything else passes the same stock test.
    QtyChange set_qty(std::size_t index, double qty);
    // Removes the line and returns it.
    CartLine remove(std::size_t index);
    // Removes every line of the product; how many went.
    std::size_t remove_product(std::int64_t product_id);
    void clear();

    // The cart's figures with an order discount (one below 0 counts as none) at the VAT rate `rate`.
    CartTotals totals(double order_disc, double rate) const;

private:
    void changed() { ++m_revision; }
    CartLine& line_at(std::size_t index);
    void set_line_qty(CartLine& line, double qty);

    std::vector<CartLine> m_lines;
    std::uint64_t m_revision = 0;
};

// Reading JSON from peers and stored tabs: numbers as numbers, numeric text as its number; the rest, and
// nan or inf, as nothing.
std::optional<double> json_number(const nlohmann::ordered_json& v);
// A row id: a whole number that fits one, given as a number or as text; anything else (2^63, 1.5) is nothing.
std::optional<std::int64_t> json_id(const nlohmann::ordered_json& v);

// Quantities and amounts from here up are no shop's; refusing them keeps every sum finite and exact to the cent.
inline constexpr double MAX_AMOUNT = 1e12;
std::string json_text(const nlohmann::ordered_json& v);

}  // namespace tarvelo
