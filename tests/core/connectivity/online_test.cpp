// The owner-dashboard push on the till: its file, the snapshot's figures, the pusher's pass and wake-up, and the
// backup and restore against a stand-in service.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "connectivity/online.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "support/test_http.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using OJson = nlohmann::ordered_json;

// A dashboard service on 127.0.0.1 that answers what the test tells it to and keeps what it received.
class FakeService {
public:
    // Handlers run on the server's threads while the test body reads and changes the same members,
    // so each one takes m_mutex first. All routes are registered before the thread starts, and the
    // port is bound before that too, so url() is right as soon as the constructor returns.
    FakeService() {
        m_http.Post("/api/push", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // The push is kept before the answer goes out, so a push the service refuses still
            // counts in pushes().
            m_pushes.push_back(OJson::parse(req.body));
            res.set_content(m_push_answer, "application/json");
        });
        m_http.Get("/api/backup/latest", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            res.set_content(m_download, "application/octet-stream");
        });
        m_http.Get("/api/version", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            res.set_content(m_version, "application/json");
        });
        m_port = m_http.bind_to_any_port("127.0.0.1");
        m_thread = testing::serve_in_background(m_http);
    }
    // stop() makes the serving loop return, which lets join() finish. Destroying a std::thread
    // that is still joinable would end the whole test program.
    ~FakeService() {
        m_http.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Hands out a copy made under the lock, so a test can index it while the pusher's thread adds
    // more.
    std::vector<OJson> pushes() {
        std::lock_guard lock(m_mutex);
        return m_pushes;
    }
    void answer_push(std::string a) {
        std::lock_guard lock(m_mutex);
        m_push_answer = std::move(a);
    }
    void offer_download(std::string bytes) {
        std::lock_guard lock(m_mutex);
        m_download = std::move(bytes);
    }
    void answer_version(std::string a) {
        std::lock_guard lock(m_mutex);
        m_version = std::move(a);
    }

private:
    httplib::Server m_http;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<OJson> m_pushes;
    // Accepts pushes until a test calls answer_push(), so tests that only need a working service
    // set nothing.
    std::string m_push_answer = R"({"ok": true})";
    std::string m_download;
    std::string m_version = R"({"version": "3.4", "notes": ""})";
};

// The dates and times expected below rest on the test clock standing at 2025-01-31 10:00:00.
class OnlineTest : public testing::InitDbTest {};

// Writes a sale row straight to the database, taking the total as including 18% VAT: a total of
// 1180 gives 1180 * 0.18 / 1.18 = 180. Sales of the same day share one reference, so a test must
// not look a sale up by it.
void sale(const char* day, double total, const char* method, int voided = 0, const char* served_by = "amina") {
    ex("INSERT INTO sales (sale_ref, sale_date, total, vat, discount, payment_method, served_by, voided) "
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
       {std::string("S-") + day, day, total, total * 0.18 / 1.18, 0.0, method, served_by, voided});
}

