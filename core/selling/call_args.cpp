/*
 * Turns positional JSON arguments into typed values. The readers of single arguments go through
 * at(), which treats an index past the end and a null alike as absent, and then convert with the
 * json_ helpers or Value::from_json. list() and require_count() judge the array as a whole and
 * throw UserError when it does not fit.
 */
#include "selling/call_args.h"

#include "foundation/errors.h"
#include "selling/cart.h"

namespace tarvelo::call_args {
namespace {

const nlohmann::json* at(const nlohmann::json& args, std::size_t i) {
    if (!args.is_array() || i >= args.size() || args[i].is_null())
        return nullptr;
    return &args[i];
}

}  // namespace

const nlohmann::json& list(const nlohmann::json& args, const char* op) {
    // Static because the function returns a reference: a local array would be gone before the
    // caller could read it.
    static const nlohmann::json empty = nlohmann::json::array();
    if (args.is_null())
        return empty;
    if (!args.is_array())
        throw UserError(std::string("The arguments of ") + op + " must be a list.");
    return args;
}

bool given(const nlohmann::json& args, std::size_t i) {
    return at(args, i) != nullptr;
}

// Counts entries, not values: [null, null] passes for a count of 2, although both then read as
// absent.
void require_count(const nlohmann::json& args, std::size_t count, const char* op) {
    if (!args.is_array() || args.size() < count)
        throw UserError(std::string(op) + " needs at least " + std::to_string(count) + " arguments.");
}

std::string text(const nlohmann::json& args, std::size_t i, const std::string& fallback) {
    const nlohmann::json* v = at(args, i);
    return v ? json_text(*v) : fallback;
}

std::optional<std::string> optional_text(const nlohmann::json& args, std::size_t i) {
    const nlohmann::json* v = at(args, i);
    if (!v)
        return std::nullopt;
    return json_text(*v);
}

// The fallback covers an absent argument; one that is there but does not read as a number gives
// 0.0 instead.
double number(const nlohmann::json& args, std::size_t i, double fallback) {
    const nlohmann::json* v = at(args, i);
    return v ? json_number(*v).value_or(0.0) : fallback;
}

std::optional<std::int64_t> id(const nlohmann::json& args, std::size_t i) {
    const nlohmann::json* v = at(args, i);
    return v ? json_id(*v) : std::nullopt;
}

double required_number(const nlohmann::json& args, std::size_t i, const char* op, const char* name) {
    const nlohmann::json* v = at(args, i);
    std::optional<double> n = v ? json_number(*v) : std::nullopt;
    if (!n)
        throw UserError(std::string(op) + " needs its argument " + name + " as a number.");
    return *n;
}

Value value(const nlohmann::json& args, std::size_t i, const Value& fallback) {
    const nlohmann::json* v = at(args, i);
    return v ? Value::from_json(*v) : fallback;
}

}  // namespace tarvelo::call_args
