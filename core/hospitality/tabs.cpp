/*
 * Keeps open tabs in the open_tabs table and turns them into sales. The functions that write
 * branch on is_client(): a client till sends its arguments as a JSON array through call_main_till,
 * and the matching _json function unpacks them by position and calls the same function again on
 * the main till. Reading a tab rebuilds its lines and total from the stored cart text. The version
 * number ties the calls together: update_tab raises it, and pay_loaded_tab accepts only the
 * version the till loaded. Updates and payments hold db_write_lock around one transaction.
 */
#include "hospitality/tabs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "selling/call_args.h"

namespace tarvelo {
namespace {

// Callers append their own WHERE or ORDER BY, so the text must end right after the table name.
// tab_from_row reads these columns by name.
constexpr const char* TAB_COLUMNS =
    "SELECT id, label, tab_kind, cart, staff, customer, room_id, opened_at, kitchen_sent, version FROM open_tabs";

const char* const TAB_GONE = "That table/tab is no longer open.";

// Text that does not parse becomes null instead of an error, so one damaged cart does not keep
// list_tabs from returning the other tabs. The catch also covers ordered_json, because both JSON
// types share one exception class.
nlohmann::ordered_json parse_or_null(const std::string& text) {
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return nullptr;
    }
}

TabView tab_from_row(const Row& r) {
    TabView t;
    t.id = r.integer("id");
    t.label = r.text("label");
    t.tab_kind = r.text("tab_kind");
    t.cart = r.text("cart");
    t.staff = r.text("staff");
    t.customer = r.text("customer");
    // A NULL room stays unset, which later tells close_tab that no room needs cleaning.
    if (!r["room_id"].is_null())
        t.room_id = r.integer("room_id");
    t.opened_at = r.text("opened_at");
    t.kitchen_sent = r.text("kitchen_sent");
    t.version = r.integer("version");
    t.items = cart_from_json(parse_or_null(t.cart));
    // Computed from the lines at each read and not stored, so the total cannot drift from the
    // cart.
    t.total = _cart_total(t.items);
    return t;
}

std::optional<TabView> read_tab(std::int64_t tab_id) {
    auto r = q1(std::string(TAB_COLUMNS) + " WHERE id = ?", {tab_id});
    if (!r)
        return std::nullopt;
    return tab_from_row(*r);
}

// The tab goes; a room folio's room waits for the cleaners before the next guest.
void close_tab(const TabView& tab) {
    // Both callers run this inside their transaction and after complete_sale, so the row goes only
    // with a stored sale.
    ex("DELETE FROM open_tabs WHERE id = ?", {tab.id});
    if (tab.room_id)
        ex("UPDATE rooms SET status = 'Needs cleaning' WHERE id = ?", {*tab.room_id});
}

// JSON null means "leave as it is": it becomes an unset optional, and COALESCE in update_tab then
// keeps the stored value.
std::optional<std::string> opt_text(const nlohmann::json& v) {
    if (v.is_null())
        return std::nullopt;
    return json_text(v);
}

nlohmann::json opt_json(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json();
}

// The order is ok, message, tab or null, and write_from_json relies on it. The tab travels with a
// refusal too, so a client till can show the current order.
nlohmann::json write_to_json(const TabWrite& w) {
    return nlohmann::json::array({w.ok, w.message, w.tab ? tab_to_json(*w.tab) : nlohmann::json()});
}

// A refused write is a normal answer with ok false; only a wrong shape throws. A null third
// element leaves the tab unset, as for a tab that is gone.
TabWrite write_from_json(const nlohmann::json& a) {
    if (!a.is_array() || a.size() < 3 || !a[0].is_boolean())
        throw UserError("The main till answered the tab in a form this till does not know.");
    TabWrite w;
    w.ok = a[0].get<bool>();
    w.message = json_text(a[1]);
    if (a[2].is_object())
        w.tab = tab_from_json(a[2]);
    return w;
}

// A cart that is not given counts as empty, which lets a tab be opened before anything is ordered.
// `op` only serves the error text.
std::vector<CartLine> cart_arg(const nlohmann::json& args, std::size_t i, const char* op) {
    if (!call_args::given(args, i))
        return {};
    if (!args[i].is_array())
        throw UserError(std::string(op) + " needs the cart as a list of lines.");
    return cart_from_json(nlohmann::ordered_json(args[i]));
}

std::int64_t required_id(const nlohmann::json& args, std::size_t i, const char* op) {
    const auto id = call_args::id(args, i);
    if (!id)
        throw UserError(std::string(op) + " needs a tab id.");
    return *id;
}

}  // namespace

