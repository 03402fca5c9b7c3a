#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelo {

// The providers an e-float line can belong to; the provider picks the commission table ("Bank / other" has none).
inline constexpr std::array<std::string_view, 3> FLOAT_PROVIDERS = {"MTN", "Airtel", "Bank / other"};
// The tables the rates window edits.
inline constexpr std::array<std::string_view, 2> COMMISSION_PROVIDERS = {"MTN", "Airtel"};
inline constexpr std::array<std::string_view, 2> COMMISSION_KINDS = {"deposit", "withdrawal"};

// One row of a provider's commission table: bounds inclusive; a percentage, when not 0, instead of the fixed sum.
struct CommissionBand {
    std::int64_t id = 0;
    std::string provider;
    std::string kind;  // "deposit" or "withdrawal"
    double min_amt = 0;
    double max_amt = 0;
    double commission = 0;
    double pct = 0;
};

// The published Uganda tables, MTN then Airtel, each band's deposit row before its withdrawal row. Without force
// nothing happens when any band exists; with force every band goes first. The number of rows inserted.
int seed_commission_bands(bool force = false);

// The table's commission for a customer deposit or withdrawal of this amount on this provider's line, or
// nothing (no provider, no amount, another type, no band). A percentage is rounded to a whole unit.
std::optional<double> suggest_commission(const std::string& provider, const std::string& txn_type, double amount);

// The commission as typed: blank is 0 (or the table's suggestion when `commission_auto` is "1"), "2%" is that
// share of the amount rounded to a whole unit, else the number. Anything else is refused.
double parse_commission(const std::string& text, double amount, const std::string& provider,
                        const std::string& txn_type);

// The rates window: a provider's bands of one kind by lower bound, and adding or deleting one.
std::vector<CommissionBand> commission_bands(const std::string& provider, const std::string& kind);
// From and to must read as numbers (from no higher than to), else "Check the numbers."; a commission ending in
// "%" is a percentage band.
std::int64_t add_commission_band(const std::string& provider, const std::string& kind, const std::string& from,
                                 const std::string& to, const std::string& commission);
void delete_commission_band(std::int64_t id);

// The main till's side of the forwarded calls.
nlohmann::json seed_commission_bands_json(const nlohmann::json& args);
nlohmann::json add_commission_band_json(const nlohmann::json& args);
nlohmann::json delete_commission_band_json(const nlohmann::json& args);

}  // namespace tarvelo
