/*
 * Sells carts through complete_sale and its JSON entry and then reads the tables back, to pin down
 * what one sale writes and what it must leave alone. A typical test creates products and lots,
 * builds cart lines, sells, and compares the result with the rows stored. Expected references
 * start with S20250131 because the tests run on a set clock. Some tests swap in replaceable
 * pieces, such as the fiscal hook, the network mode or the remote call, and have to do so before
 * the sale that is meant to use them. Cart lines as JSON are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "foundation/clock.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "selling/stock.h"
#include "selling_fixture.h"

namespace tarvelo {
namespace {

using SaleTest = testing::SellingTest;
using testing::NewProduct;

TEST_F(SaleTest, VatIsContainedInPricesAndScaledByTheDiscount) {
    auto a = product({.name = "Vat item", .price = 1180, .stock = 5, .vat = 1});
    auto b = product({.name = "Zero rated", .price = 1180, .stock = 5});
    auto cart = std::vector<CartLine>{line(a, "Vat item", 1, 1180, true), line(b, "Zero rated", 1, 1180)};

    auto plain = complete_sale(cart, "Walk-in", "Cash", 2360, "Jane");
    EXPECT_DOUBLE_EQ(plain.subtotal, 2360);
    // Prices contain 18% VAT: 1180 x 18 / 118 = 180, from the first line alone, as the second is
    // not marked for VAT.
    EXPECT_NEAR(plain.vat, 180, 1e-9);
    EXPECT_DOUBLE_EQ(plain.total, 2360);
    EXPECT_TRUE(q("SELECT 1 FROM audit_log WHERE action = 'Discount'").empty());

    auto disc = complete_sale(cart, "Akello", "Cash", 2000, "Jane", 360.0);
    EXPECT_DOUBLE_EQ(disc.total, 2000);
    // The discount lowers the VAT in proportion: 180 x 2000 / 2360 = 152.542..., stored as 152.54.
    EXPECT_DOUBLE_EQ(disc.vat, 152.54);
    auto row = q1("SELECT * FROM sales WHERE sale_ref = ?", {disc.sale_ref});
    EXPECT_DOUBLE_EQ(row->num("discount"), 360);
    EXPECT_DOUBLE_EQ(row->num("vat"), 152.54);
    auto audit = q1("SELECT username, details FROM audit_log WHERE action = 'Discount'");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->text("username"), "Jane");
    EXPECT_EQ(audit->text("details"), "UGX 360 on S20250131-002 (Akello)");
}

TEST_F(SaleTest, PaymentCases) {
    // Change is what was paid beyond the total, and not below 0. A balance arises only with Credit
    // / Account: 2000 paid on 5000 leaves 3000 owed there, but 0 under Mobile Money, where the
    // sale still counts as Completed. A discount of 6000 on 5000 brings the total to 0, not -1000,
    // so the 300 paid all comes back.
    struct Case {
        const char* method;
        double subtotal;
        Value paid;
        double disc;
        double total, change, balance;
        const char* status;
    } cases[] = {
        {"Cash", 7500, 10000, 0, 7500, 2500, 0, "Completed"},
        {"Credit / Account", 5000, 2000, 0, 5000, 0, 3000, "Credit"},
        {"Credit / Account", 5000, 6000, 0, 5000, 1000, 0, "Completed"},
        {"Mobile Money", 5000, 2000, 0, 5000, 0, 0, "Completed"},
        {"Cash", 5000, 300, 6000, 0, 300, 0, "Completed"},  // discount above the subtotal
        {"Cash", 5000, "abc", 0, 5000, 0, 0, "Completed"},  // typed text that is no number counts 0
        {"Credit / Account", 5000, " 1500 ", 0, 5000, 0, 3500, "Credit"},
    };
    auto id = product({.name = "Item", .stock = 1000});
    for (const auto& c : cases) {
        auto r = complete_sale({line(id, "Item", 1, c.subtotal)}, "Walk-in", c.method, c.paid, "Jane", c.disc);
        EXPECT_DOUBLE_EQ(r.total, c.total) << c.method;
        EXPECT_DOUBLE_EQ(r.change, c.change) << c.method;
        EXPECT_DOUBLE_EQ(r.balance, c.balance) << c.method;
        auto row = q1("SELECT * FROM sales WHERE sale_ref = ?", {r.sale_ref});
        EXPECT_EQ(row->text("status"), c.status);
        EXPECT_DOUBLE_EQ(row->num("paid_amount"), c.paid.number().value_or(0));  // as tendered
        EXPECT_DOUBLE_EQ(row->num("change_given"), c.change);
        EXPECT_EQ(row->text("payment_method"), c.method);
    }
}

TEST_F(SaleTest, StoresTheSaleItsLinesLotsAndMovements) {
    auto id = product({.name = "Amoxil"});
    // Eight units use up A1 (2) and the lot without a number (5) and take 1 from A3, which leaves
    // 4 of the 12.
    add_batch(id, 2, "A1", std::string("2025-02-01"));
    add_batch(id, 5, "", std::string("2025-03-01"));
    add_batch(id, 5, "A3", std::string("2025-04-01"));
    auto r = complete_sale({line(id, "Amoxil", 8, 500)}, "Okello", "Cash", 4000, "Jane", 0.0, "note", "Dr. Mugisha",
                           "RX-9", "MTN", "M123", "Peter");
    EXPECT_EQ(r.sale_ref, "S20250131-001");
    auto sale = q1("SELECT * FROM sales");
    EXPECT_EQ(sale->text("sale_date"), "2025-01-31");
    EXPECT_EQ(sale->text("customer_name"), "Okello");
    EXPECT_EQ(sale->text("served_by"), "Jane");
    EXPECT_EQ(sale->text("notes"), "note");
    EXPECT_EQ(sale->text("prescriber_name"), "Dr. Mugisha");
    EXPECT_EQ(sale->text("prescription_no"), "RX-9");
    EXPECT_EQ(sale->text("momo_provider"), "MTN");
    EXPECT_EQ(sale->text("momo_ref"), "M123");
    EXPECT_EQ(sale->text("staff"), "Peter");
    auto item = q1("SELECT * FROM sale_items");
    EXPECT_EQ(item->integer("sale_id"), sale->integer("id"));
    EXPECT_EQ(item->text("batch_no"), "A1; A3");  // lots without a number leave no text
    // One line can draw on several lots but has one expiry field, which here holds the earliest
    // date among them.
    EXPECT_EQ(item->text("expiry_date"), "2025-02-01");
    EXPECT_DOUBLE_EQ(item->num("line_total"), 4000);
    EXPECT_EQ(item->text("unit"), "pcs");
    EXPECT_DOUBLE_EQ(stock_of(id), 4);
    // The line books one movement for its whole quantity, although three lots supplied it.
    auto move = q1("SELECT qty, notes FROM stock_adjustments WHERE adj_type = 'Sale'");
    EXPECT_DOUBLE_EQ(move->num("qty"), -8);
    EXPECT_EQ(move->text("notes"), "Sale S20250131-001");
}

TEST_F(SaleTest, ServiceCommissionsSplitBetweenStaff) {
    auto svc = product({.name = "Braids", .price = 50000, .kind = "Service", .commission_pct = 10});
    CartLine l = line(svc, "Braids", 1, 50000);
    l.kind = "Service";

    auto one = complete_sale({l}, "Walk-in", "Cash", 50000, "Jane");
    auto rows = q("SELECT * FROM commissions");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("staff"), "Jane");
    EXPECT_DOUBLE_EQ(rows[0].num("amount"), 5000);
    EXPECT_DOUBLE_EQ(rows[0].num("pct"), 10);
    EXPECT_EQ(rows[0].text("sale_date"), "2025-01-31");
    EXPECT_DOUBLE_EQ(q1("SELECT commission FROM sales WHERE sale_ref = ?", {one.sale_ref})->num("commission"), 5000);

    // Splits on the line replace the product's 10%: A earns 33% of 50000 = 16500 and B 10% = 5000,
    // together 21500. The line itself names just the first of them, with the spaces trimmed.
    l.commissions = {{" A ", 33}, {"B", 10}, {"C", 0}, {"D", -5}};
    auto two = complete_sale({l}, "Walk-in", "Cash", 50000, "Jane");
    auto sale = q1("SELECT id, commission FROM sales WHERE sale_ref = ?", {two.sale_ref});
    EXPECT_DOUBLE_EQ(sale->num("commission"), 21500);
    auto item = q1("SELECT id, staff, commission FROM sale_items WHERE sale_id = ?", {sale->integer("id")});
    EXPECT_EQ(item->text("staff"), "A");
    EXPECT_DOUBLE_EQ(item->num("commission"), 21500);
    rows = q("SELECT * FROM commissions WHERE sale_id = ? ORDER BY id", {sale->integer("id")});
    ASSERT_EQ(rows.size(), 2u);  // splits of 0 or less are skipped
    EXPECT_EQ(rows[0].text("staff"), "A");
    EXPECT_DOUBLE_EQ(rows[0].num("amount"), 16500);
    EXPECT_EQ(rows[0].integer("sale_item_id"), item->integer("id"));
    EXPECT_EQ(rows[1].text("staff"), "B");
    EXPECT_DOUBLE_EQ(rows[1].num("amount"), 5000);
    EXPECT_EQ(count("stock_adjustments"), 0);  // services take nothing from stock
}

// Awkward splits, one line each, all in one sale. Amounts are compared exactly: what is stored is rounded to the
// cent, and a sum of cents is not a cent until it is rounded again (0.1 + 0.2 is not 0.3 in binary).
TEST_F(SaleTest, CommissionSplitsTheirSumsAndTheSaleTotalAreRoundedToTheCent) {
    // pcts and amounts run in parallel, one entry per split, and line_commission is the rounded
    // sum of the rounded amounts: three thirds give 3 x 33.33 = 99.99, not 100.
    struct Case {
        double line_total;
        std::vector<double> pcts;
        std::vector<double> amounts;
        double line_commission;
    } cases[] = {
        {1, {0.5}, {0.01}, 0.01},       // 0.005 is stored a hair above the half
        {3, {0.5}, {0.01}, 0.01},       // 0.015 a hair below
        {25, {0.5}, {0.12}, 0.12},      // 0.125 exactly: to the even cent
        {2.01, {50}, {1.0}, 1.0},       // 1.005 as computed is below the half
        {10, {1, 2}, {0.1, 0.2}, 0.3},  // two exact cents whose binary sum is not
        {100, {100.0 / 3, 100.0 / 3, 100.0 / 3}, {33.33, 33.33, 33.33}, 99.99},  // thirds
    };
    auto svc = product({.name = "Braids", .kind = "Service"});
    std::vector<CartLine> cart;
    std::vector<double> amounts;
    for (const auto& c : cases) {
        CartLine l = line(svc, "Braids", 1, c.line_total);
        l.kind = "Service";
        for (double pct : c.pcts)
            l.commissions.push_back({"Amina", pct});
        cart.push_back(l);
        // Flattened in cart order, then split order. The query on commissions sorts by id and so
        // relies on the sale inserting its rows in that same order.
        amounts.insert(amounts.end(), c.amounts.begin(), c.amounts.end());
    }
    const auto r = complete_sale(cart, "Walk-in", "Cash", 200, "Jane");
    const auto sale = q1("SELECT id, commission FROM sales WHERE sale_ref = ?", {r.sale_ref});
    // EXPECT_EQ and not EXPECT_DOUBLE_EQ, which would accept a neighbouring binary value and so
    // let an unrounded sum pass.
    EXPECT_EQ(sale->num("commission"), 101.43);  // the line commissions add up to 101.42999... in binary
    const auto items = q("SELECT commission FROM sale_items WHERE sale_id = ? ORDER BY id", {sale->integer("id")});
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].num("commission"), cases[i].line_commission) << cases[i].line_total;
    const auto splits = q("SELECT amount FROM commissions WHERE sale_id = ? ORDER BY id", {sale->integer("id")});
    ASSERT_EQ(splits.size(), amounts.size());
    for (std::size_t i = 0; i < splits.size(); ++i)
        EXPECT_EQ(splits[i].num("amount"), amounts[i]) << i;
}

TEST_F(SaleTest, CommissionGoesToLineStaffThenSaleStaffThenCashier) {
    auto svc = product({.name = "Cut", .kind = "Service", .commission_pct = 20});
    CartLine l = line(svc, "Cut", 1, 1000);
    l.staff = " Mary ";
    // The last argument is the staff of the whole sale. Peter is given both times, so the first
    // sale shows that the line's Mary comes before him and the second that he comes before the
    // cashier Jane.
    complete_sale({l}, "Walk-in", "Cash", 1000, "Jane", 0.0, "", "", "", "", "", "Peter");
    l.staff = "";
    complete_sale({l}, "Walk-in", "Cash", 1000, "Jane", 0.0, "", "", "", "", "", "Peter");
    auto rows = q("SELECT staff FROM commissions ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("staff"), "Mary");
    EXPECT_EQ(rows[1].text("staff"), "Peter");
}

TEST_F(SaleTest, ALineWithoutAProductIsAServiceWithItsOwnCommission) {
    auto gone = product({.name = "Deleted", .stock = 0});
    // The cart line below keeps the id although the product is gone. Such a line still sells its 3
    // units with no stock to test, keeps its product_id and writes no movement.
    ex("DELETE FROM products WHERE id = ?", {gone});
    CartLine deleted = line(gone, "Deleted", 3, 100);
    // product_id is left unset, so the 5% has to come from the line itself: 5% of 120000 = 6000.
    CartLine room;
    room.product_name = "Room 4 night";
    room.unit = "night";
    room.qty = 2;
    room.unit_price = 60000;
    room.line_total = 120000;
    room.commission_pct = 5;
    auto r = complete_sale({deleted, room}, "Guest", "Cash", 120300, "Jane");
    EXPECT_DOUBLE_EQ(r.total, 120300);
    auto items = q("SELECT * FROM sale_items ORDER BY id");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].integer("product_id"), gone);
    EXPECT_EQ(items[0].text("batch_no"), "");
    EXPECT_TRUE(items[1]["product_id"].is_null());
    EXPECT_DOUBLE_EQ(items[1].num("commission"), 6000);
    EXPECT_EQ(count("stock_adjustments"), 0);
}

TEST_F(SaleTest, TooLittleStockFailsBeforeAnyWrite) {
    auto id = product({.name = "Amoxil", .stock = 2});
    auto other = product({.name = "Other", .stock = 10});
    try {
        // The first line could be sold and the discount would reach the audit log, so the empty
        // tables below show that nothing of a partly sellable cart is kept.
        complete_sale({line(other, "Other", 1, 10), line(id, "Amoxil", 3, 500)}, "Walk-in", "Cash", 2000, "Jane",
                      100.0);
        FAIL() << "sold more than the stock";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Only 2 of Amoxil left - another till may have just sold it.");
    }
    // 2.5 is enough for the 2 and for the 1 taken singly, but not for 3 together.
    ex("UPDATE products SET stock_qty = 2.5 WHERE id = ?", {id});
    // Two lines of one product are tested on their sum.
    EXPECT_THROW(complete_sale({line(id, "Amoxil", 2, 500), line(id, "Amoxil", 1, 500)}, "Walk-in", "Cash", 0, "J"),
                 UserError);
    for (const char* table : {"sales", "sale_items", "stock_adjustments", "commissions", "audit_log"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_DOUBLE_EQ(stock_of(other), 10);
}

TEST_F(SaleTest, NegativeOrBrokenLinesAreRefusedAndWriteNothing) {
    auto id = product({.name = "Amoxil", .stock = 10});
    CartLine neg_qty = line(id, "Amoxil", -2, 500);
    CartLine neg_price = line(id, "Amoxil", 2, -500);
    CartLine neg_total = line(id, "Amoxil", 2, 500);
    neg_total.line_total = -1000;
    // NaN compares false with everything, so a test written as qty < 0 would let it through.
    CartLine nan_qty = line(id, "Amoxil", std::nan(""), 500);
    try {
        // A sound line goes first, which shows that it is not sold when a later one is refused.
        complete_sale({line(id, "Amoxil", 1, 500), neg_qty}, "Walk-in", "Cash", 0, "Jane");
        FAIL();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Cannot sell Amoxil: the quantity must be a number of 0 or more.");
    }
    try {
        complete_sale({neg_price}, "Walk-in", "Cash", 0, "Jane");
        FAIL();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Cannot sell Amoxil: the price must be a number of 0 or more.");
    }
    EXPECT_THROW(complete_sale({neg_total}, "Walk-in", "Cash", 0, "Jane"), UserError);
    EXPECT_THROW(complete_sale({nan_qty}, "Walk-in", "Cash", 0, "Jane"), UserError);
    for (const char* table : {"sales", "sale_items", "stock_adjustments"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_DOUBLE_EQ(stock_of(id), 10);
}

TEST_F(SaleTest, AFailingStatementMidSaleLeavesNothing) {
    auto a = product({.name = "A", .stock = 5});
    auto b = product({.name = "Boom", .stock = 5});
    add_batch(a, 5, "LA");
    // Fails the second line, after the sale has started writing, so the outcome depends on the
    // rollback and not on the tests made beforehand. The trigger matches the name Boom alone,
    // which lets the last sale of A succeed.
    ex("CREATE TRIGGER boom BEFORE INSERT ON sale_items WHEN NEW.product_name = 'Boom' "
       "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    // The lot received above has already left a movement, so this table is compared with its
    // earlier count and not with 0.
    const auto moves_before = count("stock_adjustments");
    EXPECT_THROW(complete_sale({line(a, "A", 2, 10), line(b, "Boom", 1, 10)}, "Walk-in", "Cash", 0, "Jane", 5.0),
                 DbError);
    for (const char* table : {"sales", "sale_items", "commissions", "audit_log"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_EQ(count("stock_adjustments"), moves_before);
    EXPECT_DOUBLE_EQ(stock_of(a), 10);
    EXPECT_DOUBLE_EQ(q1("SELECT qty_remaining FROM product_batches")->num("qty_remaining"), 5);
    // The failed sale's reference is free again.
    EXPECT_EQ(complete_sale({line(a, "A", 1, 10)}, "Walk-in", "Cash", 10, "Jane").sale_ref, "S20250131-001");
}

TEST_F(SaleTest, ReferencesCountUpPerDay) {
    EXPECT_EQ(next_sale_ref(), "S20250131-001");
    // Bare rows without items are enough, since rows in sales alone move the next number on.
    auto add = [](const std::string& ref, int voided = 0) {
        ex("INSERT INTO sales (sale_ref, sale_date, voided) VALUES (?, '2025-01-31', ?)", {ref, voided});
    };
    // Another day's number 44 does not count: each day starts at 001.
    ex("INSERT INTO sales (sale_ref, sale_date) VALUES ('S20250130-044', '2025-01-30')");
    EXPECT_EQ(next_sale_ref(), "S20250131-001");
    add("S20250131-009", 1);  // voided sales keep their number
    EXPECT_EQ(next_sale_ref(), "S20250131-010");
    // Three digits are a minimum width, not a limit: 999 is followed by 1000.
    add("S20250131-999");
    EXPECT_EQ(next_sale_ref(), "S20250131-1000");
    // As text S20250131-1000 sorts before S20250131-999, so the highest must be found by number;
    // picked by text it would hand out 1000 a second time.
    add("S20250131-1000");
    EXPECT_EQ(next_sale_ref(), "S20250131-1001");
    add("S20250131-TEST");  // typed by hand: carry on after the highest number
    EXPECT_EQ(next_sale_ref(), "S20250131-1001");
    set_test_clock("2025-02-01T08:00:00");
    EXPECT_EQ(next_sale_ref(), "S20250201-001");
}

TEST_F(SaleTest, TopSellersRankRevenueFromSalesThatStand) {
    auto big = product({.name = "Big", .stock = 10});
    auto small = product({.name = "Small", .stock = 10});
    auto voided = product({.name = "Voided only", .stock = 10});
    auto never_b = product({.name = "B never", .stock = 1});
    auto never_a = product({.name = "A never", .stock = 1});
    auto svc = product({.name = "Service", .kind = "Service"});
    // Stock 0 keeps this one off the list, while Service is listed without any stock, and Retired
    // is dropped for being inactive.
    auto empty = product({.name = "Sold out", .stock = 0});
    product({.name = "Retired", .stock = 5, .active = 0});
    // A quantity of 0 is allowed and passes even with no stock.
    complete_sale({line(big, "Big", 2, 1000), line(small, "Small", 1, 100), line(empty, "x", 0, 0)}, "W", "Cash", 0,
                  "J");
    auto v = complete_sale({line(voided, "Voided only", 1, 99999)}, "W", "Cash", 0, "J");
    // Voiding leaves the sale_items rows in place, so the ranking has to look at the sale itself;
    // 99999 would otherwise put this product first.
    ex("UPDATE sales SET voided = 1 WHERE sale_ref = ?", {v.sale_ref});

    auto rows = top_sellers();
    std::vector<std::string> names;
    for (const auto& r : rows)
        names.push_back(r.text("name"));
    // Revenue first, 2000 and 100, then the four at 0 by name.
    EXPECT_EQ(names, (std::vector<std::string>{"Big", "Small", "A never", "B never", "Service", "Voided only"}));
    EXPECT_DOUBLE_EQ(rows[0].num("rev"), 2000);
    EXPECT_DOUBLE_EQ(rows[5].num("rev"), 0);
    EXPECT_EQ(rows[0].columns().back(), "rev");
    EXPECT_EQ(top_sellers(2).size(), 2u);
    (void)never_a, (void)never_b, (void)svc;
}

TEST_F(SaleTest, ConcurrentSalesNeverOversellOrShareAReference) {
    auto id = product({.name = "Scarce"});
    add_batch(id, 40, "L1");
    // Sixty attempts, four tills of 15, compete for 40 units, so exactly 40 succeed and 20 are
    // refused. Both counters are atomic because the threads all add to them.
    std::atomic<int> sold{0}, refused{0};
    // One vector for each thread, so the push_back needs no lock; they are read after the joins.
    std::vector<std::string> refs[4];
    std::vector<std::thread> tills;
    for (int t = 0; t < 4; ++t)
        tills.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                try {
                    refs[t].push_back(complete_sale({line(id, "Scarce", 1, 10)}, "W", "Cash", 10, "J").sale_ref);
                    ++sold;
                } catch (const UserError&) {
                    ++refused;
                }
            }
        });
    for (auto& t : tills)
        t.join();
    EXPECT_EQ(sold, 40);
    EXPECT_EQ(refused, 20);
    std::set<std::string> unique;
    // A set drops duplicates, so 40 entries for 40 sales mean no reference was given twice.
    for (const auto& r : refs)
        unique.insert(r.begin(), r.end());
    EXPECT_EQ(unique.size(), 40u);
    EXPECT_DOUBLE_EQ(stock_of(id), 0);
    EXPECT_DOUBLE_EQ(q1("SELECT qty_remaining FROM product_batches")->num("qty_remaining"), 0);
}

// The main till's server holds the write lock while it runs a client's sale; the sale takes it again.
TEST_F(SaleTest, ASaleRunsInsideTheWriteLockItsThreadAlreadyHolds) {
    auto id = product({.name = "Item", .stock = 3});
    // The lock has to be re-entrant: with a plain mutex the sale below would wait for its own
    // thread.
    std::lock_guard held(db_write_lock());
    auto args = nlohmann::json::array({nlohmann::json::array({cart_line_to_json(line(id, "Item", 1, 500))}), "Walk-in",
                                       "Credit / Account", 200, "J"});
    EXPECT_EQ(complete_sale_json(args).dump(), R"(["S20250131-001",500.0,0.0,500.0,0.0,300.0])");
}

TEST_F(SaleTest, FiscalQueueHookRunsWithTheSaleAndNeverFailsIt) {
    auto id = product({.name = "Item", .stock = 10, .vat = 1});
    std::vector<std::tuple<std::string, std::string, double, double, double>> queued;
    set_efris_queue_hook([&](const std::string& ref, const std::string& buyer, double net, double vat, double total) {
        queued.emplace_back(ref, buyer, net, vat, total);
    });
    complete_sale({line(id, "Item", 1, 1180, true)}, "Akello", "Cash", 1180, "J");
    EXPECT_TRUE(queued.empty());  // switched off

    // The hook installed above stays in place; the setting alone decides whether a sale calls it.
    set_setting("efris_enabled", "1");
    auto r = complete_sale({line(id, "Item", 1, 1180, true)}, "Akello", "Cash", 1180, "J");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(std::get<0>(queued[0]), r.sale_ref);
    EXPECT_EQ(std::get<1>(queued[0]), "Akello");
    // Net is the total less the contained VAT: 1180 - 180 = 1000.
    EXPECT_NEAR(std::get<2>(queued[0]), 1000, 1e-9);
    EXPECT_NEAR(std::get<3>(queued[0]), 180, 1e-9);
    EXPECT_DOUBLE_EQ(std::get<4>(queued[0]), 1180);

    // A queue that writes and then fails loses its own write and nothing of the sale.
    set_efris_queue_hook([](const std::string& ref, const std::string&, double, double, double) {
        // Writes before it throws, so the test can tell undoing the hook's own row from undoing
        // the whole sale.
        ex("INSERT INTO audit_log (action, details) VALUES ('queue', ?)", {ref});
        throw std::runtime_error("queue broken");
    });
    auto kept = complete_sale({line(id, "Item", 1, 1180, true)}, "W", "Cash", 1180, "J");
    EXPECT_TRUE(q1("SELECT 1 FROM sales WHERE sale_ref = ?", {kept.sale_ref}));
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM sale_items")->integer("n"), 3);
    EXPECT_FALSE(q1("SELECT 1 FROM audit_log WHERE action = 'queue'"));
    EXPECT_DOUBLE_EQ(stock_of(id), 7);
}

TEST(CartLineJson, KeysInOrderAndTolerantReading) {
    CartLine l;
    l.product_id = 7;
    l.product_name = "Braids";
    l.unit = "pcs";
    l.qty = 1.5;
    l.unit_price = 2000;
    l.line_total = 3000;
    l.vat_applicable = true;
    l.drug_class = "OTC";
    l.kind = "Service";
    l.staff = "Mary";
    l.commissions = {{"A", 33}};
    // The text is compared whole, so a new or moved key breaks it. vat_applicable is written as 1
    // and not true, and commission_pct is missing because it is unset.
    EXPECT_EQ(cart_line_to_json(l).dump(),
              R"({"product_id":7,"product_name":"Braids","unit":"pcs","qty":1.5,"unit_price":2000.0,)"
              R"("discount_pct":0.0,"line_total":3000.0,"vat_applicable":1,"drug_class":"OTC","generic_name":"",)"
              R"("kind":"Service","staff":"Mary","commissions":[{"staff":"A","pct":33.0}]})");
    l.product_id.reset();
    l.commission_pct = 5;
    auto j = cart_line_to_json(l);
    EXPECT_TRUE(j["product_id"].is_null());
    EXPECT_EQ(j["commission_pct"], 5.0);

    // A room-night line as hotel check-in stores it, with numbers as text and a few keys only.
    auto room = cart_line_from_json(nlohmann::ordered_json::parse(
        R"({"product_id":null,"product_name":"Room 4","unit":"night","qty":"2","unit_price":60000,)"
        R"("discount_pct":0,"line_total":120000,"vat_applicable":true})"));
    EXPECT_FALSE(room.product_id);
    EXPECT_DOUBLE_EQ(room.qty, 2);
    EXPECT_TRUE(room.vat_applicable);
    // Keys that are missing give empty values; kind is not filled in with a default such as
    // Product.
    EXPECT_EQ(room.kind, "");
    EXPECT_TRUE(room.commissions.empty());
    EXPECT_FALSE(room.commission_pct);
    // Text "12" becomes the id 12, "nan" a quantity of 0 and the share "x" one of 0, whose entry
    // is kept; the bare 3 is no object and is dropped, which leaves one commission.
    auto odd = cart_line_from_json(
        nlohmann::ordered_json::parse(R"({"product_id":"12","qty":"nan","commissions":[{"staff":"A","pct":"x"},3]})"));
    EXPECT_EQ(odd.product_id, 12);
    EXPECT_DOUBLE_EQ(odd.qty, 0);
    ASSERT_EQ(odd.commissions.size(), 1u);
    EXPECT_DOUBLE_EQ(odd.commissions[0].pct, 0);

    auto back = cart_from_json(cart_to_json({l, l}));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(cart_line_to_json(back[1]), cart_line_to_json(l));
    EXPECT_DOUBLE_EQ(_cart_total({l, l}), 6000);
    // A line without line_total counts 0 and text counts as its number: 10.5 + 0 + 2 = 12.5.
    EXPECT_DOUBLE_EQ(
        _cart_total(nlohmann::ordered_json::parse(R"([{"line_total":10.5},{"qty":3},{"line_total":"2"}])")), 12.5);
}

// A client till forwards whole operations; here the "main till" is this process answering through the JSON
// entries, with the arguments and the answer passed through JSON text as on the wire.
TEST_F(SaleTest, ClientTillForwardsSalesAndStockToTheMainTill) {
    auto id = product({.name = "Amoxil", .stock = 0});
    // Lets one process play both roles: false makes the calls below forward like a client, true
    // makes the answering side work on the local file.
    bool serving = false;
    std::vector<std::pair<std::string, std::string>> calls;
    set_network_mode_source([&] { return std::string(serving ? "standalone" : "client"); });
    set_remote_call([&](std::string_view op, const nlohmann::json& args) -> nlohmann::json {
        calls.emplace_back(std::string(op), args.dump());
        auto wire = nlohmann::json::parse(args.dump());
        serving = true;
        // Sets the flag back on every way out, also when the call throws, as the refused sale
        // does; otherwise the test would go on as the main till.
        struct Back {
            bool& flag;
            ~Back() { flag = false; }
        } back{serving};
        nlohmann::json result;
        if (op == "complete_sale")
            result = complete_sale_json(wire);
        else if (op == "add_batch")
            result = add_batch_json(wire);
        else if (op == "add_stock")
            result = add_stock_json(wire);
        return nlohmann::json::parse(result.dump());
    });
    // Statements of the client would go to a remote database; none may be sent for these operations.
    set_remote_db(std::nullopt);

    add_batch(id, 5, "B1", std::string("2026-01-01"), 300.0);
    add_stock(id, 1, "Correction", "found one");
    // The amount paid is typed text. It travels as "2000", as the recorded arguments show, and is
    // turned into a number on the answering side.
    auto r = complete_sale({line(id, "Amoxil", 2, 500)}, "Okello", "Cash", "2000", "Jane", 0.0, "n");
    EXPECT_EQ(r.sale_ref, "S20250131-001");
    EXPECT_DOUBLE_EQ(r.total, 1000);
    EXPECT_DOUBLE_EQ(r.change, 1000);
    try {
        // 5 received + 1 found - 2 sold = 4 left, so 9 are refused, and the UserError reaches the
        // client's caller with its words intact.
        complete_sale({line(id, "Amoxil", 9, 500)}, "Okello", "Cash", 0, "Jane");
        FAIL();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Only 4 of Amoxil left - another till may have just sold it.");
    }

    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].first, "add_batch");
    // Defaults are filled in before sending: the argument after the cost goes as null and the last
    // one as "Stock received".
    EXPECT_EQ(calls[0].second, R"([1,5.0,"B1","2026-01-01",300.0,null,"Stock received"])");
    EXPECT_EQ(calls[1].second, R"([1,1.0,"Correction","found one"])");
    auto sale_args = nlohmann::json::parse(calls[2].second);
    // All twelve arguments are sent, even though the call gave seven.
    ASSERT_EQ(sale_args.size(), 12u);
    EXPECT_EQ(sale_args[3], "2000");
    EXPECT_EQ(sale_args[6], "n");

    serving = true;  // read the main till's file directly
    EXPECT_DOUBLE_EQ(stock_of(id), 4);
    EXPECT_EQ(count("product_batches"), 1);
    EXPECT_EQ(count("sales"), 1);
}

TEST_F(SaleTest, JsonEntriesTakeDefaultsForArgumentsLeftOff) {
    auto id = product({.name = "Amoxil"});
    add_batch_json(nlohmann::json::array({id, 4}));
    auto lot = q1("SELECT * FROM product_batches");
    EXPECT_EQ(lot->text("batch_no"), "");
    EXPECT_TRUE((*lot)["expiry_date"].is_null());
    // An empty number and a missing date both show as - in the movement's note.
    EXPECT_EQ(q1("SELECT notes FROM stock_adjustments")->text("notes"), "Stock received (batch -, exp -)");
    add_stock_json(nlohmann::json::array({id, 1}));
    EXPECT_EQ(q1("SELECT adj_type FROM stock_adjustments ORDER BY id DESC")->text("adj_type"), "Purchase");
    auto taken = deduct_stock_json(nlohmann::json::array({id, 2}));
    // One entry for each lot drawn on: its number, expiry and quantity taken.
    EXPECT_EQ(taken.dump(), R"([["",null,2.0]])");
    auto line_json = cart_line_to_json(line(id, "Amoxil", 1, 100));
    // Five arguments are enough; the discount and what follows it take defaults.
    auto result =
        complete_sale_json(nlohmann::json::array({nlohmann::json::array({line_json}), "W", "Cash", 100, "J"}));
    EXPECT_EQ(result.dump(), R"(["S20250131-001",100.0,0.0,100.0,0.0,0.0])");
    // Too few arguments, an id that is text without a number and an answer that is too short end
    // in a UserError, not in an exception of the JSON library.
    EXPECT_THROW(complete_sale_json(nlohmann::json::array({nlohmann::json::array()})), UserError);
    EXPECT_THROW(add_batch_json(nlohmann::json::array({"x", 1})), UserError);
    EXPECT_THROW(sale_result_from_json(nlohmann::json::array({1, 2})), UserError);
}

}  // namespace
}  // namespace tarvelo
