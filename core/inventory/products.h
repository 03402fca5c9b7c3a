#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/value.h"

namespace tarvelo {

// What the Inventory page shows and does to the product catalogue. Every write goes through q/ex and the
// stock ledger, so a client till reaches the main till's database like any other screen.

// Products expiring this many days ahead (today included) are shown as expiring soon.
inline constexpr int EXPIRY_WARN_DAYS = 60;

// The one refusal for an expiry that is neither empty nor a real day: lots are sold first-expiry-first-out
// and found expired by comparing this text, so "31/12/2025" must never be stored.
inline constexpr std::string_view BAD_EXPIRY_MESSAGE =
    "The expiry date must be a real date written YYYY-MM-DD (for example 2026-12-31), or left empty.";

inline constexpr std::string_view NO_SUPPLIER = "- none -";

// A typed number: blanks trimmed, no thousands commas, finite. Nothing for anything else.
std::optional<double> plain_number(std::string_view text);

// The expiry as it is to be stored: nothing for empty (blanks trimmed), the day for a real YYYY-MM-DD day.
// Throws UserError(BAD_EXPIRY_MESSAGE) for anything else.
std::optional<std::string> checked_expiry(std::string_view text);

// The tiles over the product list, over active products (empty values read as 0).
struct StockFigures {
    double at_cost = 0;     // cost_price x stock_qty
    double at_selling = 0;  // selling_price x stock_qty
    int low_stock = 0;      // not services, stock_qty at or below reorder_level
};
StockFigures stock_figures();

struct ExpiryEntry {
    std::string name;
    std::string date;  // the first ten characters of the stored expiry
};
struct ExpiryLines {
    std::vector<ExpiryEntry> expired;   // before today
    std::vector<ExpiryEntry> expiring;  // today up to EXPIRY_WARN_DAYS ahead
};
// Active products whose expiry reads as a real day, in product list order; unreadable dates are left out.
ExpiryLines expiry_lines();

// The distinct non-empty categories of active products, blanks trimmed, sorted.
std::vector<std::string> product_categories();

// Active products ordered by category, then name; only the category given (compared trimmed) unless it is
// empty. Columns: id, name, category, supplier_name, selling_price, cost_price, stock_qty, unit,
// reorder_level, kind.
std::vector<Row> product_list(const std::string& category = "");

// True when the list shows the product as "🔴 Low": stock at or below its reorder level, services included.
bool is_low_stock(const Row& product);

// "- none -" with no id, then every supplier by name.
std::vector<std::pair<std::optional<std::int64_t>, std::string>> supplier_choices();

// Every column of one product, active or not.
std::optional<Row> get_product(std::int64_t id);

// The add form, values already read: texts trimmed, numbers with their defaults applied.
struct NewProduct {
    std::string name, sku, category, unit, notes, kind = "Product", batch_no, expiry_date;
    double cost_price = 0, selling_price = 0, stock_qty = 0, reorder_level = 5, commission_pct = 0, pack_size = 1;
    bool vat_applicable = false;
    std::optional<std::int64_t> supplier_id;
    std::string generic_name, brand_name, strength, formulation, nda_reg_no, drug_class = "OTC", sell_unit;
    bool cold_chain = false;
    std::optional<std::string> photo_b64;
};
// Stores a new product with its opening stock: in a pharmacy a lot ("OPENING" unless a batch is given), in
// other trades an "Opening Stock" movement; services never hold stock. All or nothing. Throws UserError for
// an empty name, an active product of the same name or code (ignoring case) and a bad expiry.
std::int64_t add_product(const NewProduct& product);

// "📥 Add to stock": a lot without number or expiry in a pharmacy, else a "Purchase / Receiving" movement.
// A quantity of 0 or less does nothing.
void restock_product(std::int64_t id, double qty);

// One delivery as its own lot. Throws UserError("Enter the quantity received.") unless qty is above 0, and
// BAD_EXPIRY_MESSAGE for an expiry that is not empty or a real day; nothing is written then.
void receive_stock(std::int64_t id, double qty, std::string_view batch_no, std::string_view expiry_date,
                   double cost_price);

// The product's lots that still hold stock, soonest expiry first, lots without expiry last.
std::vector<Row> product_lots(std::int64_t id);
// The lots box: heading, blank line, fixed-width table of batch, remaining, expiry and received date.
std::string lots_text(const std::string& product_name, const std::vector<Row>& lots);

// Hides the product from lists and the till; nothing is deleted.
void deactivate_product(std::int64_t id);

// The edit dialog, values already read. Only the fields the person changed are given: a field left alone
// keeps what is stored now, which may have moved since the dialog opened (a sale on another till).
struct ProductEdit {
    std::optional<std::string> name;  // blank keeps the stored name
    std::optional<std::string> sku, category, unit;
    std::optional<double> cost_price, selling_price, reorder_level;
    std::optional<double> stock_qty;         // the count the person typed; the difference is booked as a movement
    std::optional<std::string> expiry_date;  // empty clears it
    // These two can be set to none, so a change says so itself.
    bool supplier_changed = false;
    std::optional<std::int64_t> supplier_id;
    bool photo_changed = false;
    std::optional<std::string> photo_b64;
};
// Saves the changed fields; a selling price that moves by more than 0.001 writes a "Price change" audit entry
// for `username`, and a new stock count a "Correction" movement of the difference from the current count, all
// in one transaction. An expiry that changed must be empty or a real day (UserError).
void update_product(std::int64_t id, const ProductEdit& edit, const std::string& username);

}  // namespace tarvelo
