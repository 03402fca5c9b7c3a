/*
 * Works out a month's payroll from the active employees, stores it as payroll rows, and deletes or
 * lists what is stored. Preview and save both go through compute_run, so they agree while
 * salaries, tax settings and LST stay the same. On a client till, saving and deleting are passed
 * whole to the main till. The JSON forms at the end unpack the same arguments by position and call
 * the same functions, so the two argument orders must change together.
 */
#include "tax/payroll_runs.h"

#include <cctype>
#include <cmath>
#include <mutex>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "selling/call_args.h"

namespace tarvelo {

namespace {

// Tests the shape first, then the numbers: "2025-3" fails on length, and "2025-13" passes the
// digit test but fails the month range.
bool is_month(std::string_view p) {
    if (p.size() != 7 || p[4] != '-')
        return false;
    // Index 4 is the dash. The digits must be proved before std::stoi, which throws on text that
    // does not start with a number.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u})
        if (!std::isdigit(static_cast<unsigned char>(p[i])))
            return false;
    const int year = std::stoi(std::string(p.substr(0, 4)));
    const int month = std::stoi(std::string(p.substr(5, 2)));
    return year >= 1900 && month >= 1 && month <= 12;
}

// Gives a run with no lines and zero sums when nobody is active; the callers decide whether that
// is an error.
PayrollRun compute_run(double lst) {
    PayrollRun run;
    for (const auto& e : q("SELECT id, name, COALESCE(gross_salary, 0) * 1.0 AS gross_salary FROM employees "
                           "WHERE active = 1 ORDER BY name, id")) {
        PayrollLine line;
        line.employee_id = e.integer("id");
        line.name = e.text("name");
        line.slip = compute_payslip(e.num("gross_salary"), lst);
        // The sums add up the slips' own amounts, so they match the lines. Contributions of 50,000
        // from the employee and 100,000 from the employer add 150,000 to `social`.
        run.net += line.slip.net;
        run.paye += line.slip.paye;
        run.social += line.slip.nssf_employee + line.slip.nssf_employer;
        run.lines.push_back(std::move(line));
    }
    return run;
}

std::string already_saved(std::string_view period) {
    return "Payroll for " + std::string(period) + " is already saved. Delete it in History to re-run.";
}

}  // namespace

// Callers must go on with the returned text, not the typed one: " 2025-03 " comes back as
// "2025-03", the form the period queries compare with.
std::string check_pay_period(std::string_view typed) {
    const std::string period = trim(typed);
    if (!is_month(period))
        throw UserError("The pay period must be a month written YYYY-MM, for example 2025-03.");
    return period;
}

// A NaN or infinite LST counts as 0 here, while save_payroll_run refuses it.
PayrollRun preview_payroll(double lst) {
    return compute_run(std::isfinite(lst) ? lst : 0.0);
}

bool payroll_period_saved(std::string_view period) {
    return q1("SELECT 1 FROM payroll WHERE period = ? LIMIT 1", {trim(period)}).has_value();
}

int save_payroll_run(std::string_view typed, double lst, bool replace) {
    if (is_client()) {
        const auto saved = call_main_till("save_payroll_run", nlohmann::json::array({typed, lst, replace ? 1 : 0}));
        return saved.is_number_integer() ? saved.get<int>() : 0;
    }
    const std::string period = check_pay_period(typed);
    // NaN < 0 is false, so the finite test is needed as well.
    if (!std::isfinite(lst) || lst < 0)
        throw UserError("The LST per employee cannot be below 0.");
    // The test for an earlier run, the removal of a replaced one and every payslip share one lock and one
    // transaction: two tills saving the same month leave one run, and a failure leaves the old run whole.
    std::lock_guard lock(db_write_lock());
    int saved = 0;
    in_transaction([&] {
        if (payroll_period_saved(period)) {
            if (!replace)
                throw UserError(already_saved(period));
            // The old rows go before the new run is known to have lines. If nobody is active, the
            // throw below undoes this delete too.
            ex("DELETE FROM payroll WHERE period = ?", {period});
        }
        // Computed afresh inside the transaction, so the rows follow the salaries at saving time,
        // not an earlier preview.
        const PayrollRun run = compute_run(lst);
        if (run.lines.empty())
            throw UserError("Add active employees first.");
        const std::string now = now_iso();
        for (const auto& line : run.lines) {
            const Payslip& s = line.slip;
            // The name is copied into the row, so a payslip keeps it after the employee is renamed
            // or deleted.
            ex("INSERT INTO payroll (employee_id, employee_name, period, gross, paye, nssf_employee, nssf_employer, "
               "lst, net, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {line.employee_id, line.name, period, s.gross, s.paye, s.nssf_employee, s.nssf_employer, s.lst, s.net,
                now});
            ++saved;
        }
    });
    return saved;
}

// The period is only trimmed, not checked as a month, so rows stored under any other text can
// still be removed.
int delete_payroll_period(std::string_view typed) {
    if (is_client()) {
        const auto gone = call_main_till("delete_payroll_period", nlohmann::json::array({typed}));
        return gone.is_number_integer() ? gone.get<int>() : 0;
    }
    const std::string period = trim(typed);
    if (period.empty())
        return 0;
    std::lock_guard lock(db_write_lock());
    int gone = 0;
    in_transaction([&] {
        // Counted before the delete, since afterwards nothing is left to count. COUNT(*) yields a
        // row even for no matches, so the result is dereferenced directly.
        gone = static_cast<int>(q1("SELECT COUNT(*) AS n FROM payroll WHERE period = ?", {period})->integer("n"));
        ex("DELETE FROM payroll WHERE period = ?", {period});
    });
    return gone;
}

// YYYY-MM sorts as text in date order, so descending puts "2025-10" before "2025-09".
std::vector<Row> payroll_history() {
    return q(
        "SELECT id, employee_id, COALESCE(employee_name, '') AS employee_name, COALESCE(period, '') AS period, "
        "COALESCE(gross, 0) * 1.0 AS gross, COALESCE(paye, 0) * 1.0 AS paye, "
        "COALESCE(nssf_employee, 0) * 1.0 AS nssf_employee, COALESCE(nssf_employer, 0) * 1.0 AS nssf_employer, "
        "COALESCE(lst, 0) * 1.0 AS lst, COALESCE(net, 0) * 1.0 AS net, COALESCE(created_at, '') AS created_at "
        "FROM payroll ORDER BY period DESC, employee_name, id");
}

nlohmann::json save_payroll_run_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "save_payroll_run");
    call_args::require_count(args, 1, "save_payroll_run");
    // The client sends `replace` as 1 or 0, and the comparison turns it back into a bool.
    return save_payroll_run(call_args::text(args, 0), call_args::number(args, 1), call_args::number(args, 2) != 0);
}

nlohmann::json delete_payroll_period_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "delete_payroll_period");
    call_args::require_count(args, 1, "delete_payroll_period");
    return delete_payroll_period(call_args::text(args, 0));
}

}  // namespace tarvelo
