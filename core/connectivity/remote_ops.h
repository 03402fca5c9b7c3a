#pragma once

#include <string_view>

#include "connectivity/lan.h"

namespace tarvelo {

// The remote call table of the main till: built-in operations plus any registered since.
const RemoteOp* find_remote_op(std::string_view name);

// Reading positional arguments: absent or null ones give the operation's default.
std::string arg_text(const nlohmann::json& args, std::size_t i, std::string_view fallback = "");
double arg_num(const nlohmann::json& args, std::size_t i, double fallback = 0);

}  // namespace tarvelo
