/*
 * Decides from stored settings whether the business still has to be set up, saves the answers of
 * that setup, and judges when the evening reminder is due. The setting setup_done links the first
 * two: finish_first_run writes it and needs_first_run_wizard tests it before anything else. Asking
 * can also write, as needs_first_run_wizard and take_evening_reminder each store a setting on one
 * of their paths.
 */
#include "maintenance/first_run.h"

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "tax/presets.h"

namespace tarvelo {

bool eula_accepted() {
    return get_setting("eula_accepted", "") == "1";
}

void accept_eula() {
    set_setting("eula_accepted", "1");
}

bool needs_first_run_wizard() {
    if (!get_setting("setup_done", "").empty())
        return false;
    const std::string name = get_setting("company_name", "");
    if (name.empty() || name == "My Business" || name == "My Bussiness")
        return true;
    set_setting("setup_done", "1");
    return false;
}

void finish_first_run(std::string_view name, std::string_view country, std::string_view phone,
                      std::string_view address) {
    const std::string business = trim(name);
    if (business.empty())
        throw UserError("Enter your business name.");
    set_setting("company_name", business);
    set_setting("business_type", std::string(EDITION_BUSINESS_TYPE));
    apply_country_preset(country);
    if (auto p = trim(phone); !p.empty())
        set_setting("company_phone", p);
    if (auto a = trim(address); !a.empty())
        set_setting("company_address", a);
    set_setting("setup_done", "1");
}

bool take_evening_reminder(std::string_view role) {
    if (role != "Admin" && role != "Manager")
        return false;
    const std::string now = now_iso();
    // Times compare as text because hours and minutes have two digits each: "16:59" sorts before
    // "17:00" and is refused, "17:00" itself passes.
    if (now.substr(11, 5) < "17:00")
        return false;
    const std::string today = today_iso();
    if (get_setting("eod_prompt_date", "") == today)
        return false;
    if (!q1("SELECT 1 FROM sales WHERE sale_date = ? AND voided = 0 LIMIT 1", {today}))
        return false;
    if (q1("SELECT 1 FROM cash_ups WHERE business_date = ? LIMIT 1", {today}))
        return false;
    // Recorded only after every test has passed, so a call made before the day's first sale does
    // not use up the reminder.
    set_setting("eod_prompt_date", today);
    return true;
}

}  // namespace tarvelo
