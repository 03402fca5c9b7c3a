#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/value.h"

namespace tarvelo {

struct TopProduct {
    std::string name;
    double qty = 0;
    double revenue = 0;
};

struct StaffFigure {
    std::string person;
    std::int64_t clients = 0;
    double revenue = 0;
    double commission = 0;
};

struct MomoGroup {
    std::string provider;
    std::int64_t n = 0;
    double amount = 0;
};

// The owner's figures over a period of days. Sales figures leave out voided sales; so does the cost of goods,
// whose goods went back to stock.
struct PeriodSummary {
    double sales = 0;
    std::int64_t tx = 0;
    double discount = 0;
    double cash = 0;        // paid "Cash%"
    double momo_total = 0;  // paid "Mobile%"
    double card = 0;        // paid "Card%" or "Bank%"
    std::int64_t voids_n = 0;
    double voids_s = 0;
    double cogs = 0;
    double expenses = 0;
    double gross = 0;                // sales - cogs
    double net = 0;                  // sales - cogs - expenses
    std::vector<TopProduct> top;     // up to 10, largest revenue first
    std::vector<StaffFigure> staff;  // commissioned staff, else the cashiers
    std::vector<MomoGroup> momo;     // sales with a mobile-money reference, by provider
};

struct CommissionRow {
    std::string person;
    std::int64_t sales = 0;
    double revenue = 0;
    double commission = 0;
};

struct CommissionReport {
    std::vector<CommissionRow> rows;  // largest commission first
    double total = 0;
};

struct StaffRow {
    std::string person;
    std::int64_t clients = 0;
    double items = 0;
    double revenue = 0;
    double commission = 0;
};

struct StaffTotals {
    std::int64_t people = 0;
    std::int64_t clients = 0;
    double items = 0;
    double revenue = 0;
    double commission = 0;
    std::string top;  // the first person, or "-"
};

struct StaffPerformance {
    std::vector<StaffRow> rows;  // by revenue, then clients, largest first; then by name
    StaffTotals totals;
};

// Everything the business owns and owes, over all recorded data. The gap is reported, never forced to 0.
struct BalanceSheet {
    double stock = 0;
    double debtors = 0;  // unpaid invoices
    double floats = 0;
    double cash_drawer = 0;
    std::vector<Row> fixed_assets;  // active, by name
    double fixed_total = 0;
    double total_assets = 0;
    std::vector<Row> liabilities;  // active, by name
    double liab_total = 0;
    double capital_in = 0;
    double drawings = 0;
    double earnings = 0;
    double equity = 0;
    double gap = 0;
};

// Periods are the days start..end inclusive, "YYYY-MM-DD". An empty day leaves that side of the period open.
PeriodSummary period_report(const std::string& start, const std::string& end);

// The ten product names with the largest revenue over the lines of every sale that is not voided.
std::vector<TopProduct> best_sellers_of_all_time();

// The period summary as a short text with WhatsApp bold markers, for an owner who is away.
std::string business_report_text(const std::string& start, const std::string& end, const std::string& label = "");

CommissionReport commission_report(const std::string& start, const std::string& end);
StaffPerformance staff_performance(const std::string& start, const std::string& end);
BalanceSheet balance_sheet();

}  // namespace tarvelo
