/*
 * Fills an empty database with a sample business, a pharmacy or a general shop depending on
 * is_pharmacy, by ringing up a few sales over built-in product lists. seed_demo_shop refuses when
 * products or sales exist, then hands over to one of two seeding functions. Each inserts its
 * products first, because the sale lines take their product ids from the map that add_products
 * returns; the sales and one expense follow. Expiry dates are worked out from today, so the
 * medicines are in date whenever the demo is loaded. The setup flag and the audit entry are
 * written once seeding has returned.
 */
#include "maintenance/demo.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/settings.h"
#include "foundation/trades.h"
#include "foundation/users.h"
#include "pharmacy/steward.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

// Expiry as month and day of next year, or a number of days from today.
struct Expiry {
    int month = 0;
    int day = 0;
    // Read only when month is 0. Coartem's {0, 0, 60} is the one entry that uses it, so its batch
    // expires soon after loading while the others last into next year.
    int days_from_today = 0;
};

// Filled by position, so moving a field would shift the values of both lists below. The SHOP rows
// stop after qty and leave the remaining fields null or zero.
struct SampleProduct {
    const char* name;
    const char* category;
    const char* unit;
    double cost;
    double price;
    double qty;
    // Pharmacy only.
    const char* generic = nullptr;
    const char* strength = nullptr;
    const char* formulation = nullptr;
    const char* drug_class = nullptr;
    const char* batch = nullptr;
    Expiry expiry{};
};

constexpr const char* MEDICINES = "Medicines & Health";

// clang-format off
const std::vector<SampleProduct> PHARMACY = {
    {"Panadol 500mg (blister x10)", MEDICINES, "blister", 700, 1000, 150, "Paracetamol", "500 mg", "Tablet", "OTC", "PB2411", {8, 31}},
    {"Ibuprofen 400mg tablets", MEDICINES, "tablet", 80, 150, 400, "Ibuprofen", "400 mg", "Tablet", "OTC", "IB0093", {5, 31}},
    {"Coartem 20/120mg (pack x24)", MEDICINES, "pack", 9500, 15000, 40, "Artemether-lumefantrine", "20/120 mg", "Tablet", "POM", "CO7712", {0, 0, 60}},
    {"Malaria test kit (mRDT)", MEDICINES, "kit", 1200, 2000, 60, "Malaria RDT", "", "Kit", "OTC", "RD5520", {10, 31}},
    {"Amoxicillin 500mg capsules", MEDICINES, "capsule", 100, 200, 600, "Amoxicillin", "500 mg", "Capsule", "POM", "AX1180", {4, 30}},
    {"Augmentin 625mg tablets", MEDICINES, "tablet", 1200, 2000, 84, "Amoxicillin-clavulanate", "625 mg", "Tablet", "POM", "AU3307", {3, 31}},
    {"Ciprofloxacin 500mg tablets", MEDICINES, "tablet", 150, 300, 200, "Ciprofloxacin", "500 mg", "Tablet", "POM", "CP9046", {7, 31}},
    {"Azithromycin 500mg tablets", MEDICINES, "tablet", 800, 1500, 90, "Azithromycin", "500 mg", "Tablet", "POM", "AZ2218", {6, 30}},
    {"Flagyl 400mg tablets", MEDICINES, "tablet", 60, 100, 500, "Metronidazole", "400 mg", "Tablet", "POM", "FL0871", {9, 30}},
    {"ORS sachets", MEDICINES, "sachet", 300, 500, 200, "Oral rehydration salts", "20.5 g", "Sachet", "OTC", "OR4419", {12, 31}},
    {"Zinc 20mg dispersible tablets", MEDICINES, "tablet", 60, 100, 300, "Zinc sulphate", "20 mg", "Tablet", "OTC", "ZN1250", {11, 30}},
    {"Cetirizine 10mg tablets", MEDICINES, "tablet", 100, 200, 300, "Cetirizine", "10 mg", "Tablet", "OTC", "CT6634", {8, 31}},
    {"Omeprazole 20mg capsules", MEDICINES, "capsule", 150, 300, 240, "Omeprazole", "20 mg", "Capsule", "OTC", "OM7781", {5, 31}},
    {"Ceftriaxone 1g injection", MEDICINES, "vial", 1500, 3000, 30, "Ceftriaxone", "1 g", "Injection", "POM", "CF0912", {2, 28}},
};

