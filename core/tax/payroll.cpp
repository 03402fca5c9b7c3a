/*
 * Works out payslips from gross pay: pension shares, local service tax, PAYE by income band, and
 * net pay. Rates, bands and months come from the settings, with built-in figures behind them, and
 * are looked up again at each calculation, so no state is kept here between calls. compute_payslip
 * drives the sum and passes its chargeable income to compute_paye, which picks a band and adds the
 * surcharge. It does not look up the LST itself: the caller hands that in, for instance from
 * lst_for_month.
 */
#include "tax/payroll.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"

namespace tarvelo {

// The second figure is the tax already due at the start of the band, so it must agree with the
// bands below: 335000 carries (335000 - 235000) * 0.1 = 10000, and 410000 carries 10000 + 75000 *
// 0.2 = 25000.
const std::array<PayeBand, 4> PAYE_BANDS = {{
    {0, 0, 0.0},
    {235000, 0, 0.1},
    {335000, 10000, 0.2},
    {410000, 25000, 0.3},
}};

namespace {

constexpr const char* SHAPE_ERROR = "each band needs: income above, tax on it, rate";
constexpr const char* RATE_ERROR = "rate must be between 0 and 1 (0.30 = 30%)";
constexpr const char* START_ERROR = "the first band must start at 0";

bool band_values_ok(const PayeBand& b) {
    // The rate needs no isfinite: NaN fails both comparisons and infinity fails the upper one.
    return std::isfinite(b.income_above) && std::isfinite(b.tax) && b.income_above >= 0 && b.tax >= 0 && b.rate >= 0 &&
           b.rate <= 1;
}

// Stable, so bands with the same start keep their given order; compute_paye then uses the last of
// them.
void sort_bands(std::vector<PayeBand>& bands) {
    std::stable_sort(bands.begin(), bands.end(),
                     [](const PayeBand& a, const PayeBand& b) { return a.income_above < b.income_above; });
}

std::vector<PayeBand> builtin_bands() {
    return {PAYE_BANDS.begin(), PAYE_BANDS.end()};
}

// A setting read as a finite number; nullopt when absent, empty or anything else.
std::optional<double> number_setting(std::string_view key) {
    auto text = get_setting(key);
    if (!text)
        return std::nullopt;
    auto n = parse_number(*text);
    if (!n || !std::isfinite(*n))
        return std::nullopt;
    return n;
}

double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

std::vector<PayeBand> get_paye_bands() {
    auto stored = get_setting("paye_bands");
    if (!stored || stored->empty())
        return builtin_bands();
    // With exceptions off, broken text gives a discarded value, which is no array and so falls
    // back like any other wrong shape.
    auto json = nlohmann::json::parse(*stored, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array() || json.empty())
        return builtin_bands();
    std::vector<PayeBand> bands;
    for (const auto& band : json) {
        // One malformed band rejects the whole table, since a table with a gap would tax that
        // range at the rate of the band below.
        if (!band.is_array() || band.size() != 3 || !band[0].is_number() || !band[1].is_number() ||
            !band[2].is_number())
            return builtin_bands();
        bands.push_back({band[0].get<double>(), band[1].get<double>(), band[2].get<double>()});
    }
    sort_bands(bands);
    // A table that could never have been stored (say a band starting above 0, or a rate of 5) would charge
    // negative or absurd PAYE on every payslip; it counts as unusable like any other bad value.
    if (!std::all_of(bands.begin(), bands.end(), band_values_ok) || bands.front().income_above != 0)
        return builtin_bands();
    return bands;
}

std::vector<PayeBand> set_paye_bands(const std::vector<std::vector<Value>>& bands) {
    std::vector<PayeBand> clean;
    for (const auto& band : bands) {
        if (band.size() != 3)
            throw UserError(SHAPE_ERROR);
        auto income = band[0].number(), tax = band[1].number(), rate = band[2].number();
        if (!income || !tax || !rate)
            throw UserError(SHAPE_ERROR);
        PayeBand b{*income, *tax, *rate};
        if (!band_values_ok(b))
            throw UserError(RATE_ERROR);
        clean.push_back(b);
    }
    sort_bands(clean);
    // Checked after sorting, so the bands may be given in any order. Every check comes before
    // set_setting, so a refused table leaves the stored one as it was.
    if (clean.empty() || clean.front().income_above != 0)
        throw UserError(START_ERROR);

    nlohmann::json json = nlohmann::json::array();
    for (const auto& b : clean)
        json.push_back({b.income_above, b.tax, b.rate});
    set_setting("paye_bands", json.dump());
    return clean;
}

std::pair<double, double> paye_surcharge() {
    auto threshold_text = get_setting("paye_surcharge_threshold");
    auto rate_text = get_setting("paye_surcharge_rate");
    // An absent setting takes its own default, but one that is present and unreadable drops both
    // to the defaults, so a threshold is not paired with a rate meant for another.
    auto threshold = threshold_text ? number_setting("paye_surcharge_threshold") : PAYE_SURCHARGE_THRESHOLD;
    auto rate = rate_text ? number_setting("paye_surcharge_rate") : PAYE_SURCHARGE_RATE;
    if (!threshold || !rate)
        return {PAYE_SURCHARGE_THRESHOLD, PAYE_SURCHARGE_RATE};
    return {*threshold, *rate};
}

// Unlike the surcharge pair, each rate falls back on its own.
std::pair<double, double> nssf_rates() {
    return {number_setting("nssf_employee_rate").value_or(NSSF_EMPLOYEE_RATE),
            number_setting("nssf_employer_rate").value_or(NSSF_EMPLOYER_RATE)};
}

double compute_paye(std::optional<double> chargeable_in) {
    double chargeable = finite_or_zero(chargeable_in.value_or(0));
    auto bands = get_paye_bands();
    const PayeBand* band = &bands.front();
    // Relies on the ascending order: the last band starting below the income wins. Income exactly
    // on a boundary stays in the lower band, and 0 stays in the first. With the built-in bands
    // 500000 gives 25000 + 0.3 * 90000 = 52000 before any surcharge.
    for (const auto& b : bands)
        if (b.income_above < chargeable)
            band = &b;
    double tax = band->tax + band->rate * (chargeable - band->income_above);
    auto [threshold, rate] = paye_surcharge();
    // Charged on top of the band tax, and only on the part above the threshold.
    if (chargeable > threshold)
        tax += rate * (chargeable - threshold);
    return round2(tax);
}

// Spreads the annual amount evenly over the listed months: 100000 over "7,8,9,10" is 25000 in each
// of them and 0 in the others.
double lst_for_month(std::optional<int> month) {
    int m = month ? *month : std::stoi(today_iso().substr(5, 2));

    double annual = LST_ANNUAL;
    if (auto text = get_setting("lst_annual")) {
        // A blank setting means no tax at all, while text that is no number keeps the built-in
        // amount.
        if (std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isspace(c); }))
            annual = 0;
        else if (auto n = parse_number(*text); n && std::isfinite(*n))
            annual = *n;
    }

