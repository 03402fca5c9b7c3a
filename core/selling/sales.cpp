/*
 * Turns a cart into a stored sale with its lines, commissions and stock deductions. complete_sale
 * either sends the cart to the main till or runs sale_steps here under the write lock;
 * complete_sale_json takes a sale that arrives as JSON and ends in the same complete_sale.
 * sale_steps plans and checks every line before it takes a reference and writes. The result
 * travels between tills as a six-element array, and the fiscal queue hook is shared state behind
 * its own mutex.
 */
#include "selling/sales.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "connectivity/cloud_account.h"
#include "connectivity/main_till_link.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "selling/call_args.h"
#include "selling/doc_totals.h"
#include "selling/money.h"
#include "selling/selling_detail.h"

namespace tarvelo {
namespace {

using namespace selling_detail;

std::mutex g_hook_mutex;
EfrisQueueHook g_efris_hook;

// Returns a copy, so the hook runs without g_hook_mutex held and a sale in progress keeps the hook
// it fetched.
EfrisQueueHook efris_hook() {
    std::lock_guard lock(g_hook_mutex);
    return g_efris_hook;
}

// No number, nan and inf all count as 0, so check_payment and the totals get finite figures from
// complete_sale.
double amount(const Value& v) {
    auto n = v.number();
    return n && std::isfinite(*n) ? *n : 0.0;
}

// The result refers to one of the arguments. plan_line passes a temporary from trim, so the text
// has to be copied within the same statement.
const std::string& first_non_empty(const std::string& a, const std::string& b, const std::string& c) {
    static const std::string none;
    for (const std::string* s : {&a, &b, &c})
        if (!s->empty())
            return *s;
    return none;
}

bool valid_amount(double v) {
    return std::isfinite(v) && v >= 0;
}

// Only a peer or a bug sends these; refusing them keeps the sale, the stock and the totals sound.
void check_lines(const std::vector<CartLine>& cart) {
    if (cart.empty())
        throw UserError("The cart is empty.");
    for (const auto& line : cart) {
        if (!valid_amount(line.qty))
            throw UserError("Cannot sell " + line.product_name + ": the quantity must be a number of 0 or more.");
        if (!valid_amount(line.unit_price) || !valid_amount(line.line_total))
            throw UserError("Cannot sell " + line.product_name + ": the price must be a number of 0 or more.");
        // The upper limits are inclusive: exactly MAX_AMOUNT is refused, while a quantity or price
        // of 0 passes.
        if (line.qty >= MAX_AMOUNT)
            throw UserError("Cannot sell " + line.product_name + ": the quantity is too large.");
        if (line.unit_price >= MAX_AMOUNT || line.line_total >= MAX_AMOUNT)
            throw UserError("Cannot sell " + line.product_name + ": the price is too large.");
    }
}

// All four comparisons are false for nan, so they count on finite input; complete_sale gets that
// from amount().
void check_payment(double paid, double order_disc) {
    if (paid < 0)
        throw UserError("The amount paid cannot be negative.");
    if (order_disc < 0)
        throw UserError("The order discount cannot be negative.");
    if (paid >= MAX_AMOUNT)
        throw UserError("The amount paid is too large.");
    if (order_disc >= MAX_AMOUNT)
        throw UserError("The order discount is too large.");
}

// A cart as another till sent it: the required numbers must be there and be numbers, and an id must be an id.
// Read leniently, "NaN", "inf" or a word would become 0 beside a line total, and 2^63 a negative id.
void check_wire_cart(const nlohmann::ordered_json& cart) {
    for (const auto& item : cart) {
        if (!item.is_object())
            throw UserError("complete_sale needs each line of the cart as an object.");
        const std::string name = item.contains("product_name") ? json_text(item["product_name"]) : std::string();
        // contains comes first because operator[] on a const JSON object needs the key to exist. A
        // number written as text, such as "2", passes.
        auto number = [&](const char* key) { return item.contains(key) && json_number(item[key]).has_value(); };
        if (!number("qty"))
            throw UserError("Cannot sell " + name + ": the quantity must be a number of 0 or more.");
        if (!number("unit_price") || !number("line_total"))
            throw UserError("Cannot sell " + name + ": the price must be a number of 0 or more.");
        // An absent or null id is allowed and means a line that sells no catalogue item.
        if (item.contains("product_id") && !item["product_id"].is_null() && !json_id(item["product_id"]))
            throw UserError("Cannot sell " + name + ": the product id must be a whole number.");
    }
}

struct Split {
    std::string staff;
    double pct = 0;
    double amount = 0;
};

// What complete_sale works out per line before it writes anything.
struct LinePlan {
    bool service = false;
    std::vector<Split> splits;
    double commission = 0;
    // The one name stored as staff on the sale item, even when several people share the
    // commission.
    std::string credited;
};

// Decides whether the line takes stock and who earns what on it. It writes nothing, so sale_steps
// can still refuse the sale after planning some lines.
LinePlan plan_line(const CartLine& line, const std::optional<Row>& product, const SaleRequest& r) {
    LinePlan plan;
    // A line without a product, or whose product was deleted meanwhile, sells nothing from stock.
    plan.service = !product || product->text("kind") == "Service";
    const std::string line_staff = trim(line.staff);
    if (plan.service) {
        // The splits on the line win. Without them a single split is made from the product's own
        // rate, or from the line's rate when there is no product row, and it goes to the first
        // name found among line staff, sale staff and server.
        std::vector<CommissionSplit> wanted = line.commissions;
        if (wanted.empty()) {
            const double pct = product ? product->num("commission_pct", 0.0) : line.commission_pct.value_or(0.0);
            if (pct != 0)
                wanted.push_back({first_non_empty(line_staff, r.staff, r.served_by), pct});
        }
        double sum = 0;
        for (const auto& w : wanted) {
            // A split that is zero, negative or not finite is dropped, so it neither earns an
            // amount nor gets a commissions row.
            if (!std::isfinite(w.pct) || !(w.pct > 0))
                continue;
            Split s;
            s.staff = first_non_empty(trim(w.staff), r.staff, r.served_by);
            s.pct = w.pct;
            // Each share is rounded before it is added, so the line's commission equals the sum of
            // its stored rows: 33% and 10% of 50,000 give 16,500 + 5,000 = 21,500.
            s.amount = round2(line.line_total * w.pct / 100.0);
            sum += s.amount;
            plan.splits.push_back(std::move(s));
        }
        plan.commission = round2(sum);
    }
    // Goods and services without a split are credited to the line's own staff only, which may be
    // empty; the sale's staff does not step in here.
    plan.credited = plan.splits.empty() ? line_staff : plan.splits.front().staff;
    return plan;
}

// Joins the batch numbers as "B1; B2", leaving out lots without one. first_expiry must come in
// empty; it receives the first expiry date found in the order of the lots, which need not belong
// to the first batch number.
std::string join_lots(const std::vector<LotTaken>& lots, std::string& first_expiry) {
    std::string text;
    for (const auto& lot : lots) {
        if (!lot.batch_no.empty())
            text += (text.empty() ? "" : "; ") + lot.batch_no;
        if (first_expiry.empty() && lot.expiry_date && !lot.expiry_date->empty())
            first_expiry = *lot.expiry_date;
    }
    return text;
}

// Every step of a sale through q and ex: inside complete_sale they share one transaction.
SaleResult sale_steps(const SaleRequest& r) {
    // Checks and working values first: a refusal leaves nothing written.
    std::vector<LinePlan> plans;
    // Filled in cart order, because the writing loop below pairs plans[i] with r.cart[i].
    plans.reserve(r.cart.size());
    std::map<std::int64_t, double> wanted;  // a product on several lines is checked on its summed quantity
    for (const auto& line : r.cart) {
        std::optional<Row> product;
        if (line.product_id)
            product = q1("SELECT stock_qty, name, kind, commission_pct FROM products WHERE id = ?", {*line.product_id});
        LinePlan plan = plan_line(line, product, r);
        // A line that is no service has a product row, and so a product_id too; that is what makes
        // the dereferences here and in the writing loop valid.
        if (!plan.service) {
            const double stock = product->num("stock_qty", 0.0);
            // With 5 in stock, lines of 3 and 4 of one product pass at 3 and are refused at 7,
            // though each alone would fit.
            double& total_qty = wanted[*line.product_id];
            total_qty += line.qty;
            // The small margin absorbs binary fractions: 0.1 + 0.2 comes out slightly above 0.3
            // and must still sell from a stock of 0.3.
            if (total_qty > stock + 1e-9)
                throw UserError("Only " + shortest_number(stock) + " of " + product->text("name") +
                                " left - another till may have just sold it.");
        }
        plans.push_back(std::move(plan));
    }
    double commission = 0;
    for (const auto& p : plans)
        commission += p.commission;
    commission = round2(commission);

    const CartTotals figures = cart_totals(r.cart, r.order_disc, vat_rate());
    // check_lines limits each line by itself; many lines below the limit can still add up to more.
    if (figures.subtotal >= MAX_AMOUNT)
        throw UserError("The sale total is too large.");
    const double subtotal = figures.subtotal;
    const double vat = figures.vat;
    const double total = figures.total;
    const double change = std::max(0.0, r.paid - total);
    // Only this payment method leaves a balance: 4,000 paid on a total of 10,000 gives a balance
    // of 6,000 and status "Credit", while the same method paid in full is "Completed".
    const double balance = r.method == "Credit / Account" ? std::max(0.0, total - r.paid) : 0.0;
    const std::string status = balance > 0 ? "Credit" : "Completed";

    // Taken after the last refusal that comes from the checks. The reference is not reserved until
    // the INSERT below stores it, so both must stay in the same transaction.
    const std::string ref = next_sale_ref();
    const std::string today = today_iso();
    const auto sale_id = ex(
        "INSERT INTO sales (sale_ref, sale_date, customer_name, subtotal, discount, vat, total, paid_amount, "
        "change_given, payment_method, status, served_by, notes, prescriber_name, prescription_no, "
        "momo_provider, momo_ref, staff, commission) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {ref, today, r.customer_name, subtotal, r.order_disc, vat, total, r.paid, change, r.method, status, r.served_by,
         r.notes, r.rx_presc, r.rx_no, r.momo_provider, r.momo_ref, r.staff, commission});
    // The lines and commissions below need this id, so the sale stops here without one.
    if (!sale_id)
        throw DbError("The sale could not be stored.");