// The items and total are left out because tab_from_json derives them again from the cart text.
nlohmann::json tab_to_json(const TabView& t) {
    return {{"id", t.id},
            {"label", t.label},
            {"tab_kind", t.tab_kind},
            {"cart", t.cart},
            {"staff", t.staff},
            {"customer", t.customer},
            {"room_id", t.room_id ? nlohmann::json(*t.room_id) : nlohmann::json()},
            {"opened_at", t.opened_at},
            {"kitchen_sent", t.kitchen_sent},
            {"version", t.version}};
}

TabView tab_from_json(const nlohmann::json& o) {
    if (!o.is_object())
        throw UserError("The main till answered the tab in a form this till does not know.");
    TabView t;
    // A const JSON object must not be indexed with a key it lacks, so contains comes first; a
    // missing field reads as empty text.
    auto text = [&](const char* key) { return o.contains(key) ? json_text(o[key]) : std::string(); };
    t.id = o.contains("id") ? json_id(o["id"]).value_or(0) : 0;
    t.label = text("label");
    t.tab_kind = text("tab_kind");
    t.cart = text("cart");
    t.staff = text("staff");
    t.customer = text("customer");
    if (o.contains("room_id"))
        t.room_id = json_id(o["room_id"]);
    t.opened_at = text("opened_at");
    t.kitchen_sent = text("kitchen_sent");
    t.version = o.contains("version") ? json_id(o["version"]).value_or(0) : 0;
    t.items = cart_from_json(parse_or_null(t.cart));
    t.total = _cart_total(t.items);
    return t;
}

std::int64_t open_tab(const std::string& label, const std::vector<CartLine>& cart, const std::string& tab_kind,
                      const std::string& staff, const std::string& customer, std::optional<std::int64_t> room_id) {
    // Trimmed and tested before forwarding, so a label of blanks is refused without a call to the
    // main till.
    const std::string name = trim(label);
    if (name.empty())
        throw UserError("Type a name or number for the table first.");
    if (is_client()) {
        const auto id = json_id(nlohmann::ordered_json(call_main_till(
            "open_tab", nlohmann::json::array({name, cart_to_json(cart), tab_kind, staff, customer,
                                               room_id ? nlohmann::json(*room_id) : nlohmann::json()}))));
        if (!id)
            throw UserError("The main till answered the new tab in a form this till does not know.");
        return *id;
    }
    // A tab starts at version 1, and its first update makes it 2. Empty kind and customer are
    // replaced here as well, because a caller that passes "" bypasses the default arguments.
    const auto id =
        ex("INSERT INTO open_tabs (label, tab_kind, cart, staff, customer, room_id, opened_at, version) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
           {name, tab_kind.empty() ? std::string("Table") : tab_kind, cart_to_json(cart).dump(), staff,
            customer.empty() ? std::string("Walk-in") : customer, room_id, now_iso()});
    if (!id)
        throw DbError("The tab could not be stored.");
    return *id;
}

// Reads have no forwarding branch, unlike the writes: the same query is issued on either kind of
// till.
std::vector<TabView> list_tabs(const std::optional<std::string>& tab_kind) {
    std::vector<Row> rows = tab_kind ? q(std::string(TAB_COLUMNS) + " WHERE tab_kind = ? ORDER BY id", {*tab_kind})
                                     : q(std::string(TAB_COLUMNS) + " ORDER BY id");
    std::vector<TabView> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back(tab_from_row(r));
    return out;
}

