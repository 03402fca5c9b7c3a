/*
 * Turns what was added to an open tab since its last send into numbered kitchen tickets, moves the
 * tickets through their steps and lays them out as text for the printer. Sending, advancing and
 * the two board queries first ask is_client(): a client till forwards the call and decodes the
 * answer, another till works on its own database. The _json functions unpack forwarded arguments
 * and call those same functions. Two records must stay in step: open_tabs.kitchen_sent holds the
 * quantity per dish already sent, and kitchen_tickets holds the tickets made from the differences.
 */
#include "hospitality/kitchen.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "connectivity/cloud_account.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/users.h"
#include "printing/receipt.h"
#include "printing/text_cells.h"
#include "selling/call_args.h"
#include "selling/cart.h"
#include "selling/money.h"

namespace tarvelo {
namespace {

using ojson = nlohmann::ordered_json;

// Has no WHERE, so the caller appends one starting with a space. ticket_from_row reads these
// columns by name, and Row throws on a missing one, so the two lists change together.
constexpr const char* TICKET_COLUMNS =
    "SELECT id, ticket_no, tab_id, tab_label, items, waiter, note, status, created_at, updated_at "
    "FROM kitchen_tickets";
// Sets the length of the rules and the centring of the heading; item and note lines are neither
// wrapped nor cut to it here.
constexpr int TICKET_WIDTH = 32;

// Unreadable text becomes a JSON null, so callers test is_array() or is_object() instead of
// catching. One damaged row therefore cannot stop the whole board from loading.
ojson parse_or_null(const std::string& text) {
    try {
        return ojson::parse(text);
    } catch (const nlohmann::json::exception&) {
        return nullptr;
    }
}

std::vector<TicketItem> items_from_json(const ojson& array) {
    std::vector<TicketItem> out;
    if (!array.is_array())
        return out;
    for (const auto& item : array) {
        // An entry that is no object is skipped, and the items after it are still read.
        if (!item.is_object())
            continue;
        TicketItem t;
        t.name = item.contains("name") && !item["name"].is_null() ? json_text(item["name"]) : std::string("?");
        // Without a "qty" the quantity stays empty, which is different from 0: qty_text prints the
        // empty one as "1".
        if (item.contains("qty"))
            t.qty = json_number(item["qty"]);
        out.push_back(std::move(t));
    }
    return out;
}

BoardTicket ticket_from_row(const Row& r) {
    BoardTicket t;
    t.id = r.integer("id");
    t.ticket_no = r.text("ticket_no");
    t.tab_id = r.integer("tab_id");
    t.tab_label = r.text("tab_label");
    t.items = r.text("items");
    t.waiter = r.text("waiter");
    t.note = r.text("note");
    t.status = r.text("status");
    t.created_at = r.text("created_at");
    t.updated_at = r.text("updated_at");
    t.item_list = items_from_json(parse_or_null(t.items));
    return t;
}

// Quantities per dish name, names in the order of their first line.
std::vector<std::pair<std::string, double>> totals_by_name(const std::vector<CartLine>& cart) {
    std::vector<std::pair<std::string, double>> totals;
    for (const auto& line : cart) {
        // Lines without a product name share the one name "?", so their quantities are added
        // together.
        const std::string name = line.product_name.empty() ? std::string("?") : line.product_name;
        // A linear search in a vector keeps the first-line order that a map would lose. Soup 2,
        // tea 1, soup 1 gives soup 3, then tea 1.
        auto it = std::find_if(totals.begin(), totals.end(), [&](const auto& p) { return p.first == name; });
        if (it == totals.end())
            totals.emplace_back(name, line.qty);
        else
            it->second += line.qty;
    }
    return totals;
}

// "K", the day as YYMMDD, "-", and the day's count + 1 with at least two digits.
std::string next_ticket_no() {
    const std::string day = today_iso();  // YYYY-MM-DD
    // 2025-03-14 gives "K250314-", taking two characters each at offsets 2, 5 and 8.
    const std::string prefix = "K" + day.substr(2, 2) + day.substr(5, 2) + day.substr(8, 2) + "-";
    std::string past_prefix = prefix;
    // The character after '-' is '.', so the range from "K250314-" up to but not including
    // "K250314." holds just the texts that start with the day's prefix.
    past_prefix.back() = static_cast<char>(past_prefix.back() + 1);
    // A till signed in to the shop's cloud account counts only the day's tickets of its own range, as it numbers
    // its sales, so two tills sending while apart never print the same ticket number.
    const auto [lo, hi] = cloud_sale_number_block();
    long long n = 0;
    if (hi > 0) {
        // Counting starts at the lower bound of the till's range: with lo 2000 and three tickets
        // of the day inside the range, n is 2003 and the new ticket ends in 2004. Both bounds are
        // exclusive in the query.
        n = lo;
        const auto width = static_cast<long long>(prefix.size());
        // SUBSTR counts from 1, so the digits after the 8-character prefix start at position 9,
        // which is width + 1. COUNT returns one row even when nothing matches, so the result can
        // be dereferenced directly.
        n += q1("SELECT COUNT(*) AS n FROM kitchen_tickets WHERE ticket_no >= ? AND ticket_no < ? "
                "AND CAST(SUBSTR(ticket_no, ?) AS INTEGER) > ? AND CAST(SUBSTR(ticket_no, ?) AS INTEGER) < ?",
                {prefix, past_prefix, width + 1, lo, width + 1, hi})
                 ->integer("n");
    } else {
        // The number comes from a count and not from the highest number in use, so it relies on
        // the day's tickets staying in the table, served ones included.
        n = q1("SELECT COUNT(*) AS n FROM kitchen_tickets WHERE ticket_no >= ? AND ticket_no < ?",
               {prefix, past_prefix})
                ->integer("n");
    }
    char seq[32];
    // Two digits are a minimum and not a limit: 1 becomes "01" and 100 stays "100".
    std::snprintf(seq, sizeof seq, "%02lld", n + 1);
    return prefix + seq;
}

std::string qty_text(const std::optional<double>& qty) {
    return qty ? shortest_number(*qty) : std::string("1");
}

// Expects [true or false, message]. Another shape is an error and not a plain false, because the
// caller could not tell whether the ticket was made.
std::pair<bool, std::string> pair_from_json(const nlohmann::json& a) {
    if (!a.is_array() || a.size() < 2 || !a[0].is_boolean())
        throw UserError("The main till answered the kitchen in a form this till does not know.");
    return {a[0].get<bool>(), json_text(a[1])};
}

}  // namespace

// item_list is left out because board_ticket_from_json rebuilds it from the items text. A new
// field must be added in both functions to reach a client till.
nlohmann::json board_ticket_to_json(const BoardTicket& t) {
    return {{"id", t.id},
            {"ticket_no", t.ticket_no},
            {"tab_id", t.tab_id},
            {"tab_label", t.tab_label},
            {"items", t.items},
            {"waiter", t.waiter},
            {"note", t.note},
            {"status", t.status},
            {"created_at", t.created_at},
            {"updated_at", t.updated_at}};
}

// Tolerant of gaps: a missing text becomes "", a missing or unreadable id becomes 0, and an answer
// that is no object gives an empty ticket.
BoardTicket board_ticket_from_json(const nlohmann::json& o) {
    BoardTicket t;
    if (!o.is_object())
        return t;
    auto text = [&](const char* key) { return o.contains(key) ? json_text(o[key]) : std::string(); };
    t.id = o.contains("id") ? json_id(o["id"]).value_or(0) : 0;
    t.ticket_no = text("ticket_no");
    t.tab_id = o.contains("tab_id") ? json_id(o["tab_id"]).value_or(0) : 0;
    t.tab_label = text("tab_label");
    t.items = text("items");
    t.waiter = text("waiter");
    t.note = text("note");
    t.status = text("status");
    t.created_at = text("created_at");
    t.updated_at = text("updated_at");
    t.item_list = items_from_json(parse_or_null(t.items));
    return t;
}

std::pair<bool, std::string> send_to_kitchen(std::int64_t tab_id, const std::string& waiter, const std::string& note) {
    if (is_client())
        return pair_from_json(call_main_till("send_to_kitchen", nlohmann::json::array({tab_id, waiter, note})));
    // The day's count and the insert are one step: two tills sending at once never get the same number, and
    // the tab's record of what was sent moves with the ticket or not at all.
    std::lock_guard lock(db_write_lock());
    // Filled inside the transaction's lambda, whose plain return only leaves the lambda; each path
    // through it sets the result first.
    std::pair<bool, std::string> result;
    in_transaction([&] {
        auto tab = q1("SELECT id, label, cart, kitchen_sent FROM open_tabs WHERE id = ?", {tab_id});
        if (!tab) {
            result = {false, "That table/tab is no longer open."};
            return;
        }
        const auto totals = totals_by_name(cart_from_json(parse_or_null(tab->text("cart"))));
        const ojson sent = parse_or_null(tab->text("kitchen_sent"));
        ojson items = ojson::array();
        // A cart with 3 soups and 2 recorded as sent puts 1 soup on the ticket. With no readable
        // record, before stays 0 and the full quantity goes out.
        for (const auto& [name, qty] : totals) {
            double before = 0;
            if (sent.is_object() && sent.contains(name))
                before = json_number(sent[name]).value_or(0.0);
            const double fresh = qty - before;
            // The small margin keeps floating-point residue from printing as a new item. A
            // quantity that went down is negative here and sends nothing.
            if (fresh > 0.0001)
                items.push_back({{"name", name}, {"qty", round2(fresh)}});
        }
        // Returning here leaves kitchen_sent untouched: if 3 were sent and the cart drops to 2
        // with nothing else new, the record stays 3, and going back to 3 sends nothing.
        if (items.empty()) {
            result = {false, "Nothing new to send - the kitchen already has this order."};
            return;
        }
        const std::string number = next_ticket_no();
        const std::string now = now_iso();
        ex("INSERT INTO kitchen_tickets (ticket_no, tab_id, tab_label, items, waiter, note, status, created_at, "
           "updated_at) VALUES (?, ?, ?, ?, ?, ?, 'New', ?, ?)",
           {number, tab_id, tab->text("label"), items.dump(), waiter, note, now, now});
        // The record is replaced by the cart's full totals and not by the fresh part. Storing only
        // the 1 added soup out of 3 would send 2 of them again next time.
        ojson now_sent = ojson::object();
        for (const auto& [name, qty] : totals)
            now_sent[name] = qty;
        ex("UPDATE open_tabs SET kitchen_sent = ? WHERE id = ?", {now_sent.dump(), tab_id});
        // Counts the dishes on the ticket, not the portions: 3 soups and 1 tea are 2 items.
        result = {true, "🍳 " + std::to_string(items.size()) + " item(s) sent to the kitchen - ticket " + number + "."};
    });
    return result;
}

KitchenBoard kitchen_board() {
    // The columns are created before anything is read, so an empty board still has all three.
    KitchenBoard board{{"New", {}}, {"Preparing", {}}, {"Ready", {}}};
    if (is_client()) {
        const auto answer = call_main_till("kitchen_board", nlohmann::json::array());
        if (!answer.is_object())
            throw UserError("The main till answered the kitchen board in a form this till does not know.");
        // Only the three known columns are taken from the answer; one that is missing or no array
        // stays empty.
        for (auto& [column, tickets] : board) {
            auto it = answer.find(column);
            if (it == answer.end() || !it->is_array())
                continue;
            for (const auto& t : *it)
                tickets.push_back(board_ticket_from_json(t));
        }
        return board;
    }
    // COALESCE keeps tickets whose status is null: in SQL, null != 'Served' is not true and would
    // drop them.
    for (const auto& r : q(std::string(TICKET_COLUMNS) + " WHERE COALESCE(status, '') != 'Served' ORDER BY id")) {
        BoardTicket t = ticket_from_row(r);
        auto it = board.find(t.status);
        (it == board.end() ? board["New"] : it->second).push_back(std::move(t));
    }
    return board;
}

std::set<std::int64_t> tabs_ready() {
    std::set<std::int64_t> ids;
    if (is_client()) {
        const auto answer = call_main_till("tabs_ready", nlohmann::json::array());
        // An answer that is no array leaves the set empty instead of raising an error as
        // kitchen_board does, and values that are no id are skipped.
        if (answer.is_array())
            for (const auto& v : answer)
                if (auto id = json_id(v))
                    ids.insert(*id);
        return ids;
    }
    for (const auto& r : q("SELECT DISTINCT tab_id FROM kitchen_tickets WHERE status = 'Ready' AND tab_id IS NOT NULL"))
        ids.insert(r.integer("tab_id"));
    return ids;
}

std::string kitchen_advance(std::int64_t ticket_id, const std::string& user, const std::string& from_status) {
    if (is_client())
        return json_text(call_main_till("kitchen_advance", nlohmann::json::array({ticket_id, user, from_status})));
    std::lock_guard lock(db_write_lock());
    // Stays empty when the ticket is not found, which is how the caller learns that.
    std::string next;
    in_transaction([&] {
        auto t = q1("SELECT ticket_no, tab_label, status FROM kitchen_tickets WHERE id = ?", {ticket_id});
        if (!t)
            return;
        const std::string current = t->text("status");
        // Somebody already moved it past what this tap saw: the tap is answered with where it is now.
        if (!from_status.empty() && from_status != current) {
            next = current;
            return;
        }
        // Served is the end: serving it again changes nothing and writes no second "served" to the audit log.
        if (current == KITCHEN_FLOW.back()) {
            next = current;
            return;
        }
        // The step after the one found exists because the last step has returned above: "Ready"
        // moves to "Served". A status outside KITCHEN_FLOW goes straight to the last step.
        auto at = std::find(KITCHEN_FLOW.begin(), KITCHEN_FLOW.end(), current);
        next = at == KITCHEN_FLOW.end() ? KITCHEN_FLOW.back() : *(at + 1);
        ex("UPDATE kitchen_tickets SET status = ?, updated_at = ? WHERE id = ?", {next, now_iso(), ticket_id});
        if (next == "Served")
            log_audit(user, "Kitchen", t->text("ticket_no") + " served (" + t->text("tab_label") + ")");
    });
    return next;
}

std::string kitchen_ticket_text(const BoardTicket& ticket) {
    // Falls back to the stored JSON text when the caller filled in only items.
    const std::vector<TicketItem> items =
        ticket.item_list.empty() ? items_from_json(parse_or_null(ticket.items)) : ticket.item_list;
    const std::string stars(TICKET_WIDTH, '*');
    const std::string dashes(TICKET_WIDTH, '-');
    std::vector<std::string> lines;
    lines.push_back(stars);
    lines.push_back(center_text("KITCHEN  " + ticket.ticket_no, TICKET_WIDTH));
    lines.push_back(stars);
    lines.push_back("Table : " + (ticket.tab_label.empty() ? std::string("-") : ticket.tab_label));
    lines.push_back("Waiter: " + (ticket.waiter.empty() ? std::string("-") : ticket.waiter));
    // Skips a 10-character date and one separator, then takes five characters: "2025-03-14
    // 19:05:00" prints 19:05. A shorter text leaves the time blank.
    lines.push_back("Time  : " + (ticket.created_at.size() > 11 ? ticket.created_at.substr(11, 5) : std::string()));
    lines.push_back(dashes);
    for (const auto& item : items)
        lines.push_back("  " + qty_text(item.qty) + " x " + (item.name.empty() ? std::string("?") : item.name));
    if (!ticket.note.empty()) {
        lines.push_back(dashes);
        lines.push_back("NOTE: " + ticket.note);
    }
    lines.push_back(stars);
    for (int i = 0; i < 5; ++i)
        lines.push_back(" ");
    std::string text;
    // Line breaks go between lines only, so the text does not end with one.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return _apply_style(text);
}

bool kitchen_prints_here(const std::string& this_till) {
    std::string printer = get_setting("kitchen_printer", "");
    // A setting made only of spaces and tabs counts as no printer.
    std::erase_if(printer, [](char c) { return c == ' ' || c == '\t'; });
    if (printer.empty())
        return false;
    const std::string named = trim(get_setting("kitchen_print_till", ""));
    // With no till named, a client does not print, so a ticket is not printed by several tills at
    // once.
    if (named.empty())
        return !is_client();
    // Both names are trimmed, but upper and lower case must match.
    return named == trim(this_till);
}

nlohmann::json send_to_kitchen_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "send_to_kitchen");
    call_args::require_count(args, 1, "send_to_kitchen");
    const auto id = call_args::id(args, 0);
    // An unreadable id gets the answer of a closed tab, in the [flag, message] shape
    // pair_from_json expects.
    if (!id)
        return nlohmann::json::array({false, "That table/tab is no longer open."});
    const auto [ok, message] = send_to_kitchen(*id, call_args::text(args, 1), call_args::text(args, 2));
    return nlohmann::json::array({ok, message});
}

// Takes no arguments and ignores what was sent. The keys must stay the board's column names, since
// a client looks its columns up by them.
nlohmann::json kitchen_board_json(const nlohmann::json&) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [column, tickets] : kitchen_board()) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& t : tickets)
            list.push_back(board_ticket_to_json(t));
        out[column] = std::move(list);
    }
    return out;
}

// A set has no JSON form of its own here, so the ids go out as an array in ascending order.
nlohmann::json tabs_ready_json(const nlohmann::json&) {
    nlohmann::json out = nlohmann::json::array();
    for (auto id : tabs_ready())
        out.push_back(id);
    return out;
}

nlohmann::json kitchen_advance_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "kitchen_advance");
    call_args::require_count(args, 1, "kitchen_advance");
    const auto id = call_args::id(args, 0);
    // Empty text is also the answer for a ticket that does not exist, so the client handles both
    // alike.
    if (!id)
        return "";
    return kitchen_advance(*id, call_args::text(args, 1), call_args::text(args, 2));
}

}  // namespace tarvelo
