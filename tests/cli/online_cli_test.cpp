/*
 * Exercises the online command, which stores where and how often the till pushes to the owner
 * dashboard. The tests call reset_online_for_tests before reading online_config, then check the
 * stored values rather than relying on the printed text alone. A first push that fails does not
 * undo the settings, while a refused command must leave the push disabled.
 */
#include <gtest/gtest.h>

#include "cli.h"
#include "connectivity/online.h"
#include "run_admin.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using testing::run_admin;

class OnlineCommand : public testing::DbTest {};

TEST_F(OnlineCommand, StoresThePushWithTheTokenFromStandardInput) {
    // Nobody listens on port 1: the settings are kept and the push is tried again while the till serves.
    auto r = run_admin({"online", "--server", "http://127.0.0.1:1/", "--shop", "shop-7", "--interval", "5"},
                       "push-secret\n");
    EXPECT_EQ(r.code, 0) << r.err;
    // Only the start is compared, because the reason after "will retry: " depends on the
    // connection error. The server address was given with a trailing slash and is printed without
    // it.
    EXPECT_TRUE(
        r.out.starts_with("Owner dashboard push: on (http://127.0.0.1:1, shop shop-7, every 5 min)\n"
                          "First push failed: Could not reach the server - will retry: "))
        << r.out;
    reset_online_for_tests();
    const OnlineConfig cfg = online_config();
    EXPECT_TRUE(cfg.enabled);
    EXPECT_EQ(cfg.token, "push-secret");
    EXPECT_EQ(cfg.interval, 5);

    EXPECT_EQ(run_admin({"online", "--off"}).out, "Owner dashboard push: off\n");
    reset_online_for_tests();
    EXPECT_FALSE(online_config().enabled);
    // Switching off clears the enabled flag but keeps the token.
    EXPECT_EQ(online_config().token, "push-secret");
}

TEST_F(OnlineCommand, RefusesWhatItCannotStore) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    };
    // Each case breaks one thing: an interval that is not a number, an empty line for the token,
    // and no --server. The first and last supply a token, so an empty one cannot be what stops
    // them.
    const Case cases[] = {
        {{"online", "--server", "http://x", "--shop", "s", "--interval", "ten"},
         "t\n",
         "tarvelo-admin: the interval must be a whole number of minutes\n"},
        {{"online", "--server", "http://x", "--shop", "s"}, "\n", "tarvelo-admin: the push token is empty\n"},
        {{"online", "--shop", "s"},
         "t\n",
         "tarvelo-admin: usage: tarvelo-admin online --server URL --shop ID [--interval MIN] (token on standard "
         "input)\n"},
    };
    for (const auto& c : cases) {
        auto r = run_admin(c.args, c.input);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // One check after the loop covers all the cases, as none of them may enable the push.
    reset_online_for_tests();
    EXPECT_FALSE(online_config().enabled);
}

}  // namespace
}  // namespace tarvelo
