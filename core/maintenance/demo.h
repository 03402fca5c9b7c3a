#pragma once

#include <string_view>

namespace tarvelo {

// The sandbox database that the till restarts onto to show the program; it lives in the data folder.
inline constexpr std::string_view DEMO_DB_NAME = "demo_shop.db";

inline constexpr std::string_view DEMO_HAS_DATA_ERROR =
    "This till already has data - demo data would mix with real records. Use a fresh install, or erase data "
    "first (Settings).";

// Names of the invented people on the sample credit sales.
inline constexpr std::string_view DEMO_PHARMACY_CUSTOMER = "Sarah Nakato";
inline constexpr std::string_view DEMO_PRESCRIBER = "Dr. Robert Okello";
inline constexpr std::string_view DEMO_SHOP_CUSTOMER = "John Ssemakula";

// Any product or sale: sample data would mix with real records.
bool has_shop_data();

// Fills an empty database with a small sample business: a community pharmacy when the business is a
// pharmacy, else a general shop (products with opening stock, three sales through the till's own sale
// operation, one of them on credit, an expense, and for the pharmacy two stewardship decisions), marks the
// setup as done and audits "Demo data". Sales are made by `username`. Throws UserError(DEMO_HAS_DATA_ERROR)
// with nothing written when the database has any product or sale. A failing sample sale propagates and
// leaves what was written before it.
bool seed_demo_shop(std::string_view username = "admin");

}  // namespace tarvelo
