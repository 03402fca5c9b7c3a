// The database and every copy of it hold the whole business and the password hashes: owner only.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "maintenance/backup.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

// Runs each test under a known umask, so that a mode of 0600 must come from the code and not from
// a strict mask in the environment. Under 022 an ordinary new file, asked for as 0666, ends up as
// 0644.
class OwnerOnlyFiles : public testing::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        m_umask = ::umask(022);  // the usual setting, under which new files are readable by everyone
    }
    // The umask belongs to the whole process, so the saved one is put back for later tests.
    void TearDown() override {
        ::umask(m_umask);
        DbTest::TearDown();
    }
    // Keeps the permission bits only. A failed stat gives 0, which matches no mode expected here,
    // so a missing file fails the check.
    static unsigned mode_of(const std::filesystem::path& p) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0)
            return 0;
        return st.st_mode & 0777;
    }
    mode_t m_umask = 0;
};

TEST_F(OwnerOnlyFiles, TheDatabaseAndEveryCopyOfItAreForTheOwnerOnly) {
    init_db();
    ex("INSERT INTO expenses (category, total) VALUES ('Rent', 100)");
    const auto manual = backup_to(m_dir / "manual.db");
    const auto daily = auto_backup();
    ASSERT_TRUE(daily);
    std::filesystem::path before_restore;
    ASSERT_TRUE(restore_from(manual, &before_restore));
    const auto before_erase = erase_data(true, "admin");

    const std::vector<std::pair<const char*, std::filesystem::path>> files = {
        {"the database", m_db},
        {"a manual backup", manual},
        {"the daily copy", *daily},
        {"the copy before a restore", before_restore},
        {"the copy before an erase", before_erase},
    };
    // The modes are read after the restore and the erase, so the database is checked as those
    // steps leave it.
    for (const auto& [what, path] : files) {
        ASSERT_TRUE(std::filesystem::exists(path)) << what << " " << path;
        EXPECT_EQ(mode_of(path), 0600u) << what << " " << path;
    }
}

TEST_F(OwnerOnlyFiles, AnExistingFileIsLeftAsItIs) {
    const auto path = m_dir / "kept.db";
    { std::ofstream(path) << ""; }
    ::chmod(path.c_str(), 0640);
    // False means that nothing was created, and the existing mode stays.
    EXPECT_FALSE(create_owner_only_file(path));
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_TRUE(create_owner_only_file(m_dir / "new.db"));
    EXPECT_EQ(mode_of(m_dir / "new.db"), 0600u);
}

}  // namespace
}  // namespace tarvelo
