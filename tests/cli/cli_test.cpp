/*
 * Runs the tarvelo-admin commands init and passwd, and the help output, through run_admin, which
 * hands back the exit code, standard output and standard error of each call. The tests then look
 * in the database with q, q1 and verify_login, so a command that reports success without doing the
 * work still fails. Any test that needs a database must run init first, because the fixture starts
 * without a database file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "foundation/db.h"
#include "foundation/users.h"
#include "run_admin.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using testing::run_admin;

class AdminCommand : public testing::DbTest {};

TEST_F(AdminCommand, InitTwiceMakesOneBusinessAndPrintsThePath) {
    auto first = run_admin({"init"});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, m_db.string() + "\n");
    auto second = run_admin({"init"});
    EXPECT_EQ(second.code, 0) << second.err;
    // Counted after the second init: seeding the rows again would give 2 users or 28 taxes.
    EXPECT_EQ(q("SELECT * FROM users").size(), 1u);
    EXPECT_EQ(q("SELECT * FROM taxes").size(), 14u);
    // The queue table does not exist after init alone.
    EXPECT_FALSE(q1("SELECT 1 FROM sqlite_master WHERE name = 'efris_queue'"));
}

TEST_F(AdminCommand, PasswdSetsANewPasswordFromStandardInput) {
    ASSERT_EQ(run_admin({"init"}).code, 0);
    // The line break ends the password and is not part of it, as the login without it shows.
    auto r = run_admin({"passwd", "admin"}, "new-secret\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Password changed for admin.\n");
    EXPECT_TRUE(verify_login("admin", "new-secret"));
    EXPECT_FALSE(verify_login("admin", DEFAULT_ADMIN_PASSWORD));
}

TEST_F(AdminCommand, ErrorsAreOneLineAndExitOne) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    } cases[] = {
        {{"passwd", "admin"}, "12345\n", "tarvelo-admin: Password must be at least 6 characters.\n"},
        {{"passwd", "nobody"}, "long-enough\n", "tarvelo-admin: no account named 'nobody'\n"},
        {{"passwd"}, "", "tarvelo-admin: usage: tarvelo-admin passwd USERNAME\n"},
        {{"frobnicate"}, "", "tarvelo-admin: unknown command 'frobnicate' (try --help)\n"},
        {{"init", "extra"}, "", "tarvelo-admin: init takes no arguments\n"},
    };
    ASSERT_EQ(run_admin({"init"}).code, 0);
    for (const auto& c : cases) {
        auto r = run_admin(c.args, c.input);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // The first case aimed a five-character password, one short of the minimum, at admin; the
    // default still working shows that the refusal stored nothing.
    EXPECT_TRUE(verify_login("admin", DEFAULT_ADMIN_PASSWORD));
}

TEST_F(AdminCommand, PasswdNeedsAnExistingDatabase) {
    auto r = run_admin({"passwd", "admin"}, "long-enough\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarvelo-admin: no database at " + m_db.string() + "\n");
    // Opening a SQLite path can create the file, so the refusal must come without leaving an empty
    // database behind.
    EXPECT_FALSE(std::filesystem::exists(m_db));
}

TEST_F(AdminCommand, EveryCommandHasHelp) {
    // Walking the command table covers a newly added command without an edit here. No init has
    // run, so help must work without a database.
    for (const auto& c : cli::commands()) {
        auto r = run_admin({std::string(c.name), "--help"});
        EXPECT_EQ(r.code, 0) << c.name;
        EXPECT_NE(r.out.find("Usage: tarvelo-admin " + std::string(c.name)), std::string::npos) << r.out;
    }
    auto top = run_admin({"--help"});
    EXPECT_EQ(top.code, 0);
    EXPECT_NE(top.out.find("passwd"), std::string::npos);
}

}  // namespace
}  // namespace tarvelo
