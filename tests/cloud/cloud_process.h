#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvelo::testing {

// The real tarvelo-cloud program serving a database on 127.0.0.1 at a port the system picks; stopped with
// SIGTERM like a service manager stops it.
class CloudProcess {
public:
    explicit CloudProcess(const std::string& conninfo, int workers = 8);
    ~CloudProcess();
    CloudProcess(const CloudProcess&) = delete;
    CloudProcess& operator=(const CloudProcess&) = delete;

    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Stops it; the exit status.
    int stop();

private:
    pid_t m_pid = -1;
    int m_out = -1;  // kept open until it stops, so its last words reach a reader
    int m_port = 0;
};

// Runs `tarvelo-cloud <args>`; the exit status.
int run_cloud(const std::vector<std::string>& args);

}  // namespace tarvelo::testing
