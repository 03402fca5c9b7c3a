#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.h"

namespace tarvelo {

// The signed-in person as the screens keep them.
struct User {
    std::string username;
    std::string full_name;
    std::string role;  // Admin, Manager or Cashier
};

// Argon2id in libsodium's standard string form, salted. Serves passwords.
std::string hash_pw(std::string_view password);
// Checks a password against a stored hash: Argon2id, or the 64 hex digits of SHA-256 that older versions wrote.
bool check_pw(std::string_view password, std::string_view stored);
bool is_legacy_hash(std::string_view stored);
std::string sha256_hex(std::string_view text);

// A PIN is hashed with this fixed prefix so it never matches a password made of the same digits.
inline constexpr std::string_view PIN_PREFIX = "pin:";
std::string hash_pin(std::string_view digits);
bool check_pin(std::string_view digits, std::string_view stored);

// Throw UserError("Too many wrong attempts - try again in %d seconds.") while the account is locked out.
std::optional<User> verify_login(std::string_view username, std::string_view password);
std::optional<User> verify_manager(std::string_view username, std::string_view password);

void set_pin(std::string_view username, std::string_view pin);  // "PIN must be 4-6 digits."
std::optional<Row> verify_pin(std::string_view username, std::string_view pin);
void remember_last_user(std::string_view username);
std::optional<Row> quick_unlock_user();
std::optional<Row> unlock_with_pin(std::string_view pin);

// Stores a new password for an account; false when there is no such account.
// Refuses fewer than 6 characters with "Password must be at least 6 characters."
bool set_password(std::string_view username, std::string_view password);
inline constexpr std::size_t MIN_PASSWORD_LENGTH = 6;

// The first administrator's password: TARVELO_ADMIN_PASSWORD when set, else the documented default.
inline constexpr std::string_view DEFAULT_ADMIN_PASSWORD = "admin123";
std::string initial_admin_password();
// True while the account still signs in with the built-in default password, so sign-in can ask for a new one.
bool has_default_password(std::string_view username);

// Wrong passwords and PINs: after this many in a row an account waits, 30 s at first, doubling each time.
inline constexpr int LOCKOUT_AFTER_FAILURES = 5;
inline constexpr int LOCKOUT_FIRST_SECONDS = 30;
void reset_login_failures();

void log_audit(std::string_view username, std::string_view action, std::string_view details = "");
std::vector<Row> audit_entries(int limit = 300);

}  // namespace tarvelo
