/*
 * Checks where the program puts its data folder and its database file, using paths under m_dir.
 * The rules for the folder are passed in as a struct, so the Windows and macOS choices can be
 * tested on whatever system runs the tests. The database path depends on TARVELO_DB, on the
 * desktop program's own choice and on the demo switch. After changing the environment the tests
 * call reset_db_path() before they ask DB_PATH() again.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/paths.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;

class Paths : public testing::DbTest {
protected:
    // Searches the whole tree, not just the chosen folder, because a folder that was tried and
    // rejected must not keep the probe file either.
    bool any_probe_left() const {
        for (const auto& e : fs::recursive_directory_iterator(m_dir))
            if (e.path().filename() == ".write_test")
                return true;
        return false;
    }
};

TEST_F(Paths, DataFolderFollowsThePlatformRules) {
    const fs::path writable = m_dir / "app";
    // The test never creates this folder, so it stands for a program folder that can't be written
    // to.
    const fs::path missing = m_dir / "no-such-program-folder";
    const fs::path home = m_dir / "home";
    const fs::path local = m_dir / "local";
    struct Case {
        const char* name;
        DataDirRules rules;
        fs::path expected;
    } cases[] = {
        {"writable program folder", {Platform::Linux, false, writable, home, ""}, writable},
        {"linux, program folder not writable", {Platform::Linux, false, missing, home, ""}, home / ".tarvelo"},
        {"windows, not writable",
         {Platform::Windows, false, missing, home, local.string()},
         local / "TarveloBusinessManager"},
        {"windows without LOCALAPPDATA",
         {Platform::Windows, false, missing, home, ""},
         home / "TarveloBusinessManager"},
        {"windows, writable", {Platform::Windows, false, writable, home, local.string()}, writable},
        {"packaged macOS app", {Platform::MacOS, true, writable, home, ""}, home / ".tarvelo"},
        {"macOS, unpackaged", {Platform::MacOS, false, writable, home, ""}, writable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_data_dir(c.rules), c.expected) << c.name;
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.name;
        EXPECT_FALSE(any_probe_left()) << c.name;
    }
}

TEST_F(Paths, DatabaseIsTarveloDbWhenSetElseBusinessManagerInTheDataFolder) {
    EXPECT_EQ(DB_PATH(), m_db);
    {
        // An empty TARVELO_DB counts as not set. The inner scope ends before the second reset, so
        // the last check sees the old value again.
        testing::ScopedEnv unset("TARVELO_DB", "");
        reset_db_path();
        EXPECT_EQ(DB_PATH(), m_dir / "app" / "business_manager.db");
    }
    reset_db_path();
    EXPECT_EQ(DB_PATH(), m_db);
}

TEST_F(Paths, DesktopPutsItsDatabaseInThePerUserFolderUnlessTarveloDbIsSet) {
    testing::ScopedEnv home("HOME", (m_dir / "home").string());
    EXPECT_EQ(settle_desktop_db_path(), m_db);  // left alone when set

    testing::ScopedEnv unset("TARVELO_DB", std::nullopt);
    const fs::path expected = m_dir / "home" / ".tarvelo-pharmacy" / "pharmacy.db";
    EXPECT_EQ(settle_desktop_db_path(), expected);
    EXPECT_TRUE(fs::is_directory(expected.parent_path()));
    reset_db_path();
    EXPECT_EQ(DB_PATH(), expected);
    EXPECT_EQ(data_dir(), m_dir / "app");  // network.json and friends stay in the data folder

    // The program folder given here is m_dir itself, which exists, yet the file still belongs
    // under the local folder.
    DataDirRules win{Platform::Windows, false, m_dir, m_dir / "home", (m_dir / "local").string()};
    EXPECT_EQ(desktop_db_path_for(win), m_dir / "local" / "Tarvelo Pharmacy Manager" / "pharmacy.db");
}

TEST_F(Paths, DemoSwitchesToTheDemoFileAndBack) {
    EXPECT_FALSE(in_demo());
    EXPECT_EQ(set_demo_db(true), m_dir / "app" / "demo_shop.db");
    EXPECT_TRUE(in_demo());
    EXPECT_TRUE(till_in_demo());
    EXPECT_EQ(set_demo_db(false), m_db);
    EXPECT_FALSE(till_in_demo());
    // The variable marks the till as a demo without the switch: in_demo() stays false while
    // till_in_demo() turns true.
    testing::ScopedEnv demo("TARVELO_DEMO", "1");
    EXPECT_FALSE(in_demo());
    EXPECT_TRUE(till_in_demo());
}

}  // namespace
}  // namespace tarvelo
