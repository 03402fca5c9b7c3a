#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvelo::testing {

// A private PostgreSQL server for one test program: its own folder, a Unix socket in it and no TCP port, run
// by an unprivileged account (the server refuses root). Started on first use and stopped when the program
// ends; each test makes a database of its own in it.
class PgCluster {
public:
    // The shared cluster, or nullopt with the reason when PostgreSQL is not installed or will not start.
    static PgCluster* shared(std::string* why_not = nullptr);
    ~PgCluster();

    // A new, empty database; returns its connection string.
    std::string new_database();
    std::string conninfo(const std::string& dbname) const;

private:
    PgCluster() = default;
    std::string start();
    void stop();

    std::filesystem::path m_dir;
    std::filesystem::path m_bin;
    bool m_running = false;
    int m_count = 0;
};

// Runs a program with its arguments and waits; the exit status (-1 when it could not run). With `as_user`
// the program runs as that account.
int run_program(const std::vector<std::string>& argv, const std::optional<std::string>& as_user = std::nullopt);

}  // namespace tarvelo::testing
