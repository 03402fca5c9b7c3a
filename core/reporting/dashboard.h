#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reporting/period.h"

namespace tarvelo {

// Which headline figures and lists the landing page shows: a money agent's floats, a service trade's staff,
// or a shop's stock.
enum class DashboardTrade { Retail, Services, Agency };

// The trade the current feature flags call for: agency before services before a shop.
DashboardTrade dashboard_trade();

struct LowStockItem {
    std::string name;
    double stock_qty = 0;
    double reorder_level = 0;
    std::string unit;
};

struct StaffToday {
    std::string person;
    std::int64_t clients = 0;
    double sales = 0;
    double commission = 0;
};

struct FloatBalance {
    std::string name;
    std::string kind;  // "cash" for the drawer, else "efloat"
    double balance = 0;
};

struct RecentSale {
    std::int64_t id = 0;
    std::string sale_ref;
    std::string sale_date;
    std::string customer_name;
    double total = 0;
    std::string payment_method;
    bool voided = false;
};

// Everything the Overview shows. Sales figures leave out voided sales; the recent list keeps them.
struct DashboardOverview {
    double today_sales = 0;
    double month_sales = 0;
    double total_revenue = 0;
    std::int64_t clients_today = 0;
    double commission_today = 0;
    std::int64_t active_products = 0;
    std::int64_t low_stock_count = 0;
    // Agency: today's float movements and the drawer.
    double deposits_today = 0;
    double withdrawals_today = 0;
    double float_commission_today = 0;
    double cash_drawer = 0;

    std::vector<LowStockItem> low_stock;  // Retail: lowest stock first
    std::vector<StaffToday> staff_today;  // Services: largest sales first
    std::vector<FloatBalance> floats;     // Agency: e-float lines first, then by name
    std::vector<TopProduct> top;          // ten best sellers of all time by revenue
    std::vector<RecentSale> recent;       // the latest 100 sales, newest first, voided ones included
};

// The figures for the trade, as of today. Each is an aggregate over an index, so the page opens at once
// however many years of sales the shop holds.
DashboardOverview dashboard_overview(DashboardTrade trade);

}  // namespace tarvelo
