/*
 * Checks the rules for user accounts: what creation refuses, how accounts are listed, and which
 * changes of role, state or password are turned down. The tests call the account functions
 * directly on a fresh database that already holds one active Admin named "admin". Refusals arrive
 * as UserError and are compared by their exact text, so rewording a message means changing it here
 * as well.
 */
#include "accounts/accounts.h"

#include <gtest/gtest.h>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/users.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

class Accounts : public testing::InitDbTest {
protected:
    // Goes through create_account(), so the name and password must pass its rules. The inactive
    // state is written straight to the table, past the checks that toggle_account_active() makes.
    void add(const std::string& name, const std::string& role, bool active = true) {
        create_account(name, name + " Full", role, "secret1", "secret1");
        if (!active)
            ex("UPDATE users SET active = 0 WHERE username = ?", {name});
    }
    // The lookup is dereferenced unchecked, here and in active(), so the account must exist.
    std::string role_of(const std::string& name) { return find_account(name)->text("role"); }
    bool active(const std::string& name) { return find_account(name)->integer("active") == 1; }
};

// Turns an outcome into text: the message of a UserError, or an empty string when the action went
// through. Any other exception passes on and fails the test.
std::string refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const UserError& e) {
        return e.what();
    }
    return "";
}

TEST_F(Accounts, CreateRefusals) {
    // The confirmation is compared only for passwords that are long enough, and 12345 falls one
    // character short of six. The last two rows show that a name is trimmed and matched without
    // regard to case, while the message repeats it as typed, less the outer spaces: " ADMIN " is
    // reported as 'ADMIN'.
    struct Case {
        const char* name;
        const char* password;
        const char* confirm;
        const char* message;
    } cases[] = {
        {"", "secret1", "secret1", "Username and password are required."},
        {"   ", "secret1", "secret1", "Username and password are required."},
        {"amina", "", "", "Username and password are required."},
        {"amina", "12345", "12345", "Password must be at least 6 characters."},
        {"amina", "secret1", "secret2", "Passwords do not match."},
        {"Admin", "secret1", "secret1", "Username 'Admin' is already taken."},
        {" ADMIN ", "secret1", "secret1", "Username 'ADMIN' is already taken."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal([&] { create_account(c.name, "", "Cashier", c.password, c.confirm); }), c.message) << c.name;
    // Only the "admin" account the database began with is left, so none of the refused calls
    // stored anything.
    EXPECT_EQ(list_accounts().size(), 1u);
}

TEST_F(Accounts, CreatedAccountSignsInAndListsByRoleThenName) {
    // Stored as "zed" without the spaces, which the sign-in below relies on. The three accounts
    // are created out of order, so the expected list cannot come from the order of creation.
    create_account("  zed ", "Zed Z", "Cashier", "secret1", "secret1");
    add("bob", "Manager");
    add("amy", "Cashier");
    EXPECT_TRUE(verify_login("zed", "secret1"));
    std::vector<std::string> order;
    for (const auto& r : list_accounts())
        order.push_back(r.text("role") + ":" + r.text("username"));
    // Roles sort by their text, not by rank, which puts Cashier before Manager.
    EXPECT_EQ(order, (std::vector<std::string>{"Admin:admin", "Cashier:amy", "Cashier:zed", "Manager:bob"}));
}

TEST_F(Accounts, TheLastActiveAdminStays) {
    // The second argument of the other two calls is the user who is signed in. "someone" keeps the
    // rule about one's own account from answering in place of the last-Admin rule.
    EXPECT_EQ(refusal([] { set_account_role("admin", "Manager"); }), "Cannot demote the last active Admin.");
    EXPECT_EQ(refusal([] { toggle_account_active("admin", "someone"); }), "Cannot deactivate the last active Admin.");
    EXPECT_EQ(refusal([] { delete_account("admin", "someone"); }), "Cannot delete the last active Admin.");
    EXPECT_EQ(role_of("admin"), "Admin");
    EXPECT_TRUE(active("admin"));

    // An inactive second Admin does not count: it can be switched on, but not deleted or demoted.
    add("root2", "Admin", false);
    // Only "admin" is active at this point, and a count of one is enough to refuse, even though
    // root2 is not the active one.
    EXPECT_EQ(refusal([] { set_account_role("root2", "Cashier"); }), "Cannot demote the last active Admin.");
    EXPECT_EQ(refusal([] { delete_account("root2", "admin"); }), "Cannot delete the last active Admin.");
    EXPECT_EQ(refusal([] { toggle_account_active("root2", "admin"); }), "");
    EXPECT_TRUE(active("root2"));

    // With two active Admins each of the three is allowed.
    EXPECT_EQ(refusal([] { set_account_role("root2", "Manager"); }), "");
    // Puts the role back, so that the steps after it again act on one of two active Admins.
    EXPECT_EQ(refusal([] { set_account_role("root2", "Admin"); }), "");
    // Off and on again: root2 has to be active when the deletion below is tried, or the last-Admin
    // rule would refuse it.
    EXPECT_EQ(refusal([] { toggle_account_active("root2", "admin"); }), "");
    EXPECT_EQ(refusal([] { toggle_account_active("root2", "admin"); }), "");
    EXPECT_EQ(refusal([] { delete_account("root2", "admin"); }), "");
    EXPECT_FALSE(find_account("root2"));
}

TEST_F(Accounts, NobodySwitchesOffOrDeletesThemselves) {
    // With a second active Admin the last-Admin rule has nothing to object to, so the messages
    // below can come only from the rule about one's own account.
    add("root2", "Admin");
    add("cash", "Cashier");
    EXPECT_EQ(refusal([] { toggle_account_active("admin", "admin"); }),
              "You cannot deactivate your own account while signed in.");
    EXPECT_EQ(refusal([] { delete_account("admin", "admin"); }), "You cannot delete your own account while signed in.");
    EXPECT_EQ(refusal([] { check_account_deletable("cash", "cash"); }),
              "You cannot delete your own account while signed in.");
    EXPECT_TRUE(active("admin"));
    // The same account goes without complaint when another user asks, so the refusal depends on
    // who is signed in.
    EXPECT_EQ(refusal([] { delete_account("cash", "admin"); }), "");
}

TEST_F(Accounts, PasswordChangeRulesAndMissingAccounts) {
    add("cash", "Cashier");
    EXPECT_EQ(refusal([] { change_account_password("cash", "12345", "12345"); }),
              "Password must be at least 6 characters.");
    EXPECT_EQ(refusal([] { change_account_password("cash", "abcdef", "abcdeg"); }), "Passwords do not match.");
    EXPECT_EQ(refusal([] { change_account_password("cash", "abcdef", "abcdef"); }), "");
    // Signing in with the new password shows that the change was stored, beyond raising no error.
    EXPECT_TRUE(verify_login("cash", "abcdef"));
    EXPECT_EQ(refusal([] { set_account_role("ghost", "Admin"); }), "Select a user in the table first.");
    EXPECT_EQ(refusal([] { toggle_account_active("ghost", "admin"); }), "Select a user in the table first.");
}

}  // namespace
}  // namespace tarvelo
