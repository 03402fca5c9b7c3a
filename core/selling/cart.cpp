/*
 * Keeps the lines of a cart, works out their amounts and carries them to and from JSON. Reading is
 * lenient: a missing or unreadable field becomes zero, empty or absent rather than an error,
 * whereas a quantity beyond the stock throws UserError before the cart is altered. Methods that
 * set a quantity go through set_line_qty, so the stored line_total follows quantity and price, and
 * the totals are summed from those stored amounts. Edits to the lines also call changed() or raise
 * m_revision, while calls that leave the cart as it was do neither.
 */
#include "selling/cart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/value.h"
#include "selling/money.h"

namespace tarvelo {
namespace {

using ojson = nlohmann::ordered_json;

// The pointer leads into the object itself, so it holds only while that object lives unchanged. A
// key with a null value is found, not reported as missing.
const ojson* field(const ojson& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

double num_field(const ojson& object, const char* key) {
    const ojson* v = field(object, key);
    return v ? json_number(*v).value_or(0.0) : 0.0;
}

std::string text_field(const ojson& object, const char* key) {
    const ojson* v = field(object, key);
    return v ? json_text(*v) : std::string();
}

std::optional<std::int64_t> id_field(const ojson& object, const char* key) {
    const ojson* v = field(object, key);
    return v ? json_id(*v) : std::nullopt;
}

// Accepts true and false as well as numbers and numeric text, since cart_line_to_json writes the
// flag as 1 or 0. Text that is no number counts as false.
bool flag_field(const ojson& object, const char* key) {
    const ojson* v = field(object, key);
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    return json_number(*v).value_or(0.0) != 0;
}

}  // namespace

std::optional<double> json_number(const ojson& v) {
    std::optional<double> n;
    if (v.is_number())
        n = v.get<double>();
    else if (v.is_boolean())
        n = v.get<bool>() ? 1.0 : 0.0;
    else if (v.is_string())
        n = parse_number(v.get_ref<const std::string&>());
    // "nan" and "inf" parse as numbers but are no amount anyone meant.
    if (n && !std::isfinite(*n))
        return std::nullopt;
    return n;
}

// Whole numbers come back as they are; 12.0 and "12" both give 12, while 12.5 gives none.
std::optional<std::int64_t> json_id(const ojson& v) {
    // Unsigned values go first because is_number_integer() is true for them too, and reading one
    // above INT64_MAX as signed would turn it into a wrong id.
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(v.get<std::uint64_t>()))
                   : std::nullopt;
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    auto n = json_number(v);
    // Beyond 2^53 a double no longer holds every whole number, and beyond 2^63 none fits an id.
    if (!n || *n != std::floor(*n) || std::fabs(*n) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<std::int64_t>(*n);
}

std::string json_text(const ojson& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return {};
    return Value::from_json(v).text();
}

ojson cart_line_to_json(const CartLine& line) {
    ojson j = ojson::object();
    j["product_id"] = line.product_id ? ojson(*line.product_id) : ojson(nullptr);
    j["product_name"] = line.product_name;
    j["unit"] = line.unit;
    j["qty"] = line.qty;
    j["unit_price"] = line.unit_price;
    j["discount_pct"] = line.discount_pct;
    j["line_total"] = line.line_total;
    j["vat_applicable"] = line.vat_applicable ? 1 : 0;
    j["drug_class"] = line.drug_class;
    j["generic_name"] = line.generic_name;
    j["kind"] = line.kind;
    j["staff"] = line.staff;
    ojson splits = ojson::array();
    for (const auto& s : line.commissions)
        splits.push_back(ojson{{"staff", s.staff}, {"pct", s.pct}});
    j["commissions"] = std::move(splits);
    // The key is left out when no percentage is set, so that reading the line back keeps "not set"
    // apart from a percentage of 0.
    if (line.commission_pct)
        j["commission_pct"] = *line.commission_pct;
    return j;
}

// Amounts are taken as they stand: line_total is not worked out again from qty and unit_price.
// Anything but an object gives a default line.
CartLine cart_line_from_json(const ojson& object) {
    CartLine line;
    if (!object.is_object())
        return line;
    line.product_id = id_field(object, "product_id");
    line.product_name = text_field(object, "product_name");
    line.unit = text_field(object, "unit");
    line.qty = num_field(object, "qty");
    line.unit_price = num_field(object, "unit_price");
    line.discount_pct = num_field(object, "discount_pct");
    line.line_total = num_field(object, "line_total");
    line.vat_applicable = flag_field(object, "vat_applicable");
    line.drug_class = text_field(object, "drug_class");
    line.generic_name = text_field(object, "generic_name");
    line.kind = text_field(object, "kind");
    line.staff = text_field(object, "staff");
    if (const ojson* splits = field(object, "commissions"); splits && splits->is_array()) {
        for (const auto& s : *splits) {
            if (!s.is_object())
                continue;
            line.commissions.push_back({text_field(s, "staff"), num_field(s, "pct")});
        }
    }
    if (const ojson* pct = field(object, "commission_pct"); pct && !pct->is_null())
        line.commission_pct = json_number(*pct).value_or(0.0);
    return line;
}

ojson cart_to_json(const std::vector<CartLine>& cart) {
    ojson out = ojson::array();
    for (const auto& line : cart)
        out.push_back(cart_line_to_json(line));
    return out;
}

// Elements that are no objects are dropped, so later lines move up: an object, a 5 and another
// object give two lines, at index 0 and 1.
std::vector<CartLine> cart_from_json(const ojson& array) {
    std::vector<CartLine> cart;
    if (!array.is_array())
        return cart;
    for (const auto& item : array)
        if (item.is_object())
            cart.push_back(cart_line_from_json(item));
    return cart;
}

double _cart_total(const std::vector<CartLine>& cart) {
    double total = 0;
    for (const auto& line : cart)
        total += line.line_total;
    return total;
}

// Sums straight from the JSON without building lines, and skips the same elements as
// cart_from_json, so both forms of a cart give the same total.
double _cart_total(const ojson& cart) {
    double total = 0;
    if (!cart.is_array())
        return total;
    for (const auto& line : cart)
        if (line.is_object())
            total += num_field(line, "line_total");
    return total;
}

// Prices include VAT, so the tax is a share of the line total: at a rate of 0.15, a line of 115
// holds 115 * 0.15 / 1.15 = 15.
CartTotals cart_totals(const std::vector<CartLine>& lines, double order_disc, double rate) {
    CartTotals t;
    for (const auto& line : lines) {
        t.subtotal += line.line_total;
        if (line.vat_applicable)
            t.vat += line.line_total * rate / (1 + rate);  // contained in the price
    }
    // The discount is kept in full even where it exceeds the subtotal; only the total stops at 0.
    t.discount = order_disc;
    t.total = std::max(0.0, t.subtotal - order_disc);
    // The discount lowers the VAT in proportion. With a subtotal of 115, VAT of 15 and a discount
    // of 23, the total is 92 and the VAT 15 * 92 / 115 = 12. The test for a positive subtotal also
    // prevents a division by zero.
    if (order_disc > 0 && t.subtotal > 0)
        t.vat = round2(t.vat * t.total / t.subtotal);
    return t;
}

std::string totals_memo(const CartTotals& totals, double rate) {
    std::string memo = "Subtotal " + money(totals.subtotal);
    if (totals.discount > 0)
        memo += "   Discount -" + money(totals.discount);
    if (totals.vat > 0) {
        // The small nudge keeps 0.29 at 29 % instead of 28 % after binary rounding.
        const int pct = static_cast<int>(std::trunc(rate * 100 + 1e-9));
        memo += "   incl. VAT " + std::to_string(pct) + "% " + money(totals.vat);
    }
    return memo;
}

std::string stock_warning(double stock, const std::string& unit, const std::string& name) {
    return "Only " + shortest_number(stock) + " " + unit + " of " + name + " in stock.";
}

// A service with commissions gets its shares appended, as in "Name  · A 10% + B 12.5%"; %g drops
// trailing zeros. Other lines show the bare name.
std::string cart_line_label(const CartLine& line) {
    std::string label = line.product_name;
    if (line.kind != "Service" || line.commissions.empty())
        return label;
    label += "  · ";
    for (std::size_t i = 0; i < line.commissions.size(); ++i) {
        char pct[64];
        std::snprintf(pct, sizeof pct, "%g", line.commissions[i].pct);
        label += (i ? " + " : "") + line.commissions[i].staff + " " + pct + "%";
    }
    return label;
}

// ---- Cart ---------------------------------------------------------------------------------------------

Cart::Cart(std::vector<CartLine> lines) : m_lines(std::move(lines)) {}

Cart& Cart::operator=(const Cart& other) {
    if (this != &other) {
        m_lines = other.m_lines;
        // One above the higher of the two revisions, so the result differs from what either cart
        // had before: 3 assigned from 7 gives 8. Copying the other's number alone could leave the
        // revision equal although the lines differ.
        m_revision = std::max(m_revision, other.m_revision) + 1;
    }
    return *this;
}

Cart& Cart::operator=(Cart&& other) noexcept {
    if (this != &other) {
        m_lines = std::move(other.m_lines);
        m_revision = std::max(m_revision, other.m_revision) + 1;
        // A moved-from vector has no promised content, so it is emptied explicitly, and the source
        // counts as changed because it lost its lines.
        other.m_lines.clear();
        other.changed();
    }
    return *this;
}

Cart Cart::from_json(const ojson& array) {
    return Cart(cart_from_json(array));
}

ojson Cart::to_json() const {
    return cart_to_json(m_lines);
}

bool Cart::holds(std::int64_t product_id) const {
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [product_id](const CartLine& l) { return l.product_id == product_id; });
}

CartLine& Cart::line_at(std::size_t index) {
    return m_lines.at(index);
}

// Also used by add() on a line that is not in the cart yet, so it must not assume that the line
// belongs to m_lines.
void Cart::set_line_qty(CartLine& line, double qty) {
    line.qty = qty;
    line.line_total = round2(line.unit_price * qty);
    changed();
}

// Merges into the line that already holds the product, or appends a new one, and returns the index
// of that line. Nothing is added for a quantity that is zero, negative or not finite; writing the
// test as !(qty > 0) catches NaN too.
std::optional<std::size_t> Cart::add(const Row& product, double qty) {
    if (!(qty > 0) || !std::isfinite(qty))
        return std::nullopt;
    const std::int64_t id = product.integer("id");
    auto existing =
        std::find_if(m_lines.begin(), m_lines.end(), [id](const CartLine& l) { return l.product_id == id; });
    const std::string name = product.text("name");
    const bool service = product.text("kind") == "Service";
    if (!service) {
        const double held = existing != m_lines.end() ? existing->qty : 0.0;
        const double stock = product.num("stock_qty");
        // What the cart already holds counts as well: with 5 in stock and 3 held, adding 2 passes
        // and adding 3 throws. The 1e-9 absorbs binary rounding, as 0.1 + 0.2 comes out slightly
        // above 0.3.
        if (held + qty > stock + 1e-9)
            throw UserError(stock_warning(stock, product.text("unit"), name));
    }
    if (existing != m_lines.end()) {
        set_line_qty(*existing, existing->qty + qty);
        return static_cast<std::size_t>(existing - m_lines.begin());
    }
    CartLine l;
    l.product_id = id;
    l.product_name = name;
    l.unit = product.text("unit");
    l.unit_price = product.num("selling_price");
    l.discount_pct = 0.0;
    l.vat_applicable = product.num("vat_applicable") != 0;
    l.drug_class = product.text("drug_class").empty() ? std::string("OTC") : product.text("drug_class");
    l.generic_name = product.text("generic_name");
    l.kind = service ? "Service" : "Product";
    set_line_qty(l, qty);
    m_lines.push_back(std::move(l));
    return m_lines.size() - 1;
}

namespace {

// The stock test of a changed quantity, against the product as it is now: another till may have sold some.
void check_stock(const CartLine& line, double qty) {
    // A line without a product id, a product no longer in the table and a service have no stock to
    // compare with, so they pass.
    if (!line.product_id)
        return;
    auto p = q1("SELECT name, stock_qty, unit, kind FROM products WHERE id = ?", {*line.product_id});
    if (!p || p->text("kind") == "Service")
        return;
    const double stock = p->num("stock_qty");
    if (qty > stock + 1e-9)
        throw UserError(stock_warning(stock, p->text("unit"), p->text("name")));
}

}  // namespace

Cart::QtyChange Cart::bump(std::size_t index, double delta) {
    CartLine& line = line_at(index);
    const double qty = line.qty + delta;
    // Must come before the comparison with 0, which is false for NaN and would let it through as a
    // quantity.
    if (!std::isfinite(qty))
        throw UserError("Type a quantity of 0 or more.");
    if (qty <= 0) {
        remove(index);
        return QtyChange::Removed;
    }
    // Only an increase is tested, so a line can still be lowered step by step after the stock has
    // sunk below it: from 5 to 4 with 2 left.
    if (delta > 0)
        check_stock(line, qty);
    set_line_qty(line, qty);
    return QtyChange::Changed;
}

Cart::QtyChange Cart::set_qty(std::size_t index, double qty) {
    CartLine& line = line_at(index);
    if (!std::isfinite(qty))
        throw UserError("Type a quantity of 0 or more.");
    if (qty <= 0) {
        remove(index);
        return QtyChange::Removed;
    }
    // Unlike bump(), this tests a lowered quantity too: setting 4 on a line of 5 throws when 2 are
    // left.
    check_stock(line, qty);
    set_line_qty(line, qty);
    return QtyChange::Changed;
}

CartLine Cart::remove(std::size_t index) {
    // The line is moved out before erase(), which shifts the later lines down by one and so
    // changes their indexes. References to lines from this index on are invalid afterwards. An
    // index out of range throws in line_at() before anything is touched.
    CartLine line = std::move(line_at(index));
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    changed();
    return line;
}

// Takes out every line with this product, since a cart read from JSON may hold it more than once;
// add() itself keeps to one line.
std::size_t Cart::remove_product(std::int64_t product_id) {
    const auto n = std::erase_if(m_lines, [product_id](const CartLine& l) { return l.product_id == product_id; });
    if (n > 0)
        changed();
    return n;
}

void Cart::clear() {
    if (m_lines.empty())
        return;
    m_lines.clear();
    changed();
}

// An infinite or NaN discount also counts as none; an infinite one would otherwise bring the total
// down to 0.
CartTotals Cart::totals(double order_disc, double rate) const {
    // A negative discount would raise the price behind the cashier's back: it counts as none.
    return cart_totals(m_lines, std::isfinite(order_disc) ? std::max(0.0, order_disc) : 0.0, rate);
}

}  // namespace tarvelo
