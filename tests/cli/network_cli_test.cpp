#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Reads the child's output until a line ends with a line break or the deadline passes.
std::string read_line(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
            break;
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
    return line;
}

// Waits for the child to end, killing it when it has not ended by the deadline.
int wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

// The real program, started as a shop's back-office box would start it, from a copy of its own: the data
// folder is the program's folder, so its network.json is this test's alone.
class ServeCommand : public testing::DbTest {
protected:
    void SetUp() override {
        testing::DbTest::SetUp();
        m_exe = m_dir / "app" / "tarvelo-admin";
        std::error_code linked;
        std::filesystem::create_hard_link(TARVELO_ADMIN_PATH, m_exe, linked);
        if (linked)
            std::filesystem::copy_file(TARVELO_ADMIN_PATH, m_exe);
        m_home.emplace("HOME", m_dir.string());
        set_net_config("server", "", DEFAULT_PORT, "back-office");
    }

    // `tarvelo-admin serve --port PORT` with its standard output (and its errors, when asked) in `out[0]`.
    pid_t serve(const std::string& port, int out[2], bool with_errors) {
        if (::pipe(out) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            if (with_errors)
                ::dup2(out[1], 2);
            ::close(out[0]);
            ::close(out[1]);
            ::execl(m_exe.c_str(), m_exe.c_str(), "serve", "--port", port.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        return pid;
    }

    // The port named by the first line a serving main till prints; empty (and the test failed) otherwise.
    std::string serving_port(int fd, std::chrono::steady_clock::time_point deadline) {
        const std::string started = read_line(fd, deadline);
        const std::string serving = "Main till serving " + m_db.string() + " on port ";
        EXPECT_EQ(started.substr(0, serving.size()), serving) << started;
        if (started.substr(0, serving.size()) != serving)
            return {};
        const std::string port = started.substr(serving.size(), started.find(' ', serving.size()) - serving.size());
        // The next line says whether the main till pushes to the owner dashboard.
        EXPECT_EQ(read_line(fd, deadline), "Owner dashboard push: off (tarvelo-admin online switches it on)");
        return port;
    }

    std::filesystem::path m_exe;
    std::optional<testing::ScopedEnv> m_home;
};

TEST_F(ServeCommand, ServeRunsAMainTillUntilTerminated) {
    ASSERT_TRUE(std::filesystem::exists(m_exe.parent_path() / "network.json"));
    int out[2];
    const pid_t pid = serve("0", out, false);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string port = serving_port(out[0], deadline);
    ASSERT_FALSE(port.empty());
    EXPECT_GT(std::stoi(port), 0);
    EXPECT_NE(std::stoi(port), DEFAULT_PORT);
    EXPECT_EQ(ping_server("127.0.0.1", port, "back-office", 4),
              std::make_pair(true, std::string("Connected to: My Business")));

    ::kill(pid, SIGTERM);
    EXPECT_EQ(read_line(out[0], deadline), "Stopped.");
    ::close(out[0]);
    const int status = wait_for(pid, deadline);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(m_db));
}

// Two back-office boxes started on one port: the second says why it cannot serve, the first keeps every till.
TEST_F(ServeCommand, ASecondMainTillOnATakenPortSaysSoAndStops) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int first_out[2];
    const pid_t first = serve("0", first_out, true);
    ASSERT_GT(first, 0);
    const std::string port = serving_port(first_out[0], deadline);
    ASSERT_FALSE(port.empty());

    int second_out[2];
    const pid_t second = serve(port, second_out, true);
    ASSERT_GT(second, 0);
    EXPECT_EQ(read_line(second_out[0], deadline),
              "tarvelo-admin: Port " + port +
                  " is already in use on this computer: another main till (or another program) is listening on it. "
                  "Close that one, or choose another port.");
    const int refused = wait_for(second, deadline);
    ::close(second_out[0]);
    EXPECT_TRUE(WIFEXITED(refused));
    EXPECT_EQ(WEXITSTATUS(refused), 1);
    // Every request still reaches the first main till.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(ping_server("127.0.0.1", port, "back-office", 4).first) << i;

    ::kill(first, SIGTERM);
    EXPECT_EQ(read_line(first_out[0], deadline), "Stopped.");
    ::close(first_out[0]);
    const int stopped = wait_for(first, deadline);
    EXPECT_EQ(WEXITSTATUS(stopped), 0);
}

}  // namespace
}  // namespace tarvelo
