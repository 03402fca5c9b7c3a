#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/value.h"

namespace tarvelo {

// One PAYE band: chargeable income strictly above `income_above` pays `tax` plus `rate` on the excess.
struct PayeBand {
    double income_above;
    double tax;
    double rate;  // fraction: 0.3 is 30 %
    friend bool operator==(const PayeBand&, const PayeBand&) = default;
};

// Uganda's monthly rules, in force whenever no usable table is stored.
extern const std::array<PayeBand, 4> PAYE_BANDS;
inline constexpr double PAYE_SURCHARGE_THRESHOLD = 10000000;
inline constexpr double PAYE_SURCHARGE_RATE = 0.1;
inline constexpr double NSSF_EMPLOYEE_RATE = 0.05;
inline constexpr double NSSF_EMPLOYER_RATE = 0.1;
inline constexpr double LST_ANNUAL = 50000;
inline constexpr const char* LST_MONTHS = "7,8";

// One employee's month; every amount to two decimals, halves to even.
struct Payslip {
    double gross = 0;
    double chargeable = 0;  // gross less LST, never below 0
    double paye = 0;
    double nssf_employee = 0;  // deducted from pay
    double nssf_employer = 0;  // the employer's cost, never deducted
    double lst = 0;
    double other = 0;
    std::string other_label = "Other";
    double total_deductions = 0;  // PAYE + employee NSSF + LST + other
    double net = 0;
};

// The stored table when it is usable, else PAYE_BANDS; ascending by income above.
std::vector<PayeBand> get_paye_bands();
// Checks, sorts and stores a table (each band: income above, tax on it, rate). Throws UserError and stores
// nothing when any band is unusable.
std::vector<PayeBand> set_paye_bands(const std::vector<std::vector<Value>>& bands);

// (threshold, rate); both built-in values when either setting is not a number.
std::pair<double, double> paye_surcharge();
// (employee, employer) fractions; each its built-in value when its setting is empty or not a number.
std::pair<double, double> nssf_rates();

double compute_paye(std::optional<double> chargeable);
// LST taken in that month (1-12), the current month when absent.
double lst_for_month(std::optional<int> month = std::nullopt);
Payslip compute_payslip(double gross, double lst = 0, double other_deductions = 0, std::string other_label = "Other");

}  // namespace tarvelo
