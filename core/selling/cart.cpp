#include "selling/cart.h"

#include <cmath>
#include <cstdint>

#include "foundation/value.h"

namespace tarvelo {
namespace {

using ojson = nlohmann::ordered_json;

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

std::optional<std::int64_t> json_id(const ojson& v) {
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
    if (line.commission_pct)
        j["commission_pct"] = *line.commission_pct;
    return j;
}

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

double _cart_total(const ojson& cart) {
    double total = 0;
    if (!cart.is_array())
        return total;
    for (const auto& line : cart)
        if (line.is_object())
            total += num_field(line, "line_total");
    return total;
}

}  // namespace tarvelo
