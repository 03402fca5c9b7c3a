/*
 * Answers four questions about active products from stock and sales: what expires soon, what no
 * longer sells, how much to order, and what has fallen to its reorder level. Expiry and reorder
 * level are answered by one query each. dead_stock and amc_restock fetch the sales since a cut-off
 * day once, as a map by product id, then join it to the products in memory and sort the result.
 * Nothing is written.
 */
#include "inventory/stock_analytics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "inventory/iso_date.h"
#include "reporting/summaries.h"

namespace tarvelo {
namespace {

// Needs the products table under the alias p. A null or empty kind counts as 'Product', so such
// rows are treated as goods.
constexpr const char* GOODS = "COALESCE(NULLIF(p.kind, ''), 'Product') <> 'Service'";

// Whole days from one day to another, both "YYYY-MM-DD" (only the first ten characters are read).
std::optional<long> days_from(const std::string& from, const std::string& to) {
    const std::string a = from.substr(0, 10);
    if (!is_iso_date(a) || !is_iso_date(to))
        return std::nullopt;
    const auto as_days = [](const std::string& d) {
        using namespace std::chrono;
        // The parts are converted only after both days passed is_iso_date, so stoi meets digits.
        // Going through sys_days handles month lengths and leap years: 2026-02-27 to 2026-03-01 is
        // 2 days.
        return sys_days{year_month_day{year{std::stoi(d.substr(0, 4))},
                                       month{static_cast<unsigned>(std::stoi(d.substr(5, 2)))},
                                       day{static_cast<unsigned>(std::stoi(d.substr(8, 2)))}}};
    };
    return static_cast<long>((as_days(to) - as_days(a)).count());
}

}  // namespace

std::vector<Row> expiring_soon(int days) {
    return q(
        "SELECT name, expiry_date, stock_qty, unit FROM products "
        "WHERE active = 1 AND COALESCE(expiry_date, '') <> '' AND expiry_date <= ? AND stock_qty > 0 "
        "ORDER BY expiry_date, name, id",
        {add_days(today_iso(), days)});
}

std::vector<Row> dead_stock(int days) {
    // A sale on the cut-off day itself still counts as recent. With today 2026-03-31 and 60 days
    // the cut-off is 2026-01-30: last sold that day is left out, last sold on 2026-01-29 is
    // listed.
    const std::string cutoff = add_days(today_iso(), -days);
    const auto sold = product_sales_since(cutoff);
    struct Dead {
        Row product;
        std::optional<std::string> last;
    };
    std::vector<Dead> dead;
    for (auto& r : q("SELECT id, name, stock_qty, selling_price FROM products WHERE active = 1 AND stock_qty > 0 "
                     "ORDER BY name, id")) {
        const auto it = sold.find(r.integer("id"));
        std::optional<std::string> last = it == sold.end() ? std::nullopt : it->second.last_sale;
        if (!last || *last < cutoff)
            dead.push_back({std::move(r), std::move(last)});
    }
    // Never sold first, then the longest unsold; by name within a day, as the products came.
    std::stable_sort(dead.begin(), dead.end(), [](const Dead& a, const Dead& b) {
        // Two products that never sold compare as equal, and the stable sort then leaves them in
        // the name order of the query.
        if (a.last.has_value() != b.last.has_value())
            return !a.last.has_value();
        return a.last && *a.last < *b.last;
    });
    // One list of column names is shared by all rows. Its order must follow the SELECT above, with
    // last_sold at the end, because the values are matched by position.
    const auto columns = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"id", "name", "stock_qty", "selling_price", "last_sold"});
    std::vector<Row> out;
    out.reserve(dead.size());
    for (auto& d : dead) {
        std::vector<Value> values = d.product.values();
        values.push_back(d.last ? Value(*d.last) : Value());
        out.emplace_back(columns, std::move(values));
    }
    return out;
}

std::vector<RestockRow> amc_restock(int months, int coverage_months) {
    const std::string today = today_iso();
    const std::string cutoff = add_days(today, -months * 30);
    const auto sold = product_sales_since(cutoff);
    std::vector<RestockRow> out;
    for (const auto& r : q("SELECT p.id, p.name, p.unit, COALESCE(p.stock_qty, 0) AS stock_qty FROM products p "
                           "WHERE p.active = 1 AND " +
                           std::string(GOODS) + " ORDER BY p.id")) {
        const auto it = sold.find(r.integer("id"));
        const ProductSales* s = it == sold.end() ? nullptr : &it->second;
        // Months of 30 days to divide by. A product first sold 45 days ago is averaged over 1.5
        // months, so 30 units give 20 a month; one first sold 3 days ago is taken as 15 days, or
        // 0.5, so that a single early sale is not blown up.
        double effective = months;
        // A product first sold before the cut-off has sold for longer than the months averaged over.
        if (s && !s->sold_before && s->first_since)
            if (auto life = days_from(*s->first_since, today))
                effective = std::min<double>(months, static_cast<double>(std::max(*life, 15L)) / 30.0);
        const double amc = effective > 0 && s ? s->qty_since / effective : 0;
        RestockRow row;
        row.id = r.integer("id");
        row.name = r.text("name");
        row.unit = r.text("unit");
        row.stock_qty = r.num("stock_qty");
        // Only the displayed figure is rounded; cover and order are worked out from the exact
        // average. With 20 a month, 10 in stock and 2 months of cover, mos is 0.5 and suggest is
        // 30.
        row.amc = round_half_even(amc, 1);
        if (amc > 0) {
            row.mos = round_half_even(row.stock_qty / amc, 1);
            // The tiny allowance keeps 20.000000001 of binary arithmetic an order of 20.
            row.suggest =
                static_cast<std::int64_t>(std::max(0.0, std::ceil(amc * coverage_months - row.stock_qty - 1e-9)));
        }
        if (s)
            row.last_sale = s->last_sale;
        out.push_back(std::move(row));
    }
    std::stable_sort(out.begin(), out.end(), [](const RestockRow& a, const RestockRow& b) {
        const bool sells_a = a.amc > 0, sells_b = b.amc > 0;
        if (sells_a != sells_b)
            return sells_a;
        // A product without a months figure gets a huge one, so it sorts behind those that have
        // one.
        const double ma = a.mos.value_or(9e9), mb = b.mos.value_or(9e9);
        if (ma != mb)
            return ma < mb;
        return a.name < b.name;
    });
    return out;
}

std::vector<Row> reorder_list() {
    // The first sort key is false, and so first, for level 0. NULLIF avoids dividing by that 0,
    // and the cast keeps 3 of 10 at 0.3 where whole-number division would give 0.
    return q(std::string("SELECT p.name, p.stock_qty, p.reorder_level, p.unit FROM products p "
                         "WHERE p.active = 1 AND ") +
             GOODS +
             " AND p.reorder_level IS NOT NULL AND p.reorder_level <> '' AND p.stock_qty <= p.reorder_level "
             "ORDER BY p.reorder_level <> 0, CAST(p.stock_qty AS REAL) / NULLIF(p.reorder_level, 0), p.name, p.id");
}

}  // namespace tarvelo
