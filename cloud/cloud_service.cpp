/*
 * Answers the web requests of the tills and of the owner's dashboard page. attach sets up the
 * routes: a posted body is read up to its path's cap and goes to a backup or logout method, or to
 * handle_json, which picks the method by path. Those methods borrow a database connection from the
 * pool, identify the caller by password, session or push token, and group related writes in a
 * transaction. Ordinary refusals are returned as JSON with ok set to false; a thrown Refusal also
 * carries a status, which attach turns into the answer. Lasting state is in the database.
 */
#include "cloud_service.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>

#include "connectivity/lan.h"
#include "connectivity/lan_http_server.h"
#include "dashboard_page.h"
#include "secrets.h"

namespace tarvelo::cloud {
namespace {

// The length is given because the closing zero byte belongs to the header: the text has 15
// characters and the zero makes 16. Built from the literal alone, the view would end before the
// zero.
constexpr std::string_view SQLITE_HEADER{"SQLite format 3\0", 16};
// One text for an unknown email and for a wrong password, so the answer does not tell which it
// was.
constexpr const char* WRONG_SIGN_IN = "Wrong email or password.";
constexpr const char* UNAUTHORIZED = "unauthorized";

// Thrown to leave a request from any depth. The default status is 200 because the refusal itself
// is in the JSON, as with fail; another status is given where the HTTP code matters.
struct Refusal : std::runtime_error {
    int status;
    Refusal(const std::string& what, int code = 200) : std::runtime_error(what), status(code) {}
};

Json fail(std::string_view message) {
    return Json{{"ok", false}, {"error", message}};
}

std::string dump(const Json& j) {
    // With the library's default handling, a string that is not valid UTF-8 makes dump throw; here
    // the bad bytes are replaced instead, so text sent by a till cannot stop an answer or a store.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void send_json(httplib::Response& res, const Json& answer, int status = 200) {
    res.status = status;
    // Answers can carry sessions, tokens and sales figures, so no cache on the way may keep them.
    res.set_header("Cache-Control", "no-store");
    res.set_content(dump(answer), "application/json");
}

// A missing key and a value of another type both come out as an empty string, so callers need to
// check for empty only.
std::string text_of(const Json& req, const char* key) {
    auto it = req.find(key);
    return it != req.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string trimmed(std::string s) {
    // The argument is unsigned because std::isspace is undefined for negative values, which the
    // bytes of non-ASCII text can be where char is signed.
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
    // The reverse search finds the last character that is not a space, and base() is the position
    // just after it. Text of spaces alone is already empty after the line above, and this then
    // erases nothing.
    s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
    return s;
}

std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Counts UTF-8 characters by leaving out continuation bytes, whose top two bits are 10. The letter
// é is the bytes C3 A9: C3 counts, A9 masked with C0 is 80 and does not, so the result is 1.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool plausible_email(const std::string& e) {
    const auto at = e.find('@');
    return e.size() <= 254 && at != std::string::npos && at > 0 && e.find('.', at) != std::string::npos &&
           e.find_first_of(" \t\r\n") == std::string::npos;
}

// A secret handed out as "<row id>.<random>": the row is found by its id and the random part compared by digest.
struct SecretRef {
    long long id = 0;
    std::string secret;
};

// Takes apart what new_session made. At most 18 characters may stand before the dot, so the number
// fits a long long, and at least 32 must follow it. The dot is inside the text, so the subtraction
// in the length test cannot go below zero.
std::optional<SecretRef> split_secret(const std::string& text) {
    const auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 18 || text.size() - dot - 1 < 32 || text.size() > 200)
        return std::nullopt;
    SecretRef ref;
    auto [end, ec] = std::from_chars(text.data(), text.data() + dot, ref.id);
    // from_chars stops quietly at the first character that is not a digit. For "12x." it ends at
    // position 2 while the dot is at 3, so comparing the two rejects it.
    if (ec != std::errc() || end != text.data() + dot || ref.id <= 0)
        return std::nullopt;
    ref.secret = text.substr(dot + 1);
    return ref;
}

// Both numbers are internal row ids; the account name that tills send is the public_id, which is a
// different value.
struct Session {
    long long id = 0;
    long long account = 0;
};

// The session's row, when the secret is right, is of the given kind, has not expired, and (for a till) belongs
// to the account the request names.
std::optional<Session> find_session(PgConn& db, const std::string& text, const char* kind,
                                    const std::optional<std::string>& account) {
    auto ref = split_secret(text);
    if (!ref)
        return std::nullopt;
    // Results are asked for in binary so that secret_hash arrives as the raw digest bytes that
    // same_digest compares.
    auto rows = db.exec(
        "SELECT s.secret_hash, s.account_id, a.public_id, s.kind, "
        "(s.expires_at IS NOT NULL AND s.expires_at < now()) FROM sessions s "
        "JOIN accounts a ON a.id = s.account_id WHERE s.id = $1",
        {ref->id}, true);
    if (rows.empty())
        return std::nullopt;
    const bool right = same_digest(rows.text(0, 0), secret_digest(ref->secret));
    // Binary results: the account id is 8 bytes in network order, the truth value one byte.
    const std::string id_bytes = rows.text(0, 1);
    long long account_id = 0;
    // The most significant byte comes first, so each step moves the earlier bytes up by eight
    // bits. A field ending in 01 2C gives 1, then 1 * 256 + 44 = 300.
    for (unsigned char b : id_bytes)
        account_id = (account_id << 8) | b;
    const bool expired = rows.text(0, 4) == std::string(1, '\1');
    // The causes of refusal share one empty result, so the caller cannot tell a wrong secret from
    // an expired session. Without an account argument, as for the owner's page, the account
    // comparison is left out.
    if (!right || expired || rows.text(0, 3) != kind || (account && rows.text(0, 2) != *account))
        return std::nullopt;
    return Session{ref->id, account_id};
}

// Gives the session or throws, so callers can use the result directly. The account is always
// passed on, and a request that names none is compared as an empty name.
Session till_session(PgConn& db, const Json& req) {
    auto s = find_session(db, text_of(req, "session"), "till", text_of(req, "account"));
    if (!s)
        throw Refusal(UNAUTHORIZED);
    return *s;
}

// The shop whose push token this is; the token is compared with every token of the shop by digest.
std::optional<long long> shop_by_token(PgConn& db, const std::string& shop_code, const std::string& token) {
    // Absurd lengths are turned away before any query or digest is spent on them.
    if (shop_code.empty() || token.empty() || shop_code.size() > 100 || token.size() > 200)
        return std::nullopt;
    auto rows = db.exec(
        "SELECT s.id, t.token_hash FROM shops s JOIN push_tokens t ON t.shop_id = s.id "
        "WHERE s.shop_code = $1",
        {shop_code});
    const std::string digest = secret_digest(token);
    std::optional<long long> found;
    // A shop can have several tokens, since cloud_login adds one at each till sign-in. The loop
    // runs through them without stopping at a match.
    for (int i = 0; i < rows.size(); ++i) {
        // bytea in text form is "\x" and hex digits.
        const std::string hex = rows.text(i, 1);
        std::string stored;
        // Starts at 2 to pass the "\x" and takes two digits at a time: "\x0aff" gives the bytes 10
        // and 255.
        for (std::size_t k = 2; k + 1 < hex.size(); k += 2)
            stored.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
        if (same_digest(stored, digest))
            found = rows.integer(i, 0);
    }
    return found;
}

// Makes a session and returns it as "id.secret", the form split_secret reads. The table gets only
// the digest, so the returned text cannot be produced again later. Without a life, expires_at
// stays null, which find_session treats as not expiring.
std::string new_session(PgConn& db, long long account, const char* kind, std::optional<std::chrono::hours> life) {
    const std::string secret = random_hex(32);
    auto rows = life ? db.exec(
                           "INSERT INTO sessions (account_id, secret_hash, kind, expires_at) "
                           "VALUES ($1, $2, $3, now() + make_interval(hours => $4)) RETURNING id",
                           {account, PgParam(secret_digest(secret), true), kind, static_cast<long long>(life->count())})
                     : db.exec("INSERT INTO sessions (account_id, secret_hash, kind) VALUES ($1, $2, $3) RETURNING id",
                               {account, PgParam(secret_digest(secret), true), kind});
    return rows.text(0, 0) + "." + secret;
}

// Stores the digest and returns the token itself. Unlike a session it carries no row id, which is
// why shop_by_token has to look through the shop's tokens.
std::string new_push_token(PgConn& db, long long shop) {
    const std::string token = random_hex(24);
    db.exec("INSERT INTO push_tokens (shop_id, token_hash) VALUES ($1, $2)",
            {shop, PgParam(secret_digest(token), true)});
    return token;
}

// Counts single rows by time rather than keeping a counter, so the window slides: an old attempt
// drops out by itself once it is older than the window. The scope keeps registrations, addresses
// and accounts apart even when their keys are equal.
int failures(PgConn& db, const char* scope, const std::string& key, std::chrono::minutes window) {
    auto rows = db.exec(
        "SELECT count(*) FROM sign_in_failures WHERE scope = $1 AND key = $2 "
        "AND at > now() - make_interval(mins => $3)",
        {scope, key, static_cast<long long>(window.count())});
    return static_cast<int>(rows.integer(0, 0));
}

// The till's number in its account, given once per device and kept for good. Inside the caller's transaction,
// with the account row locked, so two tills signing in at once never get the same number.
long long till_number(PgConn& db, long long account, const std::string& device) {
    db.exec("SELECT id FROM accounts WHERE id = $1 FOR UPDATE", {account});
    // MAX over no rows still yields one row holding null, so the first till of an account gets 0 +
    // 1 = 1; with tills 1 and 2 present the next gets 3. A device that already has a number meets
    // the conflict and keeps it.
    db.exec(
        "INSERT INTO tills (account_id, device, till_no) "
        "SELECT $1, $2, COALESCE(MAX(till_no), 0) + 1 FROM tills WHERE account_id = $1 "
        "ON CONFLICT (account_id, device) DO NOTHING",
        {account, device});
    // Read back separately because the insert does nothing for a known device.
    return db.exec("SELECT till_no FROM tills WHERE account_id = $1 AND device = $2", {account, device}).integer(0, 0);
}

bool plausible_device(const std::string& device) {
    return !device.empty() && device.size() <= 128;
}

void record_failure(PgConn& db, const char* scope, const std::string& key) {
    db.exec("INSERT INTO sign_in_failures (scope, key) VALUES ($1, $2)", {scope, key});
    // Old rows of all scopes and keys are cleared here, so no other clean-up is needed. The limit
    // window must stay within one day, or failures() would miss attempts already deleted.
    db.exec("DELETE FROM sign_in_failures WHERE at < now() - interval '1 day'");
}

std::string minutes_text(std::chrono::minutes m) {
    return std::to_string(m.count()) + " minutes";
}

// A day "YYYY-MM-DD" that the calendar has.
bool real_day(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-')
        return false;
    // Looks at the positions other than the two hyphens. This must come before the conversions
    // below, since std::stoi would throw on letters and accept a sign or leading spaces.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!std::isdigit(static_cast<unsigned char>(d[i])))
            return false;
    using namespace std::chrono;
    const year_month_day ymd{year{std::stoi(d.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(d.substr(5, 2)))},
                             day{static_cast<unsigned>(std::stoi(d.substr(8, 2)))}};
    // Checks the day against the month and leap years: 2024-02-29 passes and 2023-02-29 does not.
    return ymd.ok();
}

// Gives 0 for a value that is missing, null or not a number. Where "unknown" must differ from 0,
// the caller has to test the value itself.
double number_in(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string query_value(const httplib::Request& req, const char* key) {
    return req.has_param(key) ? req.get_param_value(key) : std::string();
}

// Drops the 7 characters of "Bearer ". Any other header gives an empty string, which split_secret
// then refuses because it has no dot.
std::string bearer(const httplib::Request& req) {
    const std::string h = req.get_header_value("Authorization");
    return h.starts_with("Bearer ") ? trimmed(h.substr(7)) : std::string();
}

void page_headers(httplib::Response& res) {
    // With 'self' for scripts and styles the browser ignores inline ones, so the page's script and
    // style have to come from /app.js and /app.css. form-action 'none' blocks ordinary form
    // submission, which leaves requests to the script.
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                   "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
}

}  // namespace

CloudService::CloudService(PgPool& pool, CloudLimits limits) : m_pool(pool), m_limits(limits) {}

Json CloudService::cloud_register(const Json& req, const std::string& address) {
    const std::string email = lowered(trimmed(text_of(req, "email")));
    const std::string password = text_of(req, "password");
    const std::string shop_name = trimmed(text_of(req, "shop_name"));
    if (!plausible_email(email))
        return fail("Enter a valid email address.");
    // The minimum counts characters, as a person would; the maximum counts bytes, to bound the
    // work of hashing.
    if (characters(password) < 6 || password.size() > 1024)
        return fail("The password must be at least 6 characters.");
    if (shop_name.empty() || characters(shop_name) > 120)
        return fail("Enter the shop's name (at most 120 characters).");
    auto db = m_pool.acquire();
    if (failures(*db, "register", address, m_limits.window) >= m_limits.registrations_per_address)
        return fail("Too many new accounts from this address. Try again in " + minutes_text(m_limits.window) + ".");
    record_failure(*db, "register", address);  // every registration counts toward the address's limit
    // Hashed before the transaction opens, so that work does not hold it open.
    const std::string hash = hash_password(password);
    // Account, shop, push token, session and till number are made together, so an exception
    // partway leaves no account without a shop. The attempt recorded above is outside and stays
    // counted.
    return db->transaction([&]() -> Json {
        // The unique email decides between two registrations at the same moment: the loser gets no
        // row back, with no gap between looking and inserting.
        auto acc = db->exec(
            "INSERT INTO accounts (public_id, email, password_hash, shop_name) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT (email) DO NOTHING RETURNING id, public_id",
            {random_hex(12), email, hash, shop_name});
        if (acc.empty())
            return fail("An account with this email already exists. Sign in instead.");
        const long long account = acc.integer(0, 0);
        auto shop =
            db->exec("INSERT INTO shops (shop_code, name, account_id) VALUES ($1, $2, $3) RETURNING id, shop_code",
                     {"shop-" + random_hex(6), shop_name, account});
        const std::string token = new_push_token(*db, shop.integer(0, 0));
        Json answer{{"ok", true},
                    {"account", acc.text(0, 1)},
                    {"session", new_session(*db, account, "till", std::nullopt)},
                    {"shop", shop.text(0, 1)},
                    {"shop_name", shop_name},
                    {"push_token", token}};
        // The device is optional here; without a usable one the answer simply has no till number.
        if (const std::string device = text_of(req, "device"); plausible_device(device))
            answer["till"] = till_number(*db, account, device);
        return answer;
    });
}

// Serves both tills and the owner's page. The kind goes into the session and decides the rest: an
// owner session expires and brings no push token or till number, while a till session has no
// expiry.
Json CloudService::cloud_login(const Json& req, const std::string& address, const char* kind) {
    const std::string email = lowered(trimmed(text_of(req, "email")));
    const std::string password = text_of(req, "password");
    if (email.empty() || password.empty() || email.size() > 254 || password.size() > 1024)
        return fail(WRONG_SIGN_IN);
    auto db = m_pool.acquire();
    // Checked before the password: a guesser who reached the limit learns nothing more, right or wrong.
    if (failures(*db, "address", address, m_limits.window) >= m_limits.failures_per_address ||
        failures(*db, "account", email, m_limits.window) >= m_limits.failures_per_account)
        return fail("Too many wrong sign-ins. Try again in " + minutes_text(m_limits.window) + ".");
    // The left join keeps an account that has no shop; its shop id is then null, and the push
    // token below is skipped.
    auto acc = db->exec(
        "SELECT a.id, a.public_id, a.password_hash, a.shop_name, s.id, s.shop_code FROM accounts a "
        "LEFT JOIN shops s ON s.account_id = a.id WHERE a.email = $1",
        {email});
    bool right = false;
    if (acc.empty())
        waste_password_check(password);  // an unknown address takes as long as a wrong password
    else
        right = password_matches(acc.text(0, 2), password);
    if (!right) {
        // Counted twice on purpose: by address to slow one source trying many accounts, and by
        // account to slow many sources trying one.
        record_failure(*db, "address", address);
        record_failure(*db, "account", email);
        return fail(WRONG_SIGN_IN);
    }
    const long long account = acc.integer(0, 0);
    return db->transaction([&]() -> Json {
        // Only the account's count is cleared. The address keeps its count, so signing in to one
        // account does not win fresh guesses at others.
        db->exec("DELETE FROM sign_in_failures WHERE scope = 'account' AND key = $1", {email});
        const bool owner = std::string(kind) == "owner";
        Json answer{
            {"ok", true},
            {"account", acc.text(0, 1)},
            {"session", new_session(*db, account, kind, owner ? std::optional(m_limits.owner_session) : std::nullopt)},
            {"shop", acc.text(0, 5)},
            {"shop_name", acc.text(0, 3)}};
        // Each till gets a push token of its own, so signing one in never stops another's pushes.
        if (!owner && !acc.null(0, 4))
            answer["push_token"] = new_push_token(*db, acc.integer(0, 4));
        if (const std::string device = text_of(req, "device"); !owner && plausible_device(device)) {
            answer["till"] = till_number(*db, account, device);
            // Whether a till holding data of its own would merge into a shop that has data: it must choose.
            answer["has_data"] =
                db->exec(
                      "SELECT EXISTS (SELECT 1 FROM events WHERE account_id = $1) OR EXISTS (SELECT 1 FROM "
                      "backups b JOIN shops s ON s.id = b.shop_id WHERE s.account_id = $1)",
                      {account})
                    .text(0, 0) == "t";
        }
        return answer;
    });
}

Json CloudService::cloud_password(const Json& req, const std::string& address) {
    const std::string old_password = text_of(req, "old");
    const std::string new_password = text_of(req, "new");
    auto db = m_pool.acquire();
    // The session comes first, so the old password can be tried only by a till that is signed in.
    const Session s = till_session(*db, req);
    if (characters(new_password) < 6 || new_password.size() > 1024)
        return fail("The new password must be at least 6 characters.");
    auto acc = db->exec("SELECT email, password_hash FROM accounts WHERE id = $1", {s.account});
    const std::string email = acc.text(0, 0);
    // Uses the same scopes and limits as cloud_login, so wrong passwords given here and at sign-in
    // add up.
    if (failures(*db, "address", address, m_limits.window) >= m_limits.failures_per_address ||
        failures(*db, "account", email, m_limits.window) >= m_limits.failures_per_account)
        return fail("Too many wrong passwords. Try again in " + minutes_text(m_limits.window) + ".");
    if (!password_matches(acc.text(0, 1), old_password)) {
        record_failure(*db, "address", address);
        record_failure(*db, "account", email);
        return fail("The current password is wrong.");
    }
    db->exec("UPDATE accounts SET password_hash = $1 WHERE id = $2", {hash_password(new_password), s.account});
    return Json{{"ok", true}};
}

Json CloudService::cloud_logout(const Json& req) {
    auto db = m_pool.acquire();
    const Session s = till_session(*db, req);
    // Ends this one session; other tills of the account stay signed in.
    db->exec("DELETE FROM sessions WHERE id = $1", {s.id});
    return Json{{"ok", true}};
}

// Adds a till's events to the account's log. The batch is checked before anything is stored, so
// one bad id refuses the whole push and the till can send it again unchanged.
Json CloudService::cloud_push(const Json& req) {
    const std::string device = text_of(req, "device");
    if (device.empty() || device.size() > 128)
        return fail("bad request: device");
    auto events = req.find("events");
    if (events == req.end() || !events->is_array())
        return fail("bad request: events");
    if (static_cast<int>(events->size()) > m_limits.events_per_push)
        return fail("bad request: at most " + std::to_string(m_limits.events_per_push) + " events per push");
    for (const auto& e : *events) {
        // An entry that is not an object gets an empty id and fails the same test as a missing
        // one.
        const std::string id = e.is_object() ? text_of(e, "id") : std::string();
        if (id.empty() || id.size() > 64 ||
            !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; }))
            return fail("bad request: every event needs an id");
    }
    auto db = m_pool.acquire();
    const Session s = till_session(*db, req);
    const long long stored = db->transaction([&] {
        // One push of an account at a time: its events then take their sequence numbers in the order their
        // pushes commit, so a pull never sees a later number before an earlier one and skips it for good.
        db->exec("SELECT id FROM accounts WHERE id = $1 FOR UPDATE", {s.account});
        // Inserts the array in one statement. Events already stored meet the conflict and are
        // skipped: of 5 sent with 2 known, 3 are added and reported. A skipped row still uses up a
        // sequence number, so gaps in seq are normal and readers must compare, not count.
        auto added = db->exec(
            "INSERT INTO events (account_id, event_id, device, body) "
            "SELECT $1, e->>'id', $2, e::text FROM json_array_elements($3::json) AS e "
            "ON CONFLICT (account_id, event_id) DO NOTHING",
            {s.account, device, dump(*events)});
        db->exec(
            "INSERT INTO devices (account_id, device) VALUES ($1, $2) ON CONFLICT (account_id, device) "
            "DO UPDATE SET last_seen = now()",
            {s.account, device});
        return added.affected();
    });
    return Json{{"ok", true}, {"stored", stored}};
}

