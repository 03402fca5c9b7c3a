/*
 * Exercises copying the live database to a file, the daily automatic copy, restoring a copy and
 * erasing the shop's data. Restore and erase follow one order: check that the action is allowed,
 * save a safety copy in the data folder, then touch the live file; the tests break each step in
 * turn and check that the old data survives. Others run readers on further threads during or after
 * a restore, switch the program to a client till where these actions are refused, and clear away
 * half-written copies. File names and days in the expectations rely on a test clock that starts at
 * 2025-01-31 10:00:00 and moves when a test advances it.
 */
#include "maintenance/backup.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "reporting/dashboard.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;

// The table name is joined into the text because SQL cannot bind an identifier as a parameter, so
// pass fixed names here. COUNT(*) yields a row even for an empty table, which is why the result is
// used unchecked.
std::int64_t count(std::string_view table) {
    return q1("SELECT COUNT(*) AS n FROM " + std::string(table))->integer("n");
}

// Opens the file on a connection of its own, so a copy is judged by its own contents and not by
// the live database that q1 reads.
std::int64_t count_in(const fs::path& file, std::string_view table) {
    Connection c(file);
    return c.query("SELECT COUNT(*) AS n FROM " + std::string(table)).front().integer("n");
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the next
// line can already read the file. An existing file is overwritten.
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
    // A copy is built under a .partial name first, and none of those may remain once it is
    // finished.
    for (const auto& e : fs::directory_iterator(m_dir))
        EXPECT_NE(e.path().extension(), ".partial") << "no temporary file is left behind";
}