std::optional<TabView> get_tab(std::int64_t tab_id) {
    return read_tab(tab_id);
}

// Refusals are returned, not thrown, so the caller can get the current tab along with the message.
// With two tills at version 3, the first write stores version 4; the second still expects 3 and
// gets ok false with the newer cart.
TabWrite update_tab(std::int64_t tab_id, const std::vector<CartLine>& cart,
                    std::optional<std::int64_t> expected_version, const std::optional<std::string>& staff,
                    const std::optional<std::string>& customer) {
    if (is_client())
        return write_from_json(call_main_till(
            "update_tab",
            nlohmann::json::array({tab_id, cart_to_json(cart),
                                   expected_version ? nlohmann::json(*expected_version) : nlohmann::json(),
                                   opt_json(staff), opt_json(customer)})));
    // The test and the write are one step: a till that read version 3 and another that read version 3 cannot
    // both write over it.
    std::lock_guard lock(db_write_lock());
    TabWrite result;
    in_transaction([&] {
        auto tab = read_tab(tab_id);
        if (!tab) {
            result.message = TAB_GONE;
            return;
        }
        if (expected_version && *expected_version != tab->version) {
            result.message = "Another till changed '" + tab->label +
                             "' since you opened it, so nothing was written. Its latest order is shown now - add "
                             "your changes again.";
            // Moved only now, because the message above still needed the label.
            result.tab = std::move(tab);
            return;
        }
        // A NULL staff or customer parameter keeps the column's value. A NULL version counts as 0,
        // since NULL + 1 would stay NULL and the change would not show.
        ex("UPDATE open_tabs SET cart = ?, staff = COALESCE(?, staff), customer = COALESCE(?, customer), "
           "version = COALESCE(version, 0) + 1 WHERE id = ?",
           {cart_to_json(cart).dump(), Value(staff), Value(customer), tab_id});
        result.ok = true;
        // Read back inside the transaction, so the version returned is the one this write made;
        // the till needs it for its next expected version.
        result.tab = read_tab(tab_id);
    });
    return result;
}

// Works out mine minus loaded per key and applies it to a copy of fresh. With 2 teas loaded, 3 in
// mine and 5 in fresh, the change is +1 and the result 6. Nothing is stored here.
std::vector<CartLine> merge_tab_cart(const std::vector<CartLine>& fresh, const std::vector<CartLine>& loaded,
                                     const std::vector<CartLine>& mine) {
    // The prefixes keep the two kinds of key apart: product 12 gives "#12", while a line without
    // an id that is named "#12" gives "=#12".
    auto key = [](const CartLine& l) {
        return l.product_id ? "#" + std::to_string(*l.product_id) : "=" + l.product_name;
    };
    std::map<std::string, double> change;  // this till's change per key since it loaded the tab
    // Keys in order of first appearance; walking the map instead would add new lines in sorted key
    // order.
    std::vector<std::string> order;
    std::map<std::string, CartLine> sample;
    for (const auto& l : mine) {
        if (!change.count(key(l)))
            order.push_back(key(l));
        change[key(l)] += l.qty;
        // emplace keeps the first line of a key, so repeated lines add up in `change` while a new
        // line takes its price and details from the first.
        sample.emplace(key(l), l);
    }
    // A key found only here was removed on this till: 2 loaded and none in mine gives -2.
    for (const auto& l : loaded) {
        if (!change.count(key(l)))
            order.push_back(key(l));
        change[key(l)] -= l.qty;
    }
    std::vector<CartLine> out = fresh;
    for (const auto& k : order) {
        double delta = change[k];
        // Quantities are doubles, so 0.1 + 0.2 - 0.3 leaves a tiny remainder that must not count
        // as a change.
        if (std::abs(delta) < 1e-9)
            continue;
        // The line total has to follow the quantity, because a cart's total is the sum of line
        // totals. The line keeps its own unit price.
        auto set_qty = [](CartLine& l, double q) {
            l.qty = q;
            l.line_total = round2(l.unit_price * q);
        };
        if (delta > 0) {
            auto it = std::find_if(out.begin(), out.end(), [&](const CartLine& l) { return key(l) == k; });
            if (it != out.end()) {
                set_qty(*it, it->qty + delta);
            } else if (sample.count(k)) {
                // The fresh cart has no such line, so only the amount added here goes in: 2 loaded
                // and 3 in mine gives a new line of 1, not 3.
                CartLine l = sample.at(k);
                set_qty(l, delta);
                out.push_back(l);
            }
            continue;
        }
        // Taken away here: from the fresh lines of the dish, last first, never below 0.
        for (auto it = out.rbegin(); it != out.rend() && delta < -1e-9; ++it) {
            if (key(*it) != k)
                continue;
            // With fresh lines of 1 and 3 and a change of -4, this takes 3 from the last line and
            // then 1 from the first. If fresh holds less than was taken away, the rest of the
            // change is dropped.
            const double take = std::min(it->qty, -delta);
            set_qty(*it, it->qty - take);
            delta += take;
        }
        // Emptied lines go only after the loop, since erasing inside it would invalidate the
        // reverse iterator.
        std::erase_if(out, [&](const CartLine& l) { return key(l) == k && l.qty <= 1e-9; });
    }
    return out;
}