TEST_F(OnlineTest, ConfigurationFileIsOwnerOnlyAndKeepsTheIntervalRules) {
    EXPECT_FALSE(online_config().enabled);
    EXPECT_EQ(online_config().interval, 1);
    EXPECT_EQ(online_status().message, "not enabled");
    struct Case {
        int given;
        int stored;
    };
    // Zero and negative are different cases: 0 becomes 5, while -3 is raised to the smallest
    // interval, 1. The 7 has to stay last, because the reload further down expects the interval
    // stored by the final round.
    for (const Case c : {Case{0, 5}, Case{-3, 1}, Case{1, 1}, Case{7, 7}}) {
        const OnlineConfig cfg = set_online_config(true, " https://dash.example/ ", " shop-1 ", " tok ", c.given);
        EXPECT_EQ(cfg.interval, c.stored) << c.given;
        EXPECT_EQ(cfg.server, "https://dash.example");
        EXPECT_EQ(cfg.shop, "shop-1");
        EXPECT_EQ(cfg.token, "tok");
    }
    struct stat st {};
    ASSERT_EQ(::stat((data_dir() / "online.json").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. The file holds the token, so
    // only its owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    // A new process reads the file.
    reset_online_for_tests();
    EXPECT_EQ(online_config().interval, 7);
    EXPECT_EQ(online_config().token, "tok");
}

// The interval is in minutes and the rest in seconds. An interval of 0 still rests a full minute,
// so the pusher cannot spin.
TEST_F(OnlineTest, RestBetweenPasses) {
    EXPECT_EQ(_online_rest(1).count(), 60);
    EXPECT_EQ(_online_rest(5).count(), 300);
    EXPECT_EQ(_online_rest(0).count(), 60);
}

TEST_F(OnlineTest, QuietDayGivesZerosAndEmptyLists) {
    const OJson s = build_online_snapshot();
    EXPECT_EQ(s["date"], "2025-01-31");
    EXPECT_EQ(s["sales_total"], 0.0);
    EXPECT_EQ(s["tx_count"], 0);
    EXPECT_TRUE(s["top_items"].empty());
    EXPECT_TRUE(s["staff"].empty());
    EXPECT_TRUE(s["cashup"].is_null());
    // empty() is also true for a JSON null, so is_object() is what proves the history is {} on a
    // day without sales.
    EXPECT_TRUE(s["history"].is_object() && s["history"].empty());
    EXPECT_EQ(s["schema"], 2);
}

// Each expected figure can be worked out from the rows. The day's total is 10000 + 5000 + 3000 +
// 2000 = 20000 over 4 sales, and the month adds the 7000 of 15 January but not December's 4000.
// Units are 10 + 1 = 11, their cost is 10 * 400 + 1 * 2000 = 6000, and profit is 20000 - 6000 =
// 14000.
TEST_F(OnlineTest, SnapshotFiguresOfABusyDay) {
    ex("INSERT INTO products (id, name, cost_price, selling_price, stock_qty, reorder_level, unit) "
       "VALUES (1, 'Panadol', 400, 1000, 2, 5, 'box'), (2, 'Cough syrup', 2000, 5000, 50, 5, 'btl')");
    ex("INSERT INTO products (name, stock_qty, reorder_level, kind) VALUES ('Consultation', 0, 5, 'Service')");
    sale("2025-01-31", 10000, "Cash");
    sale("2025-01-31", 5000, "Mobile Money");
    sale("2025-01-31", 3000, "Split");
    sale("2025-01-31", 2000, "Card");
    // Large enough to spoil every total if it slipped in; it may show up only in the count of
    // voids.
    sale("2025-01-31", 99999, "Cash", 1);  // voided
    sale("2025-01-15", 7000, "Cash");
    sale("2024-12-31", 4000, "Cash");
    // Sale ids 1 and 2 are the first two sale() calls above, so reordering those calls would tie
    // these items to other sales.
    ex("INSERT INTO sale_items (sale_id, product_id, product_name, qty, line_total) VALUES "
       "(1, 1, 'Panadol', 10, 10000), (2, 2, 'Cough syrup', 1, 5000)");
    ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty) VALUES "
       "(1, 'Panadol', '2025-01-31', 'Sale', -10), (2, 'Cough syrup', '2025-01-31', 'Sale', -1)");
    const OJson s = build_online_snapshot();
    EXPECT_EQ(s["sales_total"], 20000.0);
    EXPECT_EQ(s["tx_count"], 4);
    EXPECT_EQ(s["cash"], 10000.0);
    EXPECT_EQ(s["momo"], 5000.0);
    EXPECT_EQ(s["month_total"], 27000.0);
    EXPECT_EQ(s["units_sold"], 11.0);
    EXPECT_EQ(s["cogs"], 6000.0);
    EXPECT_EQ(s["profit"], 14000.0);
    EXPECT_EQ(s["voids"], 1);
    // The split sale is in the total but in no payment bucket.
    EXPECT_EQ(s["payments"], (OJson{{"cash", 10000.0}, {"momo", 5000.0}, {"card", 2000.0}, {"credit", 0.0}}));
    ASSERT_EQ(s["top_items"].size(), 2u);
    EXPECT_EQ(s["top_items"][0]["name"], "Panadol");
    // Services never run low.
    ASSERT_EQ(s["low_stock"].size(), 1u);
    // Panadol's 2 in stock is under its level of 5 and the syrup's 50 is well over. The
    // consultation has 0 in stock against a level of 5 and is left out only because of its kind.
    EXPECT_EQ(s["low_stock"][0], (OJson{{"name", "Panadol"}, {"stock", 2.0}, {"unit", "box"}, {"reorder", 5.0}}));
    ASSERT_EQ(s["staff"].size(), 1u);
    // One person served every sale, and the voided one is not counted: 4, not 5.
    EXPECT_EQ(s["staff"][0]["clients"], 4);
    EXPECT_EQ(s["history"]["2025-01-31"]["sales"], 20000.0);
    EXPECT_EQ(s["history"]["2025-01-31"]["profit"], 14000.0);
    EXPECT_EQ(s["history"]["2024-12-31"]["tx"], 1);
    // For this day the key is absent rather than zero.
    EXPECT_FALSE(s["history"]["2024-12-31"].contains("cogs"));
}

