#include "selling/stock.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "selling/call_args.h"
#include "selling/selling_detail.h"

namespace tarvelo {

namespace selling_detail {

std::string without_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            out.push_back(c);
    return out;
}

// ASCII only, as SQLite's lower() does, so a code and its index key always agree.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace selling_detail

namespace {

using namespace selling_detail;

std::string without_leading_zeros(std::string_view text) {
    const auto first = text.find_first_not_of('0');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

void log_movement(std::int64_t product_id, const std::string& adj_type, double qty, const std::string& notes) {
    ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, created_at) "
       "VALUES (?, COALESCE((SELECT name FROM products WHERE id = ?), ''), ?, ?, ?, ?, ?)",
       {product_id, product_id, today_iso(), adj_type, qty, notes, now_iso()});
}

// Quantities a peer or a bug may send, refused before anything is written: the ledger must keep adding up.
void check_quantity(double qty, const char* what) {
    if (!std::isfinite(qty) || qty < 0)
        throw UserError(std::string("The quantity ") + what + " must be a number of 0 or more.");
    if (qty >= MAX_AMOUNT)
        throw UserError(std::string("The quantity ") + what + " is too large.");
}

// The columns a scan answers with; kept in one place so every lookup returns the same row shape.

constexpr std::string_view CODE_COLUMNS =
    "SELECT id, name, selling_price, stock_qty, unit, vat_applicable, generic_name, drug_class, kind, sku "
    "FROM products ";

}  // namespace

std::vector<LotTaken> selling_detail::deduct_stock_steps(std::int64_t product_id, double qty,
                                                         const std::string& notes) {
    // Lots with an expiry first, soonest first ('' before every date), then lots without; ties oldest row first.
    const auto lots =
        q("SELECT id, batch_no, expiry_date, qty_remaining FROM product_batches "
          "WHERE product_id = ? AND qty_remaining > ? ORDER BY expiry_date IS NULL, expiry_date, id",
          {product_id, STOCK_DUST});
    std::vector<LotTaken> taken;
    double remaining = qty;
    for (const auto& lot : lots) {
        if (remaining <= STOCK_DUST)
            break;
        const double take = std::min(remaining, lot.num("qty_remaining"));
        // What a fractional sale leaves within a millionth of zero is binary dust (0.1 + 0.2 is not 0.3): the
        // lot is empty, stored as 0, and no later sale names it.
        // A change, never a figure: the same deduction replayed on another till of the shop counts there too.
        ex("UPDATE product_batches SET qty_remaining = CASE WHEN ABS(qty_remaining - ?) <= ? THEN 0.0 "
           "ELSE qty_remaining - ? END WHERE id = ?",
           {take, STOCK_DUST, take, lot["id"]});
        LotTaken t;
        t.batch_no = lot.text("batch_no");
        if (!lot["expiry_date"].is_null())
            t.expiry_date = lot.text("expiry_date");
        t.qty = take;
        taken.push_back(std::move(t));
        remaining -= take;
    }
    // The whole quantity leaves the count, whether or not the lots covered it. A change, not a figure: two
    // tills of one shop selling the last units while apart both count, and the oversell shows below 0 on each.
    ex("UPDATE products SET stock_qty = CASE WHEN ABS(COALESCE(stock_qty, 0) - ?) <= ? THEN 0.0 "
       "ELSE COALESCE(stock_qty, 0) - ? END WHERE id = ?",
       {qty, STOCK_DUST, qty, product_id});
    log_movement(product_id, "Sale", -qty, notes);
    return taken;
}

void add_batch(std::int64_t product_id, double qty, const std::string& batch_no,
               const std::optional<std::string>& expiry_date, double cost_price,
               std::optional<std::int64_t> supplier_id, const std::string& notes) {
    check_quantity(qty, "received");
    if (!std::isfinite(cost_price) || cost_price < 0)
        throw UserError("The cost price must be a number of 0 or more.");
    if (cost_price >= MAX_AMOUNT)
        throw UserError("The cost price is too large.");
    if (is_client()) {
        call_main_till(
            "add_batch",
            nlohmann::json::array({product_id, qty, batch_no, expiry_date ? nlohmann::json(*expiry_date) : nullptr,
                                   cost_price, supplier_id ? nlohmann::json(*supplier_id) : nullptr, notes}));
        return;
    }
    in_transaction([&] { add_batch_steps(product_id, qty, batch_no, expiry_date, cost_price, supplier_id, notes); });
}

