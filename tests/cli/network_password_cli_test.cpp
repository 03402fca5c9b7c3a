/*
 * Checks that network --mode server refuses a password under 8 characters without writing
 * network.json, and accepts a longer one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/paths.h"
#include "run_admin.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

class NetworkPasswordCommand : public testing::DbTest {};

TEST_F(NetworkPasswordCommand, ShortPasswordIsRefusedAndNothingIsStored) {
    const auto r = testing::run_admin({"network", "--mode", "server"}, "x\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarvelo-admin: The network password must be at least 8 characters.\n");
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "network.json"));
    // The same command with 11 characters succeeds, so the length alone caused the refusal above.
    EXPECT_EQ(testing::run_admin({"network", "--mode", "server"}, "counter-key\n").code, 0);
}

}  // namespace
}  // namespace tarvelo