// Gives a till the events after the number it names in "since", up to events_per_pull at a time. A
// missing or non-integer "since" means 0, the start of the log, and a negative one is raised to 0.
Json CloudService::cloud_pull(const Json& req) {
    const std::string device = text_of(req, "device");
    if (device.empty() || device.size() > 128)
        return fail("bad request: device");
    long long since = 0;
    if (auto it = req.find("since"); it != req.end() && it->is_number_integer())
        since = std::max<long long>(0, it->get<long long>());
    // A till whose database was replaced by a copy asks for its own events too: those it pushed after the copy
    // was made are in no file it holds. The ids of what the copy already has keep any event from running twice.
    bool with_own = false;
    if (auto it = req.find("with_own"); it != req.end() && it->is_boolean())
        with_own = it->get<bool>();
    auto db = m_pool.acquire();
    const Session s = till_session(*db, req);
    // The till's own events are left out because it already has them, unless with_own asks for
    // them. The order matters: the answer's "last" is taken from the final row.
    auto rows = db->exec(
        "SELECT seq, body FROM events WHERE account_id = $1 AND seq > $2 AND (device <> $3 OR $5) "
        "ORDER BY seq LIMIT $4",
        {s.account, since, device, m_limits.events_per_pull, with_own ? "true" : "false"});
    // Records the number the till asked from, not the last one sent now, because this answer may
    // still be lost on the way.
    db->exec(
        "INSERT INTO devices (account_id, device, last_pulled) VALUES ($1, $2, $3) "
        "ON CONFLICT (account_id, device) DO UPDATE SET last_seen = now(), last_pulled = EXCLUDED.last_pulled",
        {s.account, device, since});
    // Starting "last" at since keeps the till's place when there is nothing new. With since 40 and
    // rows 43 and 47 it ends at 47, and the next pull asks for what comes after that.
    Json out{{"ok", true}, {"events", Json::array()}, {"last", since}};
    if (with_own)
        out["with_own"] = true;  // an older service leaves this out, and the till then knows it was not heard
    for (int i = 0; i < rows.size(); ++i) {
        out["events"].push_back(Json::parse(rows.text(i, 1)));
        out["last"] = rows.integer(i, 0);
    }
    return out;
}

