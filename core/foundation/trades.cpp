/*
 * Derives the shop's behaviour from its stored business type by comparing how the name begins. The
 * argument-free functions read the setting and hand it on, while trade_category and features_for
 * take the type as an argument and read no settings. features() joins the two: it reads the type
 * and the advanced switch, features_for turns the type into a category, and the category selects a
 * row of flags. An unset or unknown type matches no prefix, so it counts as retail with products.
 */
#include "foundation/trades.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/settings.h"

namespace tarvelo {
namespace {

// Case matters, and an empty text matches none of the prefixes used here.
bool begins(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

std::string business_type() {
    return get_setting("business_type", "");
}

constexpr std::array<std::string_view, 12> ALWAYS_ON = {"pos",     "audit",    "taxes",    "users",
                                                        "backup",  "cashup",   "balance",  "debtors",
                                                        "reports", "expenses", "invoices", "customers"};

}  // namespace

// Only an exact, whole name is folded: "Bar / Nightclub" becomes "Restaurant / Bar", while a
// current or unknown name comes back unchanged.
std::string fold_business_type(std::string_view stored) {
    static constexpr std::pair<std::string_view, std::string_view> FOLDS[] = {
        {"Pharmacy / Drug Store", "Pharmacy / Clinic"}, {"Clinic / Health Centre", "Pharmacy / Clinic"},
        {"Restaurant / Café", "Restaurant / Bar"},      {"Bar / Nightclub", "Restaurant / Bar"},
        {"Hardware Store", "General Retail"},           {"Electronics Shop", "General Retail"},
        {"Wholesale / Distribution", "General Retail"}, {"School / Training Centre", "General Retail"},
    };
    for (const auto& [from, to] : FOLDS)
        if (stored == from)
            return std::string(to);
    return std::string(stored);
}

bool is_pharmacy() {
    return begins(business_type(), {"Pharmacy", "Clinic"});
}
bool is_restaurant() {
    return begins(business_type(), {"Restaurant", "Bar"});
}
bool is_salon() {
    return begins(business_type(), {"Salon"});
}
bool is_hotel() {
    return begins(business_type(), {"Hotel"});
}

bool is_service_business() {
    const std::string bt = business_type();
    return begins(bt, {"Salon", "Restaurant", "Bar", "Hotel"});
}

std::string default_item_kind() {
    return is_service_business() ? "Service" : "Product";
}

std::string trade_category(std::string_view bt) {
    if (begins(bt, {"Pharmacy", "Clinic"}))
        return "pharmacy";
    if (begins(bt, {"Supermarket"}))
        return "grocery";
    if (begins(bt, {"Restaurant"}))
        return "restaurant";
    if (begins(bt, {"Salon"}))
        return "salon";
    if (begins(bt, {"Hotel"}))
        return "hotel";
    if (begins(bt, {"Mobile Money"}))
        return "agency";
    return "retail";
}

std::map<std::string, bool> features_for(std::string_view bt, bool advanced) {
    static const std::map<std::string_view, std::vector<std::string_view>> BY_CATEGORY = {
        {"retail", {"alerts", "barcode", "inventory", "stocktake", "suppliers"}},
        {"grocery", {"alerts", "expiry", "barcode", "inventory", "stocktake", "suppliers"}},
        {"pharmacy", {"alerts", "expiry", "barcode", "steward", "inventory", "stocktake", "suppliers"}},
        {"restaurant", {"alerts", "expiry", "tables", "services", "inventory", "stocktake", "suppliers"}},
        {"salon", {"services", "commission"}},
        {"hotel", {"rooms", "alerts", "tables", "services", "inventory", "stocktake", "suppliers"}},
        {"agency", {"agency"}},
    };
    std::map<std::string, bool> out;
    // Every known name is entered first, so a flag that is off is present as false rather than
    // absent.
    for (auto name : FEATURE_NAMES)
        out[std::string(name)] = advanced;
    if (advanced)
        return out;
    for (auto name : ALWAYS_ON)
        out[std::string(name)] = true;
    // at() would throw on a missing key, so each category that trade_category can return needs an
    // entry in BY_CATEGORY. For "Salon / Barbershop" this adds services and commission to the
    // twelve fixed flags: 14 of 24 are on.
    for (auto name : BY_CATEGORY.at(trade_category(bt)))
        out[std::string(name)] = true;
    return out;
}

std::map<std::string, bool> features() {
    return features_for(business_type(), get_setting("advanced_features", "") == "1");
}

}  // namespace tarvelo