void selling_detail::add_batch_steps(std::int64_t product_id, double qty, const std::string& batch_no,
                                     const std::optional<std::string>& expiry_date, double cost_price,
                                     std::optional<std::int64_t> supplier_id, const std::string& notes) {
    std::optional<std::string> expiry;
    if (expiry_date && !trim(*expiry_date).empty())
        expiry = *expiry_date;
    const std::string note =
        notes + " (batch " + (batch_no.empty() ? "-" : batch_no) + ", exp " + expiry.value_or("-") + ")";
    ex("INSERT INTO product_batches (product_id, batch_no, expiry_date, qty_received, qty_remaining, "
       "cost_price, supplier_id, received_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
       {product_id, batch_no, expiry, qty, qty, cost_price, supplier_id, today_iso()});
    ex("UPDATE products SET stock_qty = COALESCE(stock_qty, 0) + ? WHERE id = ?", {qty, product_id});
    log_movement(product_id, "Batch received", qty, note);
}

std::vector<LotTaken> deduct_stock(std::int64_t product_id, double qty, const std::string& notes) {
    check_quantity(qty, "taken out");
    std::vector<LotTaken> taken;
    in_transaction([&] { taken = deduct_stock_steps(product_id, qty, notes); });
    return taken;
}

void add_stock(std::int64_t product_id, double qty, const std::string& adj_type, const std::string& notes) {
    if (!std::isfinite(qty))
        throw UserError("The quantity added to stock must be a number.");
    if (std::fabs(qty) >= MAX_AMOUNT)
        throw UserError("The quantity added to stock is too large.");
    if (is_client()) {
        call_main_till("add_stock", nlohmann::json::array({product_id, qty, adj_type, notes}));
        return;
    }
    in_transaction([&] { add_stock_steps(product_id, qty, adj_type, notes); });
}

void selling_detail::add_stock_steps(std::int64_t product_id, double qty, const std::string& adj_type,
                                     const std::string& notes) {
    ex("UPDATE products SET stock_qty = COALESCE(stock_qty, 0) + ? WHERE id = ?", {qty, product_id});
    log_movement(product_id, adj_type, qty, notes);
}

void selling_detail::void_return_steps(std::int64_t sale_id, std::int64_t product_id, double qty,
                                       const std::string& notes) {
    ex("UPDATE products SET stock_qty = COALESCE(stock_qty, 0) + ? WHERE id = ? "
       "AND EXISTS (SELECT 1 FROM sales WHERE id = ? AND COALESCE(voided, 0) = 0)",
       {qty, product_id, sale_id});
    log_movement(product_id, "Void return", qty, notes);
}

std::optional<Row> find_product_by_code(std::string_view raw) {
    const std::string code = trim(raw);
    if (code.empty())
        return std::nullopt;

    std::vector<std::string> candidates = {code, without_spaces(code), without_leading_zeros(code)};
    if (all_digits(code)) {
        if (code.size() == 12)
            candidates.push_back("0" + code);  // UPC-A read as EAN-13
        else if (code.size() == 13 && code.front() == '0')
            candidates.push_back(code.substr(1));
    }
    std::vector<std::string> keys;
    for (const auto& c : candidates) {
        std::string key = without_spaces(ascii_lower(trim(c)));
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(std::move(key));
    }

    // A numeric code stored with a different number of leading zeros (00123456 scanned as 0123456) is the
    // fallback when no candidate matches.
    const std::string digits = without_leading_zeros(without_spaces(code));
    const bool numeric = all_digits(digits);
    if (keys.empty() && !numeric)
        return std::nullopt;

    // One statement, each side served by its own index: every scan costs a single round trip.
    std::string sql =
        std::string(CODE_COLUMNS) + "WHERE active = 1 AND sku <> '' AND (lower(replace(sku, ' ', '')) IN (?";
    for (std::size_t i = 1; i < keys.size(); ++i)
        sql += ", ?";
    sql += ") OR ltrim(replace(trim(sku, char(32, 9, 10, 11, 12, 13)), ' ', ''), '0') = ?) ORDER BY id";
    Params params(keys.begin(), keys.end());
    if (keys.empty())
        params.emplace_back();  // IN (NULL) matches nothing
    // Two statements rather than one conditional expression: GCC 12 at -O3 takes the moved-from temporary of
    // the latter for an uninitialised variant.
    if (numeric)
        params.emplace_back(digits);
    else
        params.emplace_back();
    const auto rows = q(sql, params);

    // The candidates' order decides between several hits, then the lowest id of the fallback.
    for (const auto& key : keys)
        for (const auto& row : rows)
            if (without_spaces(ascii_lower(row.text("sku"))) == key)
                return row;
    if (numeric)
        for (const auto& row : rows) {
            const std::string stored = without_spaces(trim(row.text("sku")));
            if (all_digits(stored) && without_leading_zeros(stored) == digits)
                return row;
        }
    return std::nullopt;
}

