#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"
#include "selling/cart.h"

namespace tarvelo {

// What a completed sale tells the till; travels between tills as a six-element array in this order.
struct SaleResult {
    std::string sale_ref;
    double subtotal = 0;
    double vat = 0;
    double total = 0;
    double change = 0;
    double balance = 0;  // still owed; only a "Credit / Account" sale owes
};

// Turns a cart into a stored sale: checks stock, works out VAT (contained in the prices), discount, change,
// balance and commissions, numbers the sale, writes it with its lines and commission rows and deducts stock lot
// by lot. The whole sale is stored or nothing is, under the database write lock. `paid` and `order_disc` may be
// typed text; anything that is no number counts 0. Throws UserError for too little stock or a line with a
// negative quantity or price, before anything is written. On a network client the main till runs it.
SaleResult complete_sale(const std::vector<CartLine>& cart, const std::string& customer_name, const std::string& method,
                         const Value& paid, const std::string& served_by, const Value& order_disc = 0.0,
                         const std::string& notes = "", const std::string& rx_presc = "", const std::string& rx_no = "",
                         const std::string& momo_provider = "", const std::string& momo_ref = "",
                         const std::string& staff = "");

// The next reference of today: "S", the day as eight digits, "-", a sequence of at least three digits.
std::string next_sale_ref();

// Active products in stock, and services, with their revenue from sales that are not voided; highest revenue
// first, then by name. Columns: id, name, selling_price, stock_qty, unit, vat_applicable, generic_name,
// drug_class, kind, rev.
std::vector<Row> top_sellers(int limit = 9);

// Where a completed sale is queued for fiscal e-receipting while `efris_enabled` is "1". It runs inside the
// sale's transaction and write lock, on its own savepoint, so a stored sale is never missing from the queue and
// a failure there is dropped without failing the sale. It must only queue (local writes through q and ex),
// never reach the network.
using EfrisQueueHook =
    std::function<void(const std::string& sale_ref, const std::string& buyer, double net, double vat, double total)>;
void set_efris_queue_hook(EfrisQueueHook hook);

// The sale result as the main till answers it, and back.
nlohmann::json sale_result_to_json(const SaleResult& result);
SaleResult sale_result_from_json(const nlohmann::json& array);

// The main till's side of a forwarded sale: the twelve positional arguments (cart as CartLine objects;
// trailing ones may be left off), the sale result as JSON.
nlohmann::json complete_sale_json(const nlohmann::json& args);

}  // namespace tarvelo
