/*
 * Runs the day-end operations (debt payments, voids, cash-ups and the day's reports) against the
 * fixture's database, then checks the answer, the stored rows, the audit text and the refusal
 * message. A typical test stocks an item, sells it with complete_sale, turns the sale reference
 * into an id with sale_id and passes that id to the operation. Sale references and dates come from
 * the test clock, which reads 2025-01-31 until set_test_clock moves it, so each move must come
 * before the calls it should date. Two tests race a pair of threads on one sale, and the last two
 * go through the JSON entries a client till uses.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "reporting/dayend.h"
#include "reporting_fixture.h"

namespace tarvelo {
namespace {

using DayEndTest = testing::ReportingTest;
using testing::Item;

// An empty result means the body did not throw, so the answer can be compared directly with an
// expected message or with "". Only UserError is turned into text; any other exception escapes and
// fails the test.
std::string error_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const UserError& e) {
        return e.what();
    }
    return "";
}

TEST_F(DayEndTest, DebtPaymentsHonourTheHalfCentBothWays) {
    struct Case {
        double amount;
        std::string error;  // empty when accepted
        bool cleared;
        // The value the call returns, checked for accepted payments. It stops at zero: 10000.004
        // must answer 0, not -0.004, which would fall outside the 1e-6 comparison.
        double remaining;
    };
    const Case cases[] = {
        {10000.004, "", true, 0},
        {10000.005, "", true, 0},
        {10000.01, "They only owe UGX 10,000.", false, 10000},
        {9999.996, "", true, 0.004},  // leaves 0.004: paid
        {9999.995, "", true, 0.005},  // leaves exactly 0.005: paid
        {9999.99, "", false, 0.01},
        {4000, "", false, 6000},
        {0, "Enter an amount above zero.", false, 10000},
        {-5, "Enter an amount above zero.", false, 10000},
        {std::numeric_limits<double>::quiet_NaN(), "Enter an amount above zero.", false, 10000},
    };
    auto id = item({.name = "Nebuliser", .price = 10000, .stock = 100, .cost = 6000});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        // Each case gets its own unpaid credit sale, so a payment accepted in one case cannot
        // change what the next one owes.
        auto sale = complete_sale({line(id, "Nebuliser", 1, 10000)}, "Okello", "Credit / Account", 0, "Jane");
        const auto sid = sale_id(sale.sale_ref);
        // Both counts are taken after the sale, so rows written by the sale itself are not
        // mistaken for the payment's.
        const auto payments_before = count("debt_payments");
        const auto audits_before = count("audit_log");
        std::optional<double> remaining;
        // The assignment happens only if the call returns, so a refusal leaves the optional empty.
        const std::string error = error_of([&] { remaining = record_debt_payment(sid, c.amount, "Cash", "jane"); });
        EXPECT_EQ(error, c.error);
        auto stored = q1("SELECT status, paid_amount FROM sales WHERE id = ?", {sid});
        // A refused payment must leave no trace: no payment row, no audit entry, and the sale's
        // paid amount and status as they were.
        if (!c.error.empty()) {
            EXPECT_EQ(count("debt_payments"), payments_before);
            EXPECT_EQ(count("audit_log"), audits_before);
            EXPECT_EQ(stored->num("paid_amount"), 0);
            EXPECT_EQ(stored->text("status"), "Credit");
            continue;
        }
        ASSERT_TRUE(remaining);
        EXPECT_NEAR(*remaining, c.remaining, 1e-6);
        EXPECT_EQ(stored->text("status"), c.cleared ? "Completed" : "Credit");
        // The amount is stored as given, not cut to the debt: 10000.004 is kept in full even
        // though the remaining balance was reported as 0.
        EXPECT_DOUBLE_EQ(stored->num("paid_amount"), c.amount);
        EXPECT_EQ(count("debt_payments"), payments_before + 1);
        // Listed as a debtor exactly while not cleared.
        bool listed = false;
        for (const auto& d : list_debtors())
            listed = listed || d.id == sid;
        EXPECT_EQ(listed, !c.cleared);
    }
}

// The sale starts with 2,000 of 10,000 paid, so 8,000 is owed. A payment of 3,000 leaves 5,000 and
// a second of 5,000 clears it.
TEST_F(DayEndTest, DebtPaymentIsStoredAndAuditedAndClearsInParts) {
    auto id = item({.name = "Nebuliser", .price = 10000, .stock = 5, .cost = 6000});
    auto sale = complete_sale({line(id, "Nebuliser", 1, 10000)}, "Okello", "Credit / Account", 2000, "Jane");
    const auto sid = sale_id(sale.sale_ref);
    // Moving the clock after the sale separates the two dates: the payment is dated 2025-02-03
    // while the sale reference keeps 20250131.
    set_test_clock("2025-02-03T16:45:10");

    EXPECT_DOUBLE_EQ(record_debt_payment(sid, 3000, "Mobile Money", "jane"), 5000);
    EXPECT_EQ(last_audit("Debt payment"), "jane | Okello paid UGX 3,000 on S20250131-001");
    auto p = q1("SELECT * FROM debt_payments");
    EXPECT_EQ(p->integer("sale_id"), sid);
    EXPECT_EQ(p->text("sale_ref"), "S20250131-001");
    EXPECT_EQ(p->text("customer_name"), "Okello");
    EXPECT_DOUBLE_EQ(p->num("amount"), 3000);
    EXPECT_EQ(p->text("pay_date"), "2025-02-03");
    EXPECT_EQ(p->text("method"), "Mobile Money");
    EXPECT_EQ(p->text("username"), "jane");
    EXPECT_EQ(p->text("created_at"), "2025-02-03T16:45:10");

    // Method and user are left out here: the history below shows the method stored as Cash, and
    // the audit entry shows "-" in place of the user.
    EXPECT_DOUBLE_EQ(record_debt_payment(sid, 5000), 0);
    EXPECT_EQ(last_audit("Debt payment"), "- | Okello paid UGX 5,000 on S20250131-001 (CLEARED)");
    EXPECT_EQ(q1("SELECT status FROM sales WHERE id = ?", {sid})->text("status"), "Completed");
    // Clearing moved the sale out of Credit, so a further payment is refused for its status and
    // not for exceeding a balance of zero.
    EXPECT_EQ(error_of([&] { record_debt_payment(sid, 1); }), "That sale is not an open debt.");

    auto history = debt_payment_history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_DOUBLE_EQ(history[0].num("amount"), 5000);  // newest first
    EXPECT_EQ(history[0].text("method"), "Cash");
    // The argument caps the number of rows: two payments exist and one comes back.
    EXPECT_EQ(debt_payment_history(1).size(), 1u);
}

// A sale paid in cash, a voided credit sale and an id with no sale are all refused with the same
// message.
TEST_F(DayEndTest, OnlyOpenCreditSalesTakePayments) {
    auto id = item({.name = "Syrup", .price = 5000, .stock = 10, .cost = 2000});
    auto cash = complete_sale({line(id, "Syrup", 1, 5000)}, "A", "Cash", 5000, "Jane");
    auto voided = complete_sale({line(id, "Syrup", 1, 5000)}, "B", "Credit / Account", 0, "Jane");
    void_sale(sale_id(voided.sale_ref), "wrong customer", "Boss");
    // A braced list in a range-for needs a single element type, which is why 999 is spelled as
    // std::int64_t.
    for (std::int64_t sid : {sale_id(cash.sale_ref), sale_id(voided.sale_ref), std::int64_t{999}})
        EXPECT_EQ(error_of([&] { record_debt_payment(sid, 100); }), "That sale is not an open debt.") << sid;
    EXPECT_EQ(count("debt_payments"), 0);
    EXPECT_TRUE(list_debtors().empty());
    // With nothing owed the totals must come back as plain zeros, as a sum over no rows could
    // otherwise be null.
    auto none = debtors_total();
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.total, 0);
}

// Day comes first and then the later sale, so Third precedes First on the 30th and Old comes last
// from the 29th. Fully paid and voided sales are left out, as is one owing no more than the
// half-cent tolerance.
TEST_F(DayEndTest, DebtorsAreNewestDayFirstThenNewestSale) {
    auto id = item({.name = "Syrup", .price = 5000, .stock = 50, .cost = 2000});
    set_test_clock("2025-01-29T09:00:00");
    auto older = complete_sale({line(id, "Syrup", 2, 5000)}, "Old", "Credit / Account", 1000, "Jane");
    set_test_clock("2025-01-30T09:00:00");
    auto first = complete_sale({line(id, "Syrup", 1, 5000)}, "First", "Credit / Account", 0, "Jane");
    auto second = complete_sale({line(id, "Syrup", 1, 5000)}, "Second", "Credit / Account", 4999.996, "Jane");
    auto third = complete_sale({line(id, "Syrup", 1, 5000)}, "Third", "Credit / Account", 500, "Jane");
    complete_sale({line(id, "Syrup", 1, 5000)}, "Paid", "Credit / Account", 5000, "Jane");
    auto gone = complete_sale({line(id, "Syrup", 1, 5000)}, "Gone", "Credit / Account", 0, "Jane");
    void_sale(sale_id(gone.sale_ref), "x", "Boss");
    (void)second;  // stored as a credit sale with 0.004 owing: not a debt

    auto debtors = list_debtors();
    ASSERT_EQ(debtors.size(), 3u);
    EXPECT_EQ(debtors[0].sale_ref, third.sale_ref);
    EXPECT_EQ(debtors[1].sale_ref, first.sale_ref);
    EXPECT_EQ(debtors[2].sale_ref, older.sale_ref);
    EXPECT_EQ(debtors[2].sale_date, "2025-01-29");
    EXPECT_EQ(debtors[2].customer_name, "Old");
    EXPECT_DOUBLE_EQ(debtors[2].total, 10000);
    EXPECT_DOUBLE_EQ(debtors[2].paid, 1000);
    EXPECT_DOUBLE_EQ(debtors[2].owed, 9000);
    auto total = debtors_total();
    EXPECT_EQ(total.count, 3);
    // Adds what is still owed, not the sale totals: 10,000 - 1,000, then 5,000 - 0, then 5,000 -
    // 500, giving 18,500.
    EXPECT_DOUBLE_EQ(total.total, 9000 + 5000 + 4500);
}

// Selling 2 of 10 leaves 8, and the void brings the count back to 10. The service line has no
// stock to return, so it must neither gain a count nor write a stock adjustment.
TEST_F(DayEndTest, VoidReturnsStockForGoodsButNotServicesAndOnlyOnce) {
    auto goods = item({.name = "Amoxil", .price = 2500, .stock = 10, .cost = 1000});
    auto service = item({.name = "Injection", .price = 10000, .kind = "Service"});
    auto sale = complete_sale({line(goods, "Amoxil", 2, 2500), line(service, "Injection", 1, 10000, "Service")},
                              "Okello", "Cash", 15000, "Jane");
    const auto sid = sale_id(sale.sale_ref);
    EXPECT_DOUBLE_EQ(stock_of(goods), 8);
    // Read between the sale and the void, so the comparison below sees only what the void does to
    // the lot.
    const double lot_before =
        q1("SELECT qty_remaining FROM product_batches WHERE product_id = ?", {goods})->num("qty_remaining");
    set_test_clock("2025-01-31T11:20:05");

    EXPECT_TRUE(void_sale(sid, "wrong item", "Mary Manager"));
    EXPECT_DOUBLE_EQ(stock_of(goods), 10);
    EXPECT_DOUBLE_EQ(stock_of(service), 0);
    // The units go back to the count, not to a lot.
    EXPECT_DOUBLE_EQ(
        q1("SELECT qty_remaining FROM product_batches WHERE product_id = ?", {goods})->num("qty_remaining"),
        lot_before);
    auto moves =
        q("SELECT product_id, adj_type, qty, notes, adj_date FROM stock_adjustments "
          "WHERE adj_type = 'Void return'");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].integer("product_id"), goods);
    EXPECT_DOUBLE_EQ(moves[0].num("qty"), 2);
    EXPECT_EQ(moves[0].text("notes"), "Void of S20250131-001");
    auto stored = q1("SELECT voided, void_reason, voided_by, voided_at, status FROM sales WHERE id = ?", {sid});
    EXPECT_EQ(stored->integer("voided"), 1);
    EXPECT_EQ(stored->text("void_reason"), "wrong item");
    EXPECT_EQ(stored->text("voided_by"), "Mary Manager");
    EXPECT_EQ(stored->text("voided_at"), "2025-01-31T11:20:05");
    // Voiding leaves the status alone and sets its own flag. Code that wants live sales must
    // therefore test voided, because the status still says Completed.
    EXPECT_EQ(stored->text("status"), "Completed");
    EXPECT_EQ(last_audit("Void sale"), "Mary Manager | S20250131-001 UGX 15,000 (wrong item)");

    // The second void is refused before it has any effect: stock stays at 10, with one return row
    // and one audit entry.
    EXPECT_EQ(error_of([&] { void_sale(sid, "again", "Mary"); }), "This sale is already voided.");
    EXPECT_EQ(error_of([&] { void_sale(9999, "x", "Mary"); }), "Sale not found.");
    EXPECT_DOUBLE_EQ(stock_of(goods), 10);
    // The argument carries a WHERE clause after the table name, so only the matching rows are
    // counted.
    EXPECT_EQ(count("stock_adjustments WHERE adj_type = 'Void return'"), 1);
    EXPECT_EQ(count("audit_log WHERE action = 'Void sale'"), 1);
}

TEST_F(DayEndTest, VoidOfALineWhoseProductIsGoneReturnsNothingForIt) {
    auto goods = item({.name = "Amoxil", .price = 2500, .stock = 10, .cost = 1000});
    auto gone = item({.name = "Old stock", .price = 100, .stock = 5, .cost = 50});
    auto sale =
        complete_sale({line(goods, "Amoxil", 1, 2500), line(gone, "Old stock", 1, 100)}, "W", "Cash", 2600, "Jane");
    // The product row is removed after the sale, so the void meets a sale line whose product no
    // longer exists. It must still succeed and return the other line.
    ex("DELETE FROM products WHERE id = ?", {gone});
    void_sale(sale_id(sale.sale_ref), "x", "Boss");
    EXPECT_DOUBLE_EQ(stock_of(goods), 10);
    // One return row, for the product that remains: its stock goes 10, 9 and back to 10.
    EXPECT_EQ(count("stock_adjustments WHERE adj_type = 'Void return'"), 1);
}

// Each sale of the day with its method and total; voided and other days' sales never count.
TEST_F(DayEndTest, CashSummaryClassesEachSaleByItsMethod) {
    auto id = item({.name = "Syrup", .price = 1000, .stock = 100, .cost = 400});
    struct Sold {
        std::string method;
        double qty;
        double paid;
    };
    // The quantities 1 to 7 at 1,000 each give every sale a different total, so a sale put in the
    // wrong class shows up in the sums.
    const Sold sales[] = {
        {"Cash", 1, 1000},  {"Mobile Money", 2, 2000},     {"Card", 3, 3000}, {"Bank Transfer", 4, 4000},
        {"Split", 5, 5000}, {"Credit / Account", 6, 1000}, {"Cash", 7, 7000},
    };
    for (const auto& s : sales)
        complete_sale({line(id, "Syrup", s.qty, 1000)}, "W", s.method, s.paid, "Jane");
    // Stored before the method was required: counts as cash.
    ex("INSERT INTO sales (sale_ref, sale_date, total, payment_method) VALUES ('OLD', '2025-01-31', 500, '')");
    // This voided sale and the next day's 20,000 are both cash. Counting either by mistake would
    // lift the cash figure to 18,500 or 28,500.
    auto voided = complete_sale({line(id, "Syrup", 10, 1000)}, "W", "Cash", 10000, "Jane");
    void_sale(sale_id(voided.sale_ref), "x", "Boss");
    set_test_clock("2025-02-01T08:00:00");
    complete_sale({line(id, "Syrup", 20, 1000)}, "W", "Cash", 20000, "Jane");
    ex("INSERT INTO invoice_payments (pay_date, amount) VALUES ('2025-01-31', 1200.5), ('2025-01-31', 300), "
       "('2025-02-01', 999)");

    auto s = cash_summary("2025-01-31");
    // 1,000 + 7,000 from the two cash sales, plus 500 from the row with an empty method.
    EXPECT_DOUBLE_EQ(s.cash, 8500);
    EXPECT_DOUBLE_EQ(s.momo, 2000);
    // Bank transfers are grouped with cards: 3,000 + 4,000.
    EXPECT_DOUBLE_EQ(s.card, 7000);
    EXPECT_DOUBLE_EQ(s.other, 11000);  // split and credit, whole totals
    // 8,500 + 2,000 + 7,000 + 11,000. Invoice payments are reported beside this total and are not
    // part of it.
    EXPECT_DOUBLE_EQ(s.total, 28500);
    EXPECT_EQ(s.count, 8);
    EXPECT_DOUBLE_EQ(s.invoice_pay, 1500.5);

    auto empty = cash_summary("2025-01-01");
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.total, 0);
    EXPECT_EQ(empty.cash + empty.momo + empty.card + empty.other + empty.invoice_pay, 0);
}

// Expected cash is the float plus the cash sales: 20,000 + 5,000. Split and credit sales go to
// other at their whole totals, 3,000 + 2,000 + 4,000, even where part of the money was taken in
// cash.
TEST_F(DayEndTest, CashUpCountsOnlyCashSalesAndKeepsEveryRecord) {
    auto id = item({.name = "Syrup", .price = 1000, .stock = 100, .cost = 400});
    complete_sale({line(id, "Syrup", 5, 1000)}, "W", "Cash", 5000, "Jane");
    complete_sale({line(id, "Syrup", 3, 1000)}, "W", "Split", 3000, "Jane");
    complete_sale({line(id, "Syrup", 2, 1000)}, "W", "Credit / Account", 500, "Jane");
    complete_sale({line(id, "Syrup", 1, 1000)}, "W", "Mobile Money", 1000, "Jane");
    auto debt = complete_sale({line(id, "Syrup", 4, 1000)}, "D", "Credit / Account", 0, "Jane");
    record_debt_payment(sale_id(debt.sale_ref), 4000, "Cash", "jane");  // cash in, but not in expected cash

    // The float is passed as a number and the count as text; both forms are accepted.
    auto c = record_cashup("2025-01-31", "Jane Cashier", 20000, "24999.5", "", "jane");
    EXPECT_DOUBLE_EQ(c.summary.cash, 5000);
    EXPECT_DOUBLE_EQ(c.summary.other, 9000);
    EXPECT_DOUBLE_EQ(c.summary.momo, 1000);
    EXPECT_DOUBLE_EQ(c.opening_float, 20000);
    EXPECT_DOUBLE_EQ(c.expected, 25000);
    EXPECT_DOUBLE_EQ(c.counted, 24999.5);
    // Variance is counted minus expected, so a shortage is negative.
    EXPECT_DOUBLE_EQ(c.variance, -0.5);
    // The audit text rounds to whole shillings: 24,999.5 reads as 25,000 and -0.5 as 0. The exact
    // figures are kept in the cash_ups row.
    EXPECT_EQ(last_audit("Cash-up"), "jane | 2025-01-31 expected UGX 25,000 counted UGX 25,000 variance UGX 0");

    // Empty float and count are 0; the cashier signs the audit entry when no user is given.
    auto second = record_cashup("2025-01-31", "Jane Cashier", "", Value(), "short", "");
    EXPECT_DOUBLE_EQ(second.expected, 5000);
    EXPECT_DOUBLE_EQ(second.variance, -5000);
    EXPECT_EQ(last_audit("Cash-up"), "Jane Cashier | 2025-01-31 expected UGX 5,000 counted UGX 0 variance UGX -5,000");

    auto rows = q("SELECT * FROM cash_ups ORDER BY id");
    // A second cash-up for the same day adds a row and does not replace the first.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("business_date"), "2025-01-31");
    EXPECT_EQ(rows[0].text("cashier"), "Jane Cashier");
    EXPECT_DOUBLE_EQ(rows[0].num("opening_float"), 20000);
    EXPECT_DOUBLE_EQ(rows[0].num("cash_sales"), 5000);
    EXPECT_DOUBLE_EQ(rows[0].num("momo_sales"), 1000);
    EXPECT_DOUBLE_EQ(rows[0].num("card_sales"), 0);
    EXPECT_DOUBLE_EQ(rows[0].num("other_sales"), 9000);
    EXPECT_DOUBLE_EQ(rows[0].num("expected_cash"), 25000);
    EXPECT_DOUBLE_EQ(rows[0].num("counted_cash"), 24999.5);
    EXPECT_DOUBLE_EQ(rows[0].num("variance"), -0.5);
    EXPECT_EQ(rows[0].text("created_at"), "2025-01-31T10:00:00");
    EXPECT_EQ(rows[1].text("notes"), "short");

    // Text that is not a number is refused before anything is stored, unlike empty input, which
    // counts as 0.
    EXPECT_EQ(error_of([&] { record_cashup("2025-01-31", "J", "abc", 0); }), "Enter numbers for the float and count.");
    EXPECT_EQ(count("cash_ups"), 2);
}

// Sales count after discount: 5,000 - 200 and 9,000 - 50. The voided sale stays out of the totals,
// the discounts and its cashier's count, and appears only in the void figures as 2,000 - 100.
TEST_F(DayEndTest, ZReportGathersTheDay) {
    auto id = item({.name = "Syrup", .price = 1000, .stock = 100, .cost = 400});
    complete_sale({line(id, "Syrup", 5, 1000)}, "W", "Cash", 5000, "Jane", 200.0);
    complete_sale({line(id, "Syrup", 3, 1000)}, "W", "Cash", 3000, "Jane");
    complete_sale({line(id, "Syrup", 9, 1000)}, "W", "Card", 9000, "Peter", 50.0);
    auto gone = complete_sale({line(id, "Syrup", 2, 1000)}, "W", "Cash", 2000, "Peter", 100.0);
    void_sale(sale_id(gone.sale_ref), "x", "Boss");
    // Inserted directly to get a sale with no cashier, which the report must list under "-".
    ex("INSERT INTO sales (sale_ref, sale_date, total, served_by) VALUES ('X1', '2025-01-31', 700, NULL)");

    auto z = zreport("2025-01-31");
    EXPECT_EQ(z.summary.count, 4);
    EXPECT_DOUBLE_EQ(z.summary.total, 4800 + 3000 + 8950 + 700);
    EXPECT_DOUBLE_EQ(z.discounts, 250);
    EXPECT_EQ(z.void_count, 1);
    EXPECT_DOUBLE_EQ(z.void_total, 1900);
    ASSERT_EQ(z.by_cashier.size(), 3u);
    // Peter's 8,950 comes before Jane's 7,800 although she made more sales, so the order follows
    // the amount, largest first.
    EXPECT_EQ(z.by_cashier[0].cashier, "Peter");
    EXPECT_EQ(z.by_cashier[0].n, 1);
    EXPECT_DOUBLE_EQ(z.by_cashier[0].total, 8950);
    EXPECT_EQ(z.by_cashier[1].cashier, "Jane");
    EXPECT_EQ(z.by_cashier[1].n, 2);
    EXPECT_EQ(z.by_cashier[2].cashier, "-");

    auto quiet = zreport("2025-01-01");
    EXPECT_EQ(quiet.summary.count, 0);
    EXPECT_EQ(quiet.discounts, 0);
    EXPECT_EQ(quiet.void_count, 0);
    EXPECT_TRUE(quiet.by_cashier.empty());
}

// Both end dates are included. A sale belongs here by its payment method, not its provider: the
// cash sale marked MTN is left out, as are the voided sale and the one on 1 February.
TEST_F(DayEndTest, MomoReportListsAndSumsByProvider) {
    auto id = item({.name = "Syrup", .price = 1000, .stock = 100, .cost = 400});
    set_test_clock("2025-01-30T09:00:00");
    complete_sale({line(id, "Syrup", 2, 1000)}, "W", "Mobile Money", 2000, "Jane", 0.0, "", "", "", "MTN", "T2");
    complete_sale({line(id, "Syrup", 1, 1000)}, "W", "Mobile Money", 1000, "Jane", 0.0, "", "", "", "", "T1");
    set_test_clock("2025-01-31T09:00:00");
    complete_sale({line(id, "Syrup", 4, 1000)}, "W", "Mobile Money", 4000, "Ann", 0.0, "", "", "", "Airtel", "T3");
    complete_sale({line(id, "Syrup", 3, 1000)}, "W", "Mobile Money", 3000, "Ann", 0.0, "", "", "", "MTN", "T4");
    complete_sale({line(id, "Syrup", 8, 1000)}, "W", "Cash", 8000, "Ann", 0.0, "", "", "", "MTN", "T5");
    auto gone = complete_sale({line(id, "Syrup", 6, 1000)}, "W", "Mobile Money", 6000, "Ann", 0.0, "", "", "", "MTN");
    void_sale(sale_id(gone.sale_ref), "x", "Boss");
    set_test_clock("2025-02-01T09:00:00");
    complete_sale({line(id, "Syrup", 9, 1000)}, "W", "Mobile Money", 9000, "Ann", 0.0, "", "", "", "MTN", "T6");

    auto m = momo_report("2025-01-30", "2025-01-31");
    ASSERT_EQ(m.rows.size(), 4u);
    // Rows run from oldest to newest. T2 was sold before T1, so sorting by the payment reference
    // would fail here.
    EXPECT_EQ(m.rows[0].text("sale_ref"), "S20250130-001");
    EXPECT_EQ(m.rows[0].text("momo_ref"), "T2");
    EXPECT_EQ(m.rows[3].text("sale_ref"), "S20250131-002");
    EXPECT_EQ(m.rows[3].text("served_by"), "Ann");
    EXPECT_DOUBLE_EQ(m.total, 10000);
    ASSERT_EQ(m.by_provider.size(), 3u);
    // Providers appear in the order first met in the rows, not by name or amount. MTN adds 2,000 +
    // 3,000 across both days, and the blank provider is reported as Unspecified.
    EXPECT_EQ(m.by_provider[0], (std::pair<std::string, double>{"MTN", 5000}));
    EXPECT_EQ(m.by_provider[1], (std::pair<std::string, double>{"Unspecified", 1000}));
    EXPECT_EQ(m.by_provider[2], (std::pair<std::string, double>{"Airtel", 4000}));
}

// Two tills void the same sale at the same moment: one wins, the stock comes back once.
TEST_F(DayEndTest, ConcurrentVoidsOfOneSaleReturnItsStockOnce) {
    auto id = item({.name = "Amoxil", .price = 100, .stock = 1000, .cost = 50});
    // Whether the two calls really overlap depends on thread timing, so the race is repeated. Each
    // round's void puts its 3 units back, so stock does not run down.
    for (int round = 0; round < 15; ++round) {
        auto sale = complete_sale({line(id, "Amoxil", 3, 100)}, "W", "Cash", 300, "Jane");
        const auto sid = sale_id(sale.sale_ref);
        const double before = stock_of(id);
        std::atomic<int> ok{0}, refused{0};
        std::atomic<bool> go{false};
        auto till = [&] {
            // Both threads spin here until the flag is set, so neither can finish its void before
            // the other has started.
            while (!go.load()) {
            }
            try {
                void_sale(sid, "double tap", "Boss");
                ++ok;
            } catch (const UserError& e) {
                // The loser must get this exact refusal; a different UserError, such as one about
                // a busy database, would fail the test.
                EXPECT_STREQ(e.what(), "This sale is already voided.");
                ++refused;
            }
        };
        std::thread a(till), b(till);
        go = true;
        a.join();
        b.join();
        EXPECT_EQ(ok.load(), 1);
        EXPECT_EQ(refused.load(), 1);
        // Read after both threads have joined: two successful voids would have added 6.
        EXPECT_DOUBLE_EQ(stock_of(id), before + 3);
    }
    EXPECT_EQ(count("stock_adjustments WHERE adj_type = 'Void return'"), 15);
}

// Two tills take the same customer's payment at once: together they never take more than is owed.
TEST_F(DayEndTest, ConcurrentDebtPaymentsNeverTakeMoreThanOwed) {
    auto id = item({.name = "Nebuliser", .price = 10000, .stock = 100, .cost = 6000});
    for (int round = 0; round < 15; ++round) {
        auto sale = complete_sale({line(id, "Nebuliser", 1, 10000)}, "Okello", "Credit / Account", 0, "Jane");
        const auto sid = sale_id(sale.sale_ref);
        std::atomic<int> ok{0};
        std::atomic<bool> go{false};
        // A plain string is not safe to write from two threads at once, hence the mutex. It is
        // read without the lock only after both joins.
        std::string refusal;
        std::mutex m;
        auto till = [&] {
            while (!go.load()) {
            }
            try {
                // Either payment fits the 10,000 owed, but the two together make 12,000.
                record_debt_payment(sid, 6000, "Cash", "till");
                ++ok;
            } catch (const UserError& e) {
                std::lock_guard lock(m);
                refusal = e.what();
            }
        };
        std::thread a(till), b(till);
        go = true;
        a.join();
        b.join();
        EXPECT_EQ(ok.load(), 1);
        // The refusal quotes 4,000, which shows that the loser checked the balance after the
        // winner's 6,000 was stored.
        EXPECT_EQ(refusal, "They only owe UGX 4,000.");
        EXPECT_DOUBLE_EQ(q1("SELECT paid_amount FROM sales WHERE id = ?", {sid})->num("paid_amount"), 6000);
    }
    EXPECT_EQ(count("debt_payments"), 15);
}

// A client till sends the three writes whole to the main till; here the main till is this process answering
// through the JSON entries, arguments and answers passed through JSON text as on the wire.
TEST_F(DayEndTest, ClientTillForwardsVoidsCashUpsAndDebtPayments) {
    auto id = item({.name = "Syrup", .price = 1000, .stock = 20, .cost = 400});
    auto cash = complete_sale({line(id, "Syrup", 2, 1000)}, "W", "Cash", 2000, "Jane");
    auto credit = complete_sale({line(id, "Syrup", 5, 1000)}, "Okello", "Credit / Account", 0, "Jane");
    const auto cash_id = sale_id(cash.sale_ref);
    const auto credit_id = sale_id(credit.sale_ref);

    // Chooses which till this process plays: false makes it the client that forwards, true the
    // main till that does the work. The remote handler raises it so the JSON entry runs here and
    // does not forward the call again.
    bool serving = false;
    std::vector<std::pair<std::string, std::string>> calls;
    set_network_mode_source([&] { return std::string(serving ? "standalone" : "client"); });
    set_remote_call([&](std::string_view op, const nlohmann::json& args) -> nlohmann::json {
        calls.emplace_back(std::string(op), args.dump());
        auto wire = nlohmann::json::parse(args.dump());
        serving = true;
        // Lowers the flag when the handler leaves, including when a JSON entry throws a refusal.
        // Without it, the calls after the first refusal would run as the main till and never be
        // forwarded.
        struct Back {
            bool& flag;
            ~Back() { flag = false; }
        } back{serving};
        nlohmann::json result;
        if (op == "void_sale")
            result = void_sale_json(wire);
        else if (op == "record_cashup")
            result = record_cashup_json(wire);
        else if (op == "record_debt_payment")
            result = record_debt_payment_json(wire);
        return nlohmann::json::parse(result.dump());
    });
    set_remote_db(std::nullopt);  // the client has no file: no statement may be sent

    EXPECT_DOUBLE_EQ(record_debt_payment(credit_id, 1500, "Mobile Money", "ann"), 3500);
    EXPECT_EQ(error_of([&] { record_debt_payment(credit_id, 9000, "Cash", "ann"); }), "They only owe UGX 3,500.");
    EXPECT_TRUE(void_sale(cash_id, "wrong", "Boss"));
    EXPECT_EQ(error_of([&] { void_sale(cash_id, "wrong", "Boss"); }), "This sale is already voided.");
    // The float travels as text and the count as a number. With the cash sale voided, expected is
    // just the 1,000 float, and 900 - 1,000 gives -100.
    auto c = record_cashup("2025-01-31", "Ann", "1000", 900.0, "n", "ann");
    EXPECT_DOUBLE_EQ(c.expected, 1000);  // the cash sale was voided
    EXPECT_DOUBLE_EQ(c.variance, -100);
    EXPECT_DOUBLE_EQ(c.summary.other, 5000);
    EXPECT_EQ(c.summary.count, 1);

    // The two refused calls are included, so the client sends the request and leaves the checking
    // to the main till.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].first, "record_debt_payment");
    // Arguments are sent by position with their types kept: the amount goes out as 1500.0, and the
    // cash-up float below is still the text "1000".
    EXPECT_EQ(calls[0].second, "[" + std::to_string(credit_id) + R"(,1500.0,"Mobile Money","ann"])");
    EXPECT_EQ(calls[2].second, "[" + std::to_string(cash_id) + R"(,"wrong","Boss"])");
    EXPECT_EQ(calls[4].second, R"(["2025-01-31","Ann","1000",900.0,"n","ann"])");

    serving = true;  // read the main till's file directly
    // The voided sale's 2 units are back, so only the credit sale's 5 are missing.
    EXPECT_DOUBLE_EQ(stock_of(id), 20 - 5);
    EXPECT_EQ(count("cash_ups"), 1);
    EXPECT_EQ(count("debt_payments"), 1);
}

// Compares the exact JSON text, so a change of number type or key name shows up even when the
// value is equal.
TEST_F(DayEndTest, JsonEntriesTakeDefaultsAndAnswerAsTheCallTableSays) {
    auto id = item({.name = "Syrup", .price = 1000, .stock = 20, .cost = 400});
    auto cash = complete_sale({line(id, "Syrup", 2, 1000)}, "W", "Cash", 2000, "Jane");
    auto credit = complete_sale({line(id, "Syrup", 5, 1000)}, "Okello", "Credit / Account", 0, "Jane");

    // The amount goes in as an integer, but the balance comes back as a floating-point number,
    // 3000.0.
    EXPECT_EQ(record_debt_payment_json(nlohmann::json::array({sale_id(credit.sale_ref), 2000})).dump(), "3000.0");
    auto p = q1("SELECT method, username FROM debt_payments");
    EXPECT_EQ(p->text("method"), "Cash");
    EXPECT_EQ(p->text("username"), "");
    EXPECT_EQ(last_audit("Debt payment"), "- | Okello paid UGX 2,000 on S20250131-002");

    // Expected is the 500 float plus 2,000 of cash sales. The credit sale counts whole under
    // other, and the debt payment just taken on it does not enter expected cash.
    EXPECT_EQ(record_cashup_json(nlohmann::json::array({"2025-01-31", "Ann", 500, 2500})).dump(),
              R"({"card":0.0,"cash":2000.0,"count":2,"counted":2500.0,"expected":2500.0,"invoice_pay":0.0,)"
              R"("momo":0.0,"opening_float":500.0,"other":5000.0,"total":7000.0,"variance":0.0})");
    EXPECT_EQ(q1("SELECT notes FROM cash_ups")->text("notes"), "");
    EXPECT_EQ(last_audit("Cash-up"), "Ann | 2025-01-31 expected UGX 2,500 counted UGX 2,500 variance UGX 0");

    // Voided only after the cash-up, which needs this sale's 2,000 in its figures.
    EXPECT_EQ(void_sale_json(nlohmann::json::array({sale_id(cash.sale_ref), "r", "Boss"})).dump(), "true");
    // Too few arguments, or an answer of the wrong shape, must surface as a UserError and not as
    // an exception from the JSON library.
    EXPECT_THROW(void_sale_json(nlohmann::json::array({1})), UserError);
    EXPECT_THROW(record_cashup_json(nlohmann::json::array({"2025-01-31"})), UserError);
    EXPECT_THROW(cashup_from_json(nlohmann::json::array()), UserError);
}

}  // namespace
}  // namespace tarvelo