    std::string months;
    for (char c : get_setting("lst_months", LST_MONTHS))
        if (!std::isspace(static_cast<unsigned char>(c)))
            months.push_back(c);
    const std::string_view list = months.empty() ? std::string_view("7") : std::string_view(months);
    int count = 0;
    bool found = false;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string_view part =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        int value = 0;
        auto res = std::from_chars(part.data(), part.data() + part.size(), value);
        // The whole part must be digits, so "7x" is skipped, as is the empty part after a trailing
        // comma; skipped parts do not count in the divisor.
        bool whole =
            !part.empty() && part.front() != '-' && res.ec == std::errc() && res.ptr == part.data() + part.size();
        if (whole && value >= 1 && value <= 12) {
            ++count;
            found = found || value == m;
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (count == 0 || !found)
        return 0;
    return round2(annual / count);
}

Payslip compute_payslip(double gross_in, double lst_in, double other_in, std::string other_label) {
    // Inputs are taken to the cent first, so every line of the slip adds up to the figures shown on it.
    Payslip p;
    p.gross = round2(finite_or_zero(gross_in));
    p.lst = round2(finite_or_zero(lst_in));
    p.other = round2(finite_or_zero(other_in));
    p.other_label = std::move(other_label);

    auto [employee_rate, employer_rate] = nssf_rates();
    // Both shares are taken on the full gross, before LST. The employer's share is shown but not
    // deducted from the pay.
    p.nssf_employee = round2(p.gross * employee_rate);
    p.nssf_employer = round2(p.gross * employer_rate);
    // LST is an allowable deduction before PAYE; other deductions are not.
    p.chargeable = round2(std::max(0.0, p.gross - p.lst));
    // With the built-in bands, no surcharge and an employee rate of 0.05, a gross of 500000 with
    // LST of 25000 has 475000 chargeable and PAYE of 44500; deductions come to 94500 and net to
    // 405500.
    p.paye = compute_paye(p.chargeable);
    p.total_deductions = round2(p.paye + p.nssf_employee + p.lst + p.other);
    p.net = round2(p.gross - p.total_deductions);
    return p;
}

}  // namespace tarvelo