// Keeps a shop's latest snapshot whole and also spreads its figures into one row per day, which
// owner_summary reads for its day list. The caller is known by shop code and push token, not by a
// session.
Json CloudService::dashboard_push(const Json& req) {
    auto snap = req.find("snapshot");
    if (snap == req.end() || !snap->is_object())
        return fail("bad request: snapshot");
    auto db = m_pool.acquire();
    const auto shop = shop_by_token(*db, text_of(req, "shop"), text_of(req, "token"));
    if (!shop)
        return fail(UNAUTHORIZED);
    // The day-by-day figures: today's from the snapshot itself, earlier days from its history, the last 62.
    Json days = Json::array();
    std::string today = text_of(*snap, "date");
    // A snapshot whose date is not a real day is still stored, but adds no row for today.
    if (real_day(today))
        days.push_back(Json{{"day", today},
                            {"sales", number_in(*snap, "sales_total")},
                            {"tx", static_cast<long long>(number_in(*snap, "tx_count"))},
                            {"profit", number_in(*snap, "profit")}});
    if (auto h = snap->find("history"); h != snap->end() && h->is_object()) {
        std::vector<std::string> keys;
        // Text comparison is enough because YYYY-MM-DD sorts in date order. The current day is
        // left out of the history since it was added above: the same day twice in one insert would
        // make PostgreSQL reject the statement, as ON CONFLICT DO UPDATE cannot touch a row twice.
        for (auto it = h->begin(); it != h->end(); ++it)
            if (it.key() != today && real_day(it.key()) && it.value().is_object() &&
                (today.empty() || it.key() < today))
                keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        // After sorting, the oldest days are at the front: with 70 keys the first 8 go and the
        // newest 62 stay.
        if (keys.size() > 62)
            keys.erase(keys.begin(), keys.end() - 62);
        for (const auto& k : keys) {
            const Json& d = (*h)[k];
            Json row{{"day", k}, {"sales", number_in(d, "sales")}, {"tx", static_cast<long long>(number_in(d, "tx"))}};
            // An unknown profit is kept as null, so it does not look like a day with a profit of
            // 0.
            row["profit"] = d.contains("profit") && d["profit"].is_number() ? Json(d["profit"]) : Json(nullptr);
            days.push_back(std::move(row));
        }
    }
    // One transaction, so the snapshot and the daily rows change together or not at all.
    db->transaction([&] {
        db->exec(
            "INSERT INTO snapshots (shop_id, snapshot) VALUES ($1, $2) ON CONFLICT (shop_id) "
            "DO UPDATE SET snapshot = EXCLUDED.snapshot, pushed_at = now()",
            {*shop, dump(*snap)});
        if (!days.empty())
            db->exec(
                "INSERT INTO snapshot_days (shop_id, day, sales, tx, profit) "
                "SELECT $1, (d->>'day')::date, (d->>'sales')::float8, (d->>'tx')::bigint, (d->>'profit')::float8 "
                "FROM json_array_elements($2::json) AS d ON CONFLICT (shop_id, day) DO UPDATE SET "
                "sales = EXCLUDED.sales, tx = EXCLUDED.tx, profit = EXCLUDED.profit, updated_at = now()",
                {*shop, dump(days)});
    });
    return Json{{"ok", true}};
}

