/*
 * Converts cell values between their stored form, text, numbers and JSON, and gives rows of such
 * values access by column name. A Value holds an integer, a double, a string or null, and its
 * conversions try those in turn. Row keeps the column names behind a shared pointer and its values
 * in the same order. Reading by name goes through find, so a missing column throws in operator[],
 * num, integer and text, while a null value yields the fallback or empty text.
 */
#include "foundation/value.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tarvelo {

std::string number_text(double v) {
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    if (v == 0)
        return "0";  // also folds -0.0
    // to_chars writes the shortest text that reads back as the same double, so 0.1 gives "0.1" and
    // 2.0 gives "2". It adds no null byte, hence the end taken from res.ptr.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::optional<double> parse_number(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // from_chars accepts a minus sign but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double out = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be a number: "12.5" passes, but "12 kg" stops early and is refused, as
    // is a number out of range.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return std::nullopt;
    return out;
}

std::optional<double> Value::number() const {
    if (auto* i = std::get_if<std::int64_t>(&m_v))
        return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&m_v))
        return *d;
    if (auto* s = std::get_if<std::string>(&m_v))
        return parse_number(*s);
    return std::nullopt;
}

std::string Value::text() const {
    if (auto* i = std::get_if<std::int64_t>(&m_v))
        return std::to_string(*i);
    if (auto* d = std::get_if<double>(&m_v))
        return number_text(*d);
    if (auto* s = std::get_if<std::string>(&m_v))
        return *s;
    return {};
}

nlohmann::ordered_json Value::to_json() const {
    if (auto* i = std::get_if<std::int64_t>(&m_v))
        return *i;
    if (auto* d = std::get_if<double>(&m_v))
        return *d;
    if (auto* s = std::get_if<std::string>(&m_v))
        return *s;
    return nullptr;
}

Value Value::from_json(const nlohmann::ordered_json& j) {
    switch (j.type()) {
        case nlohmann::ordered_json::value_t::null:
            return {};
        case nlohmann::ordered_json::value_t::boolean:
            return Value(j.get<bool>());
        case nlohmann::ordered_json::value_t::number_integer:
            return Value(j.get<std::int64_t>());
        // The parser marks non-negative integers as unsigned, so 5 arrives here and -5 in the case
        // above.
        case nlohmann::ordered_json::value_t::number_unsigned:
            return Value(static_cast<std::int64_t>(j.get<std::uint64_t>()));
        case nlohmann::ordered_json::value_t::number_float:
            return Value(j.get<double>());
        case nlohmann::ordered_json::value_t::string:
            return Value(j.get<std::string>());
        default:
            // Nested values have no SQLite form; keep their JSON text.
            return Value(j.dump());
    }
}

// Equal lengths are what lets find use a position in the names as an index into the values.
Row::Row(Columns columns, std::vector<Value> values) : m_columns(std::move(columns)), m_values(std::move(values)) {
    if (!m_columns || m_columns->size() != m_values.size())
        throw std::invalid_argument("row needs one value per column");
}

const std::vector<std::string>& Row::columns() const {
    static const std::vector<std::string> none;
    return m_columns ? *m_columns : none;
}

// The pointer refers into this row and is good only while the row lives unchanged.
const Value* Row::find(std::string_view column) const {
    if (!m_columns)
        return nullptr;
    // First match wins, as when two joined tables share a column name.
    for (std::size_t i = 0; i < m_columns->size(); ++i)
        if ((*m_columns)[i] == column)
            return &m_values[i];
    return nullptr;
}

const Value& Row::operator[](std::string_view column) const {
    const Value* v = find(column);
    if (!v)
        throw std::out_of_range("no such column: " + std::string(column));
    return *v;
}

bool Row::has(std::string_view column) const {
    return find(column) != nullptr;
}

double Row::num(std::string_view column, double fallback) const {
    auto n = (*this)[column].number();
    return n ? *n : fallback;
}

std::int64_t Row::integer(std::string_view column, std::int64_t fallback) const {
    const Value& v = (*this)[column];
    // Integers skip the way through double, which holds every integer exactly only up to 2^53.
    // Other numbers are rounded, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (auto* i = std::get_if<std::int64_t>(&v.storage()))
        return *i;
    auto n = v.number();
    return n ? static_cast<std::int64_t>(std::llround(*n)) : fallback;
}

std::string Row::text(std::string_view column) const {
    return (*this)[column].text();
}

nlohmann::ordered_json Row::to_json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    const auto& cols = columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // Keep the first of two equal names, as reading by name does.
        if (!out.contains(cols[i]))
            out[cols[i]] = m_values[i].to_json();
    }
    return out;
}

// Columns take the order of the object's keys, which ordered_json keeps as inserted. A nested
// array or object becomes a text value, so to_json does not restore it.
Row Row::from_json(const nlohmann::ordered_json& object) {
    if (!object.is_object())
        throw std::invalid_argument("a row must be a JSON object");
    auto cols = std::make_shared<std::vector<std::string>>();
    std::vector<Value> values;
    for (auto it = object.begin(); it != object.end(); ++it) {
        cols->push_back(it.key());
        values.push_back(Value::from_json(it.value()));
    }
    return Row(std::move(cols), std::move(values));
}

}  // namespace tarvelo
