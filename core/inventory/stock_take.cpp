/*
 * Changes stock figures by hand, through physical counts and single adjustments, and lists the
 * movements this leaves. Both changes check their figures first; on a client till they then send
 * the call to the main till and return its answer. Elsewhere they take the write lock, open a
 * transaction and write the new figure, the movement and the audit entry together. The JSON
 * functions unpack the arguments of such a call and hand them to the same two functions, so the
 * checks run again where the data is written.
 */
#include "inventory/stock_take.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/users.h"
#include "selling/call_args.h"
#include "selling/cart.h"
#include "selling/money.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

// NaN has to be caught first, because it would pass the size test: every comparison with it is
// false. The size test covers large negative figures too.
void check_figure(double qty, const char* what) {
    if (!std::isfinite(qty))
        throw UserError(std::string(what) + " must be a number.");
    if (std::fabs(qty) >= MAX_AMOUNT)
        throw UserError(std::string(what) + " is too large.");
}

// Moves the stock figure by delta from whatever it holds now, never below 0, and returns (before, after). One
// statement does the arithmetic, so the figure it starts from is the one on hand at this moment.
std::pair<double, double> move_stock(std::int64_t product_id, double delta) {
    // The product must exist, as the result is used unchecked; both callers look it up earlier in
    // the same transaction. With 3 on hand, a delta of -5 becomes -3 and the figure ends at 0. If
    // the figure is already negative, a decrease changes nothing.
    const double before = q1("SELECT COALESCE(stock_qty, 0) AS s FROM products WHERE id = ?", {product_id})->num("s");
    // The floor at 0 is applied here, so the statement is a plain change that other tills replay as one.
    const double change = std::max(delta, -std::max(before, 0.0));
    ex("UPDATE products SET stock_qty = COALESCE(stock_qty, 0) + ? WHERE id = ?", {change, product_id});
    // Read back instead of computed, so callers get the figure the database really holds.
    const double after = q1("SELECT stock_qty AS s FROM products WHERE id = ?", {product_id})->num("s");
    return {before, after};
}

// The name is stored beside the id, so the movement keeps the name the product had at the time.
void log_movement(std::int64_t product_id, const std::string& name, const std::string& adj_type, double qty,
                  const std::string& notes) {
    ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, created_at) "
       "VALUES (?, ?, ?, ?, ?, ?, ?)",
       {product_id, name, today_iso(), adj_type, qty, notes, now_iso()});
}

// Gives [id, counted], or [id, counted, seen] when the figure on screen is known: the shape
// apply_stock_take_json reads.
nlohmann::json count_to_json(const StockCount& c) {
    auto pair = nlohmann::json::array({c.product_id, c.counted});
    if (c.seen)
        pair.push_back(*c.seen);
    return pair;
}

}  // namespace

int apply_stock_take(const std::vector<StockCount>& counts, const std::string& user) {
    // Every count is checked before anything is written or sent, so one bad figure refuses the
    // whole stock take.
    for (const auto& c : counts) {
        check_figure(c.counted, "A counted quantity");
        if (c.counted < 0)
            throw UserError("A counted quantity cannot be below 0.");
        if (c.seen)
            check_figure(*c.seen, "The system figure of a count");
    }
    if (is_client()) {
        auto list = nlohmann::json::array();
        for (const auto& c : counts)
            list.push_back(count_to_json(c));
        return call_main_till("apply_stock_take", nlohmann::json::array({list, user})).get<int>();
    }
    const std::string note = "Physical count by " + (user.empty() ? std::string("-") : user);
    int changed = 0;
    // The lock is taken before the transaction opens and outlives it, here and in adjust_stock;
    // keep this order in both.
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        for (const auto& c : counts) {
            auto product = q1("SELECT name, COALESCE(stock_qty, 0) AS s FROM products WHERE id = ?", {c.product_id});
            // A product that no longer exists is passed over, so the other counts of the list
            // still go through.
            if (!product)
                continue;
            const double on_hand = product->num("s");
            double before = on_hand, after = c.counted;
            // With 10 on screen, 8 counted and 7 on hand after three sales, the delta is -2 and
            // the figure becomes 5. Setting it to 8 would bring the sold units back.
            if (c.seen) {
                // Counted against the figure that was on screen: units sold since then stay sold.
                const double delta = c.counted - *c.seen;
                if (std::fabs(delta) < STOCK_DUST)
                    continue;
                std::tie(before, after) = move_stock(c.product_id, delta);
            } else {
                if (std::fabs(c.counted - on_hand) < STOCK_DUST)
                    continue;
                // The count is the new figure; the figure it was compared with cannot move before this write,
                // for the read and the write share one transaction under the write lock.
                ex("UPDATE products SET stock_qty = COALESCE(stock_qty, 0) + ? WHERE id = ?",
                   {c.counted - on_hand, c.product_id});
            }
            // Reached without a change when the floor at 0 swallowed the difference, for example a
            // delta of -2 with nothing on hand. No movement is logged and the product is not
            // counted as changed.
            if (std::fabs(after - before) < STOCK_DUST)
                continue;
            // The movement holds the change that really took place, unlike in adjust_stock, which
            // logs the quantity as entered.
            log_movement(c.product_id, product->text("name"), "Stock Take", after - before, note);
            ++changed;
        }
        // Written once per stock take, also when no product changed, so the count itself leaves a
        // trace.
        log_audit(user, "Stock take", std::to_string(changed) + " product(s) adjusted");
    });
    return changed;
}

