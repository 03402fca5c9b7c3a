/*
 * Keeps this till's sign-in to the shop's cloud account in a JSON file, with a copy in memory, and
 * runs registration, sign-in, sign-out and the shop copy around it. _cloud_call takes the server
 * and the credentials from the saved account, so the sign-in functions save the server before
 * their first call and the whole account before the calls that need a session. The pull position
 * is also written to the database, where it travels with a shop copy. The till number in the
 * account decides which row ids and sale numbers this till may give out.
 */
#include "connectivity/cloud_account.h"

#include <openssl/rand.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>

#include "connectivity/cloud_log.h"
#include "connectivity/cloud_sync.h"
#include "connectivity/online.h"
#include "connectivity/service_http.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/private_file.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/text.h"

namespace tarvelo {
namespace {

using OJson = nlohmann::ordered_json;

// Each till owns 2^40 row ids: till 3 has 3298534883328 up to, but not including, 4398046511104.
constexpr std::int64_t ID_BLOCK = std::int64_t{1} << 40;
constexpr long long SALE_NUMBERS_PER_TILL = 10000;
constexpr const char* CLIENT_REFUSAL =
    "This till is connected to a Main till on the shop network: the Main till syncs with the cloud for the whole "
    "shop. Sign the Main till in instead.";
constexpr const char* DEMO_REFUSAL = "Not available in demo mode.";

// Guards g_account and the writing of its file. It is not recursive: loaded() expects it held,
// while save() takes it itself and must be called without it.
std::mutex g_mutex;
std::optional<CloudAccount> g_account;
// This flag and g_till repeat what g_account holds so that they can be read without the lock.
// Whatever changes g_account must set both.
std::atomic<bool> g_signed_in{false};
std::atomic<long long> g_till{0};

// Drops every trailing slash, so that a path starting with "/" can be appended. Text made of
// blanks and slashes comes out empty, which chosen_server takes as no address given.
std::string clean_server(std::string_view server) {
    std::string s = trim(server);
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

std::filesystem::path account_file() {
    return data_dir() / "cloud.json";
}

// A missing file, broken JSON or a value that is not an object gives an empty account rather than
// an exception. A single field that is absent or of the wrong type falls back to empty or 0 and
// leaves the others readable, but without both account and session the till counts as signed out.
CloudAccount read_file() {
    CloudAccount a;
    OJson j;
    try {
        std::ifstream in(account_file());
        if (!in)
            return a;
        j = OJson::parse(in);
    } catch (const std::exception&) {
        return a;
    }
    if (!j.is_object())
        return a;
    auto text = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto whole = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_number_integer() ? it->get<long long>() : 0LL;
    };
    a.server = clean_server(text("server"));
    a.account = text("account");
    a.session = text("session");
    a.device = text("device");
    a.email = text("email");
    a.shop_name = text("shop_name");
    a.last_seq = std::max(0LL, whole("last_seq"));
    a.till = std::max(0LL, whole("till"));
    return a;
}

// Callers hold g_mutex.
CloudAccount& loaded() {
    if (!g_account) {
        g_account = read_file();
        g_signed_in = g_account->signed_in();
        g_till = g_account->till;
    }
    return *g_account;
}

// The file is written before the copy in memory changes: if the writing throws, the process goes
// on with the account it had. Without an account name only the server is stored, and an empty
// account leaves an empty object.
void save(const CloudAccount& a) {
    OJson j = OJson::object();
    if (!a.server.empty())
        j["server"] = a.server;
    if (a.signed_in() || !a.account.empty()) {
        j["account"] = a.account;
        j["session"] = a.session;
        j["device"] = a.device;
        j["email"] = a.email;
        j["shop_name"] = a.shop_name;
        j["last_seq"] = a.last_seq;
        j["till"] = a.till;
    }
    std::lock_guard lock(g_mutex);
    write_private_file(account_file(), j.dump(2) + "\n", "cloud account file");
    g_account = a;
    g_signed_in = a.signed_in();
    g_till = a.till;
}

std::string service_address(const CloudAccount& a) {
    return a.server.empty() ? std::string(DEFAULT_SERVICE_URL) : a.server;
}

// The address typed, else the one this till already used, else the owner dashboard's (a sign-out clears the
// account file, but the push address stays), else the default service.
std::string chosen_server(std::string_view server) {
    if (!clean_server(server).empty())
        return clean_server(server);
    if (const std::string known = cloud_account().server; !known.empty())
        return known;
    if (const std::string pushed = clean_server(online_config().server); !pushed.empty())
        return pushed;
    return std::string(DEFAULT_SERVICE_URL);
}

// A stable identifier of this till, kept in its settings; a shop copy loses it, and the till keeps its own.
std::string this_device() {
    // A stored identifier shorter than 16 characters is replaced. A new one is "till-" and two hex
    // digits for each of 12 random bytes, 29 characters, so it passes this test from then on.
    std::string id = get_setting("machine_id_cache", "");
    if (id.size() >= 16)
        return id;
    unsigned char b[12];
    if (RAND_bytes(b, sizeof b) != 1)
        throw std::runtime_error("no random bytes for the till identifier");
    id = "till-";
    for (unsigned char c : b) {
        id += "0123456789abcdef"[c >> 4];
        id += "0123456789abcdef"[c & 0xF];
    }
    set_setting("machine_id_cache", id);
    return id;
}

// Decides whether a sign-in may put the shop's copy over this till's data without asking. No sales
// and 3 products still count as fresh; a fourth product or a single sale does not.
bool till_is_fresh() {
    try {
        const auto sales = q1("SELECT COUNT(*) AS n FROM sales")->integer("n");
        const auto products = q1("SELECT COUNT(*) AS n FROM products")->integer("n");
        return sales == 0 && products <= 3;
    } catch (const std::exception&) {
        return true;
    }
}

// Where this file's pulls stopped for this account; 0 for a file that never pulled from it. A shop copy brings
// the position of the till that made it, along with every event that copy already holds.
long long stored_last_seq(const std::string& account) {
    return stored_pull_position(account, 0);
}

// Both keys change in one transaction, because stored_pull_position trusts last_seq only when the
// account beside it matches. A position left next to another account's name would skip or repeat
// that account's events.
void remember_account_in_file(const std::string& account, long long last_seq) {
    in_transaction([&] {
        ex("INSERT INTO cloud_state (key, value) VALUES ('account', ?) ON CONFLICT(key) DO UPDATE SET value = "
           "excluded.value",
           {account});
        ex("INSERT INTO cloud_state (key, value) VALUES ('last_seq', ?) ON CONFLICT(key) DO UPDATE SET value = "
           "excluded.value",
           {std::to_string(last_seq)});
    });
}

// After the shop copy replaced this till's file: the settings that belong to the till that made it go, and this
// till keeps its own identifier. The copy's events still waiting go out first, in the name of the till that
// recorded them.
void settle_downloaded_copy(const std::string& device) {
    for (const char* key : {"machine_id_cache", "last_user", "receipt_printer", "kitchen_printer"})
        ex("DELETE FROM settings WHERE key = ?", {key});
    // The rows above were deleted with plain SQL, so the cached settings have to go before the
    // till's own identifier is written.
    clear_settings_cache();
    ensure_cloud_tables();
    set_setting("machine_id_cache", device);
}

// Accepts a whole number as well as a string, so an account sent as 42 is kept as "42". A missing
// key or a value of another type gives empty text.
std::string text_in(const OJson& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return std::to_string(it->get<long long>());
    return {};
}

// Missing, negative or non-integer values become 0, which the two block functions below treat as
// no till number.
long long whole_in(const OJson& answer, const char* key) {
    auto it = answer.find(key);
    return it != answer.end() && it->is_number_integer() ? std::max(0LL, it->get<long long>()) : 0;
}

void turn_on_dashboard_push(const std::string& server, const OJson& answer) {
    set_online_config(true, server, text_in(answer, "shop"), text_in(answer, "push_token"), 1);
}

}  // namespace

CloudAccount cloud_account() {
    std::lock_guard lock(g_mutex);
    return loaded();
}

// loaded() runs first so that the flag reflects the file even on the first call in the process.
bool cloud_signed_in() {
    {
        std::lock_guard lock(g_mutex);
        loaded();
    }
    return g_signed_in.load();
}

std::pair<std::int64_t, std::int64_t> cloud_id_block() {
    if (!cloud_signed_in())
        return {0, 0};
    const long long till = g_till.load();
    // The bound keeps the range within a signed 64-bit id: the largest till number allowed is 2^22
    // - 1, whose range ends at 2^62.
    if (till <= 0 || till >= (std::int64_t{1} << 22))
        return {0, 0};
    return {till * ID_BLOCK, (till + 1) * ID_BLOCK};
}

std::pair<long long, long long> cloud_sale_number_block() {
    if (!cloud_signed_in())  // reads the account file first, so the till's number is known
        return {0, 0};
    const long long till = g_till.load();
    if (till <= 0)
        return {0, 0};
    // Till 1 gets 0 up to 10000 and till 2 gets 10000 up to 20000, the second number of each pair
    // being the first past the range.
    return {(till - 1) * SALE_NUMBERS_PER_TILL, till * SALE_NUMBERS_PER_TILL};
}

// The saved account and session are added only where the body has none, so a caller can name
// credentials that are not saved yet, as cloud_login does when it turns a till away.
OJson _cloud_call(std::string_view name, OJson body, double timeout_seconds) {
    const CloudAccount a = cloud_account();
    if (!a.account.empty()) {
        if (!body.contains("account"))
            body["account"] = a.account;
        if (!body.contains("session"))
            body["session"] = a.session;
    }
    const ServiceUrl url = service_url(service_address(a));
    auto client = client_for(url, timeout_seconds);
    // Text that is not valid UTF-8 is sent with replacement characters; with the default handler
    // dump would throw and the call would never go out.
    return answer_of(client->Post(url.prefix + "/api/cloud/" + std::string(name), headers(),
                                  body.dump(-1, ' ', false, OJson::error_handler_t::replace), "application/json"));
}

std::pair<bool, std::string> cloud_register(std::string_view email, std::string_view password,
                                            std::string_view shop_name, std::string_view server) {
    try {
        if (till_in_demo())
            return {false, DEMO_REFUSAL};
        if (is_client())
            return {false, CLIENT_REFUSAL};
        CloudAccount a;
        a.server = chosen_server(server);
        // Saving an account that holds nothing but the server points _cloud_call at it and removes
        // any earlier account and session, which would otherwise be added to the request.
        save(a);
        a.device = this_device();
        const OJson answer = _cloud_call(
            "register",
            OJson{{"email", email}, {"password", password}, {"shop_name", shop_name}, {"device", a.device}});
        if (answer.value("ok", false) != true)
            return {false, error_of(answer, "Could not create the account.")};
        a.account = text_in(answer, "account");
        a.session = text_in(answer, "session");
        a.email = std::string(email);
        a.shop_name = std::string(shop_name);
        a.till = whole_in(answer, "till");
        a.last_seq = 0;
        // The tables come before the two steps that need them: the next line writes to
        // cloud_state, and once save has signed the till in, its writes to the shared tables are
        // recorded in the outbox.
        ensure_cloud_tables();
        remember_account_in_file(a.account, 0);
        save(a);
        turn_on_dashboard_push(a.server, answer);
        cloud_backup();  // a failure here leaves the account made; the copy can be sent again from settings
        start_cloud_sync();
        return {true, "✅ Cloud account created and your full shop copy uploaded. Sign other tills in with this email."};
    } catch (const std::exception& e) {
        return {false, "Could not reach the server: " + std::string(e.what())};
    } catch (...) {
        return {false, "Could not reach the server: unexpected failure"};
    }
}

// What happens to the data depends on both sides. A fresh till downloads the shop's copy. A till
// with data of its own is refused if the account has data too, unless adopt is set, in which case
// it downloads. If the account is empty, the till keeps its data and uploads it as the first copy.
std::pair<bool, std::string> cloud_login(std::string_view email, std::string_view password, std::string_view server,
                                         bool adopt) {
    try {
        if (till_in_demo())
            return {false, DEMO_REFUSAL};
        if (is_client())
            return {false, CLIENT_REFUSAL};
        CloudAccount a;
        a.server = chosen_server(server);
        save(a);
        a.device = this_device();
        const OJson answer =
            _cloud_call("login", OJson{{"email", email}, {"password", password}, {"device", a.device}});
        if (answer.value("ok", false) != true)
            return {false, error_of(answer, "Sign-in failed.")};
        a.account = text_in(answer, "account");
        a.session = text_in(answer, "session");
        a.email = std::string(email);
        a.shop_name = text_in(answer, "shop_name");
        a.till = whole_in(answer, "till");
        const bool fresh = till_is_fresh();
        // An answer that does not say whether the account has data is taken as one that has, so a
        // till with its own sales is refused rather than joined to it.
        const bool shop_has_data = answer.value("has_data", true);
        if (!fresh && shop_has_data && !adopt) {
            try {
                // The new session is not saved at this point, so it is passed in the body. Closing
                // it is a courtesy: a failure does not change the refusal.
                _cloud_call("logout", OJson{{"account", a.account}, {"session", a.session}});
            } catch (...) {
            }
            return {false, std::string(CLOUD_HAS_OWN_DATA)};
        }
        ensure_cloud_tables();
        // A till that signs in again to the same account resumes where its database stopped; a
        // database that belongs to another account gives 0.
        a.last_seq = stored_last_seq(a.account);
        const bool download = fresh || (adopt && shop_has_data);
        // Saved before the checks below because they work from the saved account:
        // cloud_events_waiting counts by its device, and the logout call after a failed send takes
        // its session from it.
        save(a);
        // Events this till recorded for this account and never sent (a sign-out does not wait for them) would go
        // with the data the copy replaces: they go out first, or nothing changes.
        const bool own_waiting =
            download && stored_pull_position(a.account, -1) >= 0 && cloud_events_waiting() > 0;
        // The -1 asked for above tells a database that never belonged to this account from one
        // that stands at position 0. The first has nothing to send to this account, the second
        // may.
        if (own_waiting && !cloud_push_all_waiting()) {
            try {
                _cloud_call("logout", OJson::object());
            } catch (...) {
            }
            // The till is signed out again, but the server stays, so the next attempt without an
            // address goes to the same place.
            CloudAccount out;
            out.server = a.server;
            save(out);
            return {false, std::string(CLOUD_WAITING_NOT_SENT)};
        }
        turn_on_dashboard_push(a.server, answer);
        bool downloaded = false;
        if (download) {
            const auto [ok, message] = cloud_restore();
            if (ok) {
                settle_downloaded_copy(a.device);
                // The database is now the downloaded one, so the position is read again: the copy
                // already contains the events up to there.
                a.last_seq = stored_last_seq(a.account);
                downloaded = true;
            } else if (!fresh) {
                // The till's own data must not mix with the shop's: without the copy it stays signed out.
                CloudAccount out;
                out.server = a.server;
                save(out);
                return {false, "The shop's copy could not be downloaded (" + message +
                                   "). Nothing was changed; this till stays signed out."};
            }
        }
        // Written again even when nothing was downloaded, since the database may have belonged to
        // another account until now. A fresh till whose download failed also gets here and stays
        // signed in with the position read earlier.
        remember_account_in_file(a.account, a.last_seq);
        save(a);
        if (!fresh && !shop_has_data)
            cloud_backup();  // the first till with data in an empty account: the copy others start from
        start_cloud_sync();
        if (downloaded)
            return {true,
                    "✅ Signed in - the shop's full copy was downloaded to this till. Please close and reopen the "
                    "app to load it."};
        return {true, "✅ Signed in. This till now syncs with the shop."};
    } catch (const std::exception& e) {
        return {false, "Could not reach the server: " + std::string(e.what())};
    } catch (...) {
        return {false, "Could not reach the server: unexpected failure"};
    }
}

std::pair<bool, std::string> cloud_change_password(std::string_view old_password, std::string_view new_password) {
    try {
        const OJson answer = _cloud_call("password", OJson{{"old", old_password}, {"new", new_password}});
        const bool ok = answer.value("ok", false) == true;
        return {ok, error_of(answer, ok ? "Password changed." : "Failed.")};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

std::pair<bool, std::string> cloud_logout() {
    try {
        // Sent while the session is still in the saved account, and given up after 15 seconds; a
        // service out of reach does not stop the sign-out on this till.
        _cloud_call("logout", OJson::object(), 15);
    } catch (...) {
    }
    try {
        save(CloudAccount{});
    } catch (...) {
    }
    return {true, "Signed out. This till keeps its local data but stops syncing."};
}

std::pair<bool, std::string> cloud_get_shop_copy() {
    try {
        CloudAccount a = cloud_account();
        // The outbox is part of the database that the copy replaces, so what waits in it has to be
        // sent first.
        if (a.signed_in() && !cloud_push_all_waiting())
            return {false, std::string(CLOUD_WAITING_NOT_SENT)};
        auto result = cloud_restore();
        if (!result.first)
            return result;
        if (a.signed_in()) {
            settle_downloaded_copy(a.device);
            a.last_seq = stored_last_seq(a.account);
            remember_account_in_file(a.account, a.last_seq);
            save(a);
        } else {
            // Without a sign-in there is no identifier to put back: the copied one is removed, and
            // this_device makes a new one at the next sign-in.
            for (const char* key : {"machine_id_cache", "last_user", "receipt_printer", "kitchen_printer"})
                ex("DELETE FROM settings WHERE key = ?", {key});
            clear_settings_cache();
        }
        return result;
    } catch (const std::exception& e) {
        return {false, "Could not reach the server: " + std::string(e.what())};
    }
}

void _cloud_save_last_seq(long long last_seq) {
    CloudAccount a = cloud_account();
    a.last_seq = last_seq;
    save(a);
}

void reset_cloud_account_for_tests() {
    std::lock_guard lock(g_mutex);
    // The flag and the number go back together with the account; the next call that loads the file
    // sets all three again.
    g_account.reset();
    g_signed_in = false;
    g_till = 0;
}

}  // namespace tarvelo
