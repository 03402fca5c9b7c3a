#include "maintenance/backup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;

std::int64_t count(std::string_view table) {
    return q1("SELECT COUNT(*) AS n FROM " + std::string(table))->integer("n");
}

std::int64_t count_in(const fs::path& file, std::string_view table) {
    Connection c(file);
    return c.query("SELECT COUNT(*) AS n FROM " + std::string(table)).front().integer("n");
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

class Backup : public testing::InitDbTest {
protected:
    void add_product(const std::string& name) { ex("INSERT INTO products (name) VALUES (?)", {name}); }
    void add_sale(const std::string& ref) {
        ex("INSERT INTO sales (sale_ref, sale_date) VALUES (?, ?)", {ref, today_iso()});
    }
};

TEST_F(Backup, CopyIsACompleteValidDatabaseAndRecordsTheDay) {
    add_product("Panadol");
    add_sale("S20250131-001");
    const fs::path dest = m_dir / "copy.db";
    EXPECT_EQ(backup_to(dest), dest);
    EXPECT_TRUE(is_valid_backup(dest));
    EXPECT_EQ(count_in(dest, "products"), 1);
    EXPECT_EQ(count_in(dest, "sales"), 1);
    EXPECT_EQ(get_setting("last_manual_backup", ""), "2025-01-31");
    for (const auto& e : fs::directory_iterator(m_dir))
        EXPECT_NE(e.path().extension(), ".partial") << "no temporary file is left behind";
}

TEST_F(Backup, FailedCopyRaisesAndLeavesNoTraceOrDay) {
    EXPECT_THROW(backup_to(m_dir / "no-such-folder" / "copy.db"), UserError);
    EXPECT_EQ(get_setting("last_manual_backup", ""), "");
    // An existing copy is only replaced by a finished one.
    const fs::path dest = m_dir / "copy.db";
    write_file(dest, "old copy");
    fs::remove(m_db);
    EXPECT_THROW(backup_to(dest), UserError);
    std::ifstream in(dest);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "old copy");
}

TEST_F(Backup, DailyCopyOncePerDayKeepsSevenAndSparesOtherFiles) {
    const fs::path folder = m_dir / "autobackups";
    auto first = auto_backup(folder);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->filename(), "tarvelo_auto_2025-01-31.db");
    EXPECT_FALSE(auto_backup(folder)) << "a second sign-in on the same day makes no copy";
    EXPECT_EQ(get_setting("last_auto_backup", ""), "2025-01-31");

    write_file(folder / "my-own-copy.db", "x");
    write_file(folder / "a_tarvelo_auto_old.db", "x");
    for (int day = 1; day <= 7; ++day) {
        advance_test_clock(std::chrono::hours(24));
        ASSERT_TRUE(auto_backup(folder)) << "day " << day;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a_tarvelo_auto_old.db", "my-own-copy.db", "tarvelo_auto_2025-02-01.db",
                                               "tarvelo_auto_2025-02-02.db", "tarvelo_auto_2025-02-03.db",
                                               "tarvelo_auto_2025-02-04.db", "tarvelo_auto_2025-02-05.db",
                                               "tarvelo_auto_2025-02-06.db", "tarvelo_auto_2025-02-07.db"}));
}

TEST_F(Backup, DailyCopyDefaultsToTheDataFolderAndSkipsDemoAndFailures) {
    auto made = auto_backup();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parent_path(), data_dir() / "autobackups");
    EXPECT_TRUE(fs::exists(*made));

    advance_test_clock(std::chrono::hours(24));
    {
        testing::ScopedEnv demo("TARVELO_DEMO", "1");
        EXPECT_FALSE(auto_backup(m_dir / "demo-copies"));
        EXPECT_FALSE(fs::exists(m_dir / "demo-copies"));
    }
    write_file(m_dir / "blocker", "a file where the folder should be");
    EXPECT_FALSE(auto_backup(m_dir / "blocker"));
    EXPECT_EQ(get_setting("last_auto_backup", ""), "2025-01-31") << "a failed copy records nothing";
}

TEST_F(Backup, DaysSinceTheLaterBackup) {
    struct Case {
        const char* automatic;
        const char* manual;
        int days;
    } cases[] = {
        {"", "", 999},
        {"", "2025-01-28", 3},
        {"2025-01-30", "2025-01-28", 1},
        {"2025-01-20", "2025-01-31", 0},
        {"2024-12-31", "", 31},
        {"yesterday", "", 999},
        {"2025-02-30", "", 999},
    };
    for (const auto& c : cases) {
        set_setting("last_auto_backup", c.automatic);
        set_setting("last_manual_backup", c.manual);
        EXPECT_EQ(days_since_backup(), c.days) << c.automatic << " / " << c.manual;
    }
}