    if (r.order_disc > 0)
        log_audit(r.served_by, "Discount", money(r.order_disc) + " on " + ref + " (" + r.customer_name + ")");

    for (std::size_t i = 0; i < r.cart.size(); ++i) {
        const CartLine& line = r.cart[i];
        const LinePlan& plan = plans[i];
        std::string lot_text;
        std::string expiry;
        // Services skip this and store an empty batch text and expiry. The call also fills expiry,
        // so it has to run before the INSERT of the item.
        if (!plan.service)
            lot_text = join_lots(deduct_stock_steps(*line.product_id, line.qty, "Sale " + ref), expiry);
        const auto item_id =
            ex("INSERT INTO sale_items (sale_id, product_id, product_name, unit, qty, unit_price, discount_pct, "
               "line_total, batch_no, expiry_date, staff, commission) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {*sale_id, line.product_id, line.product_name, line.unit, line.qty, line.unit_price, line.discount_pct,
                line.line_total, lot_text, expiry, plan.credited, plan.commission});
        // Each share is tied to both the sale and its item, and the item row has to exist first to
        // give its id.
        for (const auto& s : plan.splits)
            ex("INSERT INTO commissions (sale_id, sale_item_id, sale_date, staff, pct, amount) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               {*sale_id, item_id, today, s.staff, s.pct, s.amount});
    }

