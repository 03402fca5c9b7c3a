/*
 * Keeps the rooms and their part in a guest's stay: check_in opens a folio tab and marks the room
 * "Occupied", and free_room makes it "Vacant" again once no folio is open. The writing functions
 * forward to the main till when is_client() holds, while list_rooms and get_room read this till's
 * own database. Typed rates and nights become plain numbers before forwarding, so a bad rate is
 * refused at the till where it was typed. Adding, checking in and freeing take the write lock
 * before the transaction, so their tests still hold when they write.
 */
#include "hospitality/rooms.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <regex>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "hospitality/tabs.h"
#include "inventory/csv.h"
#include "selling/call_args.h"
#include "selling/cart.h"

namespace tarvelo {
namespace {

constexpr const char* ROOM_COLUMNS = "SELECT id, number, room_type, nightly_rate, status, active FROM rooms";

// Empty input is a rate of 0, but unreadable input throws, so a typing mistake never turns into a
// free room.
double rate_of(const Value& typed) {
    if (typed.is_null())
        return 0;
    std::optional<double> rate;
    if (typed.is_text()) {
        const std::string t = trim(typed.text());
        if (t.empty())
            return 0;
        // Thousands commas only between groups of three digits: "150.000,00" is not read as 150.
        static const std::regex grouped(R"(^[0-9]{1,3}(,[0-9]{3})+(\.[0-9]+)?$)");
        // "150,000" fits the pattern and is read; "1,50" does not, so rate stays empty and is
        // refused below. Text without a comma skips the pattern.
        if (t.find(',') == std::string::npos || std::regex_match(t, grouped))
            rate = csv_number(t);
    } else {
        rate = typed.number();
    }
    // The finite test must come first: NaN would pass both comparisons below, since each is false
    // for it.
    if (!rate || !std::isfinite(*rate))
        throw UserError("The nightly rate must be an amount, for example 150,000.");
    if (*rate < 0)
        throw UserError("The nightly rate cannot be below 0.");
    if (*rate >= MAX_AMOUNT)
        throw UserError("The nightly rate is too large.");
    return *rate;
}

// Unlike rate_of, this never refuses: input it cannot read becomes one night.
int nights_of(const Value& typed) {
    std::optional<double> n;
    if (typed.is_text())
        n = csv_number(trim(typed.text()));
    else
        n = typed.number();
    if (!n || !std::isfinite(*n) || *n < 1)
        return 1;
    // Nobody stays 10,000 nights; a wild number must not overflow the folio's figures.
    return static_cast<int>(std::min(std::trunc(*n), 3650.0));
}

// The room id is the first argument of each call that uses this; without a readable one the call
// ends here, before any write.
std::int64_t required_room(const nlohmann::json& args) {
    const auto id = call_args::id(args, 0);
    if (!id)
        throw UserError("Room not found.");
    return *id;
}

}  // namespace

std::int64_t add_room(const std::string& number, const std::string& room_type, const Value& nightly_rate) {
    const std::string no = trim(number);
    if (no.empty())
        throw UserError("Type the room number first.");
    const double rate = rate_of(nightly_rate);
    // Forwards the parsed rate, so the main till receives a number and does not have to read the
    // typed text again.
    if (is_client()) {
        const auto id = json_id(
            nlohmann::ordered_json(call_main_till("add_room", nlohmann::json::array({no, trim(room_type), rate}))));
        if (!id)
            throw UserError("The main till answered the new room in a form this till does not know.");
        return *id;
    }
    std::lock_guard lock(db_write_lock());
    std::optional<std::int64_t> id;
    in_transaction([&] {
        // Only active rooms are compared, so the number of an inactive room can be used again. The
        // test sits under the lock so that two tills cannot both pass it.
        if (q1("SELECT id FROM rooms WHERE active = 1 AND number = ?", {no}))
            throw UserError("Room " + no + " already exists.");
        id = ex("INSERT INTO rooms (number, room_type, nightly_rate, status, active) VALUES (?, ?, ?, 'Vacant', 1)",
                {no, trim(room_type), rate});
    });
    // Reached when the insert gave no id back; the caller gets an error instead of a made-up id.
    if (!id)
        throw DbError("The room could not be stored.");
    return *id;
}

std::vector<Row> list_rooms(bool active_only) {
    return active_only ? q(std::string(ROOM_COLUMNS) + " WHERE active = 1 ORDER BY number")
                       : q(std::string(ROOM_COLUMNS) + " ORDER BY number");
}

// Finds inactive rooms too, and is empty when the id is unknown.
std::optional<Row> get_room(std::int64_t room_id) {
    return q1(std::string(ROOM_COLUMNS) + " WHERE id = ?", {room_id});
}

void set_room_status(std::int64_t room_id, const std::string& status) {
    if (is_client()) {
        call_main_till("set_room_status", nlohmann::json::array({room_id, status}));
        return;
    }
    // An id that matches no room changes nothing and is not reported.
    ex("UPDATE rooms SET status = ? WHERE id = ?", {status, room_id});
}

std::int64_t check_in(std::int64_t room_id, const std::string& guest_name, const Value& nights,
                      const std::string& staff) {
    // Settled before forwarding, so the main till gets a whole number from 1 to 3650.
    const int n = nights_of(nights);
    if (is_client()) {
        const auto id = json_id(
            nlohmann::ordered_json(call_main_till("check_in", nlohmann::json::array({room_id, guest_name, n, staff}))));
        if (!id)
            throw UserError("The main till answered the check-in in a form this till does not know.");
        return *id;
    }
    std::lock_guard lock(db_write_lock());
    std::int64_t tab_id = 0;
    in_transaction([&] {
        const auto room = get_room(room_id);
        if (!room)
            throw UserError("Room not found.");
        // Only "Occupied" blocks a check-in; a room marked "Needs cleaning" can still be taken.
        if (room->text("status") == "Occupied")
            throw UserError("That room is already occupied.");
        const std::string number = room->text("number");
        const std::string type = room->text("room_type");
        const double rate = room->num("nightly_rate", 0.0);
        const std::string guest = trim(guest_name).empty() ? std::string("Guest") : trim(guest_name);
        CartLine line;
        line.product_name = "Room " + number + " - " + type + " (" + std::to_string(n) + " night(s))";
        line.unit = "night";
        line.qty = n;
        line.unit_price = rate;
        // The whole stay is one line: 3 nights at 150,000 give quantity 3 and a total of 450,000.
        // The rate is copied from the room, so a later change of the room's rate leaves this line
        // as it is.
        line.line_total = rate * n;
        line.vat_applicable = false;
        // The kind "Room" and the room id tie the folio to the room: free_room searches for both,
        // and close_paid_tab uses the id to mark the room for cleaning.
        tab_id = open_tab("Room " + number + " - " + guest, {line}, "Room", staff, guest, room_id);
        ex("UPDATE rooms SET status = 'Occupied' WHERE id = ?", {room_id});
    });
    return tab_id;
}

void free_room(std::int64_t room_id) {
    if (is_client()) {
        call_main_till("free_room", nlohmann::json::array({room_id}));
        return;
    }
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        const auto room = get_room(room_id);
        if (!room)
            throw UserError("Room not found.");
        // The folio decides, not the room's status, so a room marked "Needs cleaning" becomes
        // "Vacant" here as well.
        if (q1("SELECT id FROM open_tabs WHERE tab_kind = 'Room' AND room_id = ?", {room_id}))
            throw UserError("Room " + room->text("number") +
                            " still has an open folio - take its payment at the till first.");
        ex("UPDATE rooms SET status = 'Vacant' WHERE id = ?", {room_id});
    });
}

nlohmann::json add_room_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "add_room");
    call_args::require_count(args, 1, "add_room");
    // Only the number is required; a missing rate counts as 0.
    return add_room(call_args::text(args, 0), call_args::text(args, 1), call_args::value(args, 2, 0.0));
}

nlohmann::json set_room_status_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "set_room_status");
    call_args::require_count(args, 2, "set_room_status");
    set_room_status(required_room(args), call_args::text(args, 1));
    // There is no result to send back, and the forwarding till ignores the answer.
    return nullptr;
}

nlohmann::json check_in_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "check_in");
    // Room, guest and nights must be there; the staff name may be left out.
    call_args::require_count(args, 3, "check_in");
    return check_in(required_room(args), call_args::text(args, 1), call_args::value(args, 2), call_args::text(args, 3));
}

nlohmann::json free_room_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "free_room");
    call_args::require_count(args, 1, "free_room");
    free_room(required_room(args));
    return nullptr;
}

}  // namespace tarvelo