TEST_F(Backup, FailedCopyRaisesAndLeavesNoTraceOrDay) {
    // The target's folder does not exist, so nothing can be written, and the day must not be
    // recorded as backed up.
    EXPECT_THROW(backup_to(m_dir / "no-such-folder" / "copy.db"), UserError);
    EXPECT_EQ(get_setting("last_manual_backup", ""), "");
    // An existing copy is only replaced by a finished one.
    const fs::path dest = m_dir / "copy.db";
    write_file(dest, "old copy");
    // With the live file gone the copy has no source. It must fail without having emptied the
    // older copy at the destination.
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

    // Neither file is an automatic copy. The second has the usual name part in the middle, so
    // clearing out old copies must match it at the start of the name.
    write_file(folder / "my-own-copy.db", "x");
    write_file(folder / "a_tarvelo_auto_old.db", "x");
    // Seven more days make eight copies with the one of 31 January. That oldest one is dropped,
    // which leaves 1 to 7 February.
    for (int day = 1; day <= 7; ++day) {
        advance_test_clock(std::chrono::hours(24));
        ASSERT_TRUE(auto_backup(folder)) << "day " << day;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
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

    // On a new day a copy is due again. Without this step the refusals below could simply mean
    // that today's copy was already made.
    advance_test_clock(std::chrono::hours(24));
    {
        testing::ScopedEnv demo("TARVELO_DEMO", "1");
        EXPECT_FALSE(auto_backup(m_dir / "demo-copies"));
        // Demo mode stops before the folder is created, not just before the copy.
        EXPECT_FALSE(fs::exists(m_dir / "demo-copies"));
    }
    write_file(m_dir / "blocker", "a file where the folder should be");
    // The daily copy reports a failure as an empty result, where backup_to throws.
    EXPECT_FALSE(auto_backup(m_dir / "blocker"));
    EXPECT_EQ(get_setting("last_auto_backup", ""), "2025-01-31") << "a failed copy records nothing";
}

TEST_F(Backup, DaysSinceTheLaterBackup) {
    // Today is 2025-01-31 and the later of the two days counts: with 30 and 28 January the answer
    // is 1, not 3. 999 stands for no backup at all, and a day that cannot be read or does not
    // exist, such as 30 February, is treated the same way.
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

TEST_F(Backup, OnlyWholeShopFilesAreBackups) {
    const fs::path empty_db = m_dir / "no-settings.db";
    {
        // The inner block closes the connection, so the file is complete and unlocked before it is
        // judged.
        Connection c(empty_db);
        c.execute("CREATE TABLE products (id INTEGER)");
    }
    const fs::path settings_only = m_dir / "settings-only.db";
    {
        Connection c(settings_only);
        c.execute("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
    }
    EXPECT_FALSE(is_valid_backup(settings_only)) << "a settings table alone is no shop";
    write_file(m_dir / "text.db", "just some text that is long enough");
    write_file(m_dir / "short.db", "SQLite");
    // The explicit length 16 keeps the zero byte that ends SQLite's file signature; built from the
    // plain literal, the string would stop before it. The signature is right here, but the zeros
    // after it are no database, so checking the signature alone would not do.
    write_file(m_dir / "header-only.db", std::string("SQLite format 3\0", 16) + std::string(100, '\0'));
    EXPECT_FALSE(is_valid_backup(empty_db));
    EXPECT_FALSE(is_valid_backup(m_dir / "text.db"));
    EXPECT_FALSE(is_valid_backup(m_dir / "short.db"));
    EXPECT_FALSE(is_valid_backup(m_dir / "header-only.db"));
    EXPECT_FALSE(is_valid_backup(m_dir / "missing.db"));
    // A folder must be answered with false as well, not with an exception.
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
    // A file that is no backup gives false instead of an exception, and no safety copy is made for
    // it, as the loop below checks.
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
    // Added after the copy, so these rows tell the two states apart: the copy has 1 product and no
    // sale, the replaced data 2 products and 1 sale.
    add_product("Amoxicillin");
    add_sale("S20250131-001");

    fs::path safety;
    ASSERT_TRUE(restore_from(copy, &safety));
    EXPECT_EQ(count("products"), 1);
    EXPECT_EQ(count("sales"), 0);
    // The name carries the clock's date and time to the second, here 10:00:00 on 31 January.
    EXPECT_EQ(safety, data_dir() / "before-restore-20250131-100000.db");
    EXPECT_EQ(count_in(safety, "products"), 2);
    EXPECT_EQ(count_in(safety, "sales"), 1);
}

TEST_F(Backup, RestoreOfAnOlderCopyGainsTheCurrentTables) {
    const fs::path old = m_dir / "old.db";
    {
        // The first version's tables, with fewer columns, and none of the later ones.
        Connection c(old);
        c.execute("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
        c.execute("INSERT INTO settings (key, value) VALUES ('company_name', 'Old Shop')");
        c.execute(
            "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT, password_hash TEXT, full_name TEXT, "
            "role TEXT, active INTEGER, created_at TEXT)");
        c.execute(
            "CREATE TABLE products (id INTEGER PRIMARY KEY, sku TEXT, name TEXT, category TEXT, unit TEXT, "
            "cost_price REAL, selling_price REAL, stock_qty REAL, reorder_level REAL, vat_applicable INTEGER, "
            "active INTEGER, notes TEXT)");
        c.execute(
            "CREATE TABLE sales (id INTEGER PRIMARY KEY, sale_ref TEXT, sale_date TEXT, customer_name TEXT, "
            "subtotal REAL, discount REAL, vat REAL, total REAL, paid_amount REAL, change_given REAL, "
            "payment_method TEXT, status TEXT, served_by TEXT, notes TEXT)");
        c.execute(
            "CREATE TABLE sale_items (id INTEGER PRIMARY KEY, sale_id INTEGER, product_id INTEGER, "
            "product_name TEXT, unit TEXT, qty REAL, unit_price REAL, discount_pct REAL, line_total REAL)");
    }
    // Restoring also brings the schema up to date: the commissions table is created and sales
    // gains momo_provider, while the old shop's settings stay.
    ASSERT_TRUE(restore_from(old));
    EXPECT_EQ(get_setting("company_name", ""), "Old Shop");
    EXPECT_TRUE(q1("SELECT 1 FROM sqlite_master WHERE name = 'commissions'"));
    EXPECT_TRUE(q1("SELECT 1 FROM pragma_table_info('sales') WHERE name = 'momo_provider'"));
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
    // The safety copy counts as a manual backup, so the reminder starts again from today.
    EXPECT_EQ(get_setting("last_manual_backup", ""), "2025-01-31");

    EXPECT_EQ(count("products"), 1);
    EXPECT_EQ(count("suppliers"), 1);
    EXPECT_EQ(count("sales"), 0);
    // Two sales were erased, yet the next one gets id 1: the numbering is reset along with the
    // rows.
    EXPECT_EQ(*ex("INSERT INTO sales (sale_ref) VALUES ('S20250131-001')"), 1);
    auto audit = q("SELECT * FROM audit_log");
    // The earlier "Void" entry is gone too. The note about the erase has to be written after the
    // log is emptied, or it would vanish with the rest.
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
    // The catalogue's ids start over as well once its rows are erased.
    EXPECT_EQ(*ex("INSERT INTO products (name) VALUES ('X')"), 1);
    EXPECT_EQ(q1("SELECT details FROM audit_log")->text("details"), "full blank slate");
}

TEST_F(Backup, NothingIsErasedWhenTheSafetyCopyFails) {
    add_sale("S20250131-001");
    // The name can be worked out beforehand because the test clock stands still.
    const fs::path blocked = data_dir() / "before-erase-20250131-100000.db";
    fs::create_directories(blocked / "occupied");  // a non-empty folder where the copy must go
    EXPECT_THROW(erase_data(true, "admin"), UserError);
    EXPECT_EQ(count("sales"), 1);
}

// --- restore: the candidate is checked whole before the live file is touched --------------------------

// A shop whose products fill many pages, so that a damaged page can sit in the middle of the file.
void fill_products(int n, const std::string& prefix) {
    in_transaction([&] {
        for (int i = 0; i < n; ++i)
            ex("INSERT INTO products (name, notes) VALUES (?, ?)", {prefix + std::to_string(i), std::string(400, 'n')});
    });
}

// Answers "ok" for a sound file, otherwise a description of a problem; the argument 1 ends the
// check at the first one found.
std::string integrity_of(const fs::path& file) {
    Connection c(file);
    return c.query("PRAGMA integrity_check(1)").front().text("integrity_check");
}

TEST_F(Backup, ADamagedBackupIsRefusedBeforeTheLiveFileIsTouched) {
    fill_products(2000, "P");
    const fs::path copy = m_dir / "damaged.db";
    backup_to(copy);
    {
        // A few pages in the middle of the products overwritten, as a bad USB stick leaves them.
        const auto size = fs::file_size(copy);
        std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
        // Integer division rounds the middle of the file down to a page start, and 200 then lands
        // inside that page. For 1,000,000 bytes: 500,000 / 4096 = 122, 122 * 4096 = 499,712, plus
        // 200 is 499,912. The junk is three pages long, so it runs into a fourth.
        f.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096 + 200));
        const std::string junk(3 * 4096, '\xA5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // Makes sure the damage really hit something. Together with the next line it shows that a
    // check which reads just the header and the settings would let this file through.
    ASSERT_NE(integrity_of(copy), "ok");
    ASSERT_GT(count_in(copy, "settings"), 0) << "the header and settings still read";
    // The live shop now differs from the copy by one row, so 2001 products afterwards prove that
    // the live data was left in place.
    ex("INSERT INTO products (name) VALUES ('Added after the copy')");
    const auto before = fs::file_size(m_db);

    EXPECT_FALSE(restore_from(copy));
    EXPECT_EQ(integrity_of(m_db), "ok");
    EXPECT_EQ(count("products"), 2001);
    EXPECT_EQ(fs::file_size(m_db), before);
    for (const auto& e : fs::directory_iterator(data_dir()))
        EXPECT_FALSE(e.path().filename().string().starts_with("before-restore-")) << "nothing was needed";
}

TEST_F(Backup, NothingIsRestoredWhenTheSafetyCopyFails) {
    add_product("Panadol");
    const fs::path copy = m_dir / "copy.db";
    backup_to(copy);
    add_product("Amoxicillin");
    const fs::path blocked = data_dir() / "before-restore-20250131-100000.db";
    fs::create_directories(blocked / "occupied");  // a non-empty folder where the copy must go
    try {
        restore_from(copy);
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below does not see it.
        FAIL() << "expected the refusal";
    } catch (const UserError& e) {
        // Only the beginning is compared, because the reason after the last colon comes from the
        // system and may vary.
        EXPECT_TRUE(
            std::string(e.what()).starts_with("Nothing was restored: the current data could not be saved "
                                              "first. Could not save the backup to " +
                                              blocked.string() + ": "))
            << e.what();
    }
    EXPECT_EQ(count("products"), 2);
}

// A backup the current version cannot bring up to date (here a table that later versions add columns to
// is a view) fails after it was copied in: the replaced data goes back, and the message says where it is
// kept.
TEST_F(Backup, ARestoreThatFailsAfterTheCopyPutsTheDataBack) {
    add_product("Panadol");
    add_sale("S20250131-001");
    const fs::path odd = m_dir / "odd.db";
    backup_to(odd);
    {
        Connection c(odd);
        // A view cannot take ALTER TABLE ADD COLUMN, so the upgrade stops here, after the backup's
        // pages are already in the live file.
        c.execute("DROP TABLE invoices");
        c.execute("CREATE VIEW invoices AS SELECT id, name FROM products");
        // Makes the outcome visible: one sale afterwards means that the old data came back, none
        // would mean that the backup stayed.
        c.execute("DELETE FROM sales");
    }
    // The file has to pass the check beforehand, otherwise restore_from would refuse it early and
    // the path that puts the data back would not run.
    ASSERT_TRUE(is_valid_backup(odd));
    const fs::path safety = data_dir() / "before-restore-20250131-100000.db";
    try {
        restore_from(odd);
        FAIL() << "expected the failure";
    } catch (const UserError& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("The backup could not be restored (")) << text;
        // The cause stands in brackets in the middle and is left open; the fixed text around it
        // and the path of the safety copy are checked.
        EXPECT_TRUE(text.ends_with("). Your data was put back as it was; it is also saved in " + safety.string() + "."))
            << text;
    }
    EXPECT_EQ(count("sales"), 1);
    EXPECT_TRUE(q1("SELECT 1 FROM sqlite_master WHERE name = 'invoices' AND type = 'table'"));
    EXPECT_EQ(integrity_of(m_db), "ok");
    EXPECT_EQ(count_in(safety, "sales"), 1);
}

// The disk fills while the backup is written into the live file (a file size limit stands in for the full
// disk): the old data stays, whole.
TEST_F(Backup, ACopyThatFailsPartWayLeavesTheOldData) {
    fill_products(100, "Old");
    const fs::path bigger = m_dir / "bigger.db";
    fill_products(3000, "Big");
    backup_to(bigger);
    // The backup keeps all 3100 products while the live shop drops back to 100. VACUUM then
    // shrinks the live file, which deleting alone does not do, so the restore has to make it grow.
    ex("DELETE FROM products WHERE name LIKE 'Big%'");
    ex("VACUUM");
    const auto live_size = fs::file_size(m_db);
    // The gap must exceed the 256 KiB allowed below by a wide margin, or the restore might fit.
    ASSERT_GT(fs::file_size(bigger), live_size + 1024 * 1024);

    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with an error that the restore can handle.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    // The safety copy, about as large as the live file, fits under this limit; the backup, over 1
    // MiB larger, does not. Just the soft limit is lowered, so it can be raised again afterwards.
    limit.rlim_cur = static_cast<rlim_t>(live_size + 256 * 1024);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string message;
    try {
        restore_from(bigger);
    } catch (const UserError& e) {
        message = e.what();
    }
    // Lifted before the checks, because the limit holds for the whole process and would also
    // affect what runs after this test.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    // The message stays empty if the restore went through, so this check also catches a failure
    // that did not happen.
    EXPECT_TRUE(message.starts_with("The backup could not be restored (")) << message;
    EXPECT_NE(message.find((data_dir() / "before-restore-20250131-100000.db").string()), std::string::npos) << message;
    EXPECT_EQ(integrity_of(m_db), "ok");
    EXPECT_EQ(count("products"), 100);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM products WHERE name LIKE 'Big%'")->integer("n"), 0);
}

// While a restore runs, other tills and screens keep reading: each read sees the old shop or the restored
// one, whole, never a mix and never a damaged file.
TEST_F(Backup, AReaderSeesTheOldDataOrTheRestoredNeverAMix) {
    set_setting("company_name", "Backup Shop");
    fill_products(3000, "B");
    const fs::path copy = m_dir / "copy.db";
    backup_to(copy);
    set_setting("company_name", "Live Shop");
    ex("DELETE FROM products WHERE id > 1000");
    for (int i = 0; i < 50; ++i)
        add_sale("S" + std::to_string(i));

    // Company name, number of products and number of sales. All three differ between the two
    // states, so a mix of old and new shows up as a third text.
    const std::string old_state = "Live Shop/1000/50";
    const std::string new_state = "Backup Shop/3000/0";
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // Filled by the reader alone and looked at after join, so it needs no lock.
    std::vector<std::string> odd;
    std::thread reader([&] {
        while (!done || reads < 20) {
            try {
                // One statement reads all three values, so they come from the same state of the
                // database. Three separate queries could straddle the restore and report a mix
                // that is none.
                auto r =
                    q1("SELECT (SELECT value FROM settings WHERE key = 'company_name') || '/' || "
                       "(SELECT COUNT(*) FROM products) || '/' || (SELECT COUNT(*) FROM sales) AS state");
                const std::string state = r->text("state");
                if (state != old_state && state != new_state)
                    odd.push_back(state);
            } catch (const std::exception& e) {
                odd.push_back(e.what());
            }
            ++reads;
        }
    });
    // Waits until the reader has finished 20 reads, so that its connection is open and in use when
    // the restore begins.
    while (reads < 20)
        std::this_thread::yield();
    bool restored = false;
    // An exception must not leave the test here: the reader would still be running, and destroying
    // a joinable thread ends the process.
    try {
        restored = restore_from(copy);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    done = true;
    reader.join();
    EXPECT_TRUE(restored);
    EXPECT_EQ(odd, std::vector<std::string>{});
    EXPECT_EQ(get_setting("company_name", ""), "Backup Shop");
}

// A thread of its own that runs what it is given one call at a time, so that its kept connection and the
// statements prepared on it live from one call to the next, as on a LAN handler or a pusher thread.
class KeptThread {
public:
    // The thread enters loop at once, so the other members must exist by then; see the order of
    // the fields.
    KeptThread() : m_thread([this] { loop(); }) {}
    // The flag is set under the lock so that the worker cannot miss it between testing its
    // condition and going to sleep. A task already posted is still run before the thread ends.
    ~KeptThread() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    KeptThread(const KeptThread&) = delete;
    KeptThread& operator=(const KeptThread&) = delete;

    // Posts f to the thread and blocks until it is done, returning its result; an exception thrown
    // by f comes out of result.get(). A packaged_task can only be moved while std::function needs
    // something copyable, so the slot holds a small lambda that refers to the task on this stack.
    // There is a single slot, so a second caller at the same time could overwrite the first one's
    // task.
    template <class F>
    auto run(F f) -> decltype(f()) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_task = [&task] { task(); };
        }
        m_wake.notify_all();
        return result.get();
    }

private:
    void loop() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The condition is tested before sleeping and after each wake-up, so a task posted
            // before the thread got here is not missed and a spurious wake-up does no harm.
            m_wake.wait(lock, [this] { return m_stop || m_task; });
            if (!m_task)
                return;
            auto task = std::move(m_task);
            // A moved-from std::function may still hold something, so it is cleared, or the
            // condition could see the same task again.
            m_task = nullptr;
            // Released while the task runs, so that the lock guards just the slot and the flag,
            // not the work itself.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_task;
    bool m_stop = false;
    // Declared last, because members are built in this order and the new thread uses all the
    // others immediately.
    std::thread m_thread;
};

// The restore writes the backup's pages into the live file under every kept connection. Another thread's kept
// connection must then read the restored rows, its kept statements must run against the restored tables (here the
// backup lacks a column the live file gained), and the sums beside the sales must be the backup's.
TEST_F(Backup, AnotherThreadsKeptConnectionReadsWhatWasRestored) {
    auto sell = [](const std::string& ref, double total) {
        ex("INSERT INTO sales (sale_ref, sale_date, total, payment_method, voided) VALUES (?, ?, ?, 'Cash', 0)",
           {ref, today_iso(), total});
    };
    add_product("Panadol");
    sell("S1", 1500);
    const fs::path copy = m_dir / "copy.db";
    backup_to(copy);
    add_product("Amoxicillin");
    sell("S2", 2500);
    // A change of the schema after the copy: the restore takes this column away again under
    // statements already prepared with it.
    ex("ALTER TABLE products ADD COLUMN shelf TEXT");
    ex("UPDATE products SET shelf = 'A1'");

    KeptThread other;
    // SELECT * takes its columns from the schema at the time of preparing, so a stale statement
    // would show here, either as a wrong name or as a shelf that no longer exists.
    auto products = [] {
        std::vector<std::string> seen;
        for (const auto& r : q("SELECT * FROM products ORDER BY id"))
            seen.push_back(r.text("name") + (r.has("shelf") ? "@" + r.text("shelf") : ""));
        return seen;
    };
    auto revenue = [] { return dashboard_overview(dashboard_trade()).total_revenue; };
    // These first calls matter for more than their results: they open the other thread's
    // connection and prepare its statements before the restore. The revenue is 1500 + 2500 = 4000.
    EXPECT_EQ(other.run(products), (std::vector<std::string>{"Panadol@A1", "Amoxicillin@A1"}));
    EXPECT_EQ(other.run(revenue), 4000);

    ASSERT_TRUE(restore_from(copy));
    // No "@" after the name: the column is gone as well as the second product.
    EXPECT_EQ(other.run(products), std::vector<std::string>{"Panadol"});
    EXPECT_EQ(other.run(revenue), 1500);
    other.run([&sell] { sell("S3", 700); });
    // Read on the main thread: the restored 1500 plus the 700 the other thread just sold. S2 is
    // gone, so S1 and S3 are the two sales counted next.
    EXPECT_EQ(revenue(), 2200);
    EXPECT_EQ(count("sales"), 2);
}

// --- client tills: the shop's data is on the main till -----------------------------------------------

// A client till whose leftover local file still holds an old shop; the main till is another file, reached
// through the routing slots as the LAN client would reach it.
class ClientTillBackup : public Backup {
protected:
    void SetUp() override {
        Backup::SetUp();
        // Runs before the switch to client mode, so the row goes into the local file and not to
        // the main till.
        add_product("Leftover on the client");
        m_main = m_dir / "main.db";
        {
            Connection main(m_main);
            main.execute("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
            main.execute("INSERT INTO settings (key, value) VALUES ('company_name', 'Main Shop')");
        }
        set_network_mode_source([] { return std::string("client"); });
        // Each call opens a fresh connection to the main till's file, so statements routed there
        // cannot touch the local database.
        set_remote_db(
            RemoteDb{[this](std::string_view sql, const Params& p) { return Connection(m_main).query(sql, p); },
                     [this](std::string_view sql, const Params& p) { return Connection(m_main).execute(sql, p); }});
        ASSERT_TRUE(is_client());
    }
    // Reads the main till's file directly, without the routing that is under test.
    std::int64_t main_settings(const std::string& key) {
        return Connection(m_main).query("SELECT COUNT(*) AS n FROM settings WHERE key = ?", {key}).front().integer("n");
    }
    fs::path m_main;
};

TEST_F(ClientTillBackup, CopiesRestoresAndErasesAreMadeOnTheMainTill) {
    try {
        backup_to(m_dir / "copy.db");
        FAIL() << "expected the refusal";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), CLIENT_BACKUP_REFUSAL.data());
    }
    EXPECT_FALSE(fs::exists(m_dir / "copy.db"));
    // The daily copy gives an empty result on a client instead of throwing, and does not create
    // its folder either.
    EXPECT_FALSE(auto_backup());
    EXPECT_FALSE(fs::exists(data_dir() / "autobackups"));
    EXPECT_EQ(main_settings("last_manual_backup"), 0) << "the main till's own reminder must stay";
    EXPECT_EQ(main_settings("last_auto_backup"), 0) << "the main till's own daily copy must still run";

    // The inner handler checks the wording and throws again, so that EXPECT_THROW still sees the
    // exception. Without the outer check, a call that refused nothing would pass unnoticed.
    EXPECT_THROW(
        {
            try {
                restore_from(m_db);
            } catch (const UserError& e) {
                EXPECT_STREQ(e.what(), CLIENT_RESTORE_REFUSAL.data());
                throw;
            }
        },
        UserError);
    EXPECT_THROW(
        {
            try {
                erase_data(true, "admin");
            } catch (const UserError& e) {
                EXPECT_STREQ(e.what(), CLIENT_ERASE_REFUSAL.data());
                throw;
            }
        },
        UserError);
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(data_dir()))
        made.push_back(e.path().filename().string());
    // An empty data folder shows that the refusal comes before the safety copy.
    EXPECT_EQ(made, std::vector<std::string>{});
}