    // Queued with the sale, so a stored sale is never missing from the fiscal queue; its own savepoint keeps a
    // failure there from touching the sale.
    if (auto hook = efris_hook(); hook && get_setting("efris_enabled", "") == "1") {
        try {
            // The hook gets the net amount, the VAT and the total: a total of 11,800 containing
            // 1,800 VAT is passed as 10,000, 1,800 and 11,800.
            in_transaction([&] { hook(ref, r.customer_name, total - vat, vat, total); });
        } catch (...) {
        }
    }
    return {ref, subtotal, vat, total, change, balance};
}

}  // namespace

// Applies the same checks and steps as a local complete_sale, but takes no lock, opens no
// transaction and never forwards to the main till; any grouping of the writes is up to the caller.
SaleResult selling_detail::complete_sale_autocommit(const SaleRequest& request) {
    check_lines(request.cart);
    check_payment(request.paid, request.order_disc);
    return sale_steps(request);
}

SaleResult complete_sale(const std::vector<CartLine>& cart, const std::string& customer_name, const std::string& method,
                         const Value& paid, const std::string& served_by, const Value& order_disc,
                         const std::string& notes, const std::string& rx_presc, const std::string& rx_no,
                         const std::string& momo_provider, const std::string& momo_ref, const std::string& staff) {
    // Done before the routing, so a client till refuses a bad cart without a call to the main
    // till.
    check_lines(cart);
    if (is_client()) {
        // The order is the contract with complete_sale_json, which reads these twelve by position.
        // The paid amount and the discount go as they were given, not yet turned into numbers or
        // checked.
        const nlohmann::json args =
            nlohmann::json::array({cart_to_json(cart), customer_name, method, paid.to_json(), served_by,
                                   order_disc.to_json(), notes, rx_presc, rx_no, momo_provider, momo_ref, staff});
        return sale_result_from_json(call_main_till("complete_sale", args));
    }
    const SaleRequest request{cart,  customer_name, method, amount(paid),  served_by, amount(order_disc),
                              notes, rx_presc,      rx_no,  momo_provider, momo_ref,  staff};
    // Comes before the lock, so a refused payment does not wait for other writers.
    check_payment(request.paid, request.order_disc);
    // The stock test, the reference and the writes happen under one lock and in one transaction: two sales never
    // oversell or share a reference, and a crash leaves the whole sale or none of it.
    std::lock_guard lock(db_write_lock());
    SaleResult result;
    in_transaction([&] { result = sale_steps(request); });
    return result;
}

