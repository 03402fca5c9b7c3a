/*
 * Checks how stock moves through three records: the count on products, the lots in product_batches
 * and the log in stock_adjustments. add_batch() writes all three, add_stock() leaves the lots
 * alone, and deduct_stock() draws lots down in expiry order and returns what it took from each.
 * The later tests cover barcodes, from finding a scanned code to linking one or making one from
 * the product's id. Expected dates rest on a test clock at 2025-01-31 10:00.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/clock.h"
#include "foundation/schema.h"
#include "selling/stock.h"
#include "selling_fixture.h"

namespace tarvelo {
namespace {

using StockTest = testing::SellingTest;
using testing::NewProduct;

// The count ends at 4 + 10 + 5 = 19, the opening four belonging to no lot. Batch and expiry are
// appended to the default note and to a given one alike, with a dash for a missing value.
TEST_F(StockTest, AddBatchStoresTheLotTheCountAndOneMovement) {
    auto id = product({.name = "Amoxil", .stock = 4});
    ex("UPDATE products SET cost_price = 700 WHERE id = ?", {id});
    add_batch(id, 10, "B1", std::string("2026-01-01"), 850.0, std::int64_t{3});
    add_batch(id, 5, "", std::nullopt, 0.0, std::nullopt, "Restock");

    EXPECT_DOUBLE_EQ(stock_of(id), 19);
    auto lots = q("SELECT * FROM product_batches WHERE product_id = ? ORDER BY id", {id});
    ASSERT_EQ(lots.size(), 2u);
    EXPECT_EQ(lots[0].text("batch_no"), "B1");
    EXPECT_EQ(lots[0].text("expiry_date"), "2026-01-01");
    EXPECT_DOUBLE_EQ(lots[0].num("qty_received"), 10);
    EXPECT_DOUBLE_EQ(lots[0].num("qty_remaining"), 10);
    EXPECT_DOUBLE_EQ(lots[0].num("cost_price"), 850);
    EXPECT_EQ(lots[0].integer("supplier_id"), 3);
    EXPECT_EQ(lots[0].text("received_date"), "2025-01-31");
    EXPECT_EQ(lots[1].text("batch_no"), "");
    EXPECT_TRUE(lots[1]["expiry_date"].is_null());
    EXPECT_TRUE(lots[1]["supplier_id"].is_null());

    auto moves = q("SELECT * FROM stock_adjustments ORDER BY id");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].text("adj_type"), "Batch received");
    EXPECT_DOUBLE_EQ(moves[0].num("qty"), 10);
    EXPECT_EQ(moves[0].text("notes"), "Stock received (batch B1, exp 2026-01-01)");
    EXPECT_EQ(moves[0].text("product_name"), "Amoxil");
    EXPECT_EQ(moves[0].text("adj_date"), "2025-01-31");
    EXPECT_EQ(moves[0].text("created_at"), "2025-01-31T10:00:00");
    EXPECT_EQ(moves[1].text("notes"), "Restock (batch -, exp -)");
    // The product's own cost is not the lot's.
    EXPECT_DOUBLE_EQ(q1("SELECT cost_price FROM products WHERE id = ?", {id})->num("cost_price"), 700);
}

// An unknown product id is no error for either call: the movement is logged under that id and no
// product row is created.
TEST_F(StockTest, MissingProductGetsAMovementWithAnEmptyName) {
    add_batch(999, 3);
    add_stock(999, 2);
    auto moves = q("SELECT product_name, product_id FROM stock_adjustments ORDER BY id");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].text("product_name"), "");
    EXPECT_EQ(moves[1].integer("product_id"), 999);
    EXPECT_EQ(count("products"), 0);
}

TEST_F(StockTest, DeductTakesFirstExpiryFirstAcrossLots) {
    auto id = product({.name = "Panadol"});
    add_batch(id, 5, "MAR", std::string("2025-03-01"));
    add_batch(id, 2, "JAN", std::string("2025-01-15"));
    add_batch(id, 10, "NOEXP");

    // The 8 pieces are 2 from JAN, 5 from MAR and 1 of NOEXP's 10. Lots were added out of date
    // order, so taking them by id would wrongly start with MAR.
    auto taken = deduct_stock(id, 8, "Sale S20250131-001");
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].batch_no, "JAN");
    EXPECT_EQ(taken[0].expiry_date, "2025-01-15");
    EXPECT_DOUBLE_EQ(taken[0].qty, 2);
    EXPECT_EQ(taken[1].batch_no, "MAR");
    EXPECT_DOUBLE_EQ(taken[1].qty, 5);
    EXPECT_EQ(taken[2].batch_no, "NOEXP");
    EXPECT_FALSE(taken[2].expiry_date);
    EXPECT_DOUBLE_EQ(taken[2].qty, 1);

    auto left = q("SELECT batch_no, qty_remaining FROM product_batches ORDER BY id");
    EXPECT_DOUBLE_EQ(left[0].num("qty_remaining"), 0);
    EXPECT_DOUBLE_EQ(left[1].num("qty_remaining"), 0);
    EXPECT_DOUBLE_EQ(left[2].num("qty_remaining"), 9);
    EXPECT_EQ(count("product_batches"), 3);  // empty lots keep their rows
    EXPECT_DOUBLE_EQ(stock_of(id), 9);
    auto sale = q1("SELECT qty, notes FROM stock_adjustments WHERE adj_type = 'Sale'");
    EXPECT_DOUBLE_EQ(sale->num("qty"), -8);
    EXPECT_EQ(sale->text("notes"), "Sale S20250131-001");
}

// Dates compare as text, where an empty string comes before any date, so BLANK goes first. A NULL
// expiry must go last, as NOEXP does above, although SQLite by itself sorts NULL first; the query
// has to treat the two differently.
TEST_F(StockTest, EqualExpiryTakesOlderLotAndEmptyExpirySortsFirst) {
    auto id = product({.name = "Zinc"});
    add_batch(id, 1, "LATE", std::string("2025-06-01"));
    add_batch(id, 1, "OLD", std::string("2025-05-01"));
    add_batch(id, 1, "NEW", std::string("2025-05-01"));
    ex("INSERT INTO product_batches (product_id, batch_no, expiry_date, qty_remaining) VALUES (?, 'BLANK', '', 1)",
       {id});
    auto taken = deduct_stock(id, 4);
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].batch_no, "BLANK");
    EXPECT_EQ(taken[1].batch_no, "OLD");
    EXPECT_EQ(taken[2].batch_no, "NEW");
    EXPECT_EQ(taken[3].batch_no, "LATE");
}

// The lots can hold less than the count. The result names only the 3 pieces L1 had, while the
// count drops from 12 to 4 and the movement records the full -8.
TEST_F(StockTest, LotsShortOfTheCountStopAtZeroAndTheCountTakesAll) {
    auto id = product({.name = "ORS", .stock = 9});
    add_batch(id, 3, "L1");  // count 12, lots 3
    auto taken = deduct_stock(id, 8);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_DOUBLE_EQ(taken[0].qty, 3);
    EXPECT_DOUBLE_EQ(q1("SELECT qty_remaining FROM product_batches")->num("qty_remaining"), 0);
    EXPECT_DOUBLE_EQ(stock_of(id), 4);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM stock_adjustments WHERE adj_type = 'Sale' AND qty = -8")->integer("n"), 1);
}

// A deduction is a change, never clamped: tills of one shop replaying each other's sales must reach the same count,
// so an oversell shows below zero (and in the low-stock alerts) alike everywhere.
TEST_F(StockTest, ADeductionPastTheCountShowsBelowZero) {
    auto id = product({.name = "ORS", .stock = 3});
    // An empty result means no lot was named, not that nothing was deducted.
    EXPECT_TRUE(deduct_stock(id, 5).empty());
    EXPECT_DOUBLE_EQ(stock_of(id), -2);
}

// Fractional quantities leave floating-point dust (0.1 + 0.2 is not 0.3): a lot or a count within a
// millionth of zero is empty, stored as 0, and never again named as the lot a sale came from.
TEST_F(StockTest, FractionalSalesEmptyLotsExactly) {
    auto id = product({.name = "Syrup"});
    add_batch(id, 0.1, "A", std::string("2025-06-01"));
    add_batch(id, 0.2, "B", std::string("2025-07-01"));
    // In plain doubles 0.3 - 0.1 falls just short of 0.2, so lot B would keep about 3e-17, and the
    // count would keep about 6e-17.
    auto taken = deduct_stock(id, 0.3);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM product_batches WHERE qty_remaining <> 0")->integer("n"), 0);
    EXPECT_EQ(stock_of(id), 0.0);

    add_batch(id, 5, "C", std::string("2026-01-01"));
    // Had B kept its dust, its earlier date would put it ahead of C and name it in this sale.
    taken = deduct_stock(id, 1);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].batch_no, "C");
    EXPECT_EQ(taken[0].expiry_date, "2026-01-01");
    EXPECT_EQ(taken[0].qty, 1.0);
}

// The count runs 0 + 2 - 5 + 1 = -2 while lot L1 keeps its 2. A change given no type is logged as
// Purchase.
TEST_F(StockTest, AddStockChangesOnlyTheCountWithoutALowerBound) {
    auto id = product({.name = "ORS"});
    add_batch(id, 2, "L1");
    add_stock(id, -5, "Correction", "miscount");
    add_stock(id, 1);
    EXPECT_DOUBLE_EQ(stock_of(id), -2);
    EXPECT_DOUBLE_EQ(q1("SELECT qty_remaining FROM product_batches")->num("qty_remaining"), 2);
    auto moves = q("SELECT adj_type, qty, notes FROM stock_adjustments ORDER BY id");
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[1].text("adj_type"), "Correction");
    EXPECT_DOUBLE_EQ(moves[1].num("qty"), -5);
    EXPECT_EQ(moves[1].text("notes"), "miscount");
    EXPECT_EQ(moves[2].text("adj_type"), "Purchase");
}

TEST_F(StockTest, AFailingStatementLeavesNoPartOfTheLot) {
    auto id = product({.name = "ORS"});
    // RAISE(ABORT) undoes only the statement that failed. The lot and the count stay unchanged
    // only if the whole call runs in one transaction, which is what this test holds it to.
    ex("CREATE TRIGGER no_moves BEFORE INSERT ON stock_adjustments BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    EXPECT_THROW(add_batch(id, 5, "L1"), DbError);
    EXPECT_EQ(count("product_batches"), 0);
    EXPECT_DOUBLE_EQ(stock_of(id), 0);
    ex("DROP TRIGGER no_moves");

    add_batch(id, 5, "L1");
    ex("CREATE TRIGGER no_moves BEFORE INSERT ON stock_adjustments BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    EXPECT_THROW(deduct_stock(id, 2), DbError);
    EXPECT_DOUBLE_EQ(stock_of(id), 5);
    EXPECT_DOUBLE_EQ(q1("SELECT qty_remaining FROM product_batches")->num("qty_remaining"), 5);
}

TEST_F(StockTest, ScannedCodesFindProductsDespiteBlanksCaseAndZeros) {
    struct Case {
        const char* stored;
        const char* scanned;
    } cases[] = {
        {"0036000291452", "036000291452"},     // UPC-A read as EAN-13
        {"036000291452", "0036000291452"},     // EAN-13 with a leading 0 read as UPC-A
        {"5012345678900", "5 012345 678900"},  // blanks typed between groups
        {"abc-12", "ABC-12"},                  // case
        {"00123456", "0123456"},               // all-digit fallback
        {"123456", "000123456"},               // leading zeros removed
        {"ab 12", "AB12"},                     // blanks in the stored code
        {"4006381333931", "  4006381333931\n"},
    };
    // Each pass empties the table first, so a hit cannot come from an earlier pair.
    for (const auto& c : cases) {
        ex("DELETE FROM products");
        auto id = product({.name = "Item", .sku = c.stored});
        product({.name = "Other", .sku = "999"});
        auto hit = find_product_by_code(c.scanned);
        ASSERT_TRUE(hit) << c.stored << " <- " << c.scanned;
        EXPECT_EQ(hit->integer("id"), id);
        EXPECT_EQ(hit->columns(),
                  (std::vector<std::string>{"id", "name", "selling_price", "stock_qty", "unit", "vat_applicable",
                                            "generic_name", "drug_class", "kind", "sku"}));
    }
}

// Zeros alone strip down to nothing, which must not match NoCode's blank code. Leading zeros are
// dropped from all-digit codes only, so ab does not reach 00ab. The code 111 exists, but on an
// inactive product.
TEST_F(StockTest, ScanMissesWhatItShould) {
    product({.name = "Gone", .sku = "111", .active = 0});
    product({.name = "NoCode", .sku = ""});
    product({.name = "Letters", .sku = "00ab"});
    for (const char* code : {"", "   ", "111", "0", "000", "ab", "222"})
        EXPECT_FALSE(find_product_by_code(code)) << code;
}

// Both codes come down to 123 without their zeros, and Padded has the lower id. Without an exact
// match tried first, scanning 123 could return Padded.
TEST_F(StockTest, TheExactCodeWinsOverLaterCandidates) {
    auto padded = product({.name = "Padded", .sku = "0123"});
    auto plain = product({.name = "Plain", .sku = "123"});
    EXPECT_EQ(find_product_by_code("0123")->integer("id"), padded);
    EXPECT_EQ(find_product_by_code("123")->integer("id"), plain);
    EXPECT_EQ(find_product_by_code("00123")->integer("id"), plain);  // zeros removed before the fallback
}

TEST_F(StockTest, ScanLookupsUseTheCodeIndexes) {
    init_db();  // a second start finds the indexes there and changes nothing
    auto plan = [](const std::string& sql) {
        std::string text;
        for (const auto& r : q("EXPLAIN QUERY PLAN " + sql, {"x"}))
            text += r.text("detail") + "\n";
        return text;
    };
    // SQLite uses an index on an expression only if the query spells the expression the same way,
    // so this text must follow the index definitions. Both sides of the OR need an index, or the
    // table is scanned.
    const auto scan = plan(
        "SELECT id FROM products WHERE active = 1 AND sku <> '' AND "
        "(lower(replace(sku, ' ', '')) IN (?, 'y') OR "
        "ltrim(replace(trim(sku, char(32, 9, 10, 11, 12, 13)), ' ', ''), '0') = 'z') ORDER BY id");
    // The trailing blank matters: without it, idx_products_code_digits alone would satisfy this
    // check, as its name begins the same way.
    EXPECT_NE(scan.find("idx_products_code "), std::string::npos) << scan;
    EXPECT_NE(scan.find("idx_products_code_digits"), std::string::npos) << scan;
    EXPECT_NE(plan("SELECT sale_ref FROM sales WHERE sale_ref >= ? AND sale_ref < 'z' ORDER BY id DESC LIMIT 1")
                  .find("idx_sales_ref"),
              std::string::npos);
}

// An inactive product still holds its code, although a scan would not find it, so Retired can
// return without two products sharing 777.
TEST_F(StockTest, LinkBarcodeRefusesTakenCodesAndReplacesOwnCode) {
    auto a = product({.name = "Amoxil", .sku = "ABC-1"});
    auto b = product({.name = "Brufen", .sku = "OLD"});
    auto hidden = product({.name = "Retired", .sku = "777", .active = 0});
    (void)hidden;

    EXPECT_EQ(link_barcode(b, "  "), std::make_pair(false, std::string("No barcode given.")));
    EXPECT_EQ(link_barcode(b, "abc-1"), std::make_pair(false, std::string("That barcode already belongs to Amoxil.")));
    EXPECT_EQ(link_barcode(b, "777"), std::make_pair(false, std::string("That barcode already belongs to Retired.")));
    EXPECT_EQ(link_barcode(999, "555"), std::make_pair(false, std::string("Product not found.")));
    EXPECT_EQ(link_barcode(b, " 4006381333931 "),
              std::make_pair(true, std::string("✅ Barcode 4006381333931 now rings up Brufen.")));
    EXPECT_EQ(q1("SELECT sku FROM products WHERE id = ?", {b})->text("sku"), "4006381333931");
    EXPECT_TRUE(link_barcode(a, "ABC-1").first);  // its own code again
}

// Digits are weighted 1, 3, 1, 3 from the left, and the check digit lifts the sum to a multiple of
// ten. 200000000057 gives 2 + 5 + 21 = 28, hence 2; 501234567890 gives 90, hence 0 and not 10.
TEST(Ean13, CheckDigit) {
    EXPECT_EQ(ean13_check_digit("200000000057"), "2");
    EXPECT_EQ(ean13_check_digit("400638133393"), "1");
    EXPECT_EQ(ean13_check_digit("501234567890"), "0");
    EXPECT_THROW(ean13_check_digit("12345"), std::invalid_argument);
    EXPECT_THROW(ean13_check_digit("40063813339x"), std::invalid_argument);
}

// The id is fixed because the code is built from it: a 2, then 57 padded with zeros to twelve
// digits in all, then the check digit 2.
TEST_F(StockTest, EnsureProductBarcodeGivesInStoreCodesOnce) {
    ex("INSERT INTO products (id, name, sku) VALUES (57, 'Fifty-seven', NULL)");
    ex("INSERT INTO products (id, name, sku) VALUES (58, 'Coded', ' 123 ')");
    EXPECT_EQ(ensure_product_barcode(57), "2000000000572");
    EXPECT_EQ(q1("SELECT sku FROM products WHERE id = 57")->text("sku"), "2000000000572");
    EXPECT_EQ(ensure_product_barcode(57), "2000000000572");
    // An existing code is returned trimmed, but the stored text keeps its blanks.
    EXPECT_EQ(ensure_product_barcode(58), "123");
    EXPECT_EQ(q1("SELECT sku FROM products WHERE id = 58")->text("sku"), " 123 ");
    EXPECT_EQ(find_product_by_code("2000000000572")->integer("id"), 57);
}

}  // namespace
}  // namespace tarvelo
