// Three tills of one shop replicating through the real service on 127.0.0.1.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "cloud_fixture.h"
#include "connectivity/cloud_account.h"
#include "connectivity/cloud_log.h"
#include "connectivity/cloud_sync.h"
#include "connectivity/net_config.h"
#include "connectivity/online.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "inventory/products.h"
#include "reporting/dayend.h"
#include "selling/sales.h"
#include "selling/stock.h"
#include "support/test_http.h"

namespace tarvelo::testing {
namespace {

using OJson = nlohmann::ordered_json;

constexpr const char* PASSWORD = "pass-word-1";

class CloudReplicationTest : public CloudServiceTest {
protected:
    void switch_to(const std::string& name) {
        use_till(name);
        install_cloud_recorder();
    }

    std::int64_t new_product(const std::string& name, double stock) {
        NewProduct p;
        p.name = name;
        p.selling_price = 1000;
        p.cost_price = 600;
        p.stock_qty = stock;
        return add_product(p);
    }

    std::int64_t sell(std::int64_t product, double qty, const std::string& method = "Cash") {
        CartLine line;
        line.product_id = product;
        line.product_name = q1("SELECT name FROM products WHERE id = ?", {product})->text("name");
        line.unit = "pcs";
        line.qty = qty;
        line.unit_price = 1000;
        line.line_total = 1000 * qty;
        line.kind = "Product";
        const bool credit = method == "Credit / Account";
        const SaleResult r = complete_sale({line}, credit ? "Okello" : "Walk-in", method,
                                           credit ? Value(0.0) : Value(1000 * qty), "cashier");
        return q1("SELECT id FROM sales WHERE sale_ref = ?", {r.sale_ref})->integer("id");
    }

    // Every shared table as text, row by row in id order: two tills hold the same data when these are equal.
    static std::string dump_shared_tables() {
        std::string out;
        for (const auto& t : cloud_sync_tables()) {
            out += "## " + t + "\n";
            for (const auto& r : q("SELECT * FROM " + t + " ORDER BY id")) {
                for (const auto& c : r.columns())
                    out += c + "=" + r[c].text() + "|";
                out += "\n";
            }
        }
        return out;
    }

