/*
 * Drives the cloud command through inputs it must refuse, then inspects what the failed sign-in
 * left on disk and what the status subcommand reports. The checks after the loop depend on the
 * last case, the one that gets as far as contacting a server.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cli.h"
#include "connectivity/cloud_account.h"
#include "foundation/paths.h"
#include "run_admin.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using testing::run_admin;

class CloudCommand : public testing::DbTest {};

TEST_F(CloudCommand, RefusesWhatItCannotDoAndNeverTakesThePasswordAsAnArgument) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    };
    // Each err is a fragment, matched with find, because the last message goes on with a
    // connection error whose wording is not fixed here. That case has valid arguments and a
    // password, so only the unreachable server can stop it.
    const std::vector<Case> cases = {
        {{"cloud"}, "", "usage: tarvelo-admin cloud register"},
        {{"cloud", "register", "--email", "a@b.ug"}, "pw\n", "usage: tarvelo-admin cloud register"},
        {{"cloud", "login", "--email", "a@b.ug", "--password", "secret1"}, "", "unknown option --password"},
        {{"cloud", "login", "--email", "a@b.ug"}, "", "the password is empty"},
        {{"cloud", "login", "--server", "http://127.0.0.1:1", "--email", "a@b.ug"},
         "secret-1\n",
         "Could not reach the server: "},
    };
    for (const auto& c : cases) {
        const auto r = run_admin(c.args, c.input);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // The failed sign-in left the account file without a session, and owner-only.
    reset_cloud_account_for_tests();
    EXPECT_FALSE(cloud_signed_in());
    struct stat st {};
    // Fatal on failure, since the mode check below would otherwise read a zeroed struct.
    ASSERT_EQ(::stat((data_dir() / "cloud.json").c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    const auto status = run_admin({"cloud", "status"});
    // Being signed out is a normal state to report, not an error.
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.out, "Signed out. Waiting events: 0, refused events: 0\n");
}

}  // namespace
}  // namespace tarvelo
