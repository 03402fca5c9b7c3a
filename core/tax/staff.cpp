/*
 * Keeps the staff list that payroll runs are computed from: adding, switching on or off, deleting
 * and listing employees. Changes made on a client till are carried out by the main till, while the
 * list is read directly. The JSON forms unpack a request's arguments by position and call the same
 * functions. Only employees whose active flag is 1 enter a payroll run.
 */
#include "tax/staff.h"

#include <cmath>
#include <mutex>

#include "documents/doc_fields.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "selling/call_args.h"

namespace tarvelo {

// Returns the new employee's id. The array sent to the main till must keep the order in which
// add_employee_json reads it.
std::int64_t add_employee(const NewEmployee& e) {
    if (is_client())
        return json_id(
            call_main_till("add_employee", nlohmann::json::array({e.name, e.position, e.department, e.gross_salary,
                                                                  e.tin, e.nssf_number, e.bank_details})));
    const std::string name = trim(e.name);
    if (name.empty())
        throw UserError("Enter the staff member's name.");
    // A NaN or infinite salary becomes 0, while an ordinary negative one is refused below.
    const double salary = std::isfinite(e.gross_salary) ? e.gross_salary : 0.0;
    if (salary < 0)
        throw UserError("The salary cannot be below 0.");
    // The name test and the insert together: two tills adding the same person make one employee.
    std::lock_guard lock(db_write_lock());
    std::int64_t id = 0;
    in_transaction([&] {
        // Case is ignored, so "Jane" clashes with "JANE". Inactive employees count too, so a
        // returning one is switched on again, not added twice.
        if (q1("SELECT id FROM employees WHERE lower(name) = lower(?) LIMIT 1", {name}))
            throw UserError("An employee named '" + name + "' already exists.");
        id =
            *ex("INSERT INTO employees (name, position, department, gross_salary, tin, nssf_number, bank_details, "
                "active) VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
                {name, e.position, e.department, salary, e.tin, e.nssf_number, e.bank_details});
    });
    return id;
}

// False means there is no such employee, not that the employee is now inactive. A flag that is
// neither 1 nor 0, NULL included, becomes 1.
bool toggle_employee(std::int64_t id) {
    if (is_client())
        return call_main_till("toggle_employee", nlohmann::json::array({id})) == true;
    if (!q1("SELECT 1 FROM employees WHERE id = ?", {id}))
        return false;
    // One statement reads and writes the flag: two quick clicks from two tills flip it twice, never once.
    ex("UPDATE employees SET active = CASE WHEN active = 1 THEN 0 ELSE 1 END WHERE id = ?", {id});
    return true;
}

// An unknown id is no error. Payroll runs saved earlier are not touched here, and their payslips
// still print, without the staff details.
void delete_employee(std::int64_t id) {
    if (is_client()) {
        call_main_till("delete_employee", nlohmann::json::array({id}));
        return;
    }
    ex("DELETE FROM employees WHERE id = ?", {id});
}

// The flag comes out as 1 or 0, with NULL as 0, matching the active = 1 test of a payroll run.
// Active staff come first.
std::vector<Row> list_employees() {
    return q(
        "SELECT id, name, COALESCE(position, '') AS position, COALESCE(department, '') AS department, "
        "COALESCE(gross_salary, 0) * 1.0 AS gross_salary, COALESCE(tin, '') AS tin, "
        "COALESCE(nssf_number, '') AS nssf_number, COALESCE(bank_details, '') AS bank_details, "
        "CASE WHEN active = 1 THEN 1 ELSE 0 END AS active FROM employees "
        "ORDER BY CASE WHEN active = 1 THEN 0 ELSE 1 END, name, id");
}

nlohmann::json add_employee_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "add_employee");
    call_args::require_count(args, 1, "add_employee");
    NewEmployee e;
    e.name = call_args::text(args, 0);
    e.position = call_args::text(args, 1);
    e.department = call_args::text(args, 2);
    e.gross_salary = call_args::number(args, 3);
    e.tin = call_args::text(args, 4);
    e.nssf_number = call_args::text(args, 5);
    e.bank_details = call_args::text(args, 6);
    return add_employee(e);
}

nlohmann::json toggle_employee_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "toggle_employee");
    call_args::require_count(args, 1, "toggle_employee");
    const auto id = call_args::id(args, 0);
    // Without a usable id the answer is false and the database is not asked.
    return id && toggle_employee(*id);
}

// Answers null whether or not a row was deleted, since delete_employee reports nothing.
nlohmann::json delete_employee_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "delete_employee");
    call_args::require_count(args, 1, "delete_employee");
    if (auto id = call_args::id(args, 0))
        delete_employee(*id);
    return nullptr;
}

}  // namespace tarvelo