// Looks up what became of a sale request by its id. Nothing means no answer is remembered, a
// remembered failure is thrown again as a UserError with its text, and a success gives the stored
// result.
std::optional<SaleResult> sale_outcome(const std::string& rid) {
    const auto answer = remembered_answer(rid);
    if (!answer)
        return std::nullopt;
    if (answer->value("ok", false) != true) {
        auto err = answer->find("error");
        throw UserError(err != answer->end() && err->is_string() ? err->get<std::string>() : "Server error");
    }
    auto result = answer->find("result");
    if (result == answer->end())
        throw UserError("Server error");
    return sale_result_from_json(nlohmann::json(*result));
}

// Gives "S", the day's digits, a dash and the next number. It only reads the sales table: two
// calls without a stored sale between them can give the same text, so the caller must hold the
// write lock until its INSERT.
std::string next_sale_ref() {
    std::string day;
    for (char c : today_iso())
        if (c != '-')
            day.push_back(c);
    const std::string prefix = "S" + day;
    std::string past_prefix = prefix;  // the first text after every reference that begins with the prefix
    // Raising the last character turns "begins with the prefix" into a plain range that an index
    // on sale_ref can serve. A final 9 becomes ':', the next ASCII character, so the range still
    // holds.
    past_prefix.back() = static_cast<char>(past_prefix.back() + 1);
    auto sequence = [](const std::string& ref) -> std::optional<long long> {
        const auto dash = ref.rfind('-');
        if (dash == std::string::npos)
            return std::nullopt;
        const std::string tail = trim(std::string_view(ref).substr(dash + 1));
        // Fifteen digits fit a long long with room to spare, so stoll cannot overflow and adding 1
        // is possible.
        if (!all_digits(tail) || tail.size() > 15)
            return std::nullopt;
        return std::stoll(tail);
    };
    // A till signed in to the shop's cloud account numbers its sales in a range of its own, so the tills of
    // one shop never give two sales the same reference.
    if (const auto [lo, hi] = cloud_sale_number_block(); hi > 0) {
        // The block's first number is lo + 1. With lo 1000 and hi 2000, stored numbers 57, 1001
        // and 1002 give 1003, because 57 lies outside the block and is ignored.
        long long n = lo;
        for (const auto& row :
             q("SELECT sale_ref FROM sales WHERE sale_ref >= ? AND sale_ref < ?", {prefix, past_prefix})) {
            const auto k = sequence(row.text("sale_ref"));
            if (k && *k > lo && *k < hi)
                n = std::max(n, *k);
        }
        char seq[32];
        std::snprintf(seq, sizeof seq, "%03lld", n + 1);
        return prefix + "-" + seq;
    }
    // The newest row is found by id, not by text: once numbers pass 999, "-1000" sorts before
    // "-999".
    auto last = q1("SELECT sale_ref FROM sales WHERE sale_ref >= ? AND sale_ref < ? ORDER BY id DESC LIMIT 1",
                   {prefix, past_prefix});
    if (!last)
        return prefix + "-001";

    // In the usual case one row is enough: a last reference ending in "-041" leads to "-042".
    auto n = sequence(last->text("sale_ref"));
    if (!n) {
        // A reference typed by hand: continue after the highest sequence of the day rather than repeat one.
        n = 0;
        for (const auto& row :
             q("SELECT sale_ref FROM sales WHERE sale_ref >= ? AND sale_ref < ?", {prefix, past_prefix}))
            n = std::max(*n, sequence(row.text("sale_ref")).value_or(0));
    }
    // Three digits is a minimum width, so 7 prints as "007" and 1000 prints in full.
    char seq[32];
    std::snprintf(seq, sizeof seq, "%03lld", *n + 1);
    return prefix + "-" + seq;
}