double adjust_stock(std::int64_t product_id, double qty, const std::string& adj_type, const std::string& notes,
                    const std::string& user) {
    check_figure(qty, "The quantity");
    // Checked before the call is routed, so an unknown type is refused on the client till without
    // a round trip.
    if (std::find(ADJUSTMENT_TYPES.begin(), ADJUSTMENT_TYPES.end(), adj_type) == ADJUSTMENT_TYPES.end())
        throw UserError("Unknown adjustment type: " + adj_type);
    if (is_client())
        return call_main_till("adjust_stock", nlohmann::json::array({product_id, qty, adj_type, notes, user}))
            .get<double>();
    double now_on_hand = 0;
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        auto product = q1("SELECT name, COALESCE(stock_qty, 0) AS s FROM products WHERE id = ?", {product_id});
        if (!product)
            throw UserError("Product not found.");
        // Set before the test for 0, so a quantity of 0 returns the current figure and writes
        // neither movement nor audit entry. The return leaves only the transaction body.
        now_on_hand = product->num("s");
        if (qty == 0)
            return;
        now_on_hand = move_stock(product_id, qty).second;
        // The movement keeps the quantity as entered, also when the floor at 0 cut the change short.
        log_movement(product_id, product->text("name"), adj_type, qty, notes);
        log_audit(user, "Stock adjustment",
                  product->text("name") + ": " + adj_type + " " + signed_quantity(qty) +
                      (notes.empty() ? std::string() : " (" + notes + ")"));
    });
    return now_on_hand;
}

// Newest first, by id. A limit of 0 or less lists everything. The product id must be bound before
// the limit, in the order their question marks appear.
std::vector<Row> stock_movements(int limit, std::optional<std::int64_t> product_id) {
    std::string sql =
        "SELECT id, adj_date, product_id, product_name, adj_type, qty, notes, created_at FROM stock_adjustments ";
    Params params;
    if (product_id) {
        sql += "WHERE product_id = ? ";
        params.emplace_back(*product_id);
    }
    sql += "ORDER BY id DESC";
    if (limit > 0) {
        sql += " LIMIT ?";
        params.emplace_back(static_cast<std::int64_t>(limit));
    }
    return q(sql, params);
}

std::vector<Row> adjustable_products() {
    return q(
        "SELECT id, name, unit, COALESCE(stock_qty, 0) AS stock_qty FROM products WHERE active = 1 "
        "ORDER BY name, id");
}

// Only the plus has to be added, since a negative number brings its own sign; 0 stays without one.
std::string signed_quantity(double qty) {
    const std::string plain = shortest_number(qty);
    return qty > 0 ? "+" + plain : plain;
}

nlohmann::json apply_stock_take_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "apply_stock_take");
    call_args::require_count(args, 1, "apply_stock_take");
    if (!args[0].is_array())
        throw UserError("apply_stock_take needs its counts as a list.");
    // The list is built in full before anything is applied, so a malformed entry at the end stops
    // the call with no stock changed.
    std::vector<StockCount> counts;
    for (const auto& pair : args[0]) {
        if (!pair.is_array() || pair.size() < 2)
            throw UserError("Each count of apply_stock_take is a product id and a figure.");
        StockCount c;
        auto id = call_args::id(pair, 0);
        if (!id)
            throw UserError("Each count of apply_stock_take needs a product id.");
        c.product_id = *id;
        c.counted = call_args::required_number(pair, 1, "apply_stock_take", "counted");
        // Leaving out the third figure is meaningful: the count then replaces the stock figure
        // instead of being applied as a difference.
        if (call_args::given(pair, 2))
            c.seen = call_args::required_number(pair, 2, "apply_stock_take", "seen");
        counts.push_back(c);
    }
    return apply_stock_take(counts, call_args::text(args, 1));
}

nlohmann::json adjust_stock_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "adjust_stock");
    call_args::require_count(args, 3, "adjust_stock");
    auto id = call_args::id(args, 0);
    // Only the shape of the arguments is checked here; the range of the quantity and the
    // adjustment type are left to adjust_stock.
    if (!id)
        throw UserError("adjust_stock needs its argument product_id.");
    return adjust_stock(*id, call_args::required_number(args, 1, "adjust_stock", "qty"), call_args::text(args, 2),
                        call_args::text(args, 3), call_args::text(args, 4));
}

}  // namespace tarvelo
