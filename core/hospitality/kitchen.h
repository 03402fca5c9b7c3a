#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelo {

// The steps of a kitchen ticket, in order; "Served" is the last and leaves the board.
inline const std::array<std::string, 4> KITCHEN_FLOW = {"New", "Preparing", "Ready", "Served"};

struct TicketItem {
    std::string name;  // "?" when the stored item has none
    std::optional<double> qty;
};

// A kitchen ticket as the board shows it.
struct BoardTicket {
    std::int64_t id = 0;
    std::string ticket_no;  // "K", the day as YYMMDD, "-", the day's sequence: K250314-01
    std::int64_t tab_id = 0;
    std::string tab_label;
    std::string items;  // the stored JSON text
    std::string waiter;
    std::string note;
    std::string status;
    std::string created_at;
    std::string updated_at;
    std::vector<TicketItem> item_list;  // empty when the stored text is not a JSON array
};

// The three columns of the board, "New", "Preparing" and "Ready", each always present.
using KitchenBoard = std::map<std::string, std::vector<BoardTicket>>;

// Sends what was added to the tab since the last send as a numbered ticket. (false, message) when the tab is
// gone or nothing is new; the numbering and the insert are one step under the write lock.
std::pair<bool, std::string> send_to_kitchen(std::int64_t tab_id, const std::string& waiter = "",
                                             const std::string& note = "");
// Every ticket not yet served, in id order, in the column of its status (an unknown status counts as "New").
KitchenBoard kitchen_board();
// The tabs that have food waiting in "Ready".
std::set<std::int64_t> tabs_ready();
// Moves the ticket one step on and returns its new status; empty text when there is no such ticket. With
// `from_status` the move happens only while the ticket is still there: a tap repeated by a second till or a
// retried call answers the status reached and never moves it a second step.
std::string kitchen_advance(std::int64_t ticket_id, const std::string& user = "", const std::string& from_status = "");
// The ticket as the kitchen printer prints it, 32 characters wide, in the receipt style.
std::string kitchen_ticket_text(const BoardTicket& ticket);

// Whether this till prints new tickets on the kitchen printer: only when `kitchen_printer` is set, and then only
// on the till named by `kitchen_print_till`, or, when none is named, on the main till or a till working alone.
bool kitchen_prints_here(const std::string& this_till);

nlohmann::json board_ticket_to_json(const BoardTicket& ticket);
BoardTicket board_ticket_from_json(const nlohmann::json& object);

// The main till's side of the forwarded operations.
nlohmann::json send_to_kitchen_json(const nlohmann::json& args);
nlohmann::json kitchen_board_json(const nlohmann::json& args);
nlohmann::json tabs_ready_json(const nlohmann::json& args);
nlohmann::json kitchen_advance_json(const nlohmann::json& args);

}  // namespace tarvelo