// Washing powder opens at 8, under the reorder level of 10 given to these products, so the demo
// starts with one item that is already low.
const std::vector<SampleProduct> SHOP = {
    {"Sugar 1kg", "Food & Beverages", "kg", 3200, 4000, 50},
    {"Cooking oil 1L", "Food & Beverages", "bottle", 7500, 9500, 40},
    {"Bar soap", "Household", "pc", 1800, 2500, 60},
    {"Bread loaf", "Food & Beverages", "loaf", 4000, 5500, 25},
    {"Milk 500ml", "Food & Beverages", "pc", 1500, 2200, 45},
    {"Rice 2kg", "Food & Beverages", "kg", 6000, 8000, 35},
    {"Airtime card 5,000", "Airtime", "pc", 4800, 5000, 80},
    {"Soda 500ml", "Drinks", "pc", 1400, 2000, 72},
    {"Washing powder 1kg", "Household", "pc", 5200, 6500, 8},
};
// clang-format on

std::string iso(std::chrono::year_month_day d) {
    // Ten characters and the terminator fit for a four-digit year. The zero padding keeps the
    // dates in order when they are compared as text.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

std::chrono::year_month_day today_date() {
    const std::string t = today_iso();
    // Relies on the fixed YYYY-MM-DD positions. stoi reads base 10 by default, so "08" gives 8
    // despite its leading zero.
    return std::chrono::year_month_day{std::chrono::year{std::stoi(t.substr(0, 4))},
                                       std::chrono::month{static_cast<unsigned>(std::stoi(t.substr(5, 2)))},
                                       std::chrono::day{static_cast<unsigned>(std::stoi(t.substr(8, 2)))}};
}

// Loaded on 2025-01-15, {0, 0, 60} gives 2025-03-16, since adding to sys_days carries over month
// ends, and {8, 31} gives 2026-08-31.
std::string expiry_text(const Expiry& e) {
    const auto today = today_date();
    if (e.month == 0)
        return iso(std::chrono::year_month_day{std::chrono::sys_days{today} + std::chrono::days{e.days_from_today}});
    const std::chrono::year next = today.year() + std::chrono::years{1};
    const std::chrono::month m{static_cast<unsigned>(e.month)};
    // 02-28 stays a real day in every year; a 29th of February would not be.
    return iso(std::chrono::year_month_day{next, m, std::chrono::day{static_cast<unsigned>(e.day)}});
}

struct Stocked {
    std::int64_t id;
    // Points into the list given to add_products, so that list must outlive the map. PHARMACY and
    // SHOP do, as they last for the whole program.
    const SampleProduct* product;
};

// Returns the new rows keyed by product name, which is how the seeding functions pick products for
// their sales. Names must be unique within a list: emplace keeps the first entry, so a second
// product of the same name would be stored but could not be reached through the map.
std::map<std::string, Stocked> add_products(const std::vector<SampleProduct>& products, double reorder_level,
                                            bool pharmacy) {
    const std::string note = pharmacy ? "Demo pharmacy" : "Demo shop";
    std::map<std::string, Stocked> ids;
    for (const auto& p : products) {
        Value expiry = pharmacy ? Value(expiry_text(p.expiry)) : Value();
        // A std::string must not be built from a null pointer, so a field that was left out
        // becomes an empty Value. A field given as "", like the strength of the malaria test kit,
        // stays empty text.
        auto text = [](const char* t) { return t ? Value(std::string(t)) : Value(); };
        const auto id =
            ex("INSERT INTO products (sku, name, category, unit, cost_price, selling_price, stock_qty, "
               "reorder_level, vat_applicable, active, supplier_id, kind, commission_pct, generic_name, "
               "strength, formulation, drug_class, batch_no, expiry_date) "
               "VALUES ('', ?, ?, ?, ?, ?, 0, ?, 0, 1, NULL, 'Product', 0, ?, ?, ?, ?, ?, ?)",
               {std::string(p.name), std::string(p.category), std::string(p.unit), p.cost, p.price, reorder_level,
                text(p.generic), text(p.strength), text(p.formulation), text(p.drug_class), text(p.batch), expiry});
        // The row was inserted with a stock of 0, so the opening quantity enters here alone, under
        // its own type and note.
        add_stock(*id, p.qty, "Opening Stock", note);
        ids.emplace(p.name, Stocked{*id, &p});
    }
    return ids;
}

CartLine line(const std::map<std::string, Stocked>& ids, const std::string& name, double qty) {
    // at() throws std::out_of_range for a name that is not in the list, so a misspelt product
    // stops the seeding instead of selling nothing.
    const Stocked& s = ids.at(name);
    CartLine l;
    l.product_id = s.id;
    l.product_name = s.product->name;
    l.unit = s.product->unit;
    l.qty = qty;
    l.unit_price = s.product->price;
    l.discount_pct = 0;
    // With the discount fixed at 0, price times quantity is the whole total: 2 blisters of Panadol
    // at 1000 give 2000.
    l.line_total = round2(s.product->price * qty);
    l.vat_applicable = false;
    return l;
}

void add_expense(const std::string& description) {
    // The amounts are literals, so a change to one must keep subtotal plus vat equal to total.
    ex("INSERT INTO expenses (expense_date, category, vendor, description, subtotal, vat, total) "
       "VALUES (?, 'Transport', 'Boda', ?, 8000, 0, 8000)",
       {today_iso(), description});
}

void seed_pharmacy(const std::string& user) {
    set_setting("company_name", "Demo - Kampala Community Pharmacy");
    const auto ids = add_products(PHARMACY, 20, true);
    const std::string panadol = "Panadol 500mg (blister x10)", amoxicillin = "Amoxicillin 500mg capsules";

    // The amounts paid are typed by hand and must follow the list prices: 2 x 1000 + 4 x 500 + 10
    // x 100 is exactly the 5000 given here.
    complete_sale({line(ids, panadol, 2), line(ids, "ORS sachets", 4), line(ids, "Zinc 20mg dispersible tablets", 10)},
                  "Walk-in", "Cash", 5000.0, user);
    complete_sale({line(ids, "Malaria test kit (mRDT)", 1), line(ids, "Coartem 20/120mg (pack x24)", 1)}, "Walk-in",
                  "Mobile Money", 17000.0, user, 0.0, "", "", "", "MTN Mobile Money", "DEMO123456");
    // 15 x 200 + 1000 comes to 4000 and only 2000 is paid, so half stays on the named customer's
    // account. The result is kept because its sale_ref is needed for the log entry below.
    const SaleResult credit =
        complete_sale({line(ids, amoxicillin, 15), line(ids, panadol, 1)}, std::string(DEMO_PHARMACY_CUSTOMER),
                      "Credit / Account", 2000.0, user, 0.0, "", std::string(DEMO_PRESCRIBER), "RX-0042");

    auto log_decision = [&](const std::string& product, std::string_view indication, std::string_view action,
                            std::string_view ref) {
        const Stocked& s = ids.at(product);
        // value_or builds its argument even when steward_match finds something, so the product
        // must have a generic name. Every PHARMACY entry does, but a SHOP entry would pass a null
        // pointer.
        const std::string abx = steward_match(s.product->name, std::string_view(s.product->generic))
                                    .value_or(std::string(s.product->generic));
        steward_log_entry(s.id, abx, indication, action, user, ref);
    };
    log_decision(amoxicillin, "Community-acquired pneumonia (Rx verified)", "sold_ok", credit.sale_ref);
    // A referral ends without a sale, so there is no reference to give; ciprofloxacin appears in
    // none of the sales above.
    log_decision("Ciprofloxacin 500mg tablets", "Watery diarrhoea, no fever", "referral", "");

    add_expense("Stock collection from wholesaler");
}

void seed_general_shop(const std::string& user) {
    set_setting("company_name", "Demo Shop - Kampala Fresh Mart");
    // A business type that was already chosen is kept, and only an empty one gets the default.
    if (get_setting("business_type", "").empty())
        set_setting("business_type", "General Retail");
    const auto ids = add_products(SHOP, 10, false);

    complete_sale({line(ids, "Sugar 1kg", 2), line(ids, "Bar soap", 1)}, "Walk-in", "Cash", 10500.0, user);
    complete_sale({line(ids, "Cooking oil 1L", 1), line(ids, "Bread loaf", 2)}, "Walk-in", "Mobile Money", 20500.0,
                  user, 0.0, "", "", "", "MTN Mobile Money", "DEMO123456");
    // 8000 + 3 x 2200 comes to 14600, so the 5000 paid leaves 9600 on account.
    complete_sale({line(ids, "Rice 2kg", 1), line(ids, "Milk 500ml", 3)}, std::string(DEMO_SHOP_CUSTOMER),
                  "Credit / Account", 5000.0, user);

    add_expense("Stock collection");
}

}  // namespace

// One row in either table is enough, and LIMIT 1 stops at the first. Settings, users and expenses
// do not count as shop data.
bool has_shop_data() {
    return q1("SELECT 1 AS x FROM sales LIMIT 1").has_value() || q1("SELECT 1 AS x FROM products LIMIT 1").has_value();
}

bool seed_demo_shop(std::string_view username) {
    // Checked before the first write, so a refusal leaves the settings and tables untouched. It
    // also refuses a second load, since the first one left products behind.
    if (has_shop_data())
        throw UserError(std::string(DEMO_HAS_DATA_ERROR));
    const std::string user(username);
    const bool pharmacy = is_pharmacy();
    if (pharmacy)
        seed_pharmacy(user);
    else
        seed_general_shop(user);
    // Reached only when seeding did not throw, so a failed load does not mark the setup as done.
    set_setting("setup_done", "1");
    log_audit(user, "Demo data", pharmacy ? "Sample pharmacy loaded" : "Sample shop loaded");
    return true;
}

}  // namespace tarvelo