void CloudService::backup_upload(const httplib::Request& req, const std::string& body, httplib::Response& res) {
    // Tested before a connection is taken, so a file of the wrong kind costs no database work.
    if (body.size() < SQLITE_HEADER.size() || std::string_view(body).substr(0, 16) != SQLITE_HEADER) {
        send_json(res, fail("That is not a database file."));
        return;
    }
    auto db = m_pool.acquire();
    const auto shop = shop_by_token(*db, query_value(req, "shop"), query_value(req, "token"));
    if (!shop) {
        send_json(res, fail(UNAUTHORIZED));
        return;
    }
    db->transaction([&] {
        db->exec("INSERT INTO backups (shop_id, size, data) VALUES ($1, $2, $3)",
                 {*shop, static_cast<long long>(body.size()), PgParam(body, true)});
        // Runs in the same transaction as the insert, so old copies go only if the new one is
        // stored. With backups_kept at 3 and ids 4, 5 and 6 present, adding 7 removes 4.
        db->exec(
            "DELETE FROM backups WHERE shop_id = $1 AND id NOT IN "
            "(SELECT id FROM backups WHERE shop_id = $1 ORDER BY id DESC LIMIT $2)",
            {*shop, m_limits.backups_kept});
    });
    send_json(res, Json{{"ok", true}, {"bytes", body.size()}});
}

