// Sales per second when tills sell through the main till over the LAN, beside the same sales made on the main till
// itself in the same run: one till (/1) and eight at once (/8). Compare items_per_second of BM_SalesThroughMainTill
// with BM_SalesOnTheMainTill for the same count. And product look-ups, the reads a client till makes most, through
// the main till beside the same reads made locally: the LAN's share of the time is what the main till's guards
// could add to.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "foundation/db.h"
#include "foundation/outside_statements.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"
#include "support/bench_shop.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

constexpr int SALES_PER_TILL = 25;
constexpr int TILLS = 8;

struct Shop {
    fs::path dir;
    std::vector<std::int64_t> products;
    int port = 0;
};

Shop open_shop(bool serve) {
    Shop s;
    s.dir = bench::bench_dir() / "lan";
    fs::remove_all(s.dir);
    fs::create_directories(s.dir / "app");
    bench::use_db(s.dir / "shop.db");
    set_app_dir_for_tests(s.dir / "app");
    reset_net_config_for_tests();
    init_db();
    for (int i = 0; i < 5; ++i) {
        auto id = *ex("INSERT INTO products (name, selling_price) VALUES (?, 1500)", {"Item " + std::to_string(i)});
        add_batch(id, 1e9, "L" + std::to_string(i), "2030-01-01", 900);
        s.products.push_back(id);
    }
    if (serve) {
        set_net_config("server", "", DEFAULT_PORT, "bench-secret");
        s.port = start_server_at("127.0.0.1", 0).port;
    }
    return s;
}

void close_shop(const Shop& s) {
    stop_server();
    bench::use_db(bench::bench_dir() / "none.db");
    fs::remove_all(s.dir);
}

std::vector<CartLine> cart_for(const Shop& s, int n) {
    std::vector<CartLine> cart;
    for (int k = 0; k < 5; ++k) {
        CartLine l;
        l.product_id = s.products[static_cast<std::size_t>((n + k) % 5)];
        l.product_name = "Item";
        l.unit = "pcs";
        l.qty = 1;
        l.unit_price = 1500;
        l.line_total = 1500;
        l.kind = "Product";
        cart.push_back(l);
    }
    return cart;
}

void run_tills(benchmark::State& state, const std::function<void(int till, int n)>& sell) {
    const int tills_count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::thread> tills;
        for (int t = 0; t < tills_count; ++t)
            tills.emplace_back([&, t] {
                for (int n = 0; n < SALES_PER_TILL; ++n)
                    sell(t, n);
            });
        for (auto& t : tills)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * tills_count * SALES_PER_TILL);
}

// Client tills, each with its own kept connection, selling 5-line carts through the main till.
void BM_SalesThroughMainTill(benchmark::State& state) {
    Shop s = open_shop(true);
    std::vector<std::unique_ptr<RpcClient>> clients;
    for (int t = 0; t < state.range(0); ++t)
        clients.push_back(std::make_unique<RpcClient>(_net_target("127.0.0.1", s.port), "bench-secret"));
    run_tills(state, [&](int t, int n) {
        Json args = Json::array({cart_to_json(cart_for(s, n)), "Walk-in", "Cash", 10000, "Till"});
        clients[static_cast<std::size_t>(t)]->call("/call", Json{{"fn", "complete_sale"}, {"args", args}});
    });
    clients.clear();
    close_shop(s);
}
BENCHMARK(BM_SalesThroughMainTill)->Arg(1)->Arg(TILLS)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same sales made by as many threads on the main till itself.
void BM_SalesOnTheMainTill(benchmark::State& state) {
    Shop s = open_shop(false);
    run_tills(state, [&](int, int n) { complete_sale(cart_for(s, n), "Walk-in", "Cash", 10000, "Till"); });
    close_shop(s);
}
BENCHMARK(BM_SalesOnTheMainTill)->Arg(1)->Arg(TILLS)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// A client till's product look-up by scanned code, as q() sends it: one statement and its parameters.
constexpr const char* LOOKUP = "SELECT id, name, selling_price, stock_qty FROM products WHERE id = ?";

// Eight tills, each with its own kept connection, looking products up through the main till.
void BM_ReadsThroughMainTill(benchmark::State& state) {
    Shop s = open_shop(true);
    std::vector<std::unique_ptr<RpcClient>> clients;
    for (int t = 0; t < TILLS; ++t)
        clients.push_back(std::make_unique<RpcClient>(_net_target("127.0.0.1", s.port), "bench-secret"));
    run_tills(state, [&](int t, int n) {
        const auto id = s.products[static_cast<std::size_t>(n % 5)];
        clients[static_cast<std::size_t>(t)]->call("/q", Json{{"sql", LOOKUP}, {"params", Json::array({id})}});
    });
    clients.clear();
    close_shop(s);
}
BENCHMARK(BM_ReadsThroughMainTill)->Arg(TILLS)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same look-ups made by eight threads on the main till itself.
void BM_ReadsOnTheMainTill(benchmark::State& state) {
    Shop s = open_shop(false);
    run_tills(state, [&](int, int n) { q(LOOKUP, {s.products[static_cast<std::size_t>(n % 5)]}); });
    close_shop(s);
}
BENCHMARK(BM_ReadsOnTheMainTill)->Arg(TILLS)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// One look-up as the main till runs it for another till: under the statement guard (authorizer, time and size
// limits), beside the same look-up as the main till's own code runs it. CPU time is the figure to compare.
void BM_LookupGuarded(benchmark::State& state) {
    Shop s = open_shop(false);
    std::size_t n = 0;
    for (auto _ : state) {
        ScopedOutsideStatements outside(OutsideStatements::Read);
        benchmark::DoNotOptimize(q(LOOKUP, {s.products[n++ % 5]}));
    }
    close_shop(s);
}
BENCHMARK(BM_LookupGuarded)->Unit(benchmark::kMicrosecond);

void BM_LookupUnguarded(benchmark::State& state) {
    Shop s = open_shop(false);
    std::size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(q(LOOKUP, {s.products[n++ % 5]}));
    close_shop(s);
}
BENCHMARK(BM_LookupUnguarded)->Unit(benchmark::kMicrosecond);

}  // namespace
