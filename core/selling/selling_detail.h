#pragma once

#include "foundation/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo::selling_detail {

// The statements of a deduction without a transaction of their own: inside a sale they join the sale's
// transaction, and the autocommit benchmark runs them one commit per statement.
std::vector<LotTaken> deduct_stock_steps(std::int64_t product_id, double qty, const std::string& notes);
// Receiving and counting in likewise, for a caller whose own transaction or savepoint already holds them together
// (the product import: one savepoint per row rather than one more inside it).
void add_batch_steps(std::int64_t product_id, double qty, const std::string& batch_no,
                     const std::optional<std::string>& expiry_date, double cost_price,
                     std::optional<std::int64_t> supplier_id, const std::string& notes);
void add_stock_steps(std::int64_t product_id, double qty, const std::string& adj_type, const std::string& notes);
// A void's return of one line to stock, counted only while the sale is not yet voided: the same return replayed
// on another till of the shop that voided the sale itself meanwhile returns nothing there a second time.
void void_return_steps(std::int64_t sale_id, std::int64_t product_id, double qty, const std::string& notes);

// Codes as the scanner and the product table compare them.
std::string without_spaces(std::string_view text);
std::string ascii_lower(std::string_view text);
bool all_digits(std::string_view text);  // false for the empty text

// The arguments of one sale, amounts already read as numbers.
struct SaleRequest {
    std::vector<CartLine> cart;
    std::string customer_name;
    std::string method;
    double paid = 0;
    std::string served_by;
    double order_disc = 0;
    std::string notes;
    std::string rx_presc;
    std::string rx_no;
    std::string momo_provider;
    std::string momo_ref;
    std::string staff;
};

// The sale's steps with each statement committed on its own and no write lock: the baseline that the
// sale benchmark compares against. Never for real sales.
SaleResult complete_sale_autocommit(const SaleRequest& request);

}  // namespace tarvelo::selling_detail
