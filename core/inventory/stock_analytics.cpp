#include "inventory/stock_analytics.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "inventory/iso_date.h"

namespace tarvelo {
namespace {

constexpr const char* GOODS = "COALESCE(NULLIF(p.kind, ''), 'Product') <> 'Service'";

// Every product's sales that stand, in one pass over the lines: units sold since a day, first and last day sold.
constexpr const char* SOLD_BY_PRODUCT =
    "SELECT si.product_id AS pid, COALESCE(SUM(CASE WHEN s.sale_date >= ?1 THEN si.qty END), 0) AS sold, "
    "MIN(s.sale_date) AS first_sale, MAX(s.sale_date) AS last_sale "
    "FROM sale_items si JOIN sales s ON s.id = si.sale_id WHERE COALESCE(s.voided, 0) = 0 GROUP BY si.product_id";

// Whole days from one day to another, both "YYYY-MM-DD" (only the first ten characters are read).
std::optional<long> days_from(const std::string& from, const std::string& to) {
    const std::string a = from.substr(0, 10);
    if (!is_iso_date(a) || !is_iso_date(to))
        return std::nullopt;
    const auto as_days = [](const std::string& d) {
        using namespace std::chrono;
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
    return q(
        "SELECT p.id, p.name, p.stock_qty, p.selling_price, a.last_sale AS last_sold FROM products p "
        "LEFT JOIN (" +
            std::string(SOLD_BY_PRODUCT) +
            ") a ON a.pid = p.id "
            "WHERE p.active = 1 AND p.stock_qty > 0 AND (a.last_sale IS NULL OR a.last_sale < ?2) "
            "ORDER BY a.last_sale IS NOT NULL, a.last_sale, p.name, p.id",
        {std::string("9999-12-31"), add_days(today_iso(), -days)});
}

std::vector<RestockRow> amc_restock(int months, int coverage_months) {
    const std::string today = today_iso();
    const std::string cutoff = add_days(today, -months * 30);
    std::vector<RestockRow> out;
    for (const auto& r : q("SELECT p.id, p.name, p.unit, COALESCE(p.stock_qty, 0) AS stock_qty, "
                           "COALESCE(a.sold, 0) AS sold, a.first_sale, a.last_sale FROM products p LEFT JOIN (" +
                               std::string(SOLD_BY_PRODUCT) + ") a ON a.pid = p.id WHERE p.active = 1 AND " + GOODS,
                           {cutoff})) {
        double effective = months;
        if (!r["first_sale"].is_null())
            if (auto life = days_from(r.text("first_sale"), today))
                effective = std::min<double>(months, static_cast<double>(std::max(*life, 15L)) / 30.0);
        const double amc = effective > 0 ? r.num("sold") / effective : 0;
        RestockRow row;
        row.id = r.integer("id");
        row.name = r.text("name");
        row.unit = r.text("unit");
        row.stock_qty = r.num("stock_qty");
        row.amc = round_half_even(amc, 1);
        if (amc > 0) {
            row.mos = round_half_even(row.stock_qty / amc, 1);
            // The tiny allowance keeps 20.000000001 of binary arithmetic an order of 20.
            row.suggest =
                static_cast<std::int64_t>(std::max(0.0, std::ceil(amc * coverage_months - row.stock_qty - 1e-9)));
        }
        if (!r["last_sale"].is_null())
            row.last_sale = r.text("last_sale");
        out.push_back(std::move(row));
    }
    std::stable_sort(out.begin(), out.end(), [](const RestockRow& a, const RestockRow& b) {
        const bool sells_a = a.amc > 0, sells_b = b.amc > 0;
        if (sells_a != sells_b)
            return sells_a;
        const double ma = a.mos.value_or(9e9), mb = b.mos.value_or(9e9);
        if (ma != mb)
            return ma < mb;
        return a.name < b.name;
    });
    return out;
}

std::vector<Row> reorder_list() {
    return q(std::string("SELECT p.name, p.stock_qty, p.reorder_level, p.unit FROM products p "
                         "WHERE p.active = 1 AND ") +
             GOODS +
             " AND p.reorder_level IS NOT NULL AND p.reorder_level <> '' AND p.stock_qty <= p.reorder_level "
             "ORDER BY p.reorder_level <> 0, CAST(p.stock_qty AS REAL) / NULLIF(p.reorder_level, 0), p.name, p.id");
}

}  // namespace tarvelo
