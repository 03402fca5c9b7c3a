/*
 * These tests cover the account rules: password and PIN hashing, sign-in, manager approval,
 * lockouts, quick unlock and the audit log. Each starts from an initialised database with a
 * working "admin" account and a clock that moves only when the test moves it, so waiting times and
 * timestamps can be checked exactly. Failed attempts are shared state: they add up across calls
 * until a success or a reset clears them, so the order of the calls within a test matters. A plain
 * refusal gives an empty or false result, while a lockout or a malformed new secret throws
 * UserError.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

class Users : public testing::InitDbTest {
protected:
    // Adds an account directly, the way the accounts screen stores one.
    void add_user(const std::string& name, const std::string& role, const std::string& password, int active = 1) {
        // The full name is made from the user name, so "sarah" becomes "sarah Full", which the
        // sign-in test relies on. Passing 0 for active stores an account that must not sign in.
        ex("INSERT INTO users (username, password_hash, full_name, role, active, created_at) VALUES (?, ?, ?, ?, ?, ?)",
           {name, hash_pw(password), name + " Full", role, active, now_iso()});
    }
    std::string stored_hash(const std::string& name) {
        // The row is used without checking that it was found, so the account must exist.
        return q1("SELECT password_hash FROM users WHERE username = ?", {name})->text("password_hash");
    }
};

TEST_F(Users, PasswordsAreSaltedArgon2idHashes) {
    const std::string a = hash_pw("secret1");
    const std::string b = hash_pw("secret1");
    EXPECT_TRUE(a.starts_with("$argon2id$"));
    // Two hashes of one password differ because each has its own salt, so a password can be
    // checked only through check_pw, never by comparing hashes.
    EXPECT_NE(a, b);
    EXPECT_TRUE(check_pw("secret1", a));
    EXPECT_FALSE(check_pw("secret2", a));
    // An empty stored hash matches nothing, not even an empty password.
    EXPECT_FALSE(check_pw("", ""));
}

TEST_F(Users, ALegacySha256PasswordSignsInOnceAndIsStoredAsArgon2idAfterwards) {
    // The row leaves out active and created_at, so it takes the table's defaults. The successful
    // sign-in below shows that such an account counts as active.
    ex("INSERT INTO users (username, password_hash, full_name, role) VALUES (?, ?, ?, ?)",
       {"old", sha256_hex("mukono22"), "Old Timer", "Manager"});
    // Comparing with fixed text pins the digest format itself. Old rows would stop matching if
    // sha256_hex changed, even if the code still agreed with itself.
    EXPECT_EQ(stored_hash("old"), "c1391e74097c188f84fe0cb4ce6a2089acd5365c969f416b5d51c70bf9e6f29d");
    EXPECT_FALSE(verify_login("old", "wrong"));
    EXPECT_TRUE(is_legacy_hash(stored_hash("old")));  // a wrong try changes nothing

    auto user = verify_login("old", "mukono22");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->full_name, "Old Timer");
    EXPECT_EQ(user->role, "Manager");
    // The hash is replaced during the successful sign-in, the moment when the plain password is at
    // hand. The next sign-in then runs against the new hash.
    EXPECT_TRUE(stored_hash("old").starts_with("$argon2id$"));
    EXPECT_TRUE(verify_login("old", "mukono22"));
    // An upper-case legacy digest from another writer is recognised too.
    std::string upper = sha256_hex("abc123");
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(check_pw("abc123", upper));
}

TEST_F(Users, SignInMatchesTheNameExactlyAndNeverAnInactiveAccount) {
    add_user("sarah", "Cashier", "till-pass");
    add_user("gone", "Admin", "gone-pass", 0);
    // "Admin" differs from the stored "admin" only by case and is refused.
    EXPECT_FALSE(verify_login("Admin", DEFAULT_ADMIN_PASSWORD));
    EXPECT_TRUE(verify_login("admin", DEFAULT_ADMIN_PASSWORD));
    EXPECT_FALSE(verify_login("gone", "gone-pass"));
    EXPECT_FALSE(verify_manager("gone", "gone-pass"));
    auto sarah = verify_login("sarah", "till-pass");
    ASSERT_TRUE(sarah);
    EXPECT_EQ(sarah->username, "sarah");
    EXPECT_EQ(sarah->full_name, "sarah Full");
    EXPECT_EQ(sarah->role, "Cashier");
}

TEST_F(Users, OnlyManagersAndAdministratorsApprove) {
    add_user("sarah", "Cashier", "till-pass");
    add_user("moses", "Manager", "boss-pass");
    // The password is right here, so it is the Cashier role alone that makes verify_manager
    // refuse.
    EXPECT_FALSE(verify_manager("sarah", "till-pass"));
    EXPECT_TRUE(verify_manager("moses", "boss-pass"));
    EXPECT_TRUE(verify_manager("admin", DEFAULT_ADMIN_PASSWORD));
    EXPECT_FALSE(verify_manager("moses", "wrong"));
}

TEST_F(Users, RepeatedWrongPasswordsLockTheAccountForADoublingDelay) {
    add_user("sarah", "Cashier", "till-pass");
    // The fifth wrong try still returns an empty result. It starts the lock, and only the call
    // after it throws.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(verify_login("sarah", "guess"));
    // Locked: even the right password is refused without a check.
    try {
        verify_login("sarah", "till-pass");
        FAIL() << "expected the lockout";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Too many wrong attempts - try again in 30 seconds.");
    }
    EXPECT_TRUE(verify_login("admin", DEFAULT_ADMIN_PASSWORD));  // other accounts are unaffected

    // 12 of the 30 seconds pass, leaving 18. The call goes through verify_manager to show that it
    // obeys the lock set by verify_login. The inner catch checks the text and throws again, so
    // that EXPECT_THROW also fails if nothing was thrown.
    advance_test_clock(std::chrono::seconds(12));
    EXPECT_THROW(
        {
            try {
                verify_manager("sarah", "till-pass");
            } catch (const UserError& e) {
                EXPECT_STREQ(e.what(), "Too many wrong attempts - try again in 18 seconds.");
                throw;
            }
        },
        UserError);

    // 12 + 18 = 30 seconds, so the lock has just ended. The failure count has not been cleared,
    // which is why a single further miss locks again, now for 60 seconds.
    advance_test_clock(std::chrono::seconds(18));
    EXPECT_FALSE(verify_login("sarah", "guess"));  // sixth failure: twice as long
    try {
        verify_login("sarah", "till-pass");
        FAIL() << "expected the lockout";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Too many wrong attempts - try again in 60 seconds.");
    }

    advance_test_clock(std::chrono::seconds(60));
    EXPECT_TRUE(verify_login("sarah", "till-pass"));  // a success resets the count
    // Four misses stay under the limit of five only because the success before them cleared the
    // count. With the earlier six still counted, the first miss would lock the account.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(verify_login("sarah", "guess"));
    EXPECT_TRUE(verify_login("sarah", "till-pass"));
}

// A lockout lasts its seconds of real time: setting the date back does not stretch it, setting it forward
// does not end it.
TEST_F(Users, SettingTheDateDoesNotChangeALockout) {
    add_user("sarah", "Cashier", "till-pass");
    // One moment lies a day before the starting date and one a day after it. The successful
    // sign-in that ends the first round clears the failures, so the second also begins from zero.
    for (const char* moment : {"2025-01-30T10:00:00", "2025-02-01T10:00:00"}) {
        set_test_clock("2025-01-31T10:00:00");
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(verify_login("sarah", "guess"));
        // set_test_clock changes only the date shown, whereas advance_test_clock lets time pass.
        // The lock must follow the second.
        set_test_clock(moment);
        EXPECT_THROW(verify_login("sarah", "till-pass"), UserError) << moment;
        advance_test_clock(std::chrono::seconds(30));
        EXPECT_TRUE(verify_login("sarah", "till-pass")) << moment;
    }
}

TEST_F(Users, WrongPinsForOneAccountLockItToo) {
    set_pin("admin", "2468");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(verify_pin("admin", "1111"));
    EXPECT_THROW(verify_pin("admin", "2468"), UserError);
    // PIN and password failures count against the same account, so five wrong PINs also block the
    // right password.
    EXPECT_THROW(verify_login("admin", DEFAULT_ADMIN_PASSWORD), UserError);
    advance_test_clock(std::chrono::seconds(30));
    EXPECT_TRUE(verify_pin("admin", "2468"));
}

TEST_F(Users, TheSharedPinPadLocksAfterFiveWrongPins) {
    set_pin("admin", "2468");
    // The pad does not say whose PIN is being typed, so its misses are counted for the pad and not
    // against admin, who can still sign in by password.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(unlock_with_pin("9999"));
    EXPECT_THROW(unlock_with_pin("2468"), UserError);
    EXPECT_TRUE(verify_login("admin", DEFAULT_ADMIN_PASSWORD));  // passwords still work
    advance_test_clock(std::chrono::seconds(30));
    EXPECT_TRUE(unlock_with_pin("2468"));
}

TEST_F(Users, PinShapes) {
    // Spaces around the digits are dropped when the PIN is set and again when it is typed, as the
    // cases with a leading space and a trailing tab show.
    set_pin("admin", "  4321 ");
    struct Case {
        const char* typed;
        bool unlocks;
    } cases[] = {{"4321", true},     {" 4321", true}, {"4321\t", true}, {"432", false},
                 {"4321000", false}, {"43a1", false}, {"", false},      {"1234", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(verify_pin("admin", c.typed).has_value(), c.unlocks) << c.typed;
        EXPECT_EQ(unlock_with_pin(c.typed).has_value(), c.unlocks) << c.typed;
        // Clears the counts after each case, so that no result depends on the wrong PINs tried
        // before it.
        reset_login_failures();
    }
}

TEST_F(Users, AMalformedPinIsRefusedAndChangesNothing) {
    set_pin("admin", "2468");
    const auto before = q1("SELECT pin FROM users WHERE username = 'admin'")->text("pin");
    // The lengths just outside 4 to 6 are tried, 3 and 7 digits, then a letter, nothing at all,
    // and a space in the middle, which trimming does not remove.
    for (const char* bad : {"123", "1234567", "12a4", "", "12 34"}) {
        try {
            set_pin("admin", bad);
            FAIL() << bad;
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), "PIN must be 4-6 digits.");
        }
    }
    EXPECT_EQ(q1("SELECT pin FROM users WHERE username = 'admin'")->text("pin"), before);
    EXPECT_NO_THROW(set_pin("nobody", "1234"));  // an unknown account is no error
}

TEST_F(Users, APinNeverHashesLikeAPasswordOfTheSameDigits) {
    add_user("sarah", "Cashier", "123456");
    set_pin("sarah", "123456");
    const auto row = q1("SELECT password_hash, pin FROM users WHERE username = 'sarah'");
    // Each check refuses the other column's hash even for equal digits, so a hash copied from one
    // column to the other is useless there.
    EXPECT_FALSE(check_pw("123456", row->text("pin")));
    EXPECT_FALSE(check_pin("123456", row->text("password_hash")));
    EXPECT_TRUE(check_pin("123456", row->text("pin")));
}

TEST_F(Users, SharedPinPrefersTheLastUserThenTheLowestId) {
    // The accounts are added in this order so that "first" has the lowest id of the three.
    add_user("first", "Cashier", "pass-1");
    add_user("second", "Cashier", "pass-2");
    add_user("third", "Cashier", "pass-3");
    set_pin("first", "5555");
    set_pin("second", "5555");
    set_pin("third", "7777");

    remember_last_user("second");
    EXPECT_EQ(unlock_with_pin("5555")->text("username"), "second");
    // The last user's own PIN is 7777, so 5555 does not match it and the choice falls to the
    // lowest id among the accounts that share 5555.
    remember_last_user("third");
    EXPECT_EQ(unlock_with_pin("5555")->text("username"), "first");
    EXPECT_EQ(unlock_with_pin("7777")->text("username"), "third");
    remember_last_user("");
    EXPECT_EQ(get_setting("last_user"), "");
    EXPECT_EQ(unlock_with_pin("5555")->text("username"), "first");
}

TEST_F(Users, QuickUnlockIsOfferedOnlyForAnActiveLastUserWithAPin) {
    add_user("sarah", "Cashier", "till-pass");
    EXPECT_FALSE(quick_unlock_user());
    remember_last_user("sarah");
    EXPECT_FALSE(quick_unlock_user());  // no PIN yet
    set_pin("sarah", "1357");
    EXPECT_EQ(quick_unlock_user()->text("username"), "sarah");
    ex("UPDATE users SET active = 0 WHERE username = 'sarah'");
    EXPECT_FALSE(quick_unlock_user());
    EXPECT_FALSE(verify_pin("sarah", "1357"));
    EXPECT_FALSE(unlock_with_pin("1357"));
    // A remembered name may outlive its account. That yields no user, not an error.
    remember_last_user("deleted-person");
    EXPECT_FALSE(quick_unlock_user());
}

TEST_F(Users, ALegacyPinUnlocksAndIsRehashed) {
    // The old PIN format is the SHA-256 of PIN_PREFIX followed by the digits. It must keep
    // unlocking until the first use replaces it.
    ex("UPDATE users SET pin = ? WHERE username = 'admin'", {sha256_hex(std::string(PIN_PREFIX) + "8642")});
    EXPECT_EQ(unlock_with_pin("8642")->text("username"), "admin");
    EXPECT_TRUE(q1("SELECT pin FROM users")->text("pin").starts_with("$argon2id$"));
    EXPECT_TRUE(verify_pin("admin", "8642"));
}

TEST_F(Users, SetPasswordRefusesShortOnesAndClearsTheDefaultMark) {
    EXPECT_TRUE(has_default_password("admin"));
    try {
        set_password("admin", "12345");
        FAIL();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Password must be at least 6 characters.");
    }
    // The refused change, five characters against a minimum of six, must leave the old password
    // working.
    EXPECT_TRUE(verify_login("admin", DEFAULT_ADMIN_PASSWORD));
    // An unknown account is reported by a false result, unlike a short password, which throws.
    EXPECT_FALSE(set_password("nobody", "123456"));
    EXPECT_TRUE(set_password("admin", "123456"));
    EXPECT_FALSE(has_default_password("admin"));
    EXPECT_TRUE(verify_login("admin", "123456"));
}

TEST_F(Users, AuditEntriesAreNewestFirstAndAnEmptyUserIsADash) {
    log_audit("", "Country preset", "Uganda (UGX, URA)");
    advance_test_clock(std::chrono::seconds(5));
    log_audit("moses", "Void sale", "S20250131-001 UGX 5,000 (wrong item)");
    // This entry has the same second as the one before it, so the time alone cannot order them.
    // The later one must still come first.
    log_audit("moses", "Cash-up");
    auto all = audit_entries();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text("action"), "Cash-up");
    EXPECT_EQ(all[0].text("details"), "");
    EXPECT_EQ(all[1].text("ts"), "2025-01-31T10:00:05");
    EXPECT_EQ(all[2].text("username"), "-");
    EXPECT_EQ(all[2].text("ts"), "2025-01-31T10:00:00");
    EXPECT_EQ(audit_entries(2).size(), 2u);
}

}  // namespace
}  // namespace tarvelo
