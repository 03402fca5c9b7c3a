// Values a faulty or hostile till may send through the call endpoint: refused in words, nothing written.
#include <gtest/gtest.h>

#include <string>

#include "core/selling/selling_fixture.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

// The two refusal tests work alike: take the ledger() text, make the call, expect a UserError with
// the exact words and then the same ledger() text again.
class WireValues : public testing::SellingTest {
protected:
    void SetUp() override {
        SellingTest::SetUp();
        m_id = product({.name = "Panadol", .price = 1000});
        // The stock comes in as a lot, so the count on the product and the units left in lots both
        // start at 50, and a refusal that touched just one of them would show.
        add_batch(m_id, 50, "L1", "2027-01-01", 600);
    }
    // What the ledger holds, so that a refusal can be seen to have written nothing.
    std::string ledger() const {
        // A SELECT without FROM gives exactly one row, so the result can be followed unchecked;
        // six figures in one JSON text can be compared in one step.
        auto row =
            q1("SELECT (SELECT stock_qty FROM products WHERE id = ?) AS stock, "
               "(SELECT COUNT(*) FROM stock_adjustments) AS moves, (SELECT COUNT(*) FROM product_batches) AS lots, "
               "(SELECT SUM(qty_remaining) FROM product_batches) AS in_lots, (SELECT COUNT(*) FROM sales) AS sales, "
               "(SELECT COUNT(*) FROM sale_items) AS lines",
               {m_id});
        return row->to_json().dump();
    }
    // A cart line as a till sends it, with one key changed, added or (with a null value) left out.
    nlohmann::json wire_line(const std::string& key = "", const nlohmann::json& value = nullptr) const {
        // Each inner pair starts with a text, which makes nlohmann::json build an object from the
        // list and not an array.
        nlohmann::json l = {{"product_id", m_id}, {"product_name", "Panadol"}, {"unit", "pcs"},
                            {"qty", 1},           {"unit_price", 1000},        {"line_total", 1000}};
        if (!key.empty()) {
            // A null value means removal, so wire_line("qty") gives a line without the key qty; a
            // key that is present but null cannot be made this way.
            if (value.is_null())
                l.erase(key);
            else
                l[key] = value;
        }
        return l;
    }
    std::int64_t m_id = 0;
};

