#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// A lot or a count left within this of zero by fractional quantities is empty: binary dust (0.1 + 0.2 is not
// 0.3), stored as 0 by a deduction and never taken from.
inline constexpr double STOCK_DUST = 1e-6;

// Units taken from one lot by a deduction.
struct LotTaken {
    std::string batch_no;
    std::optional<std::string> expiry_date;
    double qty = 0;
};

// Receives a lot: a product_batches row, the units added to stock_qty and a "Batch received" movement, all
// or nothing. Forwarded to the main till on a network client.
void add_batch(std::int64_t product_id, double qty, const std::string& batch_no = "",
               const std::optional<std::string>& expiry_date = std::nullopt, double cost_price = 0.0,
               std::optional<std::int64_t> supplier_id = std::nullopt, const std::string& notes = "Stock received");

// Takes units out first-expiry-first-out, all or nothing. The count never goes below 0; units the lots
// cannot cover come from no lot. Runs only where the database is, inside a sale's write lock.
std::vector<LotTaken> deduct_stock(std::int64_t product_id, double qty, const std::string& notes = "Sale");

// Changes the count (qty may be negative, no lower bound) without touching lots, with a movement.
// Forwarded to the main till on a network client.
void add_stock(std::int64_t product_id, double qty, const std::string& adj_type = "Purchase",
               const std::string& notes = "");

// The active product a scanned code names, tolerant of blanks, case and leading zeros. Columns: id, name,
// selling_price, stock_qty, unit, vat_applicable, generic_name, drug_class, kind, sku.
std::optional<Row> find_product_by_code(std::string_view code);

// Makes the code ring up the product, unless another product carries it. (ok, message for the cashier).
std::pair<bool, std::string> link_barcode(std::int64_t product_id, std::string_view code);

// The EAN-13 check digit of twelve digits. Throws std::invalid_argument for anything else.
std::string ean13_check_digit(std::string_view d12);

// The product's code; a product without one gets an in-store EAN-13 ("2", the id in eleven digits, the check
// digit), stored as its sku.
std::string ensure_product_barcode(std::int64_t product_id);

// The main till's side of a forwarded call: positional JSON arguments as the client sends them (trailing ones
// may be left off), the operation's result as JSON.
nlohmann::json add_batch_json(const nlohmann::json& args);
nlohmann::json add_stock_json(const nlohmann::json& args);
nlohmann::json deduct_stock_json(const nlohmann::json& args);

nlohmann::json lots_taken_to_json(const std::vector<LotTaken>& lots);

}  // namespace tarvelo
