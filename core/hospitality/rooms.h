#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// Adds a room ("Vacant", active) and returns its id. The rate may be typed as the front desk writes it
// ("150,000"); empty is 0; text that is no amount, or a negative one, is refused rather than stored as 0.
// A number already used by another active room is refused.
std::int64_t add_room(const std::string& number, const std::string& room_type, const Value& nightly_rate);
// Rooms ordered by number as text (10 before 2); only active ones unless asked.
std::vector<Row> list_rooms(bool active_only = true);
std::optional<Row> get_room(std::int64_t room_id);
void set_room_status(std::int64_t room_id, const std::string& status);

// Checks a guest in: a folio tab that already holds the nights (no stock), and the room "Occupied". The test
// of the room and both writes are one step under the write lock: two tills never book one room twice.
// Nights: the whole number given (2.7 is 2), 1 when empty, unreadable or below 1.
std::int64_t check_in(std::int64_t room_id, const std::string& guest_name, const Value& nights,
                      const std::string& staff = "");

// Frees a room that says "Occupied" but has no open folio left (discarded, or closed by an older version), so
// the front desk is never stuck with it. Refused while a folio is open: that is paid at the till.
void free_room(std::int64_t room_id);

// The main till's side of the forwarded operations.
nlohmann::json add_room_json(const nlohmann::json& args);
nlohmann::json set_room_status_json(const nlohmann::json& args);
nlohmann::json check_in_json(const nlohmann::json& args);
nlohmann::json free_room_json(const nlohmann::json& args);

}  // namespace tarvelo
