#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/value.h"

namespace tarvelo {

// The read-only looks at the whole product list behind the stock alerts and the restocking guide. What sold lately
// comes from the rows of those days, when a product last sold from the monthly sums (reporting/summaries): the cost
// does not grow with the years of sales.

// One product of the restocking guide.
struct RestockRow {
    std::int64_t id = 0;
    std::string name;
    std::string unit;
    double stock_qty = 0;
    double amc = 0;             // average monthly consumption, one decimal
    std::optional<double> mos;  // months of stock at hand, one decimal; none while nothing sells
    std::int64_t suggest = 0;   // order this many to reach the months of cover; never negative
    std::optional<std::string> last_sale;
};

// Active products in stock whose own expiry date falls on or before today + days (past dates included), soonest
// first: name, expiry_date, stock_qty, unit.
std::vector<Row> expiring_soon(int days = 30);

// Active products in stock not sold (in a sale that stands) for `days` days: id, name, stock_qty, selling_price,
// last_sold (null when never). Never sold first, then the longest unsold.
std::vector<Row> dead_stock(int days = 60);

// Average monthly consumption over the last `months` × 30 days (a product selling for a shorter time is averaged
// over its own life, at least half a month), and the order that tops each product up to `coverage_months`.
// Products that sell first, by months of stock; then the rest; ties by name.
std::vector<RestockRow> amc_restock(int months = 3, int coverage_months = 2);

// Active goods at or below their reorder level: name, stock_qty, reorder_level, unit. Reorder level 0 first, then
// by stock / reorder level, then by name. Products without a reorder level are not listed.
std::vector<Row> reorder_list();

}  // namespace tarvelo