void delete_tab(std::int64_t tab_id) {
    if (is_client()) {
        call_main_till("delete_tab", nlohmann::json::array({tab_id}));
        return;
    }
    // An id that matches no row is not an error. Only the tab row goes; the room's status is
    // changed by close_tab on the paying paths.
    ex("DELETE FROM open_tabs WHERE id = ?", {tab_id});
}

SaleResult settle_tab(std::int64_t tab_id, const std::string& method, const Value& paid, const std::string& served_by,
                      const Value& order_disc, const std::string& momo_provider, const std::string& momo_ref) {
    if (is_client())
        return sale_result_from_json(
            call_main_till("settle_tab", nlohmann::json::array({tab_id, method, paid.to_json(), served_by,
                                                                order_disc.to_json(), momo_provider, momo_ref})));
    // Read, sell and close under one lock and in one transaction: a dish added meanwhile is either on this bill
    // or waits for the next, and a failed sale leaves the tab and its room as they were.
    std::lock_guard lock(db_write_lock());
    SaleResult result;
    in_transaction([&] {
        auto tab = read_tab(tab_id);
        if (!tab)
            throw UserError("That tab is no longer open.");
        // A tab whose cart text could not be read has no items either, so it stops here and is not
        // closed unbilled.
        if (tab->items.empty())
            throw UserError("This tab is empty.");
        // The sale must come before close_tab: an exception from it skips the deletion and leaves
        // the transaction.
        result = complete_sale(tab->items, tab->customer.empty() ? std::string("Walk-in") : tab->customer, method, paid,
                               served_by, order_disc, "", "", "", momo_provider, momo_ref, tab->staff);
        close_tab(*tab);
    });
    return result;
}

SaleResult pay_loaded_tab(std::int64_t tab_id, std::int64_t version, const std::vector<CartLine>& cart,
                          const std::string& customer_name, const std::string& method, const Value& paid,
                          const std::string& served_by, const Value& order_disc, const std::string& notes,
                          const std::string& rx_presc, const std::string& rx_no, const std::string& momo_provider,
                          const std::string& momo_ref, const std::string& staff) {
    if (is_client())
        return sale_result_from_json(call_main_till(
            "pay_loaded_tab", nlohmann::json::array({tab_id, version, cart_to_json(cart), customer_name, method,
                                                     paid.to_json(), served_by, order_disc.to_json(), notes, rx_presc,
                                                     rx_no, momo_provider, momo_ref, staff})));
    std::lock_guard lock(db_write_lock());
    SaleResult result;
    in_transaction([&] {
        // The row serves the two tests, the message and the room, while the lines billed come from
        // `cart`. Equal versions are what allow that: no update_tab call has changed the tab since
        // this till loaded it. A second payment finds no row and is refused.
        auto tab = read_tab(tab_id);
        if (!tab)
            throw UserError(
                "This tab was closed at another till (paid or discarded), so nothing was charged here. Clear the "
                "basket, or open the table again if the guest is still to pay.");
        if (tab->version != version)
            throw UserError("Another till changed '" + tab->label +
                            "' since you opened it, so nothing was charged. Open it again from the tables to see "
                            "everything on it, then take payment.");
        result = complete_sale(cart, customer_name, method, paid, served_by, order_disc, notes, rx_presc, rx_no,
                               momo_provider, momo_ref, staff);
        close_tab(*tab);
    });
    return result;
}

