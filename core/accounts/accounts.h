#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "foundation/value.h"

namespace tarvelo {

// The accounts an administrator manages. Every rule here keeps the business from locking itself out:
// the last active Admin can be neither demoted, nor switched off, nor deleted, and nobody switches off or
// deletes the account they are signed in with. Each refusal is a UserError with the text to show.

// All accounts, ORDER BY role, username.
std::vector<Row> list_accounts();
// The account as it is now, or none.
std::optional<Row> find_account(std::string_view username);
int active_admin_count();

void create_account(std::string_view username, std::string_view full_name, std::string_view role,
                    std::string_view password, std::string_view confirm);
void set_account_role(std::string_view username, std::string_view role);
void change_account_password(std::string_view username, std::string_view password, std::string_view confirm);
void toggle_account_active(std::string_view username, std::string_view signed_in_username);
// Refuses as delete_account would, without deleting; lets a screen ask before the deed.
void check_account_deletable(std::string_view username, std::string_view signed_in_username);
void delete_account(std::string_view username, std::string_view signed_in_username);

}  // namespace tarvelo
