#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelo {

// One SQLite value: null, integer, real or text.
class Value {
public:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::nullopt_t) {}
    template <std::integral T>
    Value(T v) : m_v(static_cast<std::int64_t>(v)) {}
    Value(bool v) : m_v(static_cast<std::int64_t>(v ? 1 : 0)) {}
    Value(double v) : m_v(v) {}
    Value(float v) : m_v(static_cast<double>(v)) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(std::string_view v) : m_v(std::string(v)) {}
    template <class T>
    Value(const std::optional<T>& v) {
        if (v)
            *this = Value(*v);
    }

    bool is_null() const { return std::holds_alternative<std::monostate>(m_v); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(m_v); }
    bool is_real() const { return std::holds_alternative<double>(m_v); }
    bool is_text() const { return std::holds_alternative<std::string>(m_v); }
    const Storage& storage() const { return m_v; }

    // The value as a number: integers and reals as they are, text only when it reads as a number.
    std::optional<double> number() const;
    // Text form: "" for null, integers in decimal, reals in their shortest round-trip form.
    std::string text() const;

    nlohmann::ordered_json to_json() const;
    static Value from_json(const nlohmann::ordered_json& j);

    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage m_v;
};

using Params = std::vector<Value>;

// Shortest decimal text that reads back as the same double: 0.18 -> "0.18", 18.0 -> "18".
std::string number_text(double v);
// A number written in text ("12", " 0.18 ", "1e3"); nullopt for anything else.
std::optional<double> parse_number(std::string_view text);

// One result row, read by column name. Rows keep the result's column order.
class Row {
public:
    using Columns = std::shared_ptr<const std::vector<std::string>>;

    Row() = default;
    Row(Columns columns, std::vector<Value> values);

    // Throws std::out_of_range naming the column when the row has no such column.
    const Value& operator[](std::string_view column) const;
    bool has(std::string_view column) const;
    double num(std::string_view column, double fallback = 0) const;  // null / text that is no number -> fallback
    std::int64_t integer(std::string_view column, std::int64_t fallback = 0) const;
    std::string text(std::string_view column) const;  // null -> ""

    const std::vector<std::string>& columns() const;
    const std::vector<Value>& values() const { return m_values; }
    std::size_t size() const { return m_values.size(); }

    nlohmann::ordered_json to_json() const;
    // Rows from the main till arrive as JSON objects with the same column names.
    static Row from_json(const nlohmann::ordered_json& object);

private:
    const Value* find(std::string_view column) const;

    Columns m_columns;
    std::vector<Value> m_values;
};

}  // namespace tarvelo
