/*
 * Runs the real tarvelo-cloud program, either once to completion or as a background service. The
 * service is started on port 0, and the constructor returns only after reading the chosen port
 * from the child's output. The pipe stays open until stop(), which also reaps the child.
 */
#include "cloud_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include "pg_cluster.h"

namespace tarvelo::testing {

int run_cloud(const std::vector<std::string>& args) {
    std::vector<std::string> argv{TARVELO_CLOUD_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

CloudProcess::CloudProcess(const std::string& conninfo, int workers) {
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("no pipe");
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const std::string w = std::to_string(workers);
        ::execl(TARVELO_CLOUD_PATH, TARVELO_CLOUD_PATH, "serve", "--db", conninfo.c_str(), "--port", "0", "--host",
                "127.0.0.1", "--workers", w.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // Its first line names the port; a deadline, not a sleep, bounds the wait.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Each wait lasts at most a second, so the deadline is looked at even when the child
        // prints nothing.
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        // End of file before a full line means the child has ended.
        if (n <= 0)
            break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    m_out = out[0];
    const auto at = line.find("port ");
    if (at == std::string::npos) {
        // A destructor does not run for an object whose constructor throws, so the child and the
        // pipe are released here.
        stop();
        throw std::runtime_error("tarvelo-cloud did not start: " + line);
    }
    // "port " has five characters, and stoi stops at the first non-digit: "port 40123\n" gives
    // 40123.
    m_port = std::stoi(line.substr(at + 5));
}

// Returns the exit status, or -1 when a signal ended the child or nothing is running. Clearing
// m_pid lets the destructor follow an explicit stop without signalling again.
int CloudProcess::stop() {
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    if (m_out >= 0)
        ::close(m_out);
    m_out = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CloudProcess::~CloudProcess() {
    stop();
}

}  // namespace tarvelo::testing