// --- what an interrupted copy leaves behind ---------------------------------------------------------

TEST_F(Backup, StartUpClearsWhatAnInterruptedCopyLeftBehind) {
    const fs::path autos = data_dir() / "autobackups";
    fs::create_directories(autos);
    // Leftovers in several states: a cut-off database with its journal, a journal whose copy is
    // gone, and an empty file. All of them begin with a dot, and the clean-up covers both the data
    // folder and autobackups.
    write_file(autos / ".tarvelo_auto_2025-01-30.db.partial", std::string("SQLite format 3\0", 16) + "half");
    write_file(autos / ".tarvelo_auto_2025-01-30.db.partial-journal", "journal");
    write_file(autos / ".tarvelo_auto_2025-01-29.db.partial-journal", "journal of a copy already gone");
    write_file(data_dir() / ".before-erase-20250130-090000.db.partial", "");
    write_file(autos / "tarvelo_auto_2025-01-28.db", "a finished copy");
    write_file(autos / "notes.partial", "not ours: no leading dot");

    // A copy another program is writing right now holds its lock, and stays.
    const fs::path busy = data_dir() / ".tarvelo_backup_20250131_1000.db.partial";
    Connection writing(busy);
    writing.execute("CREATE TABLE t (x)");
    // The exclusive lock is held until the ROLLBACK at the end, so it is in force during the
    // clean-up. The insert gives the open transaction a journal, which must stay too: without it
    // an interrupted write could not be undone.
    writing.execute("BEGIN EXCLUSIVE");
    writing.execute("INSERT INTO t VALUES (1)");

    clean_interrupted_backups();
    std::vector<std::string> left;
    for (const auto& folder : {data_dir(), autos})
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file())
                left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".tarvelo_backup_20250131_1000.db.partial",
                                              ".tarvelo_backup_20250131_1000.db.partial-journal", "notes.partial",
                                              "tarvelo_auto_2025-01-28.db"}));
    writing.execute("ROLLBACK");
}

}  // namespace
}  // namespace tarvelo
