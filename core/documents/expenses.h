#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// An expense as the expenses form records it. The amount is before VAT; with input_vat the recoverable VAT
// at the business's rate is added on top, so the total is what was paid.
struct NewExpense {
    std::string expense_date;  // YYYY-MM-DD as typed; empty: today
    std::string category;      // one of EXPENSE_CATEGORIES
    std::string vendor;
    std::string description;
    double amount = 0;
    bool input_vat = false;
};

// Stores it and returns its id. Refused (UserError) for an amount of 0 or less, or a date that is not a real
// YYYY-MM-DD day. On a network client the main till does it.
std::int64_t add_expense(const NewExpense& expense);
void delete_expense(std::int64_t id);

// Every expense, newest first: id, expense_date, category, vendor, description, subtotal, vat, total.
std::vector<Row> list_expenses();
double expenses_total();

// The forms a client till's request arrives in.
nlohmann::json add_expense_json(const nlohmann::json& args);
nlohmann::json delete_expense_json(const nlohmann::json& args);

}  // namespace tarvelo