TEST_F(OnlineTest, PushNeedsAllThreeDetails) {
    // Only the token is missing, which is enough to stop the push with a message about the
    // settings instead of a network error. The try is still recorded with its time.
    set_online_config(true, "http://127.0.0.1:1", "shop", "", 1);
    const auto [ok, message] = push_online(2);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Enter server, shop ID and token first.");
    EXPECT_EQ(online_status().message, "not configured");
    EXPECT_EQ(online_status().last_try, "10:00:00");
}

TEST_F(OnlineTest, PushSendsTheSnapshotAndReportsTheServicesRefusal) {
    FakeService svc;
    set_online_config(true, svc.url(), "shop-9", "secret", 1);
    EXPECT_EQ(push_online(5), std::make_pair(true, std::string("Pushed to the owner dashboard.")));
    EXPECT_EQ(online_status().message, "last push OK at 10:00:00");
    ASSERT_EQ(svc.pushes().size(), 1u);
    // Shop and token travel beside the snapshot in the body, not inside it.
    EXPECT_EQ(svc.pushes()[0]["shop"], "shop-9");
    EXPECT_EQ(svc.pushes()[0]["token"], "secret");
    EXPECT_EQ(svc.pushes()[0]["snapshot"]["date"], "2025-01-31");

    // The service refuses in the body of an ordinary 200 answer, so the result hangs on "ok". Its
    // "error" text is passed on as it is, and a fixed phrase stands in when there is none.
    svc.answer_push(R"({"ok": false, "error": "unauthorized"})");
    EXPECT_EQ(push_online(5), std::make_pair(false, std::string("unauthorized")));
    svc.answer_push(R"({"ok": false})");
    EXPECT_EQ(push_online(5), std::make_pair(false, std::string("server rejected the push")));
    // A service answering JSON nested 200,000 levels deep is unreadable, whatever it says at the top.
    svc.answer_push(R"({"ok": true, "x": )" + std::string(200000, '[') + std::string(200000, ']') + "}");
    const auto [deep_ok, deep_said] = push_online(5);
    EXPECT_FALSE(deep_ok);
    EXPECT_NE(deep_said.find("unreadable answer"), std::string::npos) << deep_said;
    // The failed pushes since then have not wiped the time of the last good one.
    EXPECT_EQ(online_status().last_ok, "10:00:00");
}

TEST_F(OnlineTest, PushToNobodyIsOfflineAndWillRetry) {
    set_online_config(true, "http://127.0.0.1:1", "shop", "tok", 1);
    const auto [ok, message] = push_online(2);
    EXPECT_FALSE(ok);
    // Only the start is compared, since the rest describes the network error and may differ
    // between systems.
    EXPECT_TRUE(message.starts_with("Could not reach the server - will retry: ")) << message;
    EXPECT_TRUE(online_status().message.starts_with("offline (")) << online_status().message;
}

// The pusher's own bookkeeping must not wake it again: it would push every two seconds for ever.
TEST_F(OnlineTest, APassLeavesNoWakeUpBehindButASaleDoes) {
    FakeService svc;
    set_online_config(true, svc.url(), "shop", "tok", 1);
    // Links database writes to the pusher: a write calls the hook, and the hook marks a wake-up as
    // pending.
    set_dashboard_wake_hook([] { kick_online_sync(); });
    kick_online_sync();
    ASSERT_TRUE(_online_wake_pending());
    EXPECT_TRUE(_online_pass());
    // The pass stores this setting through the same database, so a write did take place. Without
    // this check, the absence of a wake-up on the next line would prove little.
    EXPECT_EQ(get_setting("last_online_sync", ""), "2025-01-31T10:00:00");
    EXPECT_FALSE(_online_wake_pending());
    sale("2025-01-31", 500, "Cash");
    EXPECT_TRUE(_online_wake_pending());
}