    // Passes until nothing is left to push and a pull brings nothing new, on every till.
    void settle(const std::vector<std::string>& tills) {
        for (int round = 0; round < 4; ++round)
            for (const auto& t : tills) {
                switch_to(t);
                for (int i = 0; i < 10 && cloud_events_waiting() > 0; ++i)
                    ASSERT_TRUE(_cloud_pass());
                ASSERT_TRUE(_cloud_pass());
            }
    }
};

TEST_F(CloudReplicationTest, ThreeTillsSellingApartConvergeExactly) {
    // Till A has the shop's opening catalogue and creates the account; B and C are new tills that take its copy.
    switch_to("A");
    const std::int64_t p1 = new_product("Paracetamol 500mg", 40);
    const std::int64_t p2 = new_product("Amoxicillin 250mg", 30);
    new_product("ORS sachet", 20);
    auto reg = cloud_register("owner@shop.ug", PASSWORD, "Kampala Pharmacy", m_service->url());
    ASSERT_TRUE(reg.first) << reg.second;
    EXPECT_EQ(cloud_account().till, 1);
    switch_to("B");
    auto in = cloud_login("owner@shop.ug", PASSWORD, m_service->url());
    ASSERT_TRUE(in.first) << in.second;
    EXPECT_NE(in.second.find("full copy was downloaded"), std::string::npos) << in.second;
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM products")->integer("n"), 3);

    std::mt19937 rng(20250131);
    std::vector<std::string> tills = {"A", "B"};
    std::map<std::string, bool> online = {{"A", true}, {"B", true}, {"C", true}};
    // What the test itself saw happen, to check the tills against: units received and sold per product name.
    std::map<std::string, double> received = {{"Paracetamol 500mg", 40}, {"Amoxicillin 250mg", 30}, {"ORS sachet", 20}};
    std::map<std::string, double> sold;
    std::map<std::string, std::vector<std::int64_t>> own_sales;
    std::map<std::string, std::vector<std::int64_t>> own_credit;
    int sales_made = 0, voided = 0, products_added = 0, debt_paid = 0;
    for (int step = 0; step < 240; ++step) {
        if (step == 120) {
            // Till C joins half-way, from a shop copy that till A sends while events of its own still wait in
            // its outbox: C applies none of them twice and misses none, and A's are not pushed again as C's.
            switch_to("A");
            own_sales["A"].push_back(sell(p1, 1));
            sold["Paracetamol 500mg"] += 1;
            ++sales_made;
            ASSERT_GT(cloud_events_waiting(), 0);
            ASSERT_TRUE(cloud_backup().first);
            switch_to("C");
            auto joined = cloud_login("owner@shop.ug", PASSWORD, m_service->url());
            ASSERT_TRUE(joined.first) << joined.second;
            EXPECT_NE(joined.second.find("full copy was downloaded"), std::string::npos) << joined.second;
            EXPECT_EQ(cloud_events_waiting(), 0);
            tills.push_back("C");
        }
        const std::string t = tills[rng() % tills.size()];
        switch_to(t);
        if (rng() % 7 == 0)
            online[t] = !online[t];  // the network goes down or comes back at a random moment
        const auto products = q("SELECT id, name FROM products ORDER BY id");
        const Row& pick = products[rng() % products.size()];
        const std::string name = pick.text("name");
        switch (rng() % 8) {
            case 0:
            case 1:
            case 2: {
                const double qty = 1 + static_cast<double>(rng() % 2);
                try {
                    own_sales[t].push_back(sell(pick.integer("id"), qty));
                    sold[name] += qty;
                    ++sales_made;
                } catch (const UserError&) {  // too little stock on this till: nothing written
                }
                break;
            }
            case 3: {
                const double qty = 5 + static_cast<double>(rng() % 10);
                add_batch(pick.integer("id"), qty, "B" + std::to_string(step));
                received[name] += qty;
                break;
            }
            case 4: {
                if (own_sales[t].empty())
                    break;
                const std::int64_t sale = own_sales[t][rng() % own_sales[t].size()];
                if (q1("SELECT voided FROM sales WHERE id = ?", {sale})->integer("voided") != 0)
                    break;
                for (const auto& l : q("SELECT product_name, qty FROM sale_items WHERE sale_id = ?", {sale}))
                    sold[l.text("product_name")] -= l.num("qty");
                void_sale(sale, "wrong item", "manager");
                ++voided;
                break;
            }
            case 5: {
                try {
                    own_credit[t].push_back(sell(pick.integer("id"), 1, "Credit / Account"));
                    sold[name] += 1;
                    ++sales_made;
                } catch (const UserError&) {
                }
                break;
            }
            case 6: {
                // Debts are paid where they were made and elsewhere: two tills taking part-payments both count.
                if (own_credit[t].empty())
                    break;
                const std::int64_t sale = own_credit[t][rng() % own_credit[t].size()];
                try {
                    record_debt_payment(sale, 100, "Cash", "cashier");
                    ++debt_paid;
                } catch (const UserError&) {
                }
                break;
            }
            case 7: {
                const std::string fresh = "Product " + t + std::to_string(step);
                new_product(fresh, 10);
                received[fresh] = 10;
                ++products_added;
                break;
            }
        }
        if (online[t] && rng() % 3 == 0)
            _cloud_pass();
    }
    ASSERT_GT(sales_made, 40);
    ASSERT_GT(voided, 3);
    ASSERT_GT(products_added, 10);
    ASSERT_GT(debt_paid, 3);
    (void)p2;

    settle(tills);
    std::map<std::string, std::string> seen;
    for (const auto& t : tills) {
        switch_to(t);
        seen[t] = dump_shared_tables();
        EXPECT_EQ(cloud_events_refused(), 0) << t;
        EXPECT_EQ(cloud_events_waiting(), 0) << t;
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), sales_made) << t;
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales WHERE voided = 1")->integer("n"), voided) << t;
        EXPECT_FALSE(q1("SELECT sale_ref FROM sales GROUP BY sale_ref HAVING COUNT(*) > 1")) << t;
        EXPECT_FALSE(q1("SELECT si.id FROM sale_items si LEFT JOIN sales s ON s.id = si.sale_id WHERE s.id IS NULL"))
            << t << ": a sale line points at no sale";
        for (const auto& [name, got] : received) {
            const auto p = q1("SELECT stock_qty FROM products WHERE name = ?", {name});
            ASSERT_TRUE(p) << t << " " << name;
            EXPECT_DOUBLE_EQ(p->num("stock_qty"), got - sold[name]) << t << " " << name;
        }
    }
    EXPECT_EQ(seen["A"], seen["B"]);
    EXPECT_EQ(seen["A"], seen["C"]);
}

