/*
 * Handles the money side of closing a day: open debts and payments on them, voided sales, totals
 * by payment method, drawer counts and mobile-money lists. The three operations that write forward
 * themselves to the main till on a network client; the functions taking JSON unpack such a call
 * and run the same operation there. Run locally, each takes the database write lock first and then
 * does its reads, writes and audit entry in one transaction. Cash-ups and the Z report both build
 * on cash_summary, so they sort sales into the same classes.
 */
#include "reporting/dayend.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/users.h"
#include "reporting/change_mark.h"
#include "selling/call_args.h"
#include "selling/cart.h"
#include "selling/money.h"
#include "selling/selling_detail.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

// Absorbs the binary error of sums such as 10000 - 9999.995, so "0.005 or less" holds at exactly 0.005.
constexpr double EPS = 1e-9;

// Stored amounts read as numbers: null and empty text as 0.
constexpr const char* SALE_AMOUNTS = "COALESCE(total, 0) * 1.0 AS total, COALESCE(paid_amount, 0) * 1.0 AS paid";

// Needs a row with the paid and total names that SALE_AMOUNTS gives. Amounts stay unrounded, and
// whether the sale is an open debt is left to the query that chose the row.
Debtor debtor_of(const Row& r) {
    Debtor d;
    d.id = r.integer("id");
    d.sale_ref = r.text("sale_ref");
    d.sale_date = r.text("sale_date");
    d.customer_name = r.text("customer_name");
    d.total = r.num("total");
    d.paid = r.num("paid");
    d.owed = d.total - d.paid;
    return d;
}

// Every sum is rounded on its own, the total included, so the rounded classes may differ from the
// rounded total in the last digit.
CashSummary summary_of(const Row& r) {
    CashSummary s;
    s.cash = round2(r.num("cash"));
    s.momo = round2(r.num("momo"));
    s.card = round2(r.num("card"));
    s.other = round2(r.num("other"));
    s.total = round2(r.num("total"));
    s.count = r.integer("n");
    s.invoice_pay = round2(r.num("invoice_pay"));
    return s;
}

// "Empty counts as 0"; a typed value that is no number is refused rather than taken as 0.
double drawer_amount(const Value& v) {
    if (v.is_null())
        return 0;
    if (v.is_text()) {
        const std::string t = v.text();
        // npos means no character other than a space or tab was found, which also covers the empty
        // string.
        if (t.find_first_not_of(" \t") == std::string::npos)
            return 0;
    }
    auto n = v.number();
    // Infinity and NaN must stop here, as either would spread into the expected cash and the
    // variance that are stored.
    if (!n || !std::isfinite(*n))
        throw UserError("Enter numbers for the float and count.");
    return *n;
}

double number_or_zero(const nlohmann::json& v) {
    return json_number(v).value_or(0.0);
}

}  // namespace

// With a total of 100, a sale with 99.99 paid is listed because 0.01 is left, while one with
// 99.995 paid is not. EPS keeps that second case out even when the subtraction comes out a hair
// above 0.005.
std::vector<Debtor> list_debtors() {
    std::vector<Debtor> out;
    for (const auto& r : q(std::string("SELECT id, sale_ref, sale_date, customer_name, ") + SALE_AMOUNTS +
                               " FROM sales WHERE COALESCE(voided, 0) = 0 AND status = 'Credit' "
                               "AND COALESCE(total, 0) - COALESCE(paid_amount, 0) > ? "
                               "ORDER BY sale_date DESC, id DESC",
                           {DEBT_TOLERANCE + EPS}))
        out.push_back(debtor_of(r));
    return out;
}

DebtorsTotal debtors_total() {
    // The conditions repeat those of list_debtors, so the count matches the length of that list.
    // Change both together.
    auto r =
        q1("SELECT COUNT(*) AS n, COALESCE(SUM(COALESCE(total, 0) - COALESCE(paid_amount, 0)), 0) AS owed "
           "FROM sales WHERE COALESCE(voided, 0) = 0 AND status = 'Credit' "
           "AND COALESCE(total, 0) - COALESCE(paid_amount, 0) > ?",
           {DEBT_TOLERANCE + EPS});
    // Rounding comes after the summing, so small remainders on single sales still count towards
    // the sum.
    return {round2(r->num("owed")), r->integer("n")};
}