TEST_F(OnlineTest, PassDoesNothingWhenSwitchedOff) {
    FakeService svc;
    // The server, shop and token are all filled in, so the switch alone is what holds the pass
    // back.
    set_online_config(false, svc.url(), "shop", "tok", 1);
    EXPECT_FALSE(_online_pass());
    EXPECT_TRUE(svc.pushes().empty());
    EXPECT_EQ(get_setting("last_online_sync", ""), "");
}

TEST_F(OnlineTest, RunningPusherPushesSoonAfterAWrite) {
    FakeService svc;
    set_online_config(true, svc.url(), "shop", "tok", 1);
    start_online_sync();
    // An interval of 1 means a rest of 60 seconds, while both waits share these 30. The second
    // push can therefore only come from the sale waking the pusher, not from the timer; a longer
    // deadline would lose that proof.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (svc.pushes().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // ASSERT ends the test here on failure, so the wait and the indexing below never start from a
    // wrong count.
    ASSERT_EQ(svc.pushes().size(), 1u);  // the first pass pushes at once
    sale("2025-01-31", 500, "Cash");
    while (svc.pushes().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(svc.pushes().size(), 2u);
    EXPECT_EQ(svc.pushes()[1]["snapshot"]["sales_total"], 500.0);
}

// Reads in binary so that two copies can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(OnlineTest, RestoreRefusesWhatIsNoWholeDatabaseAndChangesNothing) {
    FakeService svc;
    set_online_config(true, svc.url(), "shop", "tok", 1);
    sale("2025-01-31", 1234, "Cash");
    // Taken after the sale, so the comparison at the end covers real data as well as the empty
    // tables.
    const std::string before = file_bytes(DB_PATH());
    svc.offer_download("<html><body>502 Bad Gateway</body></html>");
    EXPECT_EQ(cloud_restore(5), std::make_pair(false, std::string("No valid backup found on the server yet.")));
    // A whole database cut short: the header is there, the pages are not.
    svc.offer_download(before.substr(0, before.size() / 2));
    const auto [ok, message] = cloud_restore(5);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.starts_with("The backup on the server is damaged or incomplete")) << message;
    EXPECT_EQ(file_bytes(DB_PATH()), before);
    // A refused restore must leave no safety copy of the live database behind either.
    for (const auto& f : std::filesystem::directory_iterator(data_dir()))
        EXPECT_FALSE(f.path().filename().string().starts_with("before-restore")) << f.path();
}

TEST_F(OnlineTest, UpdateCheckComparesTextNotOrder) {
    FakeService svc;
    // The check needs only the server address: it works with the push switched off and without
    // shop or token.
    set_online_config(false, svc.url(), "", "", 1);
    EXPECT_EQ(check_update(5), std::make_tuple(false, std::string("3.4"), std::string("")));
    // "3.4" counted as up to date above, so any other text is an offer, even a lower number. The
    // spaces around the version are trimmed before it is compared and returned.
    svc.answer_version(R"({"version": " 3.3 ", "notes": "older, still offered"})");
    EXPECT_EQ(check_update(5), std::make_tuple(true, std::string("3.3"), std::string("older, still offered")));
    svc.answer_version("not json");
    // An unreadable answer means no update and empty texts, not an error.
    EXPECT_EQ(check_update(5), std::make_tuple(false, std::string(""), std::string("")));
}

TEST_F(OnlineTest, RefusalsBeforeAnythingIsSent) {
    // Nothing has been configured in this test, so both calls stop at the missing details.
    EXPECT_EQ(cloud_backup(2), std::make_pair(false, std::string("Set up Online first (server, shop, token).")));
    EXPECT_EQ(cloud_restore(2), std::make_pair(false, std::string("Set up Online first (server, shop, token).")));
}

}  // namespace
}  // namespace tarvelo
