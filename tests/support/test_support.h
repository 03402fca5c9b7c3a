#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tarvelo::testing {

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Every test gets a folder of its own, its own database file in it, fresh process-wide state and a fixed
// clock (2025-01-31T10:00:00, local time). The executable's folder is pretended to be <dir>/app.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path m_dir;
    std::filesystem::path m_db;
};

// A database made by init_db.
class InitDbTest : public DbTest {
protected:
    void SetUp() override;
};

// Resets every piece of process-wide state that core keeps.
void reset_core_state();

}  // namespace tarvelo::testing
