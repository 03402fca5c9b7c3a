#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo {

// A saved payslip as 42-column text for a receipt printer or a message; nothing when there is no such payroll
// row. The employee's position, TIN and NSSF number come from the staff list while the employee is on it.
std::optional<std::string> payslip_text(std::int64_t payroll_id);

// Every saved payslip of a month as one printable UTF-8 page, a sheet per employee; nothing when the month has
// no saved payroll.
std::optional<std::string> payslips_html(std::string_view period);

}  // namespace tarvelo
