/*
 * Hashes and checks passwords and PINs, limits repeated wrong tries, and writes the audit log. A
 * sign-in first refuses a locked key, then reads the active account, verifies the secret, and
 * records a failure or a success; a good one also replaces an old SHA-256 hash with Argon2id.
 * Passwords and named PINs count against one key per account, the shared PIN pad against its own.
 * The counts sit in memory behind a mutex, the accounts in the users table.
 */
#include "foundation/users.h"
#include "foundation/users_detail.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/text.h"

namespace tarvelo {
namespace {

// A PIN pad must answer at once even when it tries every account of the till, so PIN hashes use a light
// Argon2id setting; passwords use libsodium's interactive one.
constexpr unsigned long long PIN_OPSLIMIT = 2;
constexpr std::size_t PIN_MEMLIMIT = 256 * 1024;

// Runs before each use of libsodium here. If sodium_init fails, the exception leaves the once_flag
// unset, so the next call tries again.
void ensure_sodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium could not be initialised");
    });
}

// The result carries its random salt and both limits, so the same secret gives a different string
// each time and verifying needs nothing but that string.
std::string argon2id(std::string_view secret, unsigned long long ops, std::size_t mem) {
    ensure_sodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool argon2_verify(std::string_view secret, std::string_view stored) {
    ensure_sodium();
    // libsodium reads the stored hash up to a null byte, which a string_view does not promise.
    std::string s(stored);
    return crypto_pwhash_str_verify(s.c_str(), secret.data(), secret.size()) == 0;
}

// Call only after is_legacy_hash: the comparison reads 64 bytes of the stored text and would run
// past the end of a shorter one. Lowering the case lets hashes stored with capital digits match
// the output of sha256_hex.
bool legacy_matches(std::string_view secret, std::string_view stored) {
    std::string want(stored);
    std::transform(want.begin(), want.end(), want.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string got = sha256_hex(secret);
    ensure_sodium();
    return sodium_memcmp(want.data(), got.data(), got.size()) == 0;
}

bool is_pin_shape(std::string_view pin) {
    return pin.size() >= 4 && pin.size() <= 6 &&
           std::all_of(pin.begin(), pin.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// --- lockout after repeated wrong passwords or PINs -------------------------------------------------------

struct Attempts {
    // Counts failures in a row; the end of a lockout does not reset it, so the next wrong try
    // locks again for longer.
    int failures = 0;
    SteadyClock::time_point locked_until{};  // steady: setting the date back must not stretch a lockout
};

std::mutex g_attempts_mutex;
std::map<std::string, Attempts, std::less<>> g_attempts;

// The shared PIN pad of a till names no account, so its failures count on a key of their own.
const std::string PIN_PAD_KEY = "\x01pin-pad";

void refuse_if_locked(const std::string& key) {
    std::lock_guard lock(g_attempts_mutex);
    auto it = g_attempts.find(key);
    if (it == g_attempts.end())
        return;
    auto left = it->second.locked_until - steady_now();
    if (left <= SteadyClock::duration::zero())
        return;
    // Rounded up, so that 0.2 seconds left reads as 1 and not as 0.
    const auto secs = static_cast<long long>(std::ceil(std::chrono::duration<double>(left).count()));
    char msg[96];
    std::snprintf(msg, sizeof msg, "Too many wrong attempts - try again in %lld seconds.", secs);
    throw UserError(msg);
}

void record_failure(const std::string& key) {
    std::lock_guard lock(g_attempts_mutex);
    Attempts& a = g_attempts[key];
    ++a.failures;
    if (a.failures >= LOCKOUT_AFTER_FAILURES) {
        // The 5th failure locks for 30 s, the 6th for 60 s, the 7th for 120 s. The cap of 12
        // doublings, reached at the 17th, holds the wait at 122880 s and keeps the shift in range.
        const int doublings = std::min(a.failures - LOCKOUT_AFTER_FAILURES, 12);
        a.locked_until =
            steady_now() + std::chrono::seconds(static_cast<long long>(LOCKOUT_FIRST_SECONDS) << doublings);
    }
}

void record_success(const std::string& key) {
    std::lock_guard lock(g_attempts_mutex);
    g_attempts.erase(key);
}

// The prefix keeps a user name from ever equalling PIN_PAD_KEY.
std::string account_key(std::string_view username) {
    return "user:" + std::string(username);
}

// Keeps the time of a sign-in for an unknown name close to that of a known one.
void spend_like_a_check(std::string_view password) {
    // Hashed once with the password setting, so that verifying against it costs as much as for a
    // stored Argon2id password.
    static const std::string dummy = hash_pw("tarvelo-no-such-account");
    argon2_verify(password, dummy);
}

User user_of(const Row& row) {
    return User{row.text("username"), row.text("full_name"), row.text("role")};
}

// Throws while the account is locked, before any hash is computed. An unknown or inactive name
// counts as a failure like a wrong password, with the same empty result and the same lockout.
std::optional<Row> check_password_of(std::string_view username, std::string_view password) {
    const std::string key = account_key(username);
    refuse_if_locked(key);
    auto row = q1("SELECT * FROM users WHERE username = ? AND active = 1", {username});
    if (!row) {
        spend_like_a_check(password);
        record_failure(key);
        return std::nullopt;
    }
    const std::string stored = row->text("password_hash");
    if (!check_pw(password, stored)) {
        record_failure(key);
        return std::nullopt;
    }
    record_success(key);
    if (is_legacy_hash(stored)) {
        // Files from older versions keep working; the bare SHA-256 is replaced on this first good sign-in.
        try {
            // Only a password just proved right may be hashed anew. A failed write is ignored: the
            // sign-in still succeeds and the old hash stays for the next try. The returned row was
            // read earlier and still holds the old hash.
            ex("UPDATE users SET password_hash = ? WHERE id = ?", {hash_pw(password), (*row)["id"]});
        } catch (const DbError&) {
        }
    }
    return row;
}

void upgrade_legacy_pin(const Row& row, std::string_view digits) {
    if (!is_legacy_hash(row.text("pin")))
        return;
    try {
        ex("UPDATE users SET pin = ? WHERE id = ?", {hash_pin(digits), row["id"]});
    } catch (const DbError&) {
    }
}

}  // namespace

std::string sha256_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    // High half first: the byte 0x3F becomes "3f", and the 32 bytes give 64 digits.
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0xF]);
    }
    return out;
}