// Success here is the raw file and not JSON, so refusals need a status of their own for the till
// to tell them apart.
void CloudService::backup_latest(const httplib::Request& req, httplib::Response& res) {
    auto db = m_pool.acquire();
    const auto shop = shop_by_token(*db, query_value(req, "shop"), query_value(req, "token"));
    if (!shop) {
        send_json(res, fail(UNAUTHORIZED), 401);
        return;
    }
    auto rows = db->exec("SELECT data FROM backups WHERE shop_id = $1 ORDER BY id DESC LIMIT 1", {*shop}, true);
    if (rows.empty()) {
        send_json(res, fail("No backup yet."), 404);
        return;
    }
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(rows.text(0, 0), "application/octet-stream");
}

void CloudService::version(httplib::Response& res) {
    auto db = m_pool.acquire();
    auto rows = db->exec("SELECT key, value FROM service_info WHERE key IN ('latest_version', 'release_notes')");
    // Both keys start out empty, so the answer has the same shape even if a row is missing.
    Json out{{"version", ""}, {"notes", ""}};
    for (int i = 0; i < rows.size(); ++i)
        out[rows.text(i, 0) == "latest_version" ? "version" : "notes"] = rows.text(i, 1);
    send_json(res, out);
}

void CloudService::owner_summary(const httplib::Request& req, httplib::Response& res) {
    auto db = m_pool.acquire();
    auto s = find_session(*db, bearer(req), "owner", std::nullopt);
    if (!s) {
        send_json(res, fail(UNAUTHORIZED), 401);
        return;
    }
    // The left join lets a shop that has not pushed yet be answered, with snapshot and pushed_at
    // as null.
    auto shop = db->exec(
        "SELECT s.id, s.name, s.shop_code, sn.snapshot, "
        "to_char(sn.pushed_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') "
        "FROM shops s LEFT JOIN snapshots sn ON sn.shop_id = s.id WHERE s.account_id = $1",
        {s->account});
    if (shop.empty()) {
        send_json(res, fail("This account has no shop."), 404);
        return;
    }
    Json out{{"ok", true}, {"shop_name", shop.text(0, 1)}, {"shop", shop.text(0, 2)}};
    out["snapshot"] = shop.null(0, 3) ? Json(nullptr) : Json::parse(shop.text(0, 3));
    out["pushed_at"] = shop.null(0, 4) ? Json(nullptr) : Json(shop.text(0, 4));
    // The 30 days up to the shop's own latest day (its clock, not the service's), days without sales as 0.
    std::string last = out["snapshot"].is_object() ? text_of(out["snapshot"], "date") : std::string();
    // An empty day is passed as a null parameter below, and the query then falls back to the
    // database's current date.
    if (!real_day(last))
        last.clear();
    // The series includes both ends, hence 29 and not 30: with 2024-03-30 as the last day it runs
    // from 2024-03-01, which is 30 days. Missing sales and counts become 0, but a missing profit
    // stays null.
    auto days = db->exec(
        "SELECT to_char(g.day, 'YYYY-MM-DD'), COALESCE(d.sales, 0), COALESCE(d.tx, 0), d.profit "
        "FROM generate_series(COALESCE($2::date, current_date) - 29, COALESCE($2::date, current_date), "
        "interval '1 day') AS g(day) "
        "LEFT JOIN snapshot_days d ON d.shop_id = $1 AND d.day = g.day::date ORDER BY g.day",
        {shop.integer(0, 0), last.empty() ? PgParam(std::nullopt) : PgParam(last)});
    Json list = Json::array();
    for (int i = 0; i < days.size(); ++i)
        list.push_back(Json{{"day", days.text(i, 0)},
                            {"sales", days.number(i, 1)},
                            {"tx", days.integer(i, 2)},
                            {"profit", days.null(i, 3) ? Json(nullptr) : Json(days.number(i, 3))}});
    out["days"] = std::move(list);
    send_json(res, out);
}