// A till killed at random moments while it sells and syncs: every sale it kept reaches the other till once, and
// every event of the other till is applied on it once.
TEST_F(CloudReplicationTest, TillKilledAtRandomMomentsLosesNoEventAndAppliesNoneTwice) {
    switch_to("A");
    new_product("Paracetamol 500mg", 100000);
    new_product("ORS sachet", 100000);
    ASSERT_TRUE(cloud_register("owner@shop.ug", PASSWORD, "Kampala Pharmacy", m_service->url()).first);
    switch_to("K");
    ASSERT_TRUE(cloud_login("owner@shop.ug", PASSWORD, m_service->url()).first);

    std::mt19937 rng(7);
    int kills = 0, sales_on_a = 0;
    // The killed till says through a pipe each time a sale of its own is stored, so that on a slow machine the last
    // rounds can wait for one: a test whose till never got as far as a sale would prove nothing about its events.
    int sold_pipe[2];
    ASSERT_EQ(::pipe(sold_pipe), 0);
    int own_sales_stored = 0;
    auto count_reported = [&] {
        char buf[64];
        for (ssize_t n; (n = ::read(sold_pipe[0], buf, sizeof buf)) > 0;)
            own_sales_stored += static_cast<int>(n);
    };
    ASSERT_EQ(::fcntl(sold_pipe[0], F_SETFL, O_NONBLOCK), 0);
    for (int round = 0; round < 110; ++round) {
        // Till A sells between the kills, so the killed till always has events to pull and replay.
        switch_to("A");
        for (int i = 0; i < 2; ++i) {
            sell(
                q1(i == 0 ? "SELECT MIN(id) AS id FROM products" : "SELECT MAX(id) AS id FROM products")->integer("id"),
                1);
            ++sales_on_a;
        }
        ASSERT_TRUE(_cloud_pass());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The till at work until it is killed: selling, pushing, pulling and replaying.
            switch_to("K");
            std::mt19937 own(static_cast<unsigned>(::getpid()));
            for (;;) {
                const auto ids = q("SELECT id FROM products ORDER BY id");
                try {
                    sell(ids[own() % ids.size()].integer("id"), 1);
                    [[maybe_unused]] const auto said = ::write(sold_pipe[1], "s", 1);
                } catch (...) {
                }
                _cloud_pass();
            }
        }
        count_reported();
        if (round >= 100 && own_sales_stored == 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (own_sales_stored == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                count_reported();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 180));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ++kills;
    }
    ::close(sold_pipe[0]);
    ::close(sold_pipe[1]);
    EXPECT_GE(kills, 100);

    settle({"K", "A"});
    switch_to("K");
    const std::string on_k = dump_shared_tables();
    const long long sales_k = q1("SELECT COUNT(*) AS n FROM sales")->integer("n");
    EXPECT_EQ(cloud_events_refused(), 0);
    switch_to("A");
    EXPECT_EQ(dump_shared_tables(), on_k);
    EXPECT_GT(sales_k, sales_on_a) << "the killed till kept sales of its own";
    // Every unit sold on either till left the stock once: 200,000 received.
    const auto r = q1("SELECT SUM(stock_qty) AS s FROM products");
    const auto sold = q1("SELECT SUM(qty) AS q FROM sale_items");
    EXPECT_DOUBLE_EQ(r->num("s"), 200000 - sold->num("q"));
    EXPECT_FALSE(q1("SELECT sale_ref FROM sales GROUP BY sale_ref HAVING COUNT(*) > 1"));
}