double record_debt_payment(std::int64_t sale_id, double amount, const std::string& method,
                           const std::string& username) {
    // Forwarded before any check, so the refusals are decided on the main till. An answer that
    // holds no number reads as 0.
    if (is_client())
        return json_number(
                   call_main_till("record_debt_payment", nlohmann::json::array({sale_id, amount, method, username})))
            .value_or(0.0);
    // Written as a negation so that NaN is refused too: every comparison with NaN is false, and
    // amount <= 0 would let it pass.
    if (!(amount > 0))
        throw UserError("Enter an amount above zero.");

    // Read, test and write under one lock and in one transaction: a second payment on the same sale sees
    // the first one's paid amount, so together they never take more than is owed.
    std::lock_guard lock(db_write_lock());
    double remaining = 0;
    in_transaction([&] {
        auto sale = q1(std::string("SELECT id, sale_ref, customer_name, status, COALESCE(voided, 0) AS voided, ") +
                           SALE_AMOUNTS + " FROM sales WHERE id = ?",
                       {sale_id});
        // A voided credit sale keeps its status but is owed nothing any more.
        if (!sale || sale->text("status") != "Credit" || sale->integer("voided") != 0)
            throw UserError("That sale is not an open debt.");
        const double total = sale->num("total");
        const double paid = sale->num("paid");
        const double owed = total - paid;
        // With a total of 100 and 60 paid, 40 is owed: a payment of 40.005 is taken and one of
        // 40.01 is refused.
        if (amount > owed + DEBT_TOLERANCE + EPS)
            throw UserError("They only owe " + money(owed) + ".");

        const double new_paid = paid + amount;
        // Mirrors the limit in list_debtors: a sale that counts as cleared here is one that list
        // leaves out. With 60 of 100 paid, a further 39.995 clears it and 39.99 does not. The flag
        // only words the audit entry; the stored status comes from the UPDATE below.
        const bool cleared = new_paid >= total - DEBT_TOLERANCE - EPS;
        // A change of what was paid, and the status worked out from the row as it stands, so a payment taken
        // on another till of the shop at the same time adds up rather than being overwritten.
        ex("UPDATE sales SET status = CASE WHEN COALESCE(paid_amount, 0) + ? >= total - ? - ? THEN 'Completed' "
           "ELSE 'Credit' END, paid_amount = COALESCE(paid_amount, 0) + ? WHERE id = ?",
           {amount, DEBT_TOLERANCE, EPS, amount, sale_id});
        const std::string ref = sale->text("sale_ref");
        const std::string customer = sale->text("customer_name");
        // The payment is dated today, not on the day of the sale, and cash_beside_sales counts it
        // under that date. An empty method is stored as "Cash". Reference and customer are copied
        // in, so the history can be read without looking up the sale.
        ex("INSERT INTO debt_payments (sale_id, sale_ref, customer_name, amount, pay_date, method, username, "
           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           {sale_id, ref, customer, amount, today_iso(), method.empty() ? std::string("Cash") : method, username,
            now_iso()});
        log_audit(username, "Debt payment",
                  customer + " paid " + money(amount) + " on " + ref + (cleared ? " (CLEARED)" : ""));
        // A payment may exceed the debt by the tolerance, which would leave up to -0.005 here; max
        // turns that into 0.
        remaining = std::max(0.0, total - new_paid);
    });
    return remaining;
}

// Passing 0 gives no rows, and SQLite treats a negative limit as no limit.
std::vector<Row> debt_payment_history(int limit) {
    return q("SELECT * FROM debt_payments ORDER BY id DESC LIMIT ?", {limit});
}

