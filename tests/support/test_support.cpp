/*
 * Isolates tests from each other: a fixture creates a temporary folder, points TARVELO_DB at a
 * database path inside it, clears process-wide state and fixes the clock. The same state is
 * cleared again on the way out, before the folder is deleted.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <random>

#include "connectivity/cloud_account.h"
#include "connectivity/cloud_sync.h"
#include "connectivity/efris.h"
#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "connectivity/online.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "foundation/users.h"

namespace tarvelo::testing {

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
    // Copied before the change below, which may invalidate getenv's pointer. m_old stays empty for
    // an unset variable, so the destructor unsets it again rather than leaving it as an empty
    // string.
    if (const char* old = std::getenv(name))
        m_old = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

void reset_core_state() {
    reset_rpc_for_tests();  // close the client's kept connection first, so the server's worker is free
    stop_server();
    reset_net_config_for_tests();
    reset_online_for_tests();
    reset_cloud_sync_for_tests();
    reset_cloud_account_for_tests();
    set_write_recorder(std::nullopt);
    reset_efris_for_tests();
    reset_db_path();
    reset_routing_for_tests();
    clear_settings_cache();
    reset_login_failures();
    set_app_dir_for_tests(std::nullopt);
    set_test_clock(std::nullopt);
}

void DbTest::SetUp() {
    std::random_device rd;
    m_dir = std::filesystem::temp_directory_path() / ("tarvelo-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_dir / "app");
    m_db = m_dir / "shop.db";
    ::setenv("TARVELO_DB", m_db.c_str(), 1);
    ::unsetenv("TARVELO_DEMO");
    ::unsetenv("TARVELO_ADMIN_PASSWORD");
    reset_core_state();
    // Must follow reset_core_state, which clears both the app folder and the test clock.
    set_app_dir_for_tests(m_dir / "app");
    set_test_clock("2025-01-31T10:00:00");
}

void DbTest::TearDown() {
    // Stops the server and resets the database path while the folder still exists.
    reset_core_state();
    ::unsetenv("TARVELO_DB");
    // A failed deletion is ignored rather than thrown out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

void InitDbTest::SetUp() {
    // Runs first so that init_db finds the test's own path and clock in place.
    DbTest::SetUp();
    init_db();
}

}  // namespace tarvelo::testing
