#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// The twenty business tables every till of a shop shares through the cloud account.
const std::vector<std::string>& cloud_sync_tables();
bool is_cloud_sync_table(std::string_view table);

// The tables of the replication kept in each database file (never replicated): the outbox of this till's events
// not yet pushed, the ids of every event this file already holds (its own and those replayed), the events refused
// here, and the pull position.
void ensure_cloud_tables();

// Installs the recorder: every write to a shared table on a signed-in till, outside demo and outside a replay, is
// written to the outbox in the transaction that makes it. New rows take ids from the till's own range, and an
// insert is recorded as the whole new row.
void install_cloud_recorder();

// The table an INSERT, UPDATE or DELETE writes to, lower-cased; empty for any other statement.
std::string written_table(std::string_view sql);

// While alive on a thread, that thread's writes are replays of other tills' events and are not recorded.
class ScopedCloudReplay {
public:
    ScopedCloudReplay();
    ~ScopedCloudReplay();
    ScopedCloudReplay(const ScopedCloudReplay&) = delete;
    ScopedCloudReplay& operator=(const ScopedCloudReplay&) = delete;
    static bool active();

private:
    bool m_previous;
};

// Outbox reading and trimming for the replication loop: this device's oldest events, and their removal once the
// service holds them.
struct OutboxEvent {
    std::int64_t seq = 0;
    nlohmann::ordered_json event;
};
std::vector<OutboxEvent> outbox_events(const std::string& device, int limit);
// A shop copy's events its own till had not sent yet: the oldest run of waiting events recorded by a till other
// than `device`, one till's events in order up to the first of any other till, at most `limit`. `recorded_by`
// names that till.
std::vector<OutboxEvent> copied_outbox_run(const std::string& device, std::string& recorded_by, int limit);
void drop_outbox_through(const std::string& device, std::int64_t seq);

// Figures for the settings screen and `cloud status`.
long long cloud_events_waiting();
long long cloud_events_refused();

// Where this file's pulls stopped for the account, or `otherwise` for a file that never pulled from it.
long long stored_pull_position(const std::string& account, long long otherwise);
// A restored file lacks the events this till pushed after the copy was made, and no pull brings a till its own
// events unasked: until its pulls catch up, they ask for them (the ids the file holds keep any from running twice).
void note_file_restored();
bool file_wants_own_events();
void own_events_recovered();

}  // namespace tarvelo