// Goes by shape alone. An Argon2id string starts with "$", which is no hex digit, so the two forms
// cannot be confused.
bool is_legacy_hash(std::string_view stored) {
    return stored.size() == 64 &&
           std::all_of(stored.begin(), stored.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string hash_pw(std::string_view password) {
    return argon2id(password, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
}

bool check_pw(std::string_view password, std::string_view stored) {
    if (stored.empty())
        return false;
    if (is_legacy_hash(stored))
        return legacy_matches(password, stored);
    return argon2_verify(password, stored);
}

std::string hash_pin(std::string_view digits) {
    return argon2id(std::string(PIN_PREFIX) + std::string(digits), PIN_OPSLIMIT, PIN_MEMLIMIT);
}

// Must build the same prefixed text as hash_pin: "1234" is checked as "pin:1234", in both hash
// forms.
bool check_pin(std::string_view digits, std::string_view stored) {
    if (stored.empty())
        return false;
    const std::string salted = std::string(PIN_PREFIX) + std::string(digits);
    if (is_legacy_hash(stored))
        return legacy_matches(salted, stored);
    return argon2_verify(salted, stored);
}

std::optional<User> verify_login(std::string_view username, std::string_view password) {
    auto row = check_password_of(username, password);
    if (!row)
        return std::nullopt;
    return user_of(*row);
}

// A cashier's right password gives the same empty result as a wrong one, but clears the failures,
// since check_password_of records success before the role is looked at.
std::optional<User> verify_manager(std::string_view username, std::string_view password) {
    auto row = check_password_of(username, password);
    if (!row)
        return std::nullopt;
    const std::string role = row->text("role");
    if (role != "Admin" && role != "Manager")
        return std::nullopt;
    return user_of(*row);
}

void set_pin(std::string_view username, std::string_view pin) {
    const std::string digits = trim(pin);
    if (!is_pin_shape(digits))
        throw UserError("PIN must be 4-6 digits.");
    ex("UPDATE users SET pin = ? WHERE username = ?", {hash_pin(digits), username});
}

// Shares its failure count with passwords, so three wrong passwords and two wrong PINs in a row
// lock the account.
std::optional<Row> verify_pin(std::string_view username, std::string_view pin) {
    const std::string key = account_key(username);
    refuse_if_locked(key);
    const std::string digits = trim(pin);
    auto row =
        q1("SELECT * FROM users WHERE username = ? AND active = 1 AND pin IS NOT NULL AND pin != ''", {username});
    if (!row || !check_pin(digits, row->text("pin"))) {
        record_failure(key);
        return std::nullopt;
    }
    record_success(key);
    upgrade_legacy_pin(*row, digits);
    return row;
}

void remember_last_user(std::string_view username) {
    set_setting("last_user", std::string(username));
}

std::optional<Row> quick_unlock_user() {
    const std::string last = get_setting("last_user", "");
    if (last.empty())
        return std::nullopt;
    return q1("SELECT * FROM users WHERE username = ? AND active = 1 AND pin IS NOT NULL AND pin != ''", {last});
}

// A malformed PIN returns before the lock check and is not counted.
std::optional<Row> unlock_with_pin(std::string_view pin) {
    const std::string digits = trim(pin);
    if (!is_pin_shape(digits))
        return std::nullopt;
    refuse_if_locked(PIN_PAD_KEY);

    // The last user is tried first: a match there saves going through the other accounts, and
    // settles who is meant when two share a PIN. Otherwise the lowest id wins.
    auto found = [&]() -> std::optional<Row> {
        const std::string last = get_setting("last_user", "");
        if (!last.empty()) {
            auto row =
                q1("SELECT * FROM users WHERE username = ? AND active = 1 AND pin IS NOT NULL AND pin != ''", {last});
            if (row && check_pin(digits, row->text("pin")))
                return row;
        }
        for (auto& row : q("SELECT * FROM users WHERE active = 1 AND pin IS NOT NULL AND pin != '' ORDER BY id"))
            if (check_pin(digits, row.text("pin")))
                return std::move(row);
        return std::nullopt;
    }();

    if (!found) {
        record_failure(PIN_PAD_KEY);
        return std::nullopt;
    }
    record_success(PIN_PAD_KEY);
    // The PIN was right for this account as well, so its own failures are cleared too.
    record_success(account_key(found->text("username")));
    upgrade_legacy_pin(*found, digits);
    return found;
}

bool set_password(std::string_view username, std::string_view password) {
    if (password.size() < MIN_PASSWORD_LENGTH)
        throw UserError("Password must be at least 6 characters.");
    if (!q1("SELECT id FROM users WHERE username = ?", {username}))
        return false;
    ex("UPDATE users SET password_hash = ? WHERE username = ?", {hash_pw(password), username});
    // Lifts a lockout so the new password can be used at once.
    record_success(account_key(username));
    return true;
}

std::string hash_initial_admin_password() {
    const std::string password = initial_admin_password();
    if (password == DEFAULT_ADMIN_PASSWORD)
        return argon2id(password, PIN_OPSLIMIT, PIN_MEMLIMIT);
    return hash_pw(password);
}

std::string initial_admin_password() {
    const char* v = std::getenv("TARVELO_ADMIN_PASSWORD");
    // A variable that is set but empty counts as unset.
    return (v && *v) ? std::string(v) : std::string(DEFAULT_ADMIN_PASSWORD);
}

// Calls check_pw directly, so neither outcome touches the failure counts.
bool has_default_password(std::string_view username) {
    auto row = q1("SELECT password_hash FROM users WHERE username = ?", {username});
    return row && check_pw(DEFAULT_ADMIN_PASSWORD, row->text("password_hash"));
}

void reset_login_failures() {
    std::lock_guard lock(g_attempts_mutex);
    g_attempts.clear();
}

void log_audit(std::string_view username, std::string_view action, std::string_view details) {
    ex("INSERT INTO audit_log (ts, username, action, details) VALUES (?, ?, ?, ?)",
       {now_iso(), username.empty() ? std::string_view("-") : username, action, details});
}

// Newest first, by id rather than by the ts text.
std::vector<Row> audit_entries(int limit) {
    return q("SELECT * FROM audit_log ORDER BY id DESC LIMIT ?", {limit});
}

}  // namespace tarvelo
