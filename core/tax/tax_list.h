#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tax/tax_engine.h"

namespace tarvelo {

// One row of the business's tax list as the taxes screen edits it.
struct TaxEntry {
    std::int64_t id = 0;
    std::string name;
    std::string calc;  // calculation code; may be one of none of TAX_CALCS for a row written elsewhere
    double rate = 0;   // percent
    double amount = 0;
    std::string period;
    std::string notes;
};

// A tax of the list worked out for a period: what it accrues, whether it applies and why.
struct TaxLine {
    TaxEntry tax;
    double due = 0;  // accrued, two decimals, whether or not it applies
    TaxStatus status;
};

// Everything the taxes screen shows for a period: the figures, each tax in name order, and the totals of the
// taxes that apply (the total, VAT, PAYE with NSSF, income tax).
struct TaxOverview {
    TaxFigures figures;
    std::vector<TaxLine> lines;
    double total = 0;
    double vat = 0;
    double payroll = 0;
    double income = 0;
};

// Every tax, by name (then id). Rate and amount read as 0 when stored empty.
std::vector<TaxEntry> list_taxes();

// The figures of start..end (all time unless both are given and not empty), the trailing-year turnover and the
// profile read once, then every tax's amount and status.
TaxOverview tax_overview(const std::optional<std::string>& start, const std::optional<std::string>& end);

// Adding and editing. The name is trimmed (UserError "Enter a tax name." when empty); a rate or amount that is
// not a finite number is stored as 0. On a network client the main till does it.
std::int64_t add_tax(const TaxEntry& tax);
void update_tax(const TaxEntry& tax);
void delete_tax(std::int64_t id);

// The label a calculation code is picked by, or the code itself when it is none of TAX_CALCS.
std::string tax_calc_label(std::string_view calc);
// The code of a label, or nothing for a label that is none of TAX_CALCS.
std::optional<std::string> tax_calc_code(std::string_view label);
// "auto", the amount as money, "6% of UGX 1,000,000" or "18%", as the list shows a tax's rate or amount.
std::string tax_rate_text(const TaxEntry& tax);

// The forms a client till's request arrives in.
nlohmann::json add_tax_json(const nlohmann::json& args);
nlohmann::json update_tax_json(const nlohmann::json& args);
nlohmann::json delete_tax_json(const nlohmann::json& args);
nlohmann::json set_tax_profile_json(const nlohmann::json& args);
nlohmann::json apply_default_taxes_json(const nlohmann::json& args);
nlohmann::json apply_country_preset_json(const nlohmann::json& args);

}  // namespace tarvelo
