#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace tarvelo {

// cloud.json in the data folder: the till's place in the shop's cloud account. Empty when signed out.
struct CloudAccount {
    std::string server;  // without a trailing "/"
    std::string account;
    std::string session;  // a secret: the file is owner-only
    std::string device;
    std::string email;
    std::string shop_name;
    long long last_seq = 0;
    long long till = 0;  // this till's number in the account: its own range of row ids and sale references
    bool signed_in() const { return !account.empty() && !session.empty(); }
};

// Read once per process at first use; a missing or unreadable file is an empty account.
CloudAccount cloud_account();
bool cloud_signed_in();
// The first row id of this till's range in the shared tables, and the first past it; (0, 0) when signed out.
std::pair<std::int64_t, std::int64_t> cloud_id_block();
// The first daily sale number of this till's range and the first past it, when signed in to an account.
std::pair<long long, long long> cloud_sale_number_block();

// The refusal a till holding data of its own gets from a sign-in without `adopt` to an account with data.
inline constexpr std::string_view CLOUD_HAS_OWN_DATA =
    "This till already holds sales or products of its own, and the shop account already has data. To keep the "
    "two apart, this till was not signed in. Sign in again choosing to replace this till's data with the shop's "
    "copy (a safety copy of this till's data is kept first), or create a separate account for it.";

// The refusal to replace this till's data with the shop copy while some of its own sales or changes are still to
// reach the service and cannot be sent now.
inline constexpr std::string_view CLOUD_WAITING_NOT_SENT =
    "This till has sales or changes that have not reached the cloud yet, and they could not be sent now. Nothing "
    "was changed. Check the internet connection and try again, so that they are not lost with this till's data.";

// The four account calls; they never throw. `adopt` lets a till that holds data of its own take the shop's
// copy in place of it (a safety copy is kept first); without it such a till stays signed out.
std::pair<bool, std::string> cloud_register(std::string_view email, std::string_view password,
                                            std::string_view shop_name, std::string_view server = {});
std::pair<bool, std::string> cloud_login(std::string_view email, std::string_view password,
                                         std::string_view server = {}, bool adopt = false);
std::pair<bool, std::string> cloud_change_password(std::string_view old_password, std::string_view new_password);
std::pair<bool, std::string> cloud_logout();
// "Get full shop copy": the shop's copy replaces this till's data (a safety copy kept), then what belongs to the
// till that made the copy is dropped as at sign-in. Never throws.
std::pair<bool, std::string> cloud_get_shop_copy();

// One call to the service: POST <server>/api/cloud/<name>, with the account and session added. Throws on a
// transport failure, an HTTP error status or an unreadable answer.
nlohmann::ordered_json _cloud_call(std::string_view name, nlohmann::ordered_json body, double timeout_seconds = 15);

// After a pull: the new sequence number, in memory and in the file.
void _cloud_save_last_seq(long long last_seq);
// Forgets the account read from the file (tests, and a restored database).
void reset_cloud_account_for_tests();

}  // namespace tarvelo
