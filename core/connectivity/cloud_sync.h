#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tarvelo {

// Raised by one after every pull that applied at least one event; the window redraws when it changes.
long long cloud_dirty();
// Starts the replication loop once per process (never on a client till of the shop network).
void start_cloud_sync();
// Wakes the loop: a burst of writes goes out about two seconds later in one push.
void kick_cloud_sync();

// Replays other tills' events in one transaction under the write lock. Each event runs at most once in this file
// (its id is recorded in the same transaction); one that is malformed, writes outside the shared tables or fails
// here is kept aside as refused and never run again. `last_seq`, when given, is stored in the same transaction.
// The number of events that ran.
int _cloud_apply(const nlohmann::ordered_json& events, long long last_seq = -1);

// One pass of the loop without its rest: push up to 500 waiting events, then pull and replay. False when the
// service could not be reached or refused; nothing is lost then.
bool _cloud_pass();

// Pushes every event of this till still waiting, before its file is replaced by the shop copy. False when some
// could not be sent (they stay waiting); never throws.
bool cloud_push_all_waiting();

// What `cloud status` and the settings screen show.
struct CloudStatus {
    bool signed_in = false;
    std::string email, shop_name, device;
    long long till = 0, last_seq = 0, waiting = 0, refused = 0;
    std::string last_sync;  // the last pass that reached the service, or empty
};
CloudStatus cloud_status();

// Stops the loop and forgets the change counter (tests).
void reset_cloud_sync_for_tests();

}  // namespace tarvelo
