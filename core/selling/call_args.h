#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo::call_args {

// Reading the positional arguments of an operation forwarded by a client till. An argument left off at the
// end, or a null where a default exists, takes the operation's default.

// The argument list itself; a call without arguments may carry null.
const nlohmann::json& list(const nlohmann::json& args, const char* op);
bool given(const nlohmann::json& args, std::size_t i);
// Throws UserError naming the operation when the list is shorter than its required arguments.
void require_count(const nlohmann::json& args, std::size_t count, const char* op);

std::string text(const nlohmann::json& args, std::size_t i, const std::string& fallback = "");
std::optional<std::string> optional_text(const nlohmann::json& args, std::size_t i);
double number(const nlohmann::json& args, std::size_t i, double fallback = 0.0);
// An argument that must be there as a finite number (or numeric text); UserError naming it otherwise.
double required_number(const nlohmann::json& args, std::size_t i, const char* op, const char* name);
std::optional<std::int64_t> id(const nlohmann::json& args, std::size_t i);
Value value(const nlohmann::json& args, std::size_t i, const Value& fallback = Value());

}  // namespace tarvelo::call_args