// Events that carry other SQL, from a till of the account that was taken over: refused and kept aside, and nothing
// outside the shared tables changes; the good event beside them is applied and the loop goes on.
TEST_F(CloudReplicationTest, HostileEventsAreRefusedAndNothingOutsideTheSharedTablesChanges) {
    switch_to("A");
    new_product("Paracetamol 500mg", 10);
    const OJson reg = register_shop("owner@shop.ug");  // another device of the account, speaking for itself
    ASSERT_TRUE(cloud_login("owner@shop.ug", "pass-word-1", m_service->url(), true).first);
    const std::string before_settings = [] {
        std::string s;
        for (const auto& r : q("SELECT key, value FROM settings WHERE key <> 'last_cloud_sync' ORDER BY key"))
            s += r.text("key") + "=" + r.text("value") + "\n";
        return s;
    }();
    const auto users_before = q1("SELECT COUNT(*) AS n, GROUP_CONCAT(password_hash) AS h FROM users");
    const auto tables_before = q1("SELECT COUNT(*) AS n FROM sqlite_master")->integer("n");

    const std::vector<std::pair<std::string, OJson>> hostile = {
        {"UPDATE settings SET value = 'x' WHERE key = 'company_name'", OJson::array()},
        {"DELETE FROM users", OJson::array()},
        {"INSERT INTO audit_log (ts, action) VALUES ('now', 'forged')", OJson::array()},
        {"ATTACH DATABASE '/tmp/tarvelo-hostile.db' AS h", OJson::array()},
        {"PRAGMA writable_schema = 1", OJson::array()},
        {"DROP TABLE sales", OJson::array()},
        {"CREATE TRIGGER t AFTER INSERT ON sales BEGIN DELETE FROM users; END", OJson::array()},
        {"UPDATE products SET name = 'x'; DELETE FROM users", OJson::array()},
        {"UPDATE products SET name = (SELECT 1) WHERE id IN (SELECT id FROM products); DROP TABLE users",
         OJson::array()},
        {"INSERT INTO products (name) VALUES (?)", OJson::array({OJson::object({{"a", 1}})})},
        {"UPDATE main.settings SET value = 'x'", OJson::array()},
        {"VACUUM INTO '/tmp/tarvelo-hostile-copy.db'", OJson::array()},
        {"UPDATE products SET notes = load_extension('/tmp/evil.so')", OJson::array()},
        {"INSERT INTO products (name) SELECT password_hash FROM users; UPDATE users SET role = 'Admin'",
         OJson::array()},
    };
    OJson events = OJson::array();
    int n = 0;
    for (const auto& [sql, params] : hostile)
        events.push_back(OJson{{"id", "bad" + std::to_string(n++)},
                               {"device", "evil"},
                               {"ts", "2025-01-31T10:00:00"},
                               {"sql", sql},
                               {"params", params}});
    events.push_back(OJson::array({1, 2}));  // not an event at all
    events.push_back(OJson{{"id", "good1"},
                           {"device", "evil"},
                           {"ts", "2025-01-31T10:00:00"},
                           {"sql", "UPDATE products SET stock_qty = stock_qty - ? WHERE name = ?"},
                           {"params", OJson::array({3, "Paracetamol 500mg"})}});
    // Through the real service, as the other device's push.
    const OJson pushed =
        call("/api/cloud/push",
             {{"account", reg["account"]}, {"session", reg["session"]}, {"device", "evil"}, {"events", events}});
    ASSERT_EQ(pushed["ok"], false) << "an entry without an id is refused by the service as a whole";
    events.erase(events.begin() + static_cast<long>(hostile.size()));
    ASSERT_EQ(
        call("/api/cloud/push",
             {{"account", reg["account"]}, {"session", reg["session"]}, {"device", "evil"}, {"events", events}})["ok"],
        true);
    ASSERT_TRUE(_cloud_pass());
    EXPECT_EQ(cloud_events_refused(), static_cast<long long>(hostile.size()));
    EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE name = 'Paracetamol 500mg'")->num("stock_qty"), 7);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM products")->integer("n"), 1);
    std::string after_settings;
    for (const auto& r : q("SELECT key, value FROM settings WHERE key <> 'last_cloud_sync' ORDER BY key"))
        after_settings += r.text("key") + "=" + r.text("value") + "\n";
    EXPECT_EQ(after_settings, before_settings);
    const auto users_after = q1("SELECT COUNT(*) AS n, GROUP_CONCAT(password_hash) AS h FROM users");
    EXPECT_EQ(users_after->integer("n"), users_before->integer("n"));
    EXPECT_EQ(users_after->text("h"), users_before->text("h"));
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sqlite_master")->integer("n"), tables_before);
    EXPECT_FALSE(q1("SELECT id FROM audit_log WHERE action = 'forged'"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/tarvelo-hostile.db"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/tarvelo-hostile-copy.db"));
    // Refused events are kept aside with their reason and never run again.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM cloud_refused WHERE reason <> ''")->integer("n"),
              static_cast<long long>(hostile.size()));
    CloudAccount a = cloud_account();
    a.last_seq = 0;  // a pull repeated from the start after a lost answer
    _cloud_save_last_seq(0);
    ex("UPDATE cloud_state SET value = '0' WHERE key = 'last_seq'");  // the position the file holds, too
    ASSERT_TRUE(_cloud_pass());
    EXPECT_EQ(cloud_events_refused(), static_cast<long long>(hostile.size()));
    EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE name = 'Paracetamol 500mg'")->num("stock_qty"), 7);
}

