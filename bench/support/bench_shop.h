#pragma once

#include <filesystem>
#include <string>

namespace tarvelo::bench {

// A folder of this benchmark process's own, removed when the process ends.
std::filesystem::path bench_dir();

// Points the core at a database file (TARVELO_DB) and forgets the one in force.
void use_db(const std::filesystem::path& file);

// A shop as years of selling leave it: sales at a steady rate per day up to `last_day`, each with one to three
// lines of 2,000 products (every fortieth a service), a stock movement per stocked line, a commission on every
// tenth sale, one sale in a hundred voided with its goods returned, one in twenty on credit (paid off after two
// months; of the open ones half part-paid), cash, mobile money, card, bank and split payments; expenses, invoices
// and a monthly payroll; stewardship decisions, float transactions and the voids' audit entries.
struct ShopShape {
    int sales = 200000;
    int sales_per_day = 548;  // 200,000 a year: more years of history, not busier days
    std::string last_day = "2025-06-30";
};

inline constexpr int SHOP_PRODUCTS = 2000;

// The shop's file, generated once and kept between runs (in the system's temporary folder, named by the shape and
// the schema, so a schema change makes a new one). Open it for reading only; copy it before writing.
std::filesystem::path shop_template(const ShopShape& shape);

// A private copy of the shop for a benchmark that writes, with the core pointed at it and the clock set to the
// evening of the last day.
std::filesystem::path open_shop_copy(const ShopShape& shape, const std::string& name);

// The shop itself, for benchmarks that only read; the clock is set as above.
void open_shop_for_reading(const ShopShape& shape);

// The day `days` before `day` (both "YYYY-MM-DD").
std::string days_before(const std::string& day, int days);

}  // namespace tarvelo::bench
