#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo {

// How a tax's amount is worked out: the code stored in taxes.calc and the label the user picks it by.
struct TaxCalc {
    std::string_view code;
    std::string_view label;
};
extern const std::array<TaxCalc, 11> TAX_CALCS;
extern const std::map<std::string_view, std::string_view> TAX_CALC_LABELS;  // code -> label
extern const std::map<std::string_view, std::string_view> TAX_CALC_CODES;   // label -> code

extern const std::array<std::string_view, 4> TAX_PERIODS;
extern const std::array<std::string_view, 12> TAX_NAME_SUGGESTIONS;
extern const std::array<std::string_view, 4> ENTITY_TYPES;
extern const std::array<std::string_view, 3> VAT_REG_OPTIONS;
// Turnover over the trailing year at which VAT registration is required, in the business currency.
inline constexpr double VAT_THRESHOLD = 150000000;

// The base figures of a period, each to two decimals. `gross` and `net` are negative for a loss.
struct TaxFigures {
    double sales = 0;
    double gross = 0;
    double net = 0;
    double expenses = 0;
    double payroll = 0;  // gross pay plus the employer's NSSF
    double paye = 0;
    double nssf = 0;  // employee plus employer
    double output_vat = 0;
    double input_vat = 0;
};

struct TaxProfile {
    std::string entity;  // one of ENTITY_TYPES
    std::string vat;     // one of VAT_REG_OPTIONS
};

struct TaxStatus {
    bool applies = false;
    std::string label;
    std::string reason;
};

// Figures of the days start..end inclusive ("YYYY-MM-DD"), or of all time when either day is missing or empty.
TaxFigures tax_figures(const std::optional<std::string>& start = std::nullopt,
                       const std::optional<std::string>& end = std::nullopt);
// Cost of the goods sold in the period at today's cost prices; the goods of voided sales went back to stock
// and are left out, as their sales are. Same period rules as tax_figures.
double cost_of_goods(const std::optional<std::string>& start = std::nullopt,
                     const std::optional<std::string>& end = std::nullopt);

TaxProfile tax_profile();
void set_tax_profile(std::string_view entity, std::string_view vat);

// Sales (not voided) from the same calendar day a year ago up to today; on 29 February the year before
// starts on 28 February.
double annual_turnover();
bool is_vat_registered(const std::optional<TaxProfile>& profile = std::nullopt,
                       std::optional<double> turnover = std::nullopt);

// Amount accrued, two decimals. rate is a percentage; all-time figures are read when figs is absent.
double compute_tax(std::string_view calc, std::optional<double> rate, std::optional<double> amount,
                   const std::optional<TaxFigures>& figs = std::nullopt);
TaxStatus tax_status(std::string_view name, std::string_view calc, double due, const TaxFigures& figs,
                     const std::optional<TaxProfile>& profile = std::nullopt,
                     std::optional<double> turnover = std::nullopt);

// The revenue authority's short name, or "your tax authority".
std::string tax_authority();

}  // namespace tarvelo
