/*
 * Holds a ready-made set of tax settings for each listed country and writes the chosen one into
 * the settings and the taxes table. COUNTRY_PRESETS ties each country's currency, authority and
 * rates to one of the tax lists above it, with Uganda's list defined elsewhere. A name from
 * country_preset_names is looked up by find_country_preset, and apply_country_preset stores what
 * it finds. The presets are starting values: once applied, the business works from its own stored
 * copy, and later edits to these tables do not reach it.
 */
#include "tax/presets.h"

#include <string>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/users.h"

namespace tarvelo {
namespace {

// Each row gives name, calculation key, rate, period and notes. Rates here are percentages, while
// the preset table holds fractions, so Kenya's VAT is 16 here and 0.16 there, and the two must
// change together. Where the rate is 0, the notes say where the figure comes from: an amount the
// user enters, or the payroll rates in Settings.
const TaxDef KENYA_TAXES[] = {
    {"VAT", "vat_net", 16, "Monthly",
     "Standard-rated supplies. Registration mandatory above the KRA turnover threshold. Verify current rules with "
     "KRA (iTax)."},
    {"Turnover Tax (TOT)", "sales", 3, "Monthly",
     "Small businesses below the VAT threshold may pay TOT on gross sales instead. Verify the current rate and bands "
     "with KRA."},
    {"PAYE (employees)", "manual", 0, "Monthly",
     "Withheld from staff salaries using KRA's graduated bands - compute on iTax and enter the amount here."},
    {"NSSF / SHIF (payroll)", "nssf", 0, "Monthly",
     "Payroll social security from the rates in Settings. Verify current NSSF tiers and SHIF rules."},
    {"Income / Corporation Tax", "net", 30, "Annual", "On annual profit. Verify your regime and rate with KRA."},
    {"Business Permit", "fixed", 0, "Annual", "County single business permit - enter your county's fee."},
};

// VAT at 18 pairs with the 0.18 in Tanzania's preset row.
const TaxDef TANZANIA_TAXES[] = {
    {"VAT", "vat_net", 18, "Monthly",
     "Registration mandatory above the TRA turnover threshold. Verify current rules with TRA."},
    {"PAYE (employees)", "manual", 0, "Monthly", "Withheld using TRA's bands - compute and enter the amount."},
    {"NSSF (payroll)", "nssf", 0, "Monthly", "Payroll social security from the rates in Settings."},
    {"Income / Corporation Tax", "net", 30, "Annual", "On annual profit - verify your regime with TRA."},
    {"Business Licence", "fixed", 0, "Annual", "Enter your local licence fee."},
};

// The payroll row carries the local name RSSB but keeps the "nssf" key that the other countries'
// payroll rows use. Its rates are in the preset row: 0.06 and 0.08 of a gross of 500,000 are
// 30,000 and 40,000.
const TaxDef RWANDA_TAXES[] = {
    {"VAT", "vat_net", 18, "Monthly", "Verify registration thresholds and EBM rules with RRA."},
    {"PAYE (employees)", "manual", 0, "Monthly", "Withheld using RRA bands - compute and enter the amount."},
    {"RSSB (payroll)", "nssf", 0, "Monthly", "Payroll social security from the rates in Settings."},
    {"Income / Corporation Tax", "net", 30, "Annual",
     "Or the flat-tax/lump-sum regime for small business - verify with RRA."},
    {"Trading Licence", "fixed", 0, "Annual", "District trading licence - enter your fee."},
};

// A rate need not be a whole number: 7.5 here is 0.075 in the preset row. Company tax starts at
// the highest of the three rates its note names.
const TaxDef NIGERIA_TAXES[] = {
    {"VAT", "vat_net", 7.5, "Monthly", "Verify registration and exemption rules with FIRS."},
    {"PAYE (employees)", "manual", 0, "Monthly", "Withheld to the State IRS using graduated bands - enter the amount."},
    {"Pension (payroll)", "nssf", 0, "Monthly", "Contributory pension from the rates in Settings."},
    {"Companies Income Tax", "net", 30, "Annual", "Rate depends on company size (0/20/30%) - verify with FIRS."},
};

// UIF has rate 0 here because its 0.01 for each side is in the preset row.
const TaxDef SOUTH_AFRICA_TAXES[] = {
    {"VAT", "vat_net", 15, "Monthly", "Registration mandatory above the SARS turnover threshold."},
    {"PAYE (employees)", "manual", 0, "Monthly", "Withheld using SARS tables - compute on eFiling and enter."},
    {"UIF (payroll)", "nssf", 0, "Monthly", "Unemployment insurance from the rates in Settings."},
    {"Income / Corporation Tax", "net", 27, "Annual", "Or turnover tax for micro business - verify with SARS."},
};

// Sales tax uses the "sales" key where the other countries' VAT rows use "vat_net", and it stays
// at 0 until the user sets a local rate. The 7.65% in the payroll note repeats the 0.0765 in the
// preset row, so change both.
const TaxDef UNITED_STATES_TAXES[] = {
    {"Sales Tax (state + local)", "sales", 0, "Monthly",
     "Set YOUR combined state + local rate (0-10%+, varies by location) and your filing frequency. Some states have "
     "none."},
    {"Payroll (Social Security & Medicare)", "nssf", 0, "Monthly",
     "FICA from the rates in Settings (7.65% each side by default)."},
    {"Federal / State Income Tax", "manual", 0, "Quarterly",
     "Estimated tax payments - compute with your accountant and enter."},
    {"Business Licence", "fixed", 0, "Annual", "City/county licence - enter your fee if any."},
};

// VAT is quarterly here, unlike the monthly VAT of the lists above, while the payroll rows stay
// monthly.
const TaxDef UNITED_KINGDOM_TAXES[] = {
    {"VAT", "vat_net", 20, "Quarterly", "Registration mandatory above the HMRC turnover threshold."},
    {"PAYE (employees)", "manual", 0, "Monthly", "Withheld via HMRC's PAYE system - enter the amount."},
    {"National Insurance (payroll)", "nssf", 0, "Monthly", "From the rates in Settings - verify current NI classes."},
    {"Corporation / Income Tax", "net", 25, "Annual", "Small-profits and marginal rates differ - verify with HMRC."},
};

// A bare outline with every rate at 0, to be filled in by the user.
const TaxDef CUSTOM_TAXES[] = {
    {"Sales Tax / VAT", "vat_net", 0, "Monthly",
     "Set your local rate. Use the Taxes page to add every tax your country charges - each one is just a name, a "
     "rate and a period."},
    {"Payroll contributions", "nssf", 0, "Monthly", "From the employee/employer rates in Settings."},
    {"Income / Profit Tax", "net", 0, "Annual", "Set your local rate on annual profit."},
};

}  // namespace

// The outer braces are for std::array and the inner ones for the array it wraps. The size is also
// fixed in the header: a row too many does not compile, but a row too few leaves a blank preset at
// the end, so change both counts along with the rows.
const std::array<CountryPreset, 9> COUNTRY_PRESETS = {{
    {"Uganda", "UGX", "URA", 0.18, 0.05, 0.1, DEFAULT_TAXES_UG},
    {"Kenya", "KES", "KRA", 0.16, 0.06, 0.06, KENYA_TAXES},
    {"Tanzania", "TZS", "TRA", 0.18, 0.1, 0.1, TANZANIA_TAXES},
    {"Rwanda", "RWF", "RRA", 0.18, 0.06, 0.08, RWANDA_TAXES},
    {"Nigeria", "NGN", "FIRS", 0.075, 0.08, 0.1, NIGERIA_TAXES},
    {"South Africa", "ZAR", "SARS", 0.15, 0.01, 0.01, SOUTH_AFRICA_TAXES},
    {"United States", "USD", "IRS / State", 0.0, 0.0765, 0.0765, UNITED_STATES_TAXES},
    {"United Kingdom", "GBP", "HMRC", 0.2, 0.08, 0.138, UNITED_KINGDOM_TAXES},
    {"Other / Custom", "", "", 0.0, 0.0, 0.0, CUSTOM_TAXES},
}};

// The views point at string literals, so they stay valid for the whole run of the program.
std::vector<std::string_view> country_preset_names() {
    std::vector<std::string_view> names;
    names.reserve(COUNTRY_PRESETS.size());
    for (const auto& p : COUNTRY_PRESETS)
        names.push_back(p.country);
    return names;
}

// The match is exact, so "uganda" finds nothing. The pointer leads into the constant table, and
// the caller must not free it.
const CountryPreset* find_country_preset(std::string_view country) {
    for (const auto& p : COUNTRY_PRESETS)
        if (p.country == country)
            return &p;
    return nullptr;
}

void apply_country_preset(std::string_view country) {
    // Looked up before the client branch, so an unknown name fails at once on a client till,
    // without a call to the main till.
    const CountryPreset* preset = find_country_preset(country);
    if (!preset)
        throw UserError("Unknown country preset: " + std::string(country));
    if (is_client()) {
        call_main_till("apply_country_preset", nlohmann::json::array({country}));
        return;
    }

    // All or nothing: a failure half-way must leave the old tax list, never an empty or partial one.
    in_transaction([preset] {
        set_setting("country", preset->country);
        // The custom preset has no currency, and skipping the write keeps the one in use. The
        // authority below is written even when empty, which clears the previous country's.
        if (!preset->currency.empty())
            set_setting("currency", preset->currency);
        set_setting("tax_authority", preset->authority);
        // These three are stored as fractions, unlike the percentages in the tax rows below.
        set_setting("vat_rate", preset->vat_rate);
        set_setting("nssf_employee_rate", preset->nssf_employee_rate);
        set_setting("nssf_employer_rate", preset->nssf_employer_rate);

        // Has no WHERE clause, so it must run before the inserts or it would remove the new rows
        // too.
        ex("DELETE FROM taxes");
        // Every row starts with an amount of 0, including the "fixed" and "manual" ones whose
        // notes ask the user for a figure.
        for (const auto& t : preset->taxes)
            ex("INSERT INTO taxes (name, calc, rate, amount, period, notes) VALUES (?, ?, ?, 0, ?, ?)",
               {t.name, t.calc, t.rate, t.period, t.notes});

        // Gives "Kenya (KES, KRA)", or "Other / Custom (-, custom)" when currency and authority
        // are empty.
        std::string details = std::string(preset->country) + " (" +
                              (preset->currency.empty() ? std::string("-") : std::string(preset->currency)) + ", " +
                              (preset->authority.empty() ? std::string("custom") : std::string(preset->authority)) +
                              ")";
        log_audit("", "Country preset", details);
    });
}

}  // namespace tarvelo