std::pair<bool, std::string> link_barcode(std::int64_t product_id, std::string_view raw) {
    const std::string code = trim(raw);
    if (code.empty())
        return {false, "No barcode given."};
    std::pair<bool, std::string> answer;
    // The check and the write together, so two tills cannot give one code to two products.
    in_transaction([&] {
        // The first condition is the indexed one; the second is the exact, case-blind comparison.
        if (auto other = q1("SELECT name FROM products WHERE id <> ? AND sku <> '' "
                            "AND lower(replace(sku, ' ', '')) = ? AND lower(sku) = lower(?) ORDER BY id LIMIT 1",
                            {product_id, without_spaces(ascii_lower(code)), code})) {
            answer = {false, "That barcode already belongs to " + other->text("name") + "."};
            return;
        }
        auto product = q1("SELECT name FROM products WHERE id = ?", {product_id});
        if (!product) {
            answer = {false, "Product not found."};
            return;
        }
        ex("UPDATE products SET sku = ? WHERE id = ?", {code, product_id});
        answer = {true, "✅ Barcode " + code + " now rings up " + product->text("name") + "."};
    });
    return answer;
}

std::string ean13_check_digit(std::string_view d12) {
    if (d12.size() != 12 || !all_digits(d12))
        throw std::invalid_argument("An EAN-13 check digit needs exactly twelve digits.");
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i)
        sum += (d12[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return std::string(1, static_cast<char>('0' + (10 - sum % 10) % 10));
}

std::string ensure_product_barcode(std::int64_t product_id) {
    if (is_client())
        return call_main_till("ensure_product_barcode", nlohmann::json::array({product_id})).get<std::string>();
    std::string code;
    // The look for another product with the code and the write are one transaction, so two tills generating
    // at once, or a code linked by hand meanwhile, can never leave one code on two products.
    in_transaction([&] {
        auto row = q1("SELECT sku FROM products WHERE id = ?", {product_id});
        if (!row)
            throw UserError("Product not found.");
        code = trim(row->text("sku"));
        if (!code.empty())
            return;
        // A leading 2 marks a code for use inside the shop: "2", the id in eleven digits, the check digit. When
        // a product already carries that code (typed or scanned in by hand), the second digit moves on: 21…,
        // 22…, each still unique to this id.
        for (int variant = 0; variant <= 9; ++variant) {
            char d12[32];
            if (variant == 0)
                std::snprintf(d12, sizeof d12, "2%011lld", static_cast<long long>(product_id));
            else
                std::snprintf(d12, sizeof d12, "2%d%010lld", variant, static_cast<long long>(product_id));
            if (std::string_view(d12).size() != 12)
                break;
            const std::string candidate = std::string(d12) + ean13_check_digit(d12);
            if (q1("SELECT 1 FROM products WHERE id <> ? AND sku <> '' AND (lower(replace(sku, ' ', '')) = ? OR "
                   "ltrim(replace(trim(sku, char(32, 9, 10, 11, 12, 13)), ' ', ''), '0') = ?) LIMIT 1",
                   {product_id, candidate, candidate}))
                continue;
            ex("UPDATE products SET sku = ? WHERE id = ?", {candidate, product_id});
            code = candidate;
            return;
        }
        throw UserError("No free in-store barcode is left for this product; give it a code by hand.");
    });
    return code;
}

nlohmann::json lots_taken_to_json(const std::vector<LotTaken>& lots) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& lot : lots)
        out.push_back(nlohmann::json::array(
            {lot.batch_no, lot.expiry_date ? nlohmann::json(*lot.expiry_date) : nlohmann::json(nullptr), lot.qty}));
    return out;
}

nlohmann::json add_batch_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "add_batch");
    call_args::require_count(args, 2, "add_batch");
    auto product_id = call_args::id(args, 0);
    if (!product_id)
        throw UserError("add_batch needs its argument product_id.");
    add_batch(*product_id, call_args::required_number(args, 1, "add_batch", "qty"), call_args::text(args, 2),
              call_args::optional_text(args, 3), call_args::number(args, 4, 0.0), call_args::id(args, 5),
              call_args::text(args, 6, "Stock received"));
    return nullptr;
}

nlohmann::json add_stock_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "add_stock");
    call_args::require_count(args, 2, "add_stock");
    auto product_id = call_args::id(args, 0);
    if (!product_id)
        throw UserError("add_stock needs its argument product_id.");
    add_stock(*product_id, call_args::required_number(args, 1, "add_stock", "qty"),
              call_args::text(args, 2, "Purchase"), call_args::text(args, 3));
    return nullptr;
}

nlohmann::json ensure_product_barcode_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "ensure_product_barcode");
    call_args::require_count(args, 1, "ensure_product_barcode");
    auto product_id = call_args::id(args, 0);
    if (!product_id)
        throw UserError("ensure_product_barcode needs its argument product_id.");
    return ensure_product_barcode(*product_id);
}

nlohmann::json deduct_stock_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "deduct_stock");
    call_args::require_count(args, 2, "deduct_stock");
    auto product_id = call_args::id(args, 0);
    if (!product_id)
        throw UserError("deduct_stock needs its argument product_id.");
    return lots_taken_to_json(deduct_stock(*product_id, call_args::required_number(args, 1, "deduct_stock", "qty"),
                                           call_args::text(args, 2, "Sale")));
}

}  // namespace tarvelo
