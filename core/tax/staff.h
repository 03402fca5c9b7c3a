#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// A staff member as the staff form records them. A salary of 0 means paid by commission only.
struct NewEmployee {
    std::string name;
    std::string position;
    std::string department;
    double gross_salary = 0;
    std::string tin;
    std::string nssf_number;
    std::string bank_details;
};

// Stores the employee, active, and returns the id. The name is trimmed; refused (UserError) when empty ("Enter
// the staff member's name."), when another employee has it ignoring case, or for a salary below 0. On a network
// client the main till does it.
std::int64_t add_employee(const NewEmployee& employee);
// Active becomes inactive, anything else active. False when there is no such employee.
bool toggle_employee(std::int64_t id);
// Saved payroll rows keep the name.
void delete_employee(std::int64_t id);

// Every employee, active first, then by name: id, name, position, department, gross_salary, tin, nssf_number,
// bank_details, active.
std::vector<Row> list_employees();

// The forms a client till's request arrives in.
nlohmann::json add_employee_json(const nlohmann::json& args);
nlohmann::json toggle_employee_json(const nlohmann::json& args);
nlohmann::json delete_employee_json(const nlohmann::json& args);

}  // namespace tarvelo