bool void_sale(std::int64_t sale_id, const std::string& reason, const std::string& voided_by) {
    if (is_client()) {
        // The answer is not looked at: unless the call throws, the sale is reported as voided.
        call_main_till("void_sale", nlohmann::json::array({sale_id, reason, voided_by}));
        return true;
    }
    // The voided test and the stock return share one lock and one transaction: two tills voiding the same
    // sale return its goods once, and a crash leaves the sale either whole or voided with its stock back.
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        auto sale = q1("SELECT id, sale_ref, total, COALESCE(voided, 0) AS voided FROM sales WHERE id = ?", {sale_id});
        if (!sale)
            throw UserError("Sale not found.");
        // This test has to come before the stock return, since a second pass through the loop
        // below would add the same goods again.
        if (sale->integer("voided") != 0)
            throw UserError("This sale is already voided.");
        const std::string ref = sale->text("sale_ref");
        // Lines whose product is gone, or is a service, have nothing to return.
        for (const auto& line :
             q("SELECT si.product_id, si.qty FROM sale_items si JOIN products p ON p.id = si.product_id "
               "WHERE si.sale_id = ? AND COALESCE(p.kind, '') <> 'Service' ORDER BY si.id",
               {sale_id}))
            selling_detail::void_return_steps(sale_id, line.integer("product_id"), line.num("qty"), "Void of " + ref);
        // Two tills of one shop may void the same sale while apart: each keeps the earlier void's stamp, so both
        // end with the same row whichever event arrives last.
        const std::string stamp = now_iso();
        // The triples compare from left to right: stamp, then voided_by, then reason. A void
        // stamped 10:02 replaces one stamped 10:05 on the same day, and equal stamps are settled
        // by the smaller voided_by. In this transaction the row has just been read as not voided,
        // so the first half of the condition is the one that lets the update through.
        ex("UPDATE sales SET voided = 1, void_reason = ?, voided_by = ?, voided_at = ? WHERE id = ? "
           "AND (COALESCE(voided, 0) = 0 OR (?, ?, ?) < (COALESCE(voided_at, ''), COALESCE(voided_by, ''), "
           "COALESCE(void_reason, '')))",
           {reason, voided_by, stamp, sale_id, stamp, voided_by, reason});
        // Written inside the transaction, so the entry stands or falls with the void.
        log_audit(voided_by, "Void sale", ref + " " + money(sale->operator[]("total")) + " (" + reason + ")");
    });
    return true;
}

// The inner SELECT gives each sale that is not voided a method, with an empty one read as 'Cash',
// and an amount. The four classes do not overlap and together make up the total. A credit sale
// puts its whole total under other, even if part of it was paid at once. Invoice payments are a
// separate figure outside the total. The day is bound twice, first for pay_date and then for
// sale_date.
CashSummary cash_summary(const std::string& business_date) {
    auto r =
        q1("SELECT COUNT(*) AS n, COALESCE(SUM(t), 0) AS total, "
           "COALESCE(SUM(CASE WHEN m = 'Cash' THEN t END), 0) AS cash, "
           "COALESCE(SUM(CASE WHEN m = 'Mobile Money' THEN t END), 0) AS momo, "
           "COALESCE(SUM(CASE WHEN m IN ('Card', 'Bank Transfer') THEN t END), 0) AS card, "
           "COALESCE(SUM(CASE WHEN m NOT IN ('Cash', 'Mobile Money', 'Card', 'Bank Transfer') THEN t END), 0) "
           "AS other, "
           "(SELECT COALESCE(SUM(amount), 0) FROM invoice_payments WHERE pay_date = ?) AS invoice_pay "
           "FROM (SELECT COALESCE(NULLIF(payment_method, ''), 'Cash') AS m, COALESCE(total, 0) AS t FROM sales "
           "WHERE sale_date = ? AND COALESCE(voided, 0) = 0)",
           {business_date, business_date});
    // An aggregate without GROUP BY returns one row even on a day without sales, so r can be read
    // directly.
    return summary_of(*r);
}

// For a credit sale with 50 paid so far, of which 30 came as debt payments, 20 was paid at the
// till. All debt payments of the sale are taken off, whatever their day or method, while the debt
// figure counts only cash ones made on the given day. MAX stops a sale whose debt payments exceed
// its paid amount from lowering the sum for the others.
CashBesideSales cash_beside_sales(const std::string& business_date) {
    // A debt payment raises its sale's paid amount: what was paid at the till is the rest.
    auto r =
        q1("SELECT (SELECT COALESCE(SUM(amount), 0) FROM debt_payments WHERE pay_date = ? "
           "AND COALESCE(NULLIF(method, ''), 'Cash') = 'Cash') AS debt, "
           "(SELECT COALESCE(SUM(MAX(0, COALESCE(s.paid_amount, 0) - (SELECT COALESCE(SUM(d.amount), 0) "
           "FROM debt_payments d WHERE d.sale_id = s.id))), 0) FROM sales s WHERE s.sale_date = ? "
           "AND COALESCE(s.voided, 0) = 0 AND s.payment_method = 'Credit / Account') AS credit",
           {business_date, business_date});
    return {round2(r->num("debt")), round2(r->num("credit"))};
}

