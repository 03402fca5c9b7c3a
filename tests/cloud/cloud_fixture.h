/*
 * Gives each cloud test a fresh PostgreSQL database, a running cloud service on it and a temporary
 * folder for tills. A test plays several tills in one process by calling use_till, which points
 * the process-wide state at another folder and database. Requests made with call() go to the
 * service directly, past the till code.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud_process.h"
#include "foundation/clock.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "pg_cluster.h"
#include "support/test_support.h"

namespace tarvelo::testing {

// The whole file unchanged; a file that cannot be opened gives an empty string.
inline std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CloudServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        m_pg = PgCluster::shared(&why);
        // The skip leaves SetUp at once, but TearDown still runs, which is why it copes with an
        // empty m_root and no service.
        if (!m_pg)
            GTEST_SKIP() << "PostgreSQL is not available here: " << why;
        m_conninfo = m_pg->new_database();
        // The tables must exist before the service starts on this database.
        ASSERT_EQ(run_cloud({"init-db", "--db", m_conninfo}), 0);
        m_service = std::make_unique<CloudProcess>(m_conninfo);
        std::random_device rd;
        m_root = std::filesystem::temp_directory_path() /
                 ("tarvelo-cloud-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_root);
    }
    void TearDown() override {
        m_service.reset();
        reset_core_state();
        ::unsetenv("TARVELO_DB");
        // With an error code, a folder that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        if (!m_root.empty())
            std::filesystem::remove_all(m_root, ec);
    }

    // Makes this process one of the shop's tills: its own folder and database.
    std::filesystem::path use_till(const std::string& name) {
        // The old till is let go before the paths change, and init_db comes last because it
        // depends on them. Calling this again with an earlier name returns to that till's data,
        // with the clock back at the same moment.
        reset_core_state();
        const std::filesystem::path dir = m_root / name;
        std::filesystem::create_directories(dir / "app");
        ::setenv("TARVELO_DB", (dir / "shop.db").c_str(), 1);
        set_app_dir_for_tests(dir / "app");
        set_test_clock("2025-01-31T10:00:00");
        init_db();
        return dir;
    }

    // Posts JSON and returns the parsed answer. When no answer came, the result holds only
    // "transport" and *status is left as it was, so the caller should initialise it.
    nlohmann::ordered_json call(const std::string& path, const nlohmann::ordered_json& body, int* status = nullptr) {
        httplib::Client c("127.0.0.1", m_service->port());
        auto res = c.Post(path, body.dump(), "application/json");
        if (!res)
            return nlohmann::ordered_json{{"transport", httplib::to_string(res.error())}};
        if (status)
            *status = res->status;
        return nlohmann::ordered_json::parse(res->body);
    }

    nlohmann::ordered_json register_shop(const std::string& email, const std::string& shop = "Kampala Pharmacy") {
        nlohmann::ordered_json r =
            call("/api/cloud/register", {{"email", email}, {"password", "pass-word-1"}, {"shop_name", shop}});
        // Does not stop the test, so a caller may receive a refusal; otherwise the answer holds
        // the account and session for later calls.
        EXPECT_EQ(r["ok"], true) << r.dump();
        return r;
    }

    // Not deleted here: the cluster is shared between tests.
    PgCluster* m_pg = nullptr;
    std::string m_conninfo;
    std::unique_ptr<CloudProcess> m_service;
    std::filesystem::path m_root;
};

}  // namespace tarvelo::testing
