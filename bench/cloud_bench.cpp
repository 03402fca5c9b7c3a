// tarvelo-cloud under many shops at once: 200 shops' main tills each pushing the dashboard snapshot and a batch
// of replication events, concurrently from 127.0.0.1, against the service on a private PostgreSQL server.
// Reported: requests per second and the 99th-percentile latency; the version check (one small read) measured
// the same way in the same run is the reference. Skips when PostgreSQL is not installed.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cloud_schema.h"
#include "cloud_service.h"
#include "connectivity/lan_http_server.h"
#include "pg_cluster.h"
#include "pg_conn.h"
#include "pg_pool.h"
#include "secrets.h"

namespace {

using namespace tarvelo;
using namespace tarvelo::cloud;
using Clock = std::chrono::steady_clock;

// Also the number of client threads that drive starts, so raising it adds load as well as rows;
// the 200 in the benchmark names does not follow it.
constexpr int SHOPS = 200;

// What one till needs to sign its requests: code and token go with the snapshot push, account and
// session with the event push.
struct Shop {
    std::string code, token, account, session;
};

// The service as `tarvelo-cloud serve` runs it, on a fresh database with SHOPS shops made directly (their
// passwords never hashed: signing in is not what is measured).
struct Rig {
    std::string conninfo;
    // Declared before the service that is built on it, so it is destroyed after it.
    std::unique_ptr<PgPool> pool;
    std::unique_ptr<CloudService> service;
    std::unique_ptr<LanHttpServer> http;
    std::thread thread;
    int port = 0;
    std::vector<Shop> shops;

    explicit Rig(tarvelo::testing::PgCluster& pg) {
        conninfo = pg.new_database();
        PgConn db(conninfo);
        init_cloud_db(db);
        for (int i = 0; i < SHOPS; ++i) {
            // The session stays empty until its row has an id. The plain token is kept here
            // because the till sends it, while the table gets only its digest.
            Shop s{"shop-" + std::to_string(i), random_hex(24), "acct" + std::to_string(i), ""};
            const std::string secret = random_hex(32);
            // Each shop's four rows commit together, and the ids returned by the earlier inserts
            // link the later ones.
            db.transaction([&] {
                auto a = db.exec(
                    "INSERT INTO accounts (public_id, email, password_hash, shop_name) "
                    "VALUES ($1, $2, 'x', $3) RETURNING id",
                    {s.account, s.account + "@example.com", "Shop " + std::to_string(i)});
                auto shop = db.exec("INSERT INTO shops (shop_code, name, account_id) VALUES ($1, $2, $3) RETURNING id",
                                    {s.code, "Shop", a.integer(0, 0)});
                db.exec("INSERT INTO push_tokens (shop_id, token_hash) VALUES ($1, $2)",
                        {shop.integer(0, 0), PgParam(secret_digest(s.token), true)});
                auto sess = db.exec(
                    "INSERT INTO sessions (account_id, secret_hash, kind) VALUES ($1, $2, 'till') "
                    "RETURNING id",
                    {a.integer(0, 0), PgParam(secret_digest(secret), true)});
                // The till presents the row id and the plain secret joined by a dot; only the
                // secret's digest was stored.
                s.session = sess.text(0, 0) + "." + secret;
            });
            shops.push_back(s);
        }
        // One figure sizes both the connection pool and the HTTP workers, giving one database
        // connection per worker.
        const std::size_t workers = 32;
        pool = std::make_unique<PgPool>(conninfo, workers);
        service = std::make_unique<CloudService>(*pool);
        LanHttpServer::Limits limits;
        limits.workers = workers;
        limits.per_address = workers;
        limits.waiting = 4096;
        http = std::make_unique<LanHttpServer>(limits);
        service->attach(*http);
        // Port 0 lets the system pick a free one, and the clients use the number returned.
        // Listening comes before the serving thread starts, so the port is known once the
        // constructor ends.
        port = http->listen_exclusively("127.0.0.1", 0);
        thread = std::thread([this] { http->serve(); });
    }
    ~Rig() {
        // Halt comes first so that serve() can return and the join can finish; the thread must be
        // joined before the members it uses are destroyed.
        http->halt();
        thread.join();
    }
};

// Built on the first call, outside the timed part, and shared by both benchmarks. A null result is
// remembered too, so each caller must check for it.
Rig* rig() {
    static std::unique_ptr<Rig> r = [] {
        auto* pg = tarvelo::testing::PgCluster::shared();
        return pg ? std::make_unique<Rig>(*pg) : nullptr;
    }();
    return r.get();
}

// A pharmacy's snapshot of a busy day, about the size a till sends.
Json snapshot(int round) {
    Json s{{"date", "2025-01-31"}, {"sales_total", 1250000 + round}, {"tx_count", 84},    {"cash", 800000},
           {"momo", 450000},       {"month_total", 31000000},        {"units_sold", 312}, {"cogs", 700000},
           {"profit", 550000}};
    s["top_items"] = Json::array();
    for (int i = 0; i < 5; ++i)
        s["top_items"].push_back({{"name", "Item " + std::to_string(i)}, {"qty", 10 + i}, {"revenue", 50000 - i}});
    s["history"] = Json::object();
    for (int d = 1; d <= 30; ++d) {
        // Ten characters of date and the closing null.
        char day[11];
        std::snprintf(day, sizeof day, "2025-01-%02d", d);
        s["history"][day] = {{"sales", 1000000 + d}, {"tx", 70},       {"vat", 150000},  {"discount", 0},
                             {"cash", 600000},       {"momo", 400000}, {"cogs", 600000}, {"profit", 400000}};
    }
    s["schema"] = 2;
    return s;
}

// Ids join shop code, round and index, such as "shop-7-12-3", so they stay distinct as long as a
// shop's round number is not reused.
Json events(const Shop& shop, int round, int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"id", shop.code + "-" + std::to_string(round) + "-" + std::to_string(i)},
                        {"device", "till-1"},
                        {"ts", "2025-01-31T10:00:00"},
                        {"sql", "INSERT INTO sale_items (sale_id, product_id, qty, line_total) VALUES (?, ?, ?, ?)"},
                        {"params", {round, i, 1, 1000}}});
    return list;
}

