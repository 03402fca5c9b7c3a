#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// A customer as the customers tab saves it; the credit limit as typed.
struct NewCustomer {
    std::string name;
    std::string customer_type;  // one of CUSTOMER_TYPES; empty means the first
    std::string phone;
    std::string email;
    std::string tin;
    std::string credit_limit;  // empty or not a number: 0
};

// Saves a customer and returns its id. Refused (UserError) with an empty name, or when a customer of the same
// name, ignoring case, is already stored. On a network client the main till does it.
std::int64_t add_customer(const NewCustomer& customer);
void delete_customer(std::int64_t id);

// Every customer by name: id, name, customer_type, phone, email, tin, credit_limit.
std::vector<Row> list_customers();
// The stored customer of exactly that name, or nothing.
std::optional<Row> customer_named(std::string_view name);

// The forms a client till's request arrives in.
nlohmann::json add_customer_json(const nlohmann::json& args);
nlohmann::json delete_customer_json(const nlohmann::json& args);

}  // namespace tarvelo
