/*
 * Gathers the figures for the report tabs, from the tax figures for profit and loss and from
 * direct queries for the sales list and the stock valuation. The functions share no state and
 * change no stored data.
 */
#include "reporting/report_figures.h"

#include "foundation/db.h"
#include "foundation/rounding.h"
#include "tax/tax_engine.h"

namespace tarvelo {

ProfitAndLoss profit_and_loss() {
    // The tax figures over all time hold every piece, with the same cost of goods as the period figures.
    const TaxFigures t = tax_figures();
    ProfitAndLoss p;
    p.revenue = t.sales;
    p.gross = t.gross;
    // Derived from the other two figures, so revenue less cost comes back to gross: sales of 1000
    // with a gross of 400 give 600.
    p.cogs = round2(t.sales - t.gross);
    p.expenses = t.expenses;
    p.payroll = t.payroll;
    p.net = round2(p.gross - p.expenses - p.payroll);
    return p;
}

std::vector<SaleListRow> sales_list(const std::string& from, const std::string& to) {
    std::vector<SaleListRow> out;
    // The days are compared as text, so from and to must be written like the stored sale_date.
    for (const auto& r : q("SELECT id, sale_date, sale_ref, customer_name, total, payment_method, served_by, "
                           "COALESCE(voided, 0) AS voided FROM sales WHERE sale_date BETWEEN ? AND ? ORDER BY id DESC",
                           {from, to}))
        out.push_back({r.integer("id"), r.text("sale_date"), r.text("sale_ref"), r.text("customer_name"),
                       r.num("total"), r.text("payment_method"), r.text("served_by"), r.integer("voided") != 0});
    return out;
}

InventoryValuation inventory_valuation() {
    InventoryValuation v;
    for (const auto& r : q("SELECT name, COALESCE(category, '') AS category, COALESCE(unit, '') AS unit, "
                           "COALESCE(stock_qty, 0) AS stock, COALESCE(cost_price, 0) AS cost, "
                           "COALESCE(selling_price, 0) AS sell FROM products WHERE active = 1 "
                           "ORDER BY category, name, id")) {
        ValuationRow row{r.text("name"), r.text("category"), r.text("unit"),
                         r.num("stock"), r.num("cost"),      r.num("sell")};
        row.cost_value = round2(row.cost * row.stock);
        row.sell_value = round2(row.sell * row.stock);
        // A cost of 60 and a price of 80 give 25.0; a cost above the price gives a negative
        // margin.
        row.margin_pct = row.sell != 0 ? round_half_even((row.sell - row.cost) / row.sell * 100, 1) : 0;
        // The totals add unrounded products and are rounded once after the loop. Three rows worth
        // 0.004 each show 0.00 apiece, yet the total is 0.01.
        v.at_cost += row.cost * row.stock;
        v.at_selling += row.sell * row.stock;
        v.rows.push_back(std::move(row));
    }
    v.at_cost = round2(v.at_cost);
    v.at_selling = round2(v.at_selling);
    v.potential_profit = round2(v.at_selling - v.at_cost);
    return v;
}

}  // namespace tarvelo
