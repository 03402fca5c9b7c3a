/*
 * Lists, creates, changes and deletes rows of the users table, refusing by UserError before
 * anything is written. Changes to an account look it up through existing first, so an unknown name
 * is refused instead of updating no row. The rules about the last Admin all rest on
 * active_admin_count, read from the database at the moment of the check.
 */
#include "accounts/accounts.h"

#include <algorithm>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "foundation/trades.h"
#include "foundation/users.h"

namespace tarvelo {

namespace {

Row existing(std::string_view username) {
    auto row = find_account(username);
    if (!row)
        throw UserError("Select a user in the table first.");
    return *row;
}

void check_role(std::string_view role) {
    if (std::find(ROLES.begin(), ROLES.end(), role) == ROLES.end())
        throw UserError("Unknown role: " + std::string(role));
}

void check_new_password(std::string_view password, std::string_view confirm) {
    if (password.size() < MIN_PASSWORD_LENGTH)
        throw UserError("Password must be at least 6 characters.");
    if (password != confirm)
        throw UserError("Passwords do not match.");
}

}  // namespace

std::vector<Row> list_accounts() {
    return q("SELECT username, full_name, role, active FROM users ORDER BY role, username");
}

std::optional<Row> find_account(std::string_view username) {
    return q1("SELECT * FROM users WHERE username = ?", {username});
}

int active_admin_count() {
    // COUNT without GROUP BY yields one row even for an empty table, so the result is used without
    // a test.
    return static_cast<int>(q1("SELECT COUNT(*) AS n FROM users WHERE role = 'Admin' AND active = 1")->integer("n"));
}

void create_account(std::string_view username, std::string_view full_name, std::string_view role,
                    std::string_view password, std::string_view confirm) {
    // Only the username is trimmed. A name of nothing but spaces is refused as empty, while spaces
    // in a password are kept.
    const std::string name = trim(username);
    if (name.empty() || password.empty())
        throw UserError("Username and password are required.");
    check_new_password(password, confirm);
    check_role(role);
    // Letter case is ignored here, so "ann" is refused once "Ann" exists, though find_account
    // compares the name as given.
    if (q1("SELECT 1 FROM users WHERE lower(username) = lower(?)", {name}))
        throw UserError("Username '" + name + "' is already taken.");
    ex("INSERT INTO users (username, password_hash, full_name, role, active, created_at) VALUES (?, ?, ?, ?, 1, ?)",
       {name, hash_pw(password), full_name, role, now_iso()});
}

void set_account_role(std::string_view username, std::string_view role) {
    check_role(role);
    Row row = existing(username);
    // Giving an Admin the Admin role again passes even for the last one, since nothing is lost.
    // With two active Admins the count is 2 and one may be demoted; the next attempt finds 1 and
    // is refused.
    if (row.text("role") == "Admin" && role != "Admin" && active_admin_count() <= 1)
        throw UserError("Cannot demote the last active Admin.");
    ex("UPDATE users SET role = ? WHERE username = ?", {role, username});
}

void change_account_password(std::string_view username, std::string_view password, std::string_view confirm) {
    // Called only for its refusal: the row itself is not needed.
    existing(username);
    check_new_password(password, confirm);
    set_password(username, password);
}

void toggle_account_active(std::string_view username, std::string_view signed_in_username) {
    Row row = existing(username);
    const bool active = row.integer("active") == 1;
    // Both refusals apply only to switching off; switching an account back on passes them.
    if (active && row.text("role") == "Admin" && active_admin_count() <= 1)
        throw UserError("Cannot deactivate the last active Admin.");
    if (active && username == signed_in_username)
        throw UserError("You cannot deactivate your own account while signed in.");
    ex("UPDATE users SET active = ? WHERE username = ?", {active ? 0 : 1, username});
}

void check_account_deletable(std::string_view username, std::string_view signed_in_username) {
    Row row = existing(username);
    // Tested before the signed-in rule, so a sole Admin deleting their own account sees this
    // message.
    if (row.text("role") == "Admin" && active_admin_count() <= 1)
        throw UserError("Cannot delete the last active Admin.");
    if (username == signed_in_username)
        throw UserError("You cannot delete your own account while signed in.");
}

void delete_account(std::string_view username, std::string_view signed_in_username) {
    // Checked again even if a screen has already asked, because accounts may have changed while
    // the question was open.
    check_account_deletable(username, signed_in_username);
    ex("DELETE FROM users WHERE username = ?", {username});
}

}  // namespace tarvelo
