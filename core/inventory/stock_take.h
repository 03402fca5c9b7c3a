#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// Physical counts and manual corrections of the stock figure. Both change stock relative to what is on hand at
// the moment of writing, under the database write lock and in one transaction with their movement and audit
// entry, so a sale rung up on another till while the figure was typed is never overwritten.

// One counted product. `seen` is the system figure the person had in front of them when counting: when given,
// the stock moves by counted - seen, so units sold since then stay sold; without it the count is set outright.
struct StockCount {
    StockCount() = default;
    StockCount(std::int64_t id, double figure, std::optional<double> shown = std::nullopt)
        : product_id(id), counted(figure), seen(shown) {}
    std::int64_t product_id = 0;
    double counted = 0;
    std::optional<double> seen;
};

// Applies a stock count. Unknown product ids are skipped; a product whose count agrees changes nothing. Each
// change logs a "Stock Take" movement "Physical count by <user>", and one "Stock take" audit entry says how many
// products changed (also none). Returns that number. All or nothing; a count that is not a finite number, or a
// negative one, is refused (UserError) before anything is written. Forwarded to the main till on a client till.
int apply_stock_take(const std::vector<StockCount>& counts, const std::string& user = "");

// The types the adjustment panel offers, in its order.
inline constexpr std::array<std::string_view, 7> ADJUSTMENT_TYPES = {
    "Purchase / Receiving", "Correction",  "Damaged / Write-off", "Return to supplier",
    "Transfer out",         "Transfer in", "Opening Stock"};

// A manual correction: stock moves by qty (the type does not set the sign) and stops at 0; the movement keeps
// qty as entered, and a "Stock adjustment" audit entry names the product, type and quantity. A qty of 0 does
// nothing. Throws UserError for an unknown product or type and a quantity that is not a finite number. Returns
// the stock now on hand. Forwarded to the main till on a client till.
double adjust_stock(std::int64_t product_id, double qty, const std::string& adj_type, const std::string& notes,
                    const std::string& user = "");

// The movement log, newest first (by row id): id, adj_date, product_id, product_name, adj_type, qty, notes,
// created_at. `limit` 0 gives every movement; a product id gives that product's alone.
std::vector<Row> stock_movements(int limit = 300, std::optional<std::int64_t> product_id = std::nullopt);

// The products the adjustment panel offers, by name then id (two products may share a name): id, name, unit,
// stock_qty.
std::vector<Row> adjustable_products();

// A quantity as the movement log shows it: shortest form with its sign, +5 and -3.
std::string signed_quantity(double qty);

// The main till's side of the forwarded calls.
nlohmann::json apply_stock_take_json(const nlohmann::json& args);
nlohmann::json adjust_stock_json(const nlohmann::json& args);

}  // namespace tarvelo