void CloudService::owner_logout(const httplib::Request& req, httplib::Response& res) {
    auto db = m_pool.acquire();
    // A session that is unknown or already ended is not an error, so signing out twice gives the
    // same answer.
    if (auto s = find_session(*db, bearer(req), "owner", std::nullopt))
        db->exec("DELETE FROM sessions WHERE id = $1", {s->id});
    send_json(res, Json{{"ok", true}});
}

Json CloudService::handle_json(const std::string& path, const std::string& body, const std::string& address) {
    // Must run before the parser, which would otherwise build the deeply nested value first.
    if (nested_too_deep(body))
        return fail("bad request: nested too deep");
    Json req;
    try {
        req = Json::parse(body);
    } catch (const Json::exception&) {
        return fail("bad request");
    }
    if (!req.is_object())
        return fail("bad request");
    try {
        if (path == "/api/push")
            return dashboard_push(req);
        if (path == "/api/cloud/register")
            return cloud_register(req, address);
        if (path == "/api/cloud/login")
            return cloud_login(req, address, "till");
        if (path == "/api/cloud/password")
            return cloud_password(req, address);
        if (path == "/api/cloud/logout")
            return cloud_logout(req);
        if (path == "/api/cloud/push")
            return cloud_push(req);
        if (path == "/api/cloud/pull")
            return cloud_pull(req);
        if (path == "/api/owner/login")
            return cloud_login(req, address, "owner");
        // Thrown because a returned fail goes out with status 200, and this answer needs 404.
        throw Refusal("unknown path", 404);
    } catch (const Refusal&) {
        throw;
    } catch (const Json::exception&) {
        // A value that cannot be read as the expected type is the sender's mistake. Other
        // exceptions pass on to attach, which answers them with 503.
        return fail("bad request");
    }
}

