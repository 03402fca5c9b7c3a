#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvelo {

// Figures the report tabs show that no other operation gives in their shape.

// Profit and loss over all recorded data.
struct ProfitAndLoss {
    double revenue = 0;   // sales that stand
    double cogs = 0;      // their cost of goods (a positive figure)
    double gross = 0;     // revenue - cogs
    double expenses = 0;  // every expense
    double payroll = 0;   // gross pay plus the employer's NSSF share
    double net = 0;       // gross - expenses - payroll
};
ProfitAndLoss profit_and_loss();

struct SaleListRow {
    std::int64_t id = 0;
    std::string sale_date;
    std::string sale_ref;
    std::string customer_name;
    double total = 0;
    std::string payment_method;
    std::string served_by;
    bool voided = false;
};
// Every sale of the days from..to inclusive, voided ones included, newest (highest id) first.
std::vector<SaleListRow> sales_list(const std::string& from, const std::string& to);

struct ValuationRow {
    std::string name;
    std::string category;
    std::string unit;
    double stock = 0;
    double cost = 0;
    double sell = 0;
    double cost_value = 0;  // cost x stock
    double sell_value = 0;  // sell x stock
    double margin_pct = 0;  // (sell - cost) / sell x 100, one decimal; 0 when the price is 0
};
struct InventoryValuation {
    double at_cost = 0;
    double at_selling = 0;
    double potential_profit = 0;     // at_selling - at_cost
    std::vector<ValuationRow> rows;  // active products by category, then name
};
InventoryValuation inventory_valuation();

}  // namespace tarvelo
