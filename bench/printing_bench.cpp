// Receipt costs at the till: the text of a new sale (settings read afresh, one query for the pharmacy details),
// the reprint of a stored sale, and its ESC/POS stream.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "printing/escpos.h"
#include "printing/receipt.h"
#include "selling/sales.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

// A pharmacy with one sale of `lines` lines, each a product with a generic name and strength.
struct Shop {
    // The new receipt is built from this cart, while the reprint needs only the reference of the
    // stored sale.
    std::vector<CartLine> cart;
    std::string sale_ref;
};

Shop open_shop(int lines) {
    const fs::path dir = fs::temp_directory_path() / ("tarvelo-printing-bench-" + std::to_string(::getpid()));
    // Each benchmark sets up its own shop, and the library may run a benchmark function several
    // times to settle the iteration count. Clearing the directory keeps products and sales of an
    // earlier call out.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("TARVELO_DB", (dir / ("shop-" + std::to_string(lines) + ".db")).c_str(), 1);
    reset_db_path();
    // Set before the sale is made, so that the sale falls at the same moment in each run.
    set_test_clock("2025-01-31T14:05:00");
    init_db();
    set_setting("business_type", "Pharmacy");
    set_setting("company_name", "Kato Family Pharmacy");
    set_setting("company_address", "Plot 12 Market Street, Mbale");
    Shop shop;
    for (int i = 0; i < lines; ++i) {
        const std::string name = "Product " + std::to_string(i) + " tablets x100";
        auto id =
            *ex("INSERT INTO products (name, selling_price, stock_qty, generic_name, strength) "
                "VALUES (?, 3500, 1000, 'Generic', '500 mg')",
                {name});
        CartLine l;
        l.product_id = id;
        l.product_name = name;
        // Two at 3500 make the 7000 of line_total, and the amounts passed elsewhere are 7000 times
        // the line count. These figures must change together.
        l.qty = 2;
        l.unit_price = 3500;
        l.line_total = 7000;
        shop.cart.push_back(l);
    }
    // The products have to exist by now, since the cart refers to their ids. The payment matches
    // the line totals exactly: 21000 for three lines.
    shop.sale_ref = complete_sale(shop.cart, "Walk-in", "Cash", 7000.0 * lines, "Jane").sale_ref;
    return shop;
}

void BM_build_receipt_text(benchmark::State& state) {
    const Shop shop = open_shop(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(build_receipt_text(shop.sale_ref, shop.cart, 7000.0 * state.range(0), 0,
                                                    7000.0 * state.range(0), 0, "Cash", 0, 0, "Walk-in", "Jane"));
}
// Three lines against forty shows how the cost grows with the length of the receipt.
BENCHMARK(BM_build_receipt_text)->Arg(3)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_receipt_for_sale(benchmark::State& state) {
    const Shop shop = open_shop(static_cast<int>(state.range(0)));
    // Only the reference is passed, so the lines have to come from the stored sale.
    for (auto _ : state)
        benchmark::DoNotOptimize(receipt_for_sale(shop.sale_ref));
}
BENCHMARK(BM_receipt_for_sale)->Arg(3)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_escpos_payload(benchmark::State& state) {
    const Shop shop = open_shop(static_cast<int>(state.range(0)));
    // Dereferencing relies on open_shop having just stored this sale. The text is made once, so
    // the loop times the conversion alone.
    const std::string text = *receipt_for_sale(shop.sale_ref);
    for (auto _ : state)
        benchmark::DoNotOptimize(escpos_payload(text));
}
BENCHMARK(BM_escpos_payload)->Arg(3)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
