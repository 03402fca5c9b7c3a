#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "run_admin.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using testing::run_admin;

std::int64_t products() {
    return q1("SELECT COUNT(*) AS n FROM products")->integer("n");
}

class BackupCommands : public testing::InitDbTest {};

TEST_F(BackupCommands, BackupThenRestoreBringsTheDataBack) {
    ex("INSERT INTO products (name) VALUES ('Panadol')");
    const auto dest = (m_dir / "copy.db").string();
    auto saved = run_admin({"backup", dest});
    EXPECT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.out, "Backup saved: " + dest + "\n");

    ex("INSERT INTO products (name) VALUES ('Amoxicillin')");
    auto restored = run_admin({"restore", dest});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(restored.out, "Data restored from " + dest + ".\nThe replaced data was saved first: " +
                                (data_dir() / "before-restore-20250131-100000.db").string() + "\n");
    EXPECT_EQ(products(), 1);
}

TEST_F(BackupCommands, RestoreRefusesANonBackupWithNothingChanged) {
    ex("INSERT INTO products (name) VALUES ('Panadol')");
    const auto junk = m_dir / "junk.db";
    std::ofstream(junk) << "not a database at all";
    auto r = run_admin({"restore", junk.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarvelo-admin: That file is not a valid Tarvelo backup. Nothing changed.\n");
    EXPECT_EQ(products(), 1);
}

TEST_F(BackupCommands, UsageAndFailuresAreOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"backup"}, "tarvelo-admin: usage: tarvelo-admin backup DEST\n"},
        {{"backup", "a", "b"}, "tarvelo-admin: usage: tarvelo-admin backup DEST\n"},
        {{"restore"}, "tarvelo-admin: usage: tarvelo-admin restore SRC\n"},
    };
    for (const auto& c : cases) {
        auto r = run_admin(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
    }
    auto r = run_admin({"backup", (m_dir / "missing-folder" / "x.db").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("tarvelo-admin: Could not save the backup to ")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

}  // namespace
}  // namespace tarvelo
