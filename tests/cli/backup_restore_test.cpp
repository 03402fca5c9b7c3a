/*
 * Runs the admin commands through run_admin() and compares exit code, output and error text, then
 * looks in the database to see what really changed. BackupCommands works on a local database.
 * ClientTillCommands first builds a main till's database in a second file, then switches to client
 * mode and sends remote queries to that file, so a command that touched local data would be
 * noticed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/schema.h"
#include "foundation/users.h"
#include "maintenance/backup.h"
#include "printing/receipt.h"
#include "run_admin.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using testing::run_admin;

std::int64_t products() {
    return q1("SELECT COUNT(*) AS n FROM products")->integer("n");
}

class BackupCommands : public testing::InitDbTest {};

// The second product is added after the backup. There are 2 products before the restore, so a
// count of 1 afterwards shows that the copy replaced the data.
TEST_F(BackupCommands, BackupThenRestoreBringsTheDataBack) {
    ex("INSERT INTO products (name) VALUES ('Panadol')");
    const auto dest = (m_dir / "copy.db").string();
    auto saved = run_admin({"backup", dest});
    EXPECT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(saved.out, "Backup saved: " + dest + "\n");

    ex("INSERT INTO products (name) VALUES ('Amoxicillin')");
    auto restored = run_admin({"restore", dest});
    EXPECT_EQ(restored.code, 0) << restored.err;
    // The file name of the safety copy contains a time, so this exact match needs the clock to
    // stand still during the test.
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
    // The product is still there, so the refusal came without harm to the data in use.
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
    // Each case has the wrong number of arguments, so the command stops at its usage line.
    for (const auto& c : cases) {
        auto r = run_admin(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // The folder does not exist, so the copy cannot be written there.
    auto r = run_admin({"backup", (m_dir / "missing-folder" / "x.db").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("tarvelo-admin: Could not save the backup to ")) << r.err;
    // The first line break has to be the last character, which makes the message one line. Empty
    // text would pass this check as well, because both sides wrap to the same value; starts_with
    // above rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    EXPECT_EQ(r.out, "") << "nothing may say the backup was saved";
}

TEST_F(BackupCommands, AFailedRestoreNamesTheSafetyCopy) {
    ex("INSERT INTO products (name) VALUES ('Panadol')");
    const auto odd = m_dir / "odd.db";
    // The rest of the test alters this copy, so there is no point in going on without it.
    ASSERT_EQ(run_admin({"backup", odd.string()}).code, 0);
    {
        Connection c(odd);  // a copy the current version cannot bring up to date
        // A view takes the place of the invoices table. The enclosing block closes the connection
        // before the restore opens the file.
        c.execute("DROP TABLE invoices");
        c.execute("CREATE VIEW invoices AS SELECT id, name FROM products");
    }
    // Added after the copy was made: the copy holds 1 product and the live data 2, so the final
    // count of 2 proves that the live data came back.
    ex("INSERT INTO products (name) VALUES ('Amoxicillin')");
    auto r = run_admin({"restore", odd.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.ends_with("Your data was put back as it was; it is also saved in " +
                                (data_dir() / "before-restore-20250131-100000.db").string() + ".\n"))
        << r.err;
    EXPECT_EQ(products(), 2);
}

// A client till has no database of its own: each command works on the main till's data or says where to
// run it, and none leaves a stray local file behind.
class ClientTillCommands : public testing::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        m_main = m_dir / "main.db";
        {
            // While this block lasts the main till's file is the local database, so it can be
            // filled with the ordinary functions. reset_db_path() follows each change of the
            // variable so that the path is worked out afresh.
            testing::ScopedEnv main_db("TARVELO_DB", m_main.string());
            reset_db_path();
            init_db();
            const auto pid = *ex("INSERT INTO products (name, selling_price, stock_qty) VALUES ('ORS', 500, 10)");
            CartLine l;
            l.product_id = pid;
            l.product_name = "ORS";
            l.qty = 2;
            l.unit_price = 500;
            // 2 pieces at 500 make 1000, the same amount that is passed to complete_sale().
            l.line_total = 1000;
            l.kind = "Product";
            m_ref = complete_sale({l}, "Walk-in", "Cash", 1000, "Sarah").sale_ref;
            // Kept as the text that the receipt command must print later from the client till.
            m_receipt = *receipt_for_sale(m_ref);
        }
        reset_db_path();
        // The checks for a stray local file look at m_db, so they mean something only if that is
        // the local path again.
        ASSERT_EQ(DB_PATH(), m_db);
        set_network_mode_source([] { return std::string("client"); });
        // Each remote call opens its own connection to the main till's file.
        set_remote_db(
            RemoteDb{[this](std::string_view sql, const Params& p) { return Connection(m_main).query(sql, p); },
                     [this](std::string_view sql, const Params& p) { return Connection(m_main).execute(sql, p); }});
    }
    // Reads the main till's file directly, past the client routing. The query must give at least
    // one row, which a COUNT always does.
    Row at_main(const std::string& sql) { return Connection(m_main).query(sql).front(); }
    std::filesystem::path m_main;
    std::string m_ref, m_receipt;
};

TEST_F(ClientTillCommands, WorkOnTheMainTillOrSayWhereToRunThem) {
    const auto csv = m_dir / "in.csv";
    // The file has no cost price or category column, which is why the expected import report asks
    // for a check of both.
    std::ofstream(csv) << "name,selling_price\nZinc tablets,300\n";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int code;
        std::string out, err;
    } cases[] = {
        {{"init"},
         "",
         1,
         "",
         "tarvelo-admin: this till is set up as a network client; the main till creates and updates the database\n"},
        {{"passwd", "admin"}, "new-secret\n", 0, "Password changed for admin.\n", ""},
        {{"receipt", m_ref}, "", 0, m_receipt + "\n", ""},
        {{"import-products", csv.string()},
         "",
         0,
         "Imported 1 new product(s); restocked 0; skipped 0.\n\n1 item(s) imported but need a quick check (open "
         "Inventory to correct):\n\u2022 Zinc tablets - missing cost price, no category\n",
         ""},
        {{"backup", (m_dir / "copy.db").string()},
         "",
         1,
         "",
         "tarvelo-admin: " + std::string(CLIENT_BACKUP_REFUSAL) + "\n"},
        {{"restore", m_main.string()}, "", 1, "", "tarvelo-admin: " + std::string(CLIENT_RESTORE_REFUSAL) + "\n"},
    };
    // The cases run in order on the same main database, so what one command changes there is still
    // present for the next.
    for (const auto& c : cases) {
        auto r = run_admin(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_FALSE(std::filesystem::exists(m_db)) << c.args[0] << " made a local file";
    }
    EXPECT_TRUE(check_pw("new-secret",
                         at_main("SELECT password_hash FROM users WHERE username = 'admin'").text("password_hash")));
    EXPECT_EQ(at_main("SELECT COUNT(*) AS n FROM products WHERE name = 'Zinc tablets'").integer("n"), 1);
    // The refused backup wrote no file, and the count below shows that it recorded no backup in
    // the main till's settings either.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "copy.db"));
    EXPECT_EQ(at_main("SELECT COUNT(*) AS n FROM settings WHERE key LIKE 'last_%_backup'").integer("n"), 0);
}

}  // namespace
}  // namespace tarvelo