// The handlers keep a pointer to this object, so it must outlive the server they are registered
// on.
void CloudService::attach(httplib::Server& http) {
    // The library has one limit for all paths, so it is set to the backup's; the cap for JSON
    // paths is applied in the two checks below.
    http.set_payload_max_length(m_limits.backup_bytes);
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Refused before the body is read: an announced body over the path's limit is never held.
        const std::string length = req.get_header_value("Content-Length");
        // A body sent in chunks announces no length. It passes here and is measured while it is
        // read.
        if (length.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        unsigned long long announced = 0;
        const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), announced);
        const std::size_t cap = req.path == "/api/backup" ? m_limits.backup_bytes : m_limits.json_bytes;
        // A length that is too big for the number type, or has other characters in it, is refused
        // like one over the cap.
        if (ec != std::errc() || end != length.data() + length.size() || announced > cap) {
            send_json(res, fail("The request is too large."), 413);
            // The body was not read, so on a connection kept open its bytes would be taken for the
            // next request.
            LanHttpServer::close_after_answer();
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Every handler's failures: the tills see a refusal or a short outage, never a dropped connection.
    auto guarded = [](httplib::Response& res, const std::function<void()>& work) {
        try {
            work();
        } catch (const Refusal& r) {
            send_json(res, fail(r.what()), r.status);
        } catch (const std::exception& e) {
            // The details go to the service's own log; the caller gets a general message.
            std::cerr << "tarvelo-cloud: " << e.what() << std::endl;
            send_json(res, fail("The service is unavailable right now. Try again shortly."), 503);
        }
    };

    http.Post(".*", [this, guarded](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        const bool is_backup = req.path == "/api/backup";
        const std::size_t cap = is_backup ? m_limits.backup_bytes : m_limits.json_bytes;
        std::string body;
        bool too_large = false;
        const bool whole = reader([&](const char* data, std::size_t n) {
            // Tested before appending, so the held body does not grow past the cap. Returning
            // false ends the reading, and too_large then tells this case from a broken connection.
            if (body.size() + n > cap) {
                too_large = true;
                return false;
            }
            body.append(data, n);
            return true;
        });
        if (!whole) {
            LanHttpServer::close_after_answer();
            send_json(res, fail(too_large ? "The request is too large." : "bad request: the body did not arrive whole"),
                      too_large ? 413 : 400);
            return;
        }
        // Handled inside guarded, since these calls use the database and may throw.
        guarded(res, [&] {
            if (is_backup)
                backup_upload(req, body, res);
            else if (req.path == "/api/owner/logout")
                owner_logout(req, res);
            else
                send_json(res, handle_json(req.path, body, req.remote_addr));
        });
    });
    // The page, its script and its style are built into the program and use no database, so they
    // are sent without guarded.
    http.Get("/", [](const httplib::Request&, httplib::Response& res) {
        page_headers(res);
        res.set_content(std::string(OWNER_PAGE_HTML), "text/html; charset=utf-8");
    });
    http.Get("/app.js", [](const httplib::Request&, httplib::Response& res) {
        page_headers(res);
        res.set_content(std::string(OWNER_PAGE_JS), "text/javascript; charset=utf-8");
    });
    http.Get("/app.css", [](const httplib::Request&, httplib::Response& res) {
        page_headers(res);
        res.set_content(std::string(OWNER_PAGE_CSS), "text/css; charset=utf-8");
    });
    http.Get("/api/version",
             [this, guarded](const httplib::Request&, httplib::Response& res) { guarded(res, [&] { version(res); }); });
    http.Get("/api/backup/latest", [this, guarded](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] { backup_latest(req, res); });
    });
    http.Get("/api/owner/summary", [this, guarded](const httplib::Request& req, httplib::Response& res) {
        guarded(res, [&] { owner_summary(req, res); });
    });
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 404) {
            send_json(res, fail("not found"), 404);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }));
}

}  // namespace tarvelo::cloud