// Lists active products by revenue, highest first and then by name. The left join keeps products
// without sales at revenue 0; goods drop out when their stock is used up, services stay. The
// columns include those Cart::add reads, so a row can go straight into a cart.
std::vector<Row> top_sellers(int limit) {
    return q(
        "SELECT p.id, p.name, p.selling_price, p.stock_qty, p.unit, p.vat_applicable, p.generic_name, p.drug_class, "
        "p.kind, COALESCE(r.rev, 0) AS rev FROM products p "
        // Revenue per product from the sums kept beside the sales (reporting/summaries), not from every line ever sold.
        "LEFT JOIN (SELECT product_id, SUM(revenue) AS rev FROM product_sales GROUP BY product_id HAVING SUM(lines) > "
        "0) r "
        "ON r.product_id = p.id "
        "WHERE p.active = 1 AND (p.stock_qty > 0 OR p.kind = 'Service') "
        "ORDER BY rev DESC, p.name LIMIT ?",
        {limit});
}

// Replaces the hook for sales that fetch it from now on; an empty one turns the queueing off.
void set_efris_queue_hook(EfrisQueueHook hook) {
    std::lock_guard lock(g_hook_mutex);
    g_efris_hook = std::move(hook);
}

// sale_result_from_json reads these six by position, so the two must change together.
nlohmann::json sale_result_to_json(const SaleResult& r) {
    return nlohmann::json::array({r.sale_ref, r.subtotal, r.vat, r.total, r.change, r.balance});
}

SaleResult sale_result_from_json(const nlohmann::json& a) {
    // More than six elements are accepted and the extra ones ignored; too few, or a reference that
    // is not text, is refused.
    if (!a.is_array() || a.size() < 6 || !a[0].is_string())
        throw UserError("The main till answered the sale with something this till cannot read.");
    // An amount that cannot be read as a number becomes 0 instead of refusing the sale's answer.
    auto num = [&](std::size_t i) { return json_number(a[i]).value_or(0.0); };
    return {a[0].get<std::string>(), num(1), num(2), num(3), num(4), num(5)};
}

nlohmann::json complete_sale_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "complete_sale");
    // Only the cart, customer, method, payment and server are required; a missing order discount
    // counts as 0.
    call_args::require_count(args, 5, "complete_sale");
    if (!args[0].is_array())
        throw UserError("complete_sale needs the cart as a list of lines.");
    const nlohmann::ordered_json cart = args[0];
    // Has to see the JSON before cart_from_json does, since that reads a missing number as 0 and
    // the fault would no longer show.
    check_wire_cart(cart);
    const SaleResult result = complete_sale(
        cart_from_json(cart), call_args::text(args, 1), call_args::text(args, 2), call_args::value(args, 3),
        call_args::text(args, 4), call_args::value(args, 5, 0.0), call_args::text(args, 6), call_args::text(args, 7),
        call_args::text(args, 8), call_args::text(args, 9), call_args::text(args, 10), call_args::text(args, 11));
    return sale_result_to_json(result);
}

}  // namespace tarvelo