CashUp record_cashup(const std::string& business_date, const std::string& cashier, const Value& opening_float,
                     const Value& counted_cash, const std::string& notes, const std::string& user) {
    // Float and count travel as they were entered, so drawer_amount on the main till decides what
    // counts as empty or as no number.
    if (is_client())
        return cashup_from_json(
            call_main_till("record_cashup", nlohmann::json::array({business_date, cashier, opening_float.to_json(),
                                                                   counted_cash.to_json(), notes, user})));
    CashUp c;
    // Both amounts are checked before the lock is taken, so a refused entry writes nothing and
    // holds up no other writer.
    c.opening_float = drawer_amount(opening_float);
    c.counted = drawer_amount(counted_cash);
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        c.summary = cash_summary(business_date);
        // Only cash sales are expected in the drawer. A float of 100 and cash sales of 250.50 give
        // 350.50; counting 345 then gives a variance of -5.50, so a negative figure means the
        // drawer is short.
        c.expected = round2(c.opening_float + c.summary.cash);
        c.variance = round2(c.counted - c.expected);
        // The sales total, the sale count and the invoice payments are not stored; they only go
        // back to the caller in the summary.
        ex("INSERT INTO cash_ups (business_date, cashier, opening_float, cash_sales, momo_sales, card_sales, "
           "other_sales, expected_cash, counted_cash, variance, notes, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {business_date, cashier, c.opening_float, c.summary.cash, c.summary.momo, c.summary.card, c.summary.other,
            c.expected, c.counted, c.variance, notes, now_iso()});
        // Without a user the entry is made under the cashier's name.
        log_audit(user.empty() ? cashier : user, "Cash-up",
                  business_date + " expected " + money(c.expected) + " counted " + money(c.counted) + " variance " +
                      money(c.variance));
    });
    return c;
}

ZReport zreport(const std::string& business_date) {
    ZReport z;
    z.summary = cash_summary(business_date);
    // This query covers voided sales too, which cash_summary leaves out. They are placed by the
    // day of the sale, not of the void, so voiding yesterday's sale changes yesterday's report.
    // Discounts count only for sales that still stand.
    auto r =
        q1("SELECT COALESCE(SUM(CASE WHEN COALESCE(voided, 0) = 0 THEN discount END), 0) AS discounts, "
           "COALESCE(SUM(CASE WHEN COALESCE(voided, 0) <> 0 THEN 1 END), 0) AS void_count, "
           "COALESCE(SUM(CASE WHEN COALESCE(voided, 0) <> 0 THEN total END), 0) AS void_total "
           "FROM sales WHERE sale_date = ?",
           {business_date});
    z.discounts = round2(r->num("discounts"));
    z.void_count = r->integer("void_count");
    z.void_total = round2(r->num("void_total"));
    // Groups by served_by alone and does not trim it, unlike the dashboard's staff list, so the
    // two can split the same day differently.
    for (const auto& c :
         q("SELECT COALESCE(NULLIF(served_by, ''), '-') AS cashier, COUNT(*) AS n, "
           "COALESCE(SUM(total), 0) AS total FROM sales WHERE sale_date = ? AND COALESCE(voided, 0) = 0 "
           "GROUP BY cashier ORDER BY total DESC, cashier",
           {business_date}))
        z.by_cashier.push_back({c.text("cashier"), c.integer("n"), round2(c.num("total"))});
    return z;
}

// Days are compared as text, which follows the calendar for year-month-day dates. A start later
// than the end gives an empty report.
MomoReport momo_report(const std::string& start, const std::string& end) {
    MomoReport m;
    m.rows =
        q("SELECT sale_ref, sale_date, momo_provider, momo_ref, total, served_by FROM sales "
          "WHERE payment_method = 'Mobile Money' AND COALESCE(voided, 0) = 0 AND sale_date BETWEEN ? AND ? "
          "ORDER BY sale_date, sale_ref",
          {start, end});
    double total = 0;
    for (const auto& r : m.rows) {
        const double t = r.num("total");
        total += t;
        std::string provider = r.text("momo_provider");
        if (provider.empty())
            provider = "Unspecified";
        // A linear search over a vector keeps providers in order of first appearance, where a map
        // would sort them. Rows of 10, 5 and 2.50 for a first, a second and again the first
        // provider give 12.50 and then 5. Names must match exactly, including case.
        auto it = std::find_if(m.by_provider.begin(), m.by_provider.end(),
                               [&](const auto& p) { return p.first == provider; });
        if (it == m.by_provider.end())
            m.by_provider.emplace_back(provider, t);
        else
            it->second += t;
    }
    // Sums are rounded only once all rows are in, so no rounding error builds up from row to row.
    m.total = round2(total);
    for (auto& p : m.by_provider)
        p.second = round2(p.second);
    return m;
}