// Sorts the caller's vector in place. With 2,000 samples, 0.99 picks index 1980; the min keeps a p
// of 1 on the last element.
double percentile(std::vector<double>& ms, double p) {
    if (ms.empty())
        return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))];
}

// Every shop on a thread of its own, each sending `rounds` rounds of its requests at once with the others.
template <class Send>
void drive(benchmark::State& state, Rig& r, int rounds, Send send) {
    std::atomic<int> round_base{0};
    for (auto _ : state) {
        std::mutex mutex;
        std::vector<double> latencies;
        std::atomic<long> failures{0};
        // Each iteration claims its own block of round numbers: with five rounds, 0 to 4, then 5
        // to 9, then 10 to 14. Event ids therefore do not repeat between iterations.
        const int base = round_base.fetch_add(rounds);
        // The total covers starting the threads and building the bodies, which the single
        // latencies leave out.
        const auto start = Clock::now();
        std::vector<std::thread> tills;
        for (int i = 0; i < SHOPS; ++i)
            tills.emplace_back([&, i] {
                // One client per till, kept alive between requests; i is captured by value because
                // the loop moves on while the thread runs.
                httplib::Client c("127.0.0.1", r.port);
                c.set_keep_alive(true);
                c.set_read_timeout(std::chrono::seconds(60));
                std::vector<double> mine;
                for (int k = 0; k < rounds; ++k) {
                    for (const auto& [path, body] : send(r.shops[static_cast<std::size_t>(i)], base + k)) {
                        const auto t0 = Clock::now();
                        // An empty path stands for the version check.
                        auto res = path.empty() ? c.Get("/api/version") : c.Post(path, body, "application/json");
                        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                        // No answer, a status other than 200 or a refusal in the body counts as a
                        // failure; its latency is still among the samples.
                        if (!res || res->status != 200 || res->body.find("\"ok\":false") != std::string::npos)
                            ++failures;
                    }
                }
                // Samples are merged once per till, after its last request, so waiting for the
                // lock never enters a latency.
                std::lock_guard lock(mutex);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        for (auto& t : tills)
            t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        // Counters are assigned afresh in each iteration, so the report shows the last one's
        // figures.
        state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        state.counters["failures"] = static_cast<double>(failures.load());
    }
}

void BM_Cloud_200ShopsPushSnapshotsAndEvents(benchmark::State& state) {
    Rig* r = rig();
    if (!r) {
        state.SkipWithError("PostgreSQL is not installed here");
        return;
    }
    // Five rounds of two requests from 200 tills make 2,000 requests an iteration, carrying 20,000
    // events.
    drive(state, *r, 5, [](const Shop& s, int round) {
        std::vector<std::pair<std::string, std::string>> out;
        out.emplace_back("/api/push", Json{{"shop", s.code}, {"token", s.token}, {"snapshot", snapshot(round)}}.dump());
        out.emplace_back(
            "/api/cloud/push",
            Json{{"account", s.account}, {"session", s.session}, {"device", "till-1"}, {"events", events(s, round, 20)}}
                .dump());
        return out;
    });
}
// The work runs on other threads, so the time comes from SetIterationTime.
BENCHMARK(BM_Cloud_200ShopsPushSnapshotsAndEvents)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: the same 200 tills asking the version, one small read each.
void BM_Cloud_200ShopsVersionCheck(benchmark::State& state) {
    Rig* r = rig();
    if (!r) {
        state.SkipWithError("PostgreSQL is not installed here");
        return;
    }
    // Ten rounds of one request also make 2,000 an iteration, so the percentiles rest on as many
    // samples as the push's.
    drive(state, *r, 10, [](const Shop&, int) { return std::vector<std::pair<std::string, std::string>>{{"", ""}}; });
}
BENCHMARK(BM_Cloud_200ShopsVersionCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
