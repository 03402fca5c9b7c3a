#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli.h"
#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "foundation/paths.h"
#include "run_admin.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using testing::run_admin;

class NetworkCommand : public testing::DbTest {};

TEST_F(NetworkCommand, WritesTheRoleWithThePasswordFromStandardInput) {
    auto r = run_admin({"network", "--mode", "client", "--host", "192.168.1.20", "--port", "9100"}, "shop-pass\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Network mode: client (main till 192.168.1.20:9100)\n");
    reset_net_config_for_tests();
    const NetConfig cfg = net_config();
    EXPECT_EQ(cfg.mode, "client");
    EXPECT_EQ(cfg.host, "192.168.1.20");
    EXPECT_EQ(cfg.port, 9100);
    EXPECT_EQ(cfg.token, "shop-pass");

    EXPECT_EQ(run_admin({"network", "--mode", "standalone"}).code, 0);
    reset_net_config_for_tests();
    EXPECT_EQ(net_config().mode, "standalone");
    EXPECT_EQ(net_config().token, "");
}

TEST_F(NetworkCommand, RefusesWhatCannotWork) {
    EXPECT_EQ(run_admin({"network", "--mode", "boss"}).err,
              "tarvelo-admin: --mode must be server, client or standalone\n");
    EXPECT_EQ(run_admin({"network", "--mode", "client"}, "pw\n").err,
              "tarvelo-admin: a client needs --host, the main till's address\n");
    EXPECT_EQ(run_admin({"network", "--mode", "server", "--port", "x"}).err,
              "tarvelo-admin: the port must be a number\n");
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "network.json"));
}

int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The real program, started as a shop's back-office box would start it.
TEST_F(NetworkCommand, ServeRunsAMainTillUntilTerminated) {
    // The child finds network.json in its own data folder: the folder of the executable.
    const std::filesystem::path exe = TARVELO_ADMIN_PATH;
    testing::ScopedEnv home("HOME", m_dir.string());
    set_app_dir_for_tests(exe.parent_path());
    const auto config = exe.parent_path() / "network.json";
    std::filesystem::remove(config);
    set_net_config("server", "", DEFAULT_PORT, "back-office");
    const std::string port = std::to_string(free_port());

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::execl(exe.c_str(), exe.c_str(), "serve", "--port", port.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::pair<bool, std::string> ping;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        ping = ping_server("127.0.0.1", port, "back-office", 1);
        if (ping.first)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(ping.second, "Connected to: My Business");

    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::filesystem::remove(config);
    EXPECT_TRUE(std::filesystem::exists(m_db));
}

}  // namespace
}  // namespace tarvelo