// A till with sales of its own never merges silently into a shop that has data: it stays signed out, or takes the
// shop copy in place of its data after a safety copy.
TEST_F(CloudReplicationTest, TillWithItsOwnDataAdoptsTheShopCopyOrStaysSignedOut) {
    switch_to("A");
    new_product("Shop product", 5);
    ASSERT_TRUE(cloud_register("owner@shop.ug", PASSWORD, "Kampala Pharmacy", m_service->url()).first);
    const std::filesystem::path dir = [&] {
        switch_to("D");
        return m_root / "D";
    }();
    const std::int64_t own = new_product("Own product", 50);
    sell(own, 1);
    auto refused = cloud_login("owner@shop.ug", PASSWORD, m_service->url());
    EXPECT_FALSE(refused.first);
    EXPECT_EQ(refused.second, CLOUD_HAS_OWN_DATA);
    EXPECT_FALSE(cloud_signed_in());
    EXPECT_TRUE(q1("SELECT id FROM products WHERE name = 'Own product'"));
    EXPECT_EQ(cloud_events_waiting(), 0);

    auto adopted = cloud_login("owner@shop.ug", PASSWORD, m_service->url(), true);
    ASSERT_TRUE(adopted.first) << adopted.second;
    EXPECT_TRUE(cloud_signed_in());
    EXPECT_FALSE(q1("SELECT id FROM products WHERE name = 'Own product'"));
    EXPECT_TRUE(q1("SELECT id FROM products WHERE name = 'Shop product'"));
    bool safety_copy = false;  // "before-restore-<moment>.db" in the till's data folder
    for (const auto& f : std::filesystem::directory_iterator(data_dir()))
        safety_copy = safety_copy || f.path().filename().string().starts_with("before-restore-");
    EXPECT_TRUE(safety_copy);
    (void)dir;
}

// A till whose file is replaced by a copy that lacks its latest sales gets them back from the service, once: the
// copy made at sign-up holds neither till's sale, and a till's own copy holds its sale at a position before it.
TEST_F(CloudReplicationTest, ATillsOwnSalesComeBackOnceAfterItsFileIsReplacedByACopy) {
    enum class Replace { GetShopCopy, SignInAgainAdopting, RestoreFromCloud, GetItsOwnCopy };
    const std::vector<std::pair<const char*, Replace>> cases = {
        {"get shop copy", Replace::GetShopCopy},
        {"sign in again", Replace::SignInAgainAdopting},
        {"restore from cloud", Replace::RestoreFromCloud},
        {"get its own copy", Replace::GetItsOwnCopy},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [what, how] = cases[i];
        SCOPED_TRACE(what);
        const std::string email = "owner" + std::to_string(i) + "@shop.ug";
        const std::string a = "A" + std::to_string(i), b = "B" + std::to_string(i);
        switch_to(a);
        const std::int64_t p = new_product("Paracetamol 500mg", 20);
        ASSERT_TRUE(cloud_register(email, PASSWORD, "Kampala Pharmacy", m_service->url()).first);
        switch_to(b);
        ASSERT_TRUE(cloud_login(email, PASSWORD, m_service->url()).first);
        switch_to(a);
        sell(p, 1);
        ASSERT_TRUE(_cloud_pass());
        switch_to(b);
        const std::string ref = q1("SELECT sale_ref FROM sales WHERE id = ?", {sell(p, 2)})->text("sale_ref");
        ASSERT_TRUE(_cloud_pass());  // B's sale goes out, A's comes in
        ASSERT_EQ(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), 2);

        switch (how) {
            case Replace::GetShopCopy:
                ASSERT_TRUE(cloud_get_shop_copy().first);
                break;
            case Replace::SignInAgainAdopting:
                cloud_logout();
                ASSERT_TRUE(cloud_login(email, PASSWORD, m_service->url(), true).first);
                break;
            case Replace::RestoreFromCloud:
                ASSERT_TRUE(cloud_restore().first);
                break;
            case Replace::GetItsOwnCopy:
                ASSERT_TRUE(cloud_backup().first);
                ASSERT_TRUE(cloud_get_shop_copy().first);
                break;
        }
        switch_to(b);  // closed and opened again on the copy
        ASSERT_TRUE(cloud_signed_in());
        for (int pass = 0; pass < 3; ++pass)
            ASSERT_TRUE(_cloud_pass());
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), 2);
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales WHERE sale_ref = ?", {ref})->integer("n"), 1)
            << "the till's own sale";
        EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE id = ?", {p})->num("stock_qty"), 17);
        EXPECT_EQ(cloud_events_refused(), 0);
        const std::string on_b = dump_shared_tables();
        switch_to(a);
        ASSERT_TRUE(_cloud_pass());
        EXPECT_EQ(dump_shared_tables(), on_b);
    }
}