nlohmann::json open_tab_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "open_tab");
    call_args::require_count(args, 1, "open_tab");
    // The positions match the array open_tab sends. Only the label is required; the header's
    // default arguments do not reach a call made from JSON, so they are repeated here.
    return open_tab(call_args::text(args, 0), cart_arg(args, 1, "open_tab"), call_args::text(args, 2, "Table"),
                    call_args::text(args, 3), call_args::text(args, 4, "Walk-in"), call_args::id(args, 5));
}

nlohmann::json update_tab_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "update_tab");
    call_args::require_count(args, 2, "update_tab");
    // A missing argument and a null one both mean "unchanged". Without a version in position 2 the
    // cart is replaced with no version test.
    const auto staff = args.size() > 3 ? opt_text(args[3]) : std::nullopt;
    const auto customer = args.size() > 4 ? opt_text(args[4]) : std::nullopt;
    return write_to_json(update_tab(required_id(args, 0, "update_tab"), cart_arg(args, 1, "update_tab"),
                                    call_args::id(args, 2), staff, customer));
}

nlohmann::json delete_tab_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "delete_tab");
    call_args::require_count(args, 1, "delete_tab");
    delete_tab(required_id(args, 0, "delete_tab"));
    // The forwarding branch of delete_tab ignores the answer, so null is enough.
    return nullptr;
}

nlohmann::json settle_tab_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "settle_tab");
    call_args::require_count(args, 4, "settle_tab");
    // A missing id gets the same message as a tab that is already closed. The arguments after the
    // fourth are optional, and the discount defaults to 0.
    const auto id = call_args::id(args, 0);
    if (!id)
        throw UserError("That tab is no longer open.");
    return sale_result_to_json(settle_tab(*id, call_args::text(args, 1), call_args::value(args, 2),
                                          call_args::text(args, 3), call_args::value(args, 4, 0.0),
                                          call_args::text(args, 5), call_args::text(args, 6)));
}

nlohmann::json pay_loaded_tab_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "pay_loaded_tab");
    call_args::require_count(args, 7, "pay_loaded_tab");
    // Required here, unlike in update_tab_json: a payment without a version could not be tested
    // against changes from another till.
    const auto version = call_args::id(args, 1);
    if (!version)
        throw UserError("pay_loaded_tab needs the version of the tab that was loaded.");
    // Tested before cart_arg, which would turn a cart that is not given into an empty one.
    if (!args[2].is_array())
        throw UserError("pay_loaded_tab needs the cart as a list of lines.");
    // The cart passes the same checks as a forwarded sale's when complete_sale reads it.
    return sale_result_to_json(pay_loaded_tab(
        required_id(args, 0, "pay_loaded_tab"), *version, cart_arg(args, 2, "pay_loaded_tab"), call_args::text(args, 3),
        call_args::text(args, 4), call_args::value(args, 5), call_args::text(args, 6), call_args::value(args, 7, 0.0),
        call_args::text(args, 8), call_args::text(args, 9), call_args::text(args, 10), call_args::text(args, 11),
        call_args::text(args, 12), call_args::text(args, 13)));
}

}  // namespace tarvelo
