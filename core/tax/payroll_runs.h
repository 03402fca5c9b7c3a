#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"
#include "tax/payroll.h"

namespace tarvelo {

// One active employee's payslip in a run.
struct PayrollLine {
    std::int64_t employee_id = 0;
    std::string name;
    Payslip slip;
};

// A month's payroll as previewed: a payslip per active employee by name, and the sums the summary line shows.
struct PayrollRun {
    std::vector<PayrollLine> lines;
    double net = 0;
    double paye = 0;
    double social = 0;  // employee plus employer contributions
};

// A pay period as typed, trimmed, when it is a real month written YYYY-MM; UserError otherwise. The tax
// figures find a run by its month, so "March" or "2025-3" would drop it out of PAYE and NSSF.
std::string check_pay_period(std::string_view typed);

// Every active employee's payslip at their monthly salary, with the same LST for each.
PayrollRun preview_payroll(double lst);

bool payroll_period_saved(std::string_view period);

// Saves the run of a month: one payroll row per active employee, all or none, under the write lock, so two
// tills saving the same month never double it. A month already saved is refused with "Payroll for <period> is
// already saved. Delete it in History to re-run." unless `replace`, which swaps the old run for the new one in
// the same transaction. UserError for a period that is no real month, an LST below 0, or no active employee
// ("Add active employees first."). Returns the number of payslips saved. On a network client the main till
// does it.
int save_payroll_run(std::string_view period, double lst, bool replace = false);

// Deletes every payroll row of the period as typed (trimmed); returns how many went.
int delete_payroll_period(std::string_view period);

// Every saved payroll row, newest period first, then by employee name: id, employee_id, employee_name, period,
// gross, paye, nssf_employee, nssf_employer, lst, net, created_at.
std::vector<Row> payroll_history();

// The forms a client till's request arrives in.
nlohmann::json save_payroll_run_json(const nlohmann::json& args);
nlohmann::json delete_payroll_period_json(const nlohmann::json& args);

}  // namespace tarvelo
