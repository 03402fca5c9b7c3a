// The network password is all that stands between the shop's data and anyone on the same Wi-Fi.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "connectivity/net_config.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

class NetworkPassword : public testing::DbTest {};

TEST_F(NetworkPassword, IsAtLeastEightCharactersWhenSet) {
    struct Case {
        const char* mode;
        const char* password;
        bool accepted;
    } cases[] = {
        {"server", "x", false},
        {"server", "1234567", false},
        {"client", "shop123", false},
        {"server", "\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1", false},  // ñ seven times: 14 bytes
        {"server", "12345678", true},
        {"client", "\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1", true},  // ñ eight times
        {"server", "", true},  // no password: the main till serves nobody, and says so
        {"standalone", "", true},
    };
    const auto file = data_dir() / "network.json";
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        reset_net_config_for_tests();
        try {
            set_net_config(c.mode, "192.168.1.20", DEFAULT_PORT, c.password);
            EXPECT_TRUE(c.accepted) << c.mode << " '" << c.password << "' was stored";
            EXPECT_EQ(net_config().token, c.password);
        } catch (const UserError& e) {
            EXPECT_FALSE(c.accepted) << c.mode << " '" << c.password << "': " << e.what();
            EXPECT_STREQ(e.what(), "The network password must be at least 8 characters.");
            EXPECT_FALSE(std::filesystem::exists(file)) << c.password;
            EXPECT_EQ(net_config().mode, "standalone");
        }
    }
}

}  // namespace
}  // namespace tarvelo