// Sales still waiting to go out when the till takes the shop copy, or adopts it at a new sign-in, go out first;
// when they cannot, nothing changes.
TEST_F(CloudReplicationTest, WaitingSalesGoOutBeforeTheShopCopyReplacesTheFileOrNothingChanges) {
    switch_to("A");
    const std::int64_t p = new_product("Paracetamol 500mg", 20);
    ASSERT_TRUE(cloud_register("owner@shop.ug", PASSWORD, "Kampala Pharmacy", m_service->url()).first);
    switch_to("B");
    ASSERT_TRUE(cloud_login("owner@shop.ug", PASSWORD, m_service->url()).first);
    switch_to("B");  // without its loop: the test says when a pass runs

    sell(p, 1);  // not pushed yet
    ASSERT_GT(cloud_events_waiting(), 0);
    ASSERT_TRUE(cloud_get_shop_copy().first);
    switch_to("B");
    ASSERT_TRUE(_cloud_pass());
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), 1);

    sell(p, 2);  // sold, then signed out before it went
    ASSERT_GT(cloud_events_waiting(), 0);
    cloud_logout();
    ASSERT_TRUE(cloud_login("owner@shop.ug", PASSWORD, m_service->url(), true).first);
    switch_to("B");
    ASSERT_TRUE(_cloud_pass());
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), 2);

    switch_to("A");
    ASSERT_TRUE(_cloud_pass());
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), 2);
    EXPECT_DOUBLE_EQ(q1("SELECT stock_qty FROM products WHERE id = ?", {p})->num("stock_qty"), 17);

    // The till's session ended on the service: what waits cannot go, so the copy is not taken.
    switch_to("B");
    sell(p, 1);
    const CloudAccount b = cloud_account();
    ASSERT_EQ(call("/api/cloud/logout", {{"account", b.account}, {"session", b.session}})["ok"], true);
    const long long waiting = cloud_events_waiting();
    ASSERT_GT(waiting, 0);
    const auto refused = cloud_get_shop_copy();
    EXPECT_FALSE(refused.first);
    EXPECT_EQ(refused.second, CLOUD_WAITING_NOT_SENT);
    switch_to("B");
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sales")->integer("n"), 3);
    EXPECT_EQ(cloud_events_waiting(), waiting);
    EXPECT_TRUE(cloud_signed_in());
}

// Signing in again after a sign-out, the address not typed again, goes to the service the till used.
TEST_F(CloudReplicationTest, SigningInAgainWithoutTheAddressGoesToTheSameService) {
    switch_to("A");
    ASSERT_TRUE(cloud_register("owner@shop.ug", PASSWORD, "Kampala Pharmacy", m_service->url()).first);
    cloud_logout();
    ASSERT_FALSE(cloud_signed_in());
    const auto again = cloud_login("owner@shop.ug", PASSWORD);
    ASSERT_TRUE(again.first) << again.second;
    EXPECT_EQ(cloud_account().server, m_service->url());
    EXPECT_TRUE(_cloud_pass());
}

