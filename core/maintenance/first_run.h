#pragma once

#include <string>
#include <string_view>

namespace tarvelo {

// The licence agreement is accepted once per database.
bool eula_accepted();
void accept_eula();

// The edition's fixed trade.
inline constexpr std::string_view EDITION_BUSINESS_TYPE = "Pharmacy";

// After sign-in: true when the first-run wizard must open. A business that was named before the setup
// flag existed counts as set up, and gets the flag now.
bool needs_first_run_wizard();

// Stores what the wizard asked for and applies the country's preset; "Enter your business name." when the
// trimmed name is empty. Phone and address are stored only when given.
void finish_first_run(std::string_view name, std::string_view country, std::string_view phone,
                      std::string_view address);

// The evening day-close reminder: from 17:00, once a day per database, for Admins and Managers, when
// today has sales that are not voided and no cash-up. When due, today is recorded so it never repeats.
bool take_evening_reminder(std::string_view role);

}  // namespace tarvelo
