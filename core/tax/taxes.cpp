/*
 * Holds the starting list of Ugandan taxes and puts it into the taxes table in two ways.
 * seed_default_taxes fills a table that is empty and otherwise leaves it alone.
 * apply_default_taxes goes through the list against an existing table, adding what is absent and
 * renewing the notes of what is there, and on a network client it asks the main till to do so.
 * Both write inside a transaction, so the list is never left half done.
 */
#include "tax/taxes.h"

#include "foundation/db.h"
#include "foundation/routing.h"

namespace tarvelo {

// Each entry gives name, calculation code, rate in percent, period and notes; the amount is not
// part of it and starts at 0. The code must be one that compute_tax knows. The name is the key by
// which apply_default_taxes finds an existing row, so renaming an entry makes the next refresh add
// a second row beside the old one. "Presumptive" must stay in its entry's name, because tax_status
// looks for that word. As an example of a rate, 1.5 on sales of 100,000,000 comes to 1,500,000.
const std::array<TaxDef, 14> DEFAULT_TAXES_UG = {{
    {"VAT", "vat_net", 18, "Monthly",
     "Eligibility: businesses with taxable turnover >= UGX 150M/year (or 37.5M in any 3 consecutive months) MUST "
     "register; below that it is voluntary. 18% standard (some items zero-rated/exempt). Owed = output VAT - input "
     "VAT. File & pay by the 15th of the next month."},
    {"PAYE", "paye", 0, "Monthly",
     "Eligibility: every employer paying staff above the tax-free threshold (UGX 235,000/month) must withhold and "
     "remit. Banded. Auto-computed from saved payroll. File & pay by the 15th of the next month."},
    {"NSSF", "nssf", 0, "Monthly",
     "Eligibility: mandatory for ALL employers with at least one employee. 5% employee + 10% employer = 15% of "
     "gross. Auto from payroll. Pay by the 15th of the next month."},
    {"Income / Corporation Tax", "net", 30, "Annual",
     "Eligibility: companies pay 30% of chargeable (net) profit. Sole traders / individuals pay graduated individual "
     "rates instead (and may use Presumptive if small). Provisional during year + final annual return."},
    {"Withholding Tax", "custom", 6, "Monthly",
     "Eligibility: designated/appointed withholding agents on payments to suppliers & professionals. Common rates: "
     "6% goods/services & imports, 15% dividends/interest/royalties/management fees. Enter the gross payments in "
     "'amount' and set the rate."},
    {"Presumptive Tax", "sales", 1.5, "Annual",
     "Eligibility: small businesses with annual turnover BELOW UGX 150M and NOT VAT-registered. ~1-1.5% of turnover "
     "(or a banded fixed amount). Use this OR VAT, never both."},
    {"Local Service Tax (LST)", "fixed", 0, "Annual",
     "Eligibility: employees, self-employed, professionals and business persons. Fixed annual amount by income band "
     "(approx UGX 5,000-100,000), usually deducted over Jul-Oct. Enter your band's amount."},
    {"Trading License", "fixed", 0, "Annual",
     "Eligibility: every business operating within a local authority / KCCA. Annual fee set by business category & "
     "location. Enter your amount."},
    {"Rental Income Tax", "custom", 12, "Annual",
     "Eligibility: anyone earning rental income. Individuals ~12% of rental income above the threshold (after "
     "allowable deductions); companies 30%. Enter rental income in 'amount' and adjust the rate."},
    {"Excise Duty", "custom", 0, "Monthly",
     "Eligibility: manufacturers & importers of excisable goods/services (fuel, airtime/data, beer, spirits, soft "
     "drinks, sugar, etc.). Rates vary per product (specific or %). Enter the value and rate, or use Manual amount."},
    {"Import Duty / Customs", "manual", 0, "One-off",
     "Eligibility: importers of goods. Charged per the EAC Common External Tariff (commonly 0% / 10% / 25%) plus VAT "
     "and withholding at import. Enter the duty for each consignment as a Manual amount."},
    {"Stamp Duty", "custom", 1.5, "One-off",
     "Eligibility: on certain instruments/transactions - land/property transfers, leases, agreements, share "
     "transfers. Often ~1-1.5% of value (some fixed). Enter the transaction value in 'amount'."},
    {"Capital Gains Tax", "custom", 30, "One-off",
     "Eligibility: on the gain from disposing of business/investment assets (land, shares, etc.). Taxed as income - "
     "30% for companies. Enter the GAIN in 'amount' and set your rate."},
    {"Digital Services Tax", "custom", 5, "Monthly",
     "Eligibility: non-resident providers of digital services to customers in Uganda (5% of gross income from "
     "Ugandan users). Enter that gross income."},
}};

void seed_default_taxes() {
    // One transaction: a list cut short would never be completed, since seeding only looks at an empty table.
    in_transaction([] {
        // A single row of any kind is enough to stop the seeding, so a user's own list is not
        // mixed with the defaults. The return leaves only the lambda. A table that has been
        // emptied is filled again at the next call.
        if (q1("SELECT 1 FROM taxes LIMIT 1"))
            return;
        for (const auto& t : DEFAULT_TAXES_UG)
            ex("INSERT INTO taxes (name, calc, rate, amount, period, notes) VALUES (?, ?, ?, 0, ?, ?)",
               {t.name, t.calc, t.rate, t.period, t.notes});
    });
}

// Returns how many taxes were added and how many were already there. On the till that does the
// work the two add up to 14, the length of the list: a table holding 10 of the names gives 4 and
// 10.
std::pair<int, int> apply_default_taxes() {
    if (is_client()) {
        // The main till refreshes its own list in one transaction; a client sending statement by statement
        // could leave it half done.
        const auto counts = call_main_till("apply_default_taxes", nlohmann::json::array());
        // The reply is checked for its shape before it is read; anything but two numbers is
        // reported as 0 added and 0 updated.
        if (counts.is_array() && counts.size() == 2 && counts[0].is_number() && counts[1].is_number())
            return {counts[0].get<int>(), counts[1].get<int>()};
        return {0, 0};
    }
    int added = 0, updated = 0;
    in_transaction([&] {
        for (const auto& t : DEFAULT_TAXES_UG) {
            // Case is ignored, so a row typed as "vat" is matched by "VAT" and not added again.
            // When several rows share the name, the lowest id is the one refreshed.
            auto found = q1("SELECT id FROM taxes WHERE lower(name) = lower(?) ORDER BY id LIMIT 1", {t.name});
            if (found) {
                // Only the notes are replaced, so the rate, amount, calculation and period the
                // user has set survive. Notes the user wrote on that row are lost. The row counts
                // as updated even if its notes were already the same.
                ex("UPDATE taxes SET notes = ? WHERE id = ?", {t.notes, (*found)["id"]});
                ++updated;
            } else {
                ex("INSERT INTO taxes (name, calc, rate, amount, period, notes) VALUES (?, ?, ?, 0, ?, ?)",
                   {t.name, t.calc, t.rate, t.period, t.notes});
                ++added;
            }
        }
    });
    return {added, updated};
}

}  // namespace tarvelo
