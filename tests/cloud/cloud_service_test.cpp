// tarvelo-cloud on a private PostgreSQL server, with tills of this program as its clients.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "cloud_fixture.h"
#include "cloud_process.h"
#include "cloud_service.h"
#include "connectivity/online.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "pg_cluster.h"
#include "pg_conn.h"
#include "pg_pool.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using testing::CloudProcess;
using testing::CloudServiceTest;
using testing::file_bytes;
using testing::PgCluster;
using OJson = nlohmann::ordered_json;

// Opens its own connection to the file and gives back the first column of the first row as text.
// No row also gives an empty string, so a failed comparison can mean missing data as well as wrong
// data.
std::string sqlite_text(const fs::path& db, const std::string& sql) {
    Connection c(db);
    auto rows = c.query(sql);
    return rows.empty() ? std::string() : rows[0].values()[0].text();
}

// The steps build on one another: till A's backup is what till B restores, B's token is reused for
// the cut-short download, and the single safety copy made by the good restore is counted again at
// the end.
TEST_F(CloudServiceTest, TwoTillsPushBackUpAndRestoreThroughTheService) {
    const OJson acct = register_shop("Owner@Example.com");
    const std::string shop = acct["shop"];

    // Till A: the shop's data, a push, a backup.
    const fs::path a = use_till("till-a");
    ex("INSERT INTO products (name, cost_price, selling_price, stock_qty) VALUES ('Panadol', 400, 1000, 30)");
    ex("INSERT INTO sales (sale_ref, sale_date, total, payment_method) VALUES ('S20250131-001', '2025-01-31', 15000, "
       "'Cash')");
    // Planted in till A so that the restore on till B can show it is left behind: after the
    // restore the settings table must hold no such row.
    set_setting("machine_id_cache", "till-a-id");
    {
        Connection c(DB_PATH());
        // One row for each status. The restore on till B must drop Pending and Exported and keep
        // Submitted and Fiscalised, so the four rows become two.
        c.execute("CREATE TABLE efris_queue (id INTEGER PRIMARY KEY, sale_ref TEXT, status TEXT)");
        c.execute(
            "INSERT INTO efris_queue (sale_ref, status) VALUES ('S1', 'Pending'), ('S2', 'Exported'), "
            "('S3', 'Submitted'), ('S4', 'Fiscalised')");
    }
    // The network calls below take no shop or token, so they depend on what is stored here. Each
    // use_till in these tests is followed by its own set_online_config before anything is sent.
    set_online_config(true, m_service->url(), shop, acct["push_token"].get<std::string>(), 1);
    EXPECT_EQ(push_online(10), std::make_pair(true, std::string("Pushed to the owner dashboard.")));
    {
        cloud::PgConn pg(m_conninfo);
        // The same sale is read from two places: the pushed JSON, whose text form keeps the
        // decimal as 15000.0, and the per-day table, which gives 15000. The subquery may return
        // one row at most, which holds while a single shop has pushed.
        auto rows = pg.exec(
            "SELECT snapshot::json->>'sales_total', (SELECT sales FROM snapshot_days WHERE day = "
            "'2025-01-31') FROM snapshots");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.text(0, 0), "15000.0");
        EXPECT_EQ(rows.text(0, 1), "15000");
    }
    const auto [backed, backup_message] = cloud_backup(30);
    EXPECT_TRUE(backed) << backup_message;
    // Integer division drops the remainder, so a file of 200000 bytes is reported as 195 KB. The
    // size is read after the backup, so the backup must not change the size of the local file.
    EXPECT_EQ(backup_message, "Backed up to the cloud (" + std::to_string(fs::file_size(DB_PATH()) / 1024) + " KB).");
    // Read now because DB_PATH() follows the current till. Half of these bytes later serve as the
    // damaged backup.
    const std::string shop_copy = file_bytes(DB_PATH());

    // Till B signs in (its own push token) and restores the shop's copy over its own data.
    const OJson login = call("/api/cloud/login", {{"email", "owner@example.com"}, {"password", "pass-word-1"}});
    ASSERT_EQ(login["ok"], true) << login.dump();
    EXPECT_EQ(login["shop"], shop);
    EXPECT_NE(login["push_token"], acct["push_token"]);
    const fs::path b = use_till("till-b");
    // This product exists nowhere else, so finding it in the before-restore file proves that B's
    // own data was saved before being replaced.
    ex("INSERT INTO products (name) VALUES ('Only on till B')");
    set_online_config(true, m_service->url(), shop, login["push_token"].get<std::string>(), 1);
    const auto [restored, restore_message] = cloud_restore(30);
    ASSERT_TRUE(restored) << restore_message;
    EXPECT_EQ(restore_message, "Restored from the cloud. Close and reopen the app to see your data.");
    EXPECT_EQ(sqlite_text(DB_PATH(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sqlite_text(DB_PATH(), "SELECT sale_ref FROM sales"), "S20250131-001");
    EXPECT_EQ(sqlite_text(DB_PATH(), "SELECT count(*) FROM settings WHERE key = 'machine_id_cache'"), "0");
    // Fiscal receipts still waiting belong to till A, which sends them; those already sent stay on record.
    EXPECT_EQ(sqlite_text(DB_PATH(), "SELECT group_concat(status, ',') FROM efris_queue ORDER BY id"),
              "Submitted,Fiscalised");
    std::vector<fs::path> safety;
    // The safety copy is found by its prefix because the rest of its name is not fixed here.
    // Exactly one is expected from one successful restore.
    for (const auto& f : fs::directory_iterator(data_dir()))
        if (f.path().filename().string().starts_with("before-restore-"))
            safety.push_back(f.path());
    ASSERT_EQ(safety.size(), 1u);
    EXPECT_EQ(sqlite_text(safety[0], "SELECT name FROM products"), "Only on till B");
    EXPECT_EQ(sqlite_text(safety[0], "PRAGMA integrity_check"), "ok");
    // Till A's pushes go on with its own token after B signed in.
    use_till("till-a-again");
    set_online_config(true, m_service->url(), shop, acct["push_token"].get<std::string>(), 1);
    EXPECT_TRUE(push_online(10).first);

    // The version check.
    EXPECT_EQ(check_update(10), std::make_tuple(false, std::string("3.4"), std::string("")));
    // The release is recorded by a separate command on the same database while the service keeps
    // running, so the next check_update must see 3.5 without a restart.
    ASSERT_EQ(testing::run_cloud({"release", "--db", m_conninfo, "--version", "3.5", "--notes", "Faster reports"}), 0);
    EXPECT_EQ(check_update(10), std::make_tuple(true, std::string("3.5"), std::string("Faster reports")));

    // Wrong tokens: refused, nothing sent back, nothing changed.
    set_online_config(true, m_service->url(), shop, "not-the-token", 1);
    EXPECT_EQ(push_online(10), std::make_pair(false, std::string("unauthorized")));
    EXPECT_EQ(cloud_backup(10), std::make_pair(false, std::string("unauthorized")));
    EXPECT_EQ(cloud_restore(10), std::make_pair(false, std::string("Could not reach the server: unauthorized")));
    // The reverse of the case above: a real token with a shop code it does not belong to. Both
    // halves must match, and the answer is the same for either mistake.
    set_online_config(true, m_service->url(), "shop-nobody", acct["push_token"].get<std::string>(), 1);
    EXPECT_EQ(push_online(10), std::make_pair(false, std::string("unauthorized")));

    // A download cut short is refused before anything is replaced.
    use_till("till-b");
    set_online_config(true, m_service->url(), shop, login["push_token"].get<std::string>(), 1);
    {
        cloud::PgConn pg(m_conninfo);
        // Adds a later backup row holding only the first half of till A's file. The stored size is
        // halved as well, so size and data agree and the damage has to be noticed in the content
        // itself.
        pg.exec("INSERT INTO backups (shop_id, size, data) SELECT id, $2, $3 FROM shops WHERE shop_code = $1",
                {shop, static_cast<long long>(shop_copy.size() / 2),
                 cloud::PgParam(shop_copy.substr(0, shop_copy.size() / 2), true)});
    }
    // Taken just before the attempt, so the byte-for-byte comparison shows that a refused restore
    // leaves the till's database as it was.
    const std::string before = file_bytes(DB_PATH());
    const auto [cut_ok, cut_message] = cloud_restore(30);
    EXPECT_FALSE(cut_ok);
    EXPECT_TRUE(cut_message.starts_with("The backup on the server is damaged or incomplete")) << cut_message;
    EXPECT_EQ(file_bytes(DB_PATH()), before);
    int safety_copies = 0;
    // Each true adds one. The total stays at the one copy from the earlier restore, so a refused
    // download leaves no safety copy behind.
    for (const auto& f : fs::directory_iterator(data_dir()))
        safety_copies += f.path().filename().string().starts_with("before-restore-");
    EXPECT_EQ(safety_copies, 1);
    (void)a;
    (void)b;
}

// Only the id and the SQL vary. The device inside the event is "dev", unlike the device named in
// the push request, and it is the request's device that later decides whose events they are.
OJson event(const std::string& id, const std::string& sql) {
    return OJson{{"id", id}, {"device", "dev"}, {"ts", "2025-01-31T10:00:00"}, {"sql", sql}, {"params", {1, "x"}}};
}

// One push request and one pull request are changed step by step, so each check depends on the
// fields left by the previous ones. Logout comes last because it ends the session the other steps
// use.
TEST_F(CloudServiceTest, EventLogStoresEachEventOnceAndHandsOthersTheirsInOrder) {
    const OJson one = register_shop("one@example.com");
    const OJson two = register_shop("two@example.com", "Other shop");
    const OJson auth{{"account", one["account"]}, {"session", one["session"]}};
    OJson push = auth;
    push["device"] = "till-a";
    push["events"] = {event("e1", "INSERT INTO sales VALUES (?, ?)"), event("e2", "UPDATE products SET x = ?")};
    EXPECT_EQ(call("/api/cloud/push", push)["stored"], 2);
    push["events"].push_back(event("e3", "DELETE FROM expenses WHERE id = ?"));
    EXPECT_EQ(call("/api/cloud/push", push)["stored"], 1);  // a repeated push stores only what is new

    OJson pull = auth;
    pull["device"] = "till-b";
    // Zero reads the log from its start. The answer's "last" is the position to send next time,
    // and since that pull comes back empty, events up to and including it are not repeated.
    pull["since"] = 0;
    OJson got = call("/api/cloud/pull", pull);
    ASSERT_EQ(got["ok"], true) << got.dump();
    ASSERT_EQ(got["events"].size(), 3u);
    EXPECT_EQ(got["events"][0]["id"], "e1");
    EXPECT_EQ(got["events"][2]["id"], "e3");
    EXPECT_EQ(got["events"][0]["params"], OJson({1, "x"}));
    pull["since"] = got["last"];
    EXPECT_TRUE(call("/api/cloud/pull", pull)["events"].empty());
    // A till never gets its own events back.
    pull["device"] = "till-a";
    pull["since"] = 0;
    EXPECT_TRUE(call("/api/cloud/pull", pull)["events"].empty());
    EXPECT_FALSE(call("/api/cloud/pull", pull).contains("with_own"));
    // Unless it asks, its file having been replaced by a copy without them; the answer says it was heard.
    pull["with_own"] = true;
    got = call("/api/cloud/pull", pull);
    EXPECT_EQ(got["with_own"], true) << got.dump();
    ASSERT_EQ(got["events"].size(), 3u);
    EXPECT_EQ(got["events"][1]["id"], "e2");
    pull["since"] = got["last"];
    EXPECT_TRUE(call("/api/cloud/pull", pull)["events"].empty());
    // The forged and signed-out requests below are built from this object, so it goes back to the
    // plain form first.
    pull.erase("with_own");

    // Another shop's session sees only its own shop, whatever account it names.
    OJson other{{"account", one["account"]}, {"session", two["session"]}, {"device", "till-z"}, {"since", 0}};
    // ordered_json compares objects with their key order, so "ok" must come before "error" in the
    // answer for this to match.
    EXPECT_EQ(call("/api/cloud/pull", other), (OJson{{"ok", false}, {"error", "unauthorized"}}));
    other["account"] = two["account"];
    // The second shop has pushed nothing, so with since at 0 any event here would have leaked from
    // the first shop.
    EXPECT_TRUE(call("/api/cloud/pull", other)["events"].empty());
    OJson forged = pull;
    std::string s = one["session"];
    // Changes the last character to one that surely differs: a final 0 becomes 1, anything else
    // becomes 0. The length stays the same, so only the value is wrong.
    s.back() = s.back() == '0' ? '1' : '0';
    forged["session"] = s;
    EXPECT_EQ(call("/api/cloud/pull", forged), (OJson{{"ok", false}, {"error", "unauthorized"}}));

    // Signed out: the session is gone for good.
    EXPECT_EQ(call("/api/cloud/logout", auth)["ok"], true);
    EXPECT_EQ(call("/api/cloud/pull", pull)["error"], "unauthorized");
}

TEST_F(CloudServiceTest, AccountsAndPasswords) {
    const OJson one = register_shop("one@example.com");
    // The same address in capitals must hit the existing account, otherwise one owner could end up
    // with two.
    EXPECT_EQ(call("/api/cloud/register", {{"email", "ONE@example.com"}, {"password", "another1"}, {"shop_name", "X"}}),
              (OJson{{"ok", false}, {"error", "An account with this email already exists. Sign in instead."}}));
    // Five characters, one short of the minimum.
    EXPECT_EQ(
        call("/api/cloud/register", {{"email", "new@example.com"}, {"password", "12345"}, {"shop_name", "X"}})["error"],
        "The password must be at least 6 characters.");
    EXPECT_EQ(call("/api/cloud/login", {{"email", "one@example.com"}, {"password", "wrong"}}),
              (OJson{{"ok", false}, {"error", "Wrong email or password."}}));
    // An unknown address gets the same words as a wrong password, so the answer does not tell
    // which addresses have accounts.
    EXPECT_EQ(call("/api/cloud/login", {{"email", "nobody@example.com"}, {"password", "pass-word-1"}})["error"],
              "Wrong email or password.");
    // A valid session is not enough; the old password is needed too. The refused attempt must
    // change nothing, which the next call shows by succeeding with the original password.
    OJson change{{"account", one["account"]}, {"session", one["session"]}, {"old", "wrong"}, {"new", "brand-new-1"}};
    EXPECT_EQ(call("/api/cloud/password", change)["error"], "The current password is wrong.");
    change["old"] = "pass-word-1";
    EXPECT_EQ(call("/api/cloud/password", change)["ok"], true);
    EXPECT_EQ(call("/api/cloud/login", {{"email", "one@example.com"}, {"password", "brand-new-1"}})["ok"], true);
    // The till that changed it stays signed in.
    EXPECT_EQ(
        call("/api/cloud/pull", {{"account", one["account"]}, {"session", one["session"]}, {"device", "d"}})["ok"],
        true);
    // Passwords are stored as Argon2id, never as typed.
    cloud::PgConn pg(m_conninfo);
    // Only one registration above succeeded, so the table has a single row and no WHERE is needed.
    EXPECT_TRUE(pg.exec("SELECT password_hash FROM accounts").text(0, 0).starts_with("$argon2id$"));
}

TEST_F(CloudServiceTest, OwnerPageSignsInAndShowsOnlyItsShop) {
    const OJson one = register_shop("one@example.com");
    register_shop("two@example.com", "Other shop");
    use_till("till");
    // Two sales on different days separate the two figures checked below: the snapshot total is
    // 8000, not 11000, because it covers only 2025-01-31, while the earlier sale appears only in
    // the list of days.
    ex("INSERT INTO sales (sale_ref, sale_date, total, payment_method) VALUES ('S1', '2025-01-31', 8000, 'Cash'), "
       "('S0', '2025-01-20', 3000, 'Cash')");
    set_online_config(true, m_service->url(), one["shop"].get<std::string>(), one["push_token"].get<std::string>(), 1);
    ASSERT_TRUE(push_online(10).first);

    // A second service process on the same database serves the same accounts.
    CloudProcess second(m_conninfo, 4);
    httplib::Client web("127.0.0.1", second.port());
    auto page = web.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Tarvelo Online"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    auto login =
        web.Post("/api/owner/login", R"({"email": "one@example.com", "password": "pass-word-1"})", "application/json");
    ASSERT_TRUE(login);
    const OJson session = OJson::parse(login->body);
    ASSERT_EQ(session["ok"], true);
    auto summary =
        web.Get("/api/owner/summary", {{"Authorization", "Bearer " + session["session"].get<std::string>()}});
    ASSERT_TRUE(summary);
    const OJson s = OJson::parse(summary->body);
    EXPECT_EQ(s["shop_name"], "Kampala Pharmacy");
    EXPECT_EQ(s["snapshot"]["sales_total"], 8000.0);
    // The list runs oldest first and includes days without sales. Thirty days ending on 2025-01-31
    // start on 2025-01-02, so index 29 is the 31st and index 18 is the 20th.
    ASSERT_EQ(s["days"].size(), 30u);
    EXPECT_EQ(s["days"][29], (OJson{{"day", "2025-01-31"}, {"sales", 8000.0}, {"tx", 1}, {"profit", 8000.0}}));
    EXPECT_EQ(s["days"][18]["sales"], 3000.0);
    EXPECT_EQ(s["days"][0]["day"], "2025-01-02");
    // A till's session is no owner's sign-in, and a signed-out one is gone.
    EXPECT_EQ(web.Get("/api/owner/summary", {{"Authorization", "Bearer " + one["session"].get<std::string>()}})->status,
              401);
    web.Post("/api/owner/logout", {{"Authorization", "Bearer " + session["session"].get<std::string>()}}, "",
             "text/plain");
    EXPECT_EQ(
        web.Get("/api/owner/summary", {{"Authorization", "Bearer " + session["session"].get<std::string>()}})->status,
        401);
}

TEST_F(CloudServiceTest, OversizedAndMalformedRequestsAreRefused) {
    httplib::Client c("127.0.0.1", m_service->port());
    auto big = c.Post("/api/push", std::string(9 * 1024 * 1024, ' '), "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    // The brackets are never closed, so this is also invalid JSON. The answer must name the depth,
    // which means the nesting limit stops it before the missing ends matter.
    std::string deep(100000, '[');
    EXPECT_EQ(call("/api/cloud/pull", {{"device", "d"}})["error"], "unauthorized");
    auto nested = c.Post("/api/cloud/login", deep, "application/json");
    ASSERT_TRUE(nested);
    EXPECT_EQ(OJson::parse(nested->body)["error"], "bad request: nested too deep");
    const OJson acct = register_shop("one@example.com");
    // The shop and token are valid, so the refusal can only come from the content of the upload.
    auto not_db = c.Post(
        "/api/backup?shop=" + acct["shop"].get<std::string>() + "&token=" + acct["push_token"].get<std::string>(),
        "<html>not a database</html>", "application/octet-stream");
    ASSERT_TRUE(not_db);
    EXPECT_EQ(OJson::parse(not_db->body)["error"], "That is not a database file.");
    // The rejected upload must not have been stored: with no other backup for this shop, the
    // latest one is not found.
    auto none = c.Get("/api/backup/latest?shop=" + acct["shop"].get<std::string>() +
                      "&token=" + acct["push_token"].get<std::string>());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);
}

// Guessing limits, in-process with small limits so the test stays short.
TEST_F(CloudServiceTest, SignInGuessingIsLimitedPerAccountAndPerAddress) {
    // Declared before the service that uses it, so it is destroyed after it.
    cloud::PgPool pool(m_conninfo, 2);
    cloud::CloudLimits limits;
    // Set apart on purpose: each loop below reaches one limit while staying under the other, so a
    // refusal shows which limit caused it.
    limits.failures_per_account = 3;
    limits.failures_per_address = 5;
    cloud::CloudService svc(pool, limits);
    ASSERT_EQ(
        svc.handle_json("/api/cloud/register",
                        R"({"email": "a@example.com", "password": "right-one", "shop_name": "A"})", "10.0.0.1")["ok"],
        true);
    const std::string right = R"({"email": "a@example.com", "password": "right-one"})";
    const std::string wrong = R"({"email": "a@example.com", "password": "guess"})";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(svc.handle_json("/api/cloud/login", wrong, "10.0.0." + std::to_string(10 + i))["error"],
                  "Wrong email or password.");
    // The account is shut to guessing from anywhere, even with the right password, until the window passes.
    EXPECT_EQ(svc.handle_json("/api/cloud/login", right, "10.0.0.99")["error"],
              "Too many wrong sign-ins. Try again in 15 minutes.");
    // One address guessing at many accounts is shut out too; other addresses are not.
    ASSERT_EQ(
        svc.handle_json("/api/cloud/register",
                        R"({"email": "b@example.com", "password": "right-two", "shop_name": "B"})", "10.0.0.1")["ok"],
        true);
    for (int i = 0; i < 5; ++i)
        svc.handle_json("/api/cloud/login",
                        R"({"email": "x)" + std::to_string(i) + R"(@example.com", "password": "p"})", "10.9.9.9");
    const std::string b = R"({"email": "b@example.com", "password": "right-two"})";
    EXPECT_EQ(svc.handle_json("/api/cloud/login", b, "10.9.9.9")["error"],
              "Too many wrong sign-ins. Try again in 15 minutes.");
    EXPECT_EQ(svc.handle_json("/api/cloud/login", b, "10.0.0.50")["ok"], true);
}

TEST_F(CloudServiceTest, InitDbTwiceKeepsTheData) {
    register_shop("one@example.com");
    // The fixture's database already has its tables and an account, so this run must accept what
    // is there and still exit with 0. A count of 1 afterwards shows that nothing was recreated.
    ASSERT_EQ(testing::run_cloud({"init-db", "--db", m_conninfo}), 0);
    cloud::PgConn pg(m_conninfo);
    EXPECT_EQ(pg.exec("SELECT count(*) FROM accounts").integer(0, 0), 1);
    EXPECT_EQ(m_service->stop(), 0);  // SIGTERM ends it cleanly
}

}  // namespace
}  // namespace tarvelo