TEST_F(Backup, OnlySqliteFilesWithSettingsAreBackups) {
    const fs::path empty_db = m_dir / "no-settings.db";
    {
        Connection c(empty_db);
        c.execute("CREATE TABLE products (id INTEGER)");
    }
    write_file(m_dir / "text.db", "just some text that is long enough");
    write_file(m_dir / "short.db", "SQLite");
    write_file(m_dir / "header-only.db", std::string("SQLite format 3\0", 16) + std::string(100, '\0'));
    EXPECT_FALSE(is_valid_backup(empty_db));
    EXPECT_FALSE(is_valid_backup(m_dir / "text.db"));
    EXPECT_FALSE(is_valid_backup(m_dir / "short.db"));
    EXPECT_FALSE(is_valid_backup(m_dir / "header-only.db"));
    EXPECT_FALSE(is_valid_backup(m_dir / "missing.db"));
    EXPECT_FALSE(is_valid_backup(m_dir));
    EXPECT_TRUE(is_valid_backup(m_db));
}

TEST_F(Backup, RestoreRefusesANonBackupAndChangesNothing) {
    add_product("Panadol");
    const fs::path not_backup = m_dir / "no-settings.db";
    {
        Connection c(not_backup);
        c.execute("CREATE TABLE products (id INTEGER, name TEXT)");
    }
    EXPECT_FALSE(restore_from(not_backup));
    EXPECT_FALSE(restore_from(m_dir / "missing.db"));
    EXPECT_EQ(count("products"), 1);
    for (const auto& e : fs::directory_iterator(data_dir()))
        EXPECT_FALSE(e.path().filename().string().starts_with("before-restore-"));
}

TEST_F(Backup, RestoreBringsBackTheCopyAfterASafetyCopy) {
    add_product("Panadol");
    const fs::path copy = m_dir / "copy.db";
    backup_to(copy);
    add_product("Amoxicillin");
    add_sale("S20250131-001");

    fs::path safety;
    ASSERT_TRUE(restore_from(copy, &safety));
    EXPECT_EQ(count("products"), 1);
    EXPECT_EQ(count("sales"), 0);
    EXPECT_EQ(safety, data_dir() / "before-restore-20250131-100000.db");
    EXPECT_EQ(count_in(safety, "products"), 2);
    EXPECT_EQ(count_in(safety, "sales"), 1);
}

TEST_F(Backup, RestoreOfAnOlderCopyGainsTheCurrentTables) {
    const fs::path old = m_dir / "old.db";
    {
        Connection c(old);
        c.execute("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
        c.execute("INSERT INTO settings (key, value) VALUES ('company_name', 'Old Shop')");
    }
    ASSERT_TRUE(restore_from(old));
    EXPECT_EQ(get_setting("company_name", ""), "Old Shop");
    EXPECT_TRUE(q1("SELECT 1 FROM sqlite_master WHERE name = 'sales'"));
}

TEST_F(Backup, EraseKeepingTheCatalogueRestartsIdsAfterASafetyCopy) {
    add_product("Panadol");
    ex("INSERT INTO suppliers (name) VALUES ('Quality Chemicals')");
    add_sale("S20250131-001");
    add_sale("S20250131-002");
    ex("INSERT INTO audit_log (ts, username, action) VALUES ('2025-01-30T09:00:00', 'admin', 'Void')");

    const fs::path safety = erase_data(true, "admin");
    EXPECT_EQ(safety, data_dir() / "before-erase-20250131-100000.db");
    EXPECT_EQ(count_in(safety, "sales"), 2);
    EXPECT_EQ(get_setting("last_manual_backup", ""), "2025-01-31");

    EXPECT_EQ(count("products"), 1);
    EXPECT_EQ(count("suppliers"), 1);
    EXPECT_EQ(count("sales"), 0);
    EXPECT_EQ(*ex("INSERT INTO sales (sale_ref) VALUES ('S20250131-001')"), 1);
    auto audit = q("SELECT * FROM audit_log");
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text("action"), "Data erased");
    EXPECT_EQ(audit[0].text("details"), "kept catalogue");
    EXPECT_EQ(audit[0].text("username"), "admin");
    EXPECT_FALSE(q("SELECT * FROM users").empty()) << "logins survive";
}

TEST_F(Backup, FullEraseEmptiesTheCatalogueToo) {
    add_product("Panadol");
    ex("INSERT INTO suppliers (name) VALUES ('Quality Chemicals')");
    erase_data(false, "admin");
    EXPECT_EQ(count("products"), 0);
    EXPECT_EQ(count("suppliers"), 0);
    EXPECT_EQ(*ex("INSERT INTO products (name) VALUES ('X')"), 1);
    EXPECT_EQ(q1("SELECT details FROM audit_log")->text("details"), "full blank slate");
}

TEST_F(Backup, NothingIsErasedWhenTheSafetyCopyFails) {
    add_sale("S20250131-001");
    const fs::path blocked = data_dir() / "before-erase-20250131-100000.db";
    fs::create_directories(blocked / "occupied");  // a non-empty folder where the copy must go
    EXPECT_THROW(erase_data(true, "admin"), UserError);
    EXPECT_EQ(count("sales"), 1);
}

}  // namespace
}  // namespace tarvelo
