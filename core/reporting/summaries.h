#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/value.h"

namespace tarvelo {

// Sums kept beside the sales, so figures over months and years read a few hundred rows instead of every sale:
//   sales_by_month          sales per month, payment method and voided flag: count, total, discount, VAT
//   product_sales_by_month  per month, product and product name: the lines of sales that are not voided (count,
//                           quantity, revenue) and the "Sale" stock movements that count for the cost of goods
//   product_sales           the same per product and name over all time
//   voided_sale_notes       "Sale <reference>" of every voided sale: the movements with that note leave the cost
//                           of goods
// Triggers keep them in step inside the transaction of every write to sales, sale_items and stock_adjustments,
// whoever makes it (a sale, a void, a main till's client, an import). A month is the first seven characters of a
// day written YYYY-MM-DD; any other day text keeps a bucket of its own ("D" and the text), and a missing one the
// empty blob, so every figure stays what the rows themselves give for any text.

// Creates the sums and their triggers on a file that lacks them or has an older form, and fills them from the rows;
// nothing on a file that has them. Part of init_db.
void ensure_sales_summaries();

// The statements that remove the sums and their triggers, and those that create and fill them again, for code that
// works on its own connection (erasing data: rows deleted without the triggers, then the sums rebuilt).
std::vector<std::string> sales_summary_drop_sql();
std::vector<std::string> sales_summary_build_sql();

// A period of days split for reading: whole months come from the monthly sums, the days of a month that the period
// covers only in part from the rows. Days compare as text.
class MonthSplit {
public:
    MonthSplit(std::string start, std::string end);

    // A condition on a monthly sum's bucket column (`bucket`, or `alias.bucket`) that picks the months and odd
    // day texts inside the period; its values are appended to params.
    std::string buckets(std::string_view column, Params& params) const;

    // The ranges of days to read from the rows: at most two, the partly covered months at either end.
    struct Range {
        std::string from, to;
    };
    std::vector<Range> edges() const;

    // A condition on a day column, to go with a BETWEEN over one of the edges: the days of that range that the
    // monthly sums do not hold. Values appended to params.
    std::string outside_buckets(std::string_view column, Params& params) const;

private:
    std::string m_start, m_end, m_start_month, m_end_month;
};

// What a product's lines in sales that stand give from one day on, and the last day it sold over all time. Read from
// the rows of the days from `since` on and, for a product not sold since, from its months in the sums: the cost
// grows with the days read and the catalogue, not with the years of history. Days compare as text, as in the rows.
struct ProductSales {
    std::int64_t lines_since = 0;
    double qty_since = 0;
    std::optional<std::string> first_since;  // its first day from `since` on
    bool sold_before = false;                // a line dated before `since`
    std::optional<std::string> last_sale;    // none while it has no dated line
};
// Products with a dated line in a sale that stands, by id.
std::map<std::int64_t, ProductSales> product_sales_since(const std::string& since);

// The SQL for the month a day falls in (its bucket in the monthly sums), for a day expression.
std::string month_bucket_sql(std::string_view day);

// Scalar SQL expressions to put in a statement, their values appended to params; all time without a period.
// The sum of quantity times the product's current cost over the sale movements that count for the cost of goods
// (those of voided sales left out), signed as stored.
std::string sold_cost_sql(const MonthSplit* period, Params& params);
// The sum of a sales column (total, discount or vat) over the sales with voided = 0.
std::string unvoided_sales_sum_sql(const MonthSplit* period, std::string_view column, Params& params);

}  // namespace tarvelo