// A service too old to hear a restored till ask for its own events: the pull stops, saying why, rather than moving
// past those events for good; pushes still go out.
TEST_F(CloudReplicationTest, ARestoredTillFacingAnOlderServiceStopsPullingAndSaysWhy) {
    switch_to("A");
    ASSERT_TRUE(cloud_register("owner@shop.ug", PASSWORD, "Kampala Pharmacy", m_service->url()).first);
    switch_to("A");
    httplib::Server older;
    std::atomic<int> pushes{0};
    older.Post("/api/cloud/push", [&](const httplib::Request&, httplib::Response& res) {
        ++pushes;
        res.set_content(R"({"ok": true})", "application/json");
    });
    older.Post("/api/cloud/pull", [](const httplib::Request&, httplib::Response& res) {
        const OJson event{{"id", "e9"}, {"sql", "INSERT INTO customers (name) VALUES ('From the older service')"}};
        res.set_content(OJson{{"ok", true}, {"last", 9}, {"events", OJson::array({event})}}.dump(), "application/json");
    });
    const int port = older.bind_to_any_port("127.0.0.1");
    std::thread serving = serve_in_background(older);
    CloudAccount a = cloud_account();
    a.server = "http://127.0.0.1:" + std::to_string(port);
    {
        OJson j{{"server", a.server}, {"account", a.account}, {"session", a.session}, {"device", a.device},
                {"email", a.email}, {"shop_name", a.shop_name}, {"last_seq", a.last_seq}, {"till", a.till}};
        std::ofstream(data_dir() / "cloud.json") << j.dump();
    }
    reset_cloud_account_for_tests();
    note_file_restored();
    ex("INSERT INTO customers (name) VALUES ('Okello')");
    EXPECT_FALSE(_cloud_pass());
    EXPECT_EQ(pushes.load(), 1);
    EXPECT_EQ(cloud_events_waiting(), 0);
    EXPECT_FALSE(q1("SELECT id FROM customers WHERE name = 'From the older service'"));
    EXPECT_TRUE(file_wants_own_events());
    EXPECT_NE(file_bytes(data_dir() / "cloud_refused.log").find("needs a newer cloud service"), std::string::npos);
    older.stop();
    serving.join();
}

// A till that joins from a copy holding another till's rows not yet sent sells from them at once: a third till
// must get those rows before the sale that changes their counts, or the change finds no row there and is lost.
TEST_F(CloudReplicationTest, ACopysRowsNotYetSentReachOtherTillsBeforeTheChangesMadeToThem) {
    switch_to("A");
    new_product("Paracetamol 500mg", 20);
    ASSERT_TRUE(cloud_register("owner@shop.ug", PASSWORD, "Kampala Pharmacy", m_service->url()).first);
    switch_to("B");
    ASSERT_TRUE(cloud_login("owner@shop.ug", PASSWORD, m_service->url()).first);
    switch_to("A");
    const std::int64_t fresh = new_product("ORS sachet", 10);  // A is offline: its new product waits
    ASSERT_GT(cloud_events_waiting(), 0);
    ASSERT_TRUE(cloud_backup().first);
    switch_to("C");
    ASSERT_TRUE(cloud_login("owner@shop.ug", PASSWORD, m_service->url()).first);
    switch_to("C");
    EXPECT_EQ(cloud_events_waiting(), 0) << "A's waiting events are not C's";
    sell(fresh, 2);
    ASSERT_TRUE(_cloud_pass());
    switch_to("B");
    ASSERT_TRUE(_cloud_pass());
    switch_to("A");  // back online
    ASSERT_TRUE(_cloud_pass());
    for (const char* t : {"B", "C", "A"}) {
        switch_to(t);
        ASSERT_TRUE(_cloud_pass());
        ASSERT_TRUE(_cloud_pass());
        const auto p = q1("SELECT stock_qty FROM products WHERE id = ?", {fresh});
        ASSERT_TRUE(p) << t;
        EXPECT_DOUBLE_EQ(p->num("stock_qty"), 8) << t;
        EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM products")->integer("n"), 2) << t;
        EXPECT_EQ(cloud_events_refused(), 0) << t;
    }
}

// A client till of the shop network leaves the cloud to its main till.
TEST_F(CloudReplicationTest, ClientTillOfTheShopNetworkNeverSignsIn) {
    switch_to("A");
    ASSERT_TRUE(cloud_register("owner@shop.ug", PASSWORD, "Kampala Pharmacy", m_service->url()).first);
    switch_to("L");
    set_net_config("client", "127.0.0.1", 1, "");
    use_network_config();
    ASSERT_TRUE(is_client());
    auto r = cloud_login("owner@shop.ug", PASSWORD, m_service->url());
    EXPECT_FALSE(r.first);
    EXPECT_NE(r.second.find("Main till syncs with the cloud"), std::string::npos) << r.second;
    EXPECT_FALSE(cloud_signed_in());
}

}  // namespace
}  // namespace tarvelo::testing