// The keys are the contract with cashup_from_json: a key renamed on one side only would read as 0
// on the other.
nlohmann::json cashup_to_json(const CashUp& c) {
    return {{"cash", c.summary.cash},
            {"momo", c.summary.momo},
            {"card", c.summary.card},
            {"other", c.summary.other},
            {"total", c.summary.total},
            {"count", c.summary.count},
            {"invoice_pay", c.summary.invoice_pay},
            {"opening_float", c.opening_float},
            {"expected", c.expected},
            {"counted", c.counted},
            {"variance", c.variance}};
}

CashUp cashup_from_json(const nlohmann::json& o) {
    // A reply that is no object is refused, since reading it field by field would give a cash-up
    // full of zeros.
    if (!o.is_object())
        throw UserError("The main till answered the cash-up with something this till cannot read.");
    // The contains test comes first because operator[] on a const JSON object must not be used
    // with a key that is absent.
    auto num = [&](const char* key) { return o.contains(key) ? number_or_zero(o[key]) : 0.0; };
    CashUp c;
    c.summary.cash = num("cash");
    c.summary.momo = num("momo");
    c.summary.card = num("card");
    c.summary.other = num("other");
    c.summary.total = num("total");
    // The count passes through a double, which holds whole numbers exactly up to 2^53.
    c.summary.count = static_cast<std::int64_t>(num("count"));
    c.summary.invoice_pay = num("invoice_pay");
    c.opening_float = num("opening_float");
    c.expected = num("expected");
    c.counted = num("counted");
    c.variance = num("variance");
    return c;
}

nlohmann::json void_sale_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "void_sale");
    call_args::require_count(args, 3, "void_sale");
    auto sale_id = call_args::id(args, 0);
    // An argument that gives no id gets the same refusal as an id with no sale.
    if (!sale_id)
        throw UserError("Sale not found.");
    return void_sale(*sale_id, call_args::text(args, 1), call_args::text(args, 2));
}

nlohmann::json record_cashup_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "record_cashup");
    // Six arguments are read but four are asked for, as notes and user may be left off.
    call_args::require_count(args, 4, "record_cashup");
    return cashup_to_json(record_cashup(call_args::text(args, 0), call_args::text(args, 1), call_args::value(args, 2),
                                        call_args::value(args, 3), call_args::text(args, 4), call_args::text(args, 5)));
}

nlohmann::json record_debt_payment_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "record_debt_payment");
    // Only the sale and the amount are required; the method falls back to "Cash".
    call_args::require_count(args, 2, "record_debt_payment");
    auto sale_id = call_args::id(args, 0);
    if (!sale_id)
        throw UserError("That sale is not an open debt.");
    return record_debt_payment(*sale_id, call_args::number(args, 1), call_args::text(args, 2, "Cash"),
                               call_args::text(args, 3));
}

// The list can be out of date by the time a sale is picked from it. void_sale tests the flag again
// under its lock and refuses a sale voided in between.
std::vector<Row> voidable_sales(const std::string& business_date) {
    return q(
        "SELECT id, COALESCE(sale_ref, '') AS sale_ref, COALESCE(total, 0) AS total, "
        "COALESCE(payment_method, '') AS payment_method, COALESCE(served_by, '') AS served_by FROM sales "
        "WHERE sale_date = ? AND COALESCE(voided, 0) = 0 ORDER BY id DESC",
        {business_date});
}

// A new sale moves the count and the highest id, a void moves the sum of voided flags, and a debt
// payment moves the paid sum and the number of payments. The mark is meant for comparing as a
// whole, not for reading its parts.
std::string sales_change_mark() {
    auto row =
        q1("SELECT COUNT(*) AS n, COALESCE(MAX(id), 0) AS last, COALESCE(SUM(COALESCE(voided, 0)), 0) AS voids, "
           "COALESCE(SUM(COALESCE(paid_amount, 0)), 0) AS paid, (SELECT COUNT(*) FROM debt_payments) AS payments "
           "FROM sales");
    if (!row)
        return {};
    // The slashes keep neighbouring numbers apart: without them 1 and 23 would read the same as 12
    // and 3.
    return row->text("n") + "/" + row->text("last") + "/" + row->text("voids") + "/" + row->text("paid") + "/" +
           row->text("payments");
}

}  // namespace tarvelo