TEST_F(WireValues, CompleteSaleRefusesWhatNoCashierCouldHaveMeant) {
    // The parser keeps this as an unsigned 64-bit number. Converted to std::int64_t it would wrap
    // round to a negative id, so the range has to be tested before the conversion.
    const auto big = nlohmann::json::parse("9223372036854775808");  // 2^63: one past the largest id
    // The arguments go by position: cart, customer, method, amount paid, cashier, discount. A
    // quantity or payment of 1e12 is itself too large. Two lines of 6e11 pass one by one and fail
    // on their sum of 1.2e12, while 1.7e308 fails as a single price, before two of them could add
    // up to infinity.
    struct Case {
        const char* what;
        nlohmann::json args;
        const char* error;
    } cases[] = {
        {"quantity NaN",
         {{wire_line("qty", "NaN")}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the quantity must be a number of 0 or more."},
        {"quantity inf",
         {{wire_line("qty", "inf")}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the quantity must be a number of 0 or more."},
        {"quantity a word",
         {{wire_line("qty", "two")}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the quantity must be a number of 0 or more."},
        {"quantity missing",
         {{wire_line("qty")}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the quantity must be a number of 0 or more."},
        {"quantity negative",
         {{wire_line("qty", -1)}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the quantity must be a number of 0 or more."},
        {"quantity a trillion",
         {{wire_line("qty", 1e12)}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the quantity is too large."},
        {"price a word",
         {{wire_line("unit_price", "cheap")}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the price must be a number of 0 or more."},
        {"line total missing",
         {{wire_line("line_total")}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the price must be a number of 0 or more."},
        {"two lines of 1.7e308",
         {{wire_line("line_total", 1.7e308), wire_line("line_total", 1.7e308)}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the price is too large."},
        {"lines adding up past a trillion",
         {{wire_line("line_total", 6e11), wire_line("line_total", 6e11)}, "Walk-in", "Cash", 1000, "Jane"},
         "The sale total is too large."},
        {"empty cart", {nlohmann::json::array(), "Walk-in", "Cash", 0, "Jane"}, "The cart is empty."},
        {"a line that is no object",
         {{5}, "Walk-in", "Cash", 0, "Jane"},
         "complete_sale needs each line of the cart as an object."},
        {"paid negative", {{wire_line()}, "Walk-in", "Cash", -5000, "Jane"}, "The amount paid cannot be negative."},
        {"paid a trillion", {{wire_line()}, "Walk-in", "Cash", 1e12, "Jane"}, "The amount paid is too large."},
        {"discount negative",
         {{wire_line()}, "Walk-in", "Cash", 1000, "Jane", -1e9},
         "The order discount cannot be negative."},
        {"product id 2^63",
         {{wire_line("product_id", big)}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the product id must be a whole number."},
        {"product id 1.5",
         {{wire_line("product_id", 1.5)}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the product id must be a whole number."},
        {"product id a word",
         {{wire_line("product_id", "first")}, "Walk-in", "Cash", 1000, "Jane"},
         "Cannot sell Panadol: the product id must be a whole number."},
    };
    // Taken once for all cases, so a case that wrote something would make the later ones fail too;
    // the first failure is the one to look at.
    const std::string before = ledger();
    for (const auto& c : cases) {
        try {
            complete_sale_json(c.args);
            // ADD_FAILURE does not leave the test, so the ledger is still compared and the
            // remaining cases still run.
            ADD_FAILURE() << c.what << ": stored";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
        EXPECT_EQ(ledger(), before) << c.what;
    }
}

TEST_F(WireValues, ASoundSaleFromATillStillGoesThrough) {
    // Numbers written as text are numbers; a line without a product sells nothing from stock.
    nlohmann::json room = {{"product_id", nullptr}, {"product_name", "Room 4"}, {"unit", "night"}, {"qty", "2"},
                           {"unit_price", 30000},   {"line_total", "60000"}};
    // The line totals count as sent: the Panadol line asks for 3 units but keeps its total of
    // 1000, so the sale comes to 1000 + 60000 = 61000 and the change from 70000 is 9000.
    const auto result = complete_sale_json({{wire_line("qty", "3"), room}, "Walk-in", "Cash", "70000", "Jane", "0"});
    // The answer is positional: reference, subtotal, VAT, total, change, balance.
    EXPECT_EQ(result.dump(), R"(["S20250131-001",61000.0,0.0,61000.0,9000.0,0.0])");
    EXPECT_DOUBLE_EQ(stock_of(m_id), 47);
}

// The sign rules differ by call: add_stock takes negative amounts, as the write-off of -3 at the
// end shows, and limits their size, while deduct_stock and add_batch refuse anything below 0.
TEST_F(WireValues, StockCallsRefuseWhatWouldBreakTheLedger) {
    const auto big = nlohmann::json::parse("9223372036854775808");
    // The three entries share one signature, JSON array in and JSON out, so a function pointer
    // lets one loop drive them all.
    struct Case {
        const char* what;
        nlohmann::json (*call)(const nlohmann::json&);
        nlohmann::json args;
        const char* error;
    } cases[] = {
        {"add_stock NaN", add_stock_json, {m_id, "NaN"}, "add_stock needs its argument qty as a number."},
        {"add_stock a word", add_stock_json, {m_id, "ten"}, "add_stock needs its argument qty as a number."},
        {"add_stock -1e12", add_stock_json, {m_id, -1e12}, "The quantity added to stock is too large."},
        {"add_stock 1.7e308", add_stock_json, {m_id, 1.7e308}, "The quantity added to stock is too large."},
        {"add_stock to id 2^63", add_stock_json, {big, 5}, "add_stock needs its argument product_id."},
        {"deduct_stock -50", deduct_stock_json, {m_id, -50}, "The quantity taken out must be a number of 0 or more."},
        {"deduct_stock inf", deduct_stock_json, {m_id, "inf"}, "deduct_stock needs its argument qty as a number."},
        {"deduct_stock 1e12", deduct_stock_json, {m_id, 1e12}, "The quantity taken out is too large."},
        {"add_batch -5", add_batch_json, {m_id, -5}, "The quantity received must be a number of 0 or more."},
        {"add_batch nothing", add_batch_json, {m_id, nullptr}, "add_batch needs its argument qty as a number."},
        {"add_batch cost -1",
         add_batch_json,
         {m_id, 10, "L2", nullptr, -1},
         "The cost price must be a number of 0 or more."},
    };
    const std::string before = ledger();
    for (const auto& c : cases) {
        try {
            c.call(c.args);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
        EXPECT_EQ(ledger(), before) << c.what;
    }
    // What the ledger is for still works: a write-off, a lot received, units taken out.
    add_stock_json({m_id, -3, "Damaged / Write-off"});
    // Text that reads as a number is taken as one, so "10" adds ten units.
    add_batch_json({m_id, "10", "L2", "2027-06-01", 500});
    deduct_stock_json({m_id, 4});
    // 50 at the start, 3 written off, 10 received and 4 taken out leave 53.
    EXPECT_DOUBLE_EQ(stock_of(m_id), 53);
}

}  // namespace
}  // namespace tarvelo
