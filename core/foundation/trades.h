/*
 * Holds the fixed choice lists of the program and declares the functions that turn a business type
 * into trade tests and feature flags. The lists are compile-time views of string literals and own
 * no memory. Some entries are also spelled out as literals in the code: trades.cpp tests the
 * beginnings of the business types, and users.cpp compares roles. Changing such a text here alone
 * would break the match without a compile error. Each array also states its size, and a number
 * larger than the list would leave empty entries at the end.
 */
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace tarvelo {

// The words before the slash decide the trade: a name beginning with "Supermarket" gets the
// grocery flags, one beginning with "Hotel" the hotel flags. "General Retail" and "Other" match no
// prefix and fall to retail. fold_business_type leaves all of these names as they are.
inline constexpr std::array<std::string_view, 8> BUSINESS_TYPES = {"General Retail",
                                                                   "Supermarket / Grocery",
                                                                   "Pharmacy / Clinic",
                                                                   "Restaurant / Bar",
                                                                   "Salon / Barbershop",
                                                                   "Hotel / Guesthouse",
                                                                   "Mobile Money / Agent Banking",
                                                                   "Other"};

// default_item_kind returns one of these two texts, so they must stay equal to the literals in
// trades.cpp.
inline constexpr std::array<std::string_view, 2> ITEM_KINDS = {"Product", "Service"};
inline constexpr std::array<std::string_view, 11> INVENTORY_CATEGORIES = {"Food & Beverages",
                                                                          "Medicines & Health",
                                                                          "Electronics",
                                                                          "Clothing & Apparel",
                                                                          "Hardware & Tools",
                                                                          "Stationery & Office",
                                                                          "Cosmetics & Beauty",
                                                                          "Household Items",
                                                                          "Agricultural Inputs",
                                                                          "Services",
                                                                          "Other"};
inline constexpr std::array<std::string_view, 15> UNITS = {"pcs",  "kg",   "g",      "litre",  "ml",
                                                           "box",  "pack", "bottle", "tablet", "capsule",
                                                           "vial", "pair", "roll",   "bag",    "service"};
inline constexpr std::array<std::string_view, 6> PAYMENT_METHODS = {"Cash",  "Mobile Money",    "Card", "Bank Transfer",
                                                                    "Split", "Credit / Account"};
inline constexpr std::array<std::string_view, 11> EXPENSE_CATEGORIES = {"Rent",
                                                                        "Utilities",
                                                                        "Supplies / Stock",
                                                                        "Salaries",
                                                                        "Transport",
                                                                        "Marketing",
                                                                        "Professional Fees",
                                                                        "Equipment",
                                                                        "Repairs & Maintenance",
                                                                        "Bank Charges",
                                                                        "Other"};
// verify_manager accepts the first two by their literal text; a new role would be refused there
// until its test is extended.
inline constexpr std::array<std::string_view, 3> ROLES = {"Admin", "Manager", "Cashier"};
inline constexpr std::array<std::string_view, 5> CUSTOMER_TYPES = {"Retail", "Wholesale", "Corporate", "Government",
                                                                   "NGO"};
inline constexpr std::array<std::string_view, 3> MOMO_PROVIDERS = {"MTN Mobile Money", "Airtel Money", "Other"};

// Every feature flag name; features() returns each of them.
inline constexpr std::array<std::string_view, 24> FEATURE_NAMES = {
    "agency",    "alerts",   "audit",    "backup",    "balance",   "barcode",  "cashup", "commission",
    "customers", "debtors",  "expenses", "expiry",    "inventory", "invoices", "pos",    "reports",
    "rooms",     "services", "steward",  "stocktake", "suppliers", "tables",   "taxes",  "users"};

// Older business types and what they became.
std::string fold_business_type(std::string_view stored);

// The trade tests read business_type afresh on every call.
bool is_pharmacy();
bool is_restaurant();
bool is_salon();
bool is_hotel();
// True for salons, restaurants, bars and hotels; pharmacies and retail shops do not count, so
// default_item_kind gives "Product" for them.
bool is_service_business();
std::string default_item_kind();  // "Service" for a service business, else "Product"

// The trade category behind the feature flags: pharmacy, grocery, restaurant, salon, hotel, agency or retail.
std::string trade_category(std::string_view business_type);
// The flags of a business type; advanced turns every flag on.
std::map<std::string, bool> features_for(std::string_view business_type, bool advanced);
// Builds a new map on each call from the stored business type and the advanced_features setting,
// which counts as on only when its text is "1".
std::map<std::string, bool> features();

}  // namespace tarvelo
