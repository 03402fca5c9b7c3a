/*
 * Starts the real tarvelo-admin program twice on one port and checks that the second process exits
 * with a message while the first goes on answering. The test process briefly runs a server itself
 * to learn a free port, then forks the two children and watches them through pings, waitpid and
 * their error files. The order matters: the port must be released before the first child starts,
 * and the first child must answer before the second is started.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "foundation/paths.h"
#include "run_admin.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

class ServePort : public testing::DbTest {};

// Two back-office boxes started on one port: the second says why it cannot serve, the first keeps every till.
TEST_F(ServePort, ASecondMainTillOnATakenPortSaysSoAndStops) {
    const std::filesystem::path exe = TARVELO_ADMIN_PATH;
    // Set before the forks, so both children inherit it.
    testing::ScopedEnv home("HOME", m_dir.string());
    set_app_dir_for_tests(exe.parent_path());
    const auto config = exe.parent_path() / "network.json";
    // A run that stopped at an ASSERT does not reach the removal at the end, so the file is
    // cleared here as well.
    std::filesystem::remove(config);
    set_net_config("server", "", DEFAULT_PORT, "back-office");
    // A port the system hands out, released again for the first main till to take.
    const int port = [] {
        stop_server();
        set_net_config("server", "", DEFAULT_PORT, "back-office");
        // Port 0 lets the system choose; the number it chose is read back and outlives the server.
        const int p = start_server_at("127.0.0.1", 0).port;
        stop_server();
        return p;
    }();
    const std::string port_text = std::to_string(port);

    // Starts one `serve` child with its error output in err_file and returns its pid, or -1 when
    // fork fails. If exec fails the child leaves with 127, which cannot be mistaken for the
    // expected 1.
    auto spawn = [&](const std::filesystem::path& err_file) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(devnull, 1);
            ::dup2(err, 2);
            ::execl(exe.c_str(), exe.c_str(), "serve", "--port", port_text.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    const pid_t first = spawn(m_dir / "first.err");
    ASSERT_GT(first, 0);
    std::pair<bool, std::string> ping;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A successful ping is the sign that the first child is listening; trying at least once also
    // means there is a message to compare below.
    do {
        ping = ping_server("127.0.0.1", port_text, "back-office", 1);
    } while (!ping.first && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(ping.second, "Connected to: My Business");

    const pid_t second = spawn(m_dir / "second.err");
    ASSERT_GT(second, 0);
    int status = 0;
    const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // waitpid with WNOHANG gives 0 while the child runs and its pid once it has ended. A second
    // till that managed to serve would not end by itself, so after 20 seconds it is killed and
    // reaped.
    while (::waitpid(second, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > given_up) {
            ADD_FAILURE() << "the second main till is serving too";
            ::kill(second, SIGKILL);
            ::waitpid(second, &status, 0);
            break;
        }
        std::this_thread::yield();
    }
    // False when the child had to be killed above, since a signal is not a normal exit.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::stringstream err;
    err << std::ifstream(m_dir / "second.err").rdbuf();
    EXPECT_EQ(err.str(), "tarvelo-admin: Port " + port_text +
                             " is already in use on this computer: another main till (or another program) is "
                             "listening on it. Close that one, or choose another port.\n");
    // Every request still reaches the first main till.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(ping_server("127.0.0.1", port_text, "back-office", 4).first) << i;

    ::kill(first, SIGTERM);
    ::waitpid(first, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::filesystem::remove(config);
}

}  // namespace
}  // namespace tarvelo
