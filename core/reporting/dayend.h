#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// A debt counts as paid when 0.005 or less is left; a payment may exceed the debt by as much.
inline constexpr double DEBT_TOLERANCE = 0.005;

// One credit sale still owing.
struct Debtor {
    std::int64_t id = 0;
    std::string sale_ref;
    std::string sale_date;
    std::string customer_name;
    double total = 0;
    double paid = 0;
    double owed = 0;
};

struct DebtorsTotal {
    double total = 0;  // sum owed
    std::int64_t count = 0;
};

// A day's sales by how they were paid. Each sale adds its whole total to its class.
struct CashSummary {
    double cash = 0;
    double momo = 0;
    double card = 0;   // "Card" and "Bank Transfer"
    double other = 0;  // "Split", "Credit / Account" and anything else
    double total = 0;
    std::int64_t count = 0;
    double invoice_pay = 0;  // invoice payments received that day
};

// What a cash-up recorded: the day's summary with the drawer count against the expected cash.
struct CashUp {
    CashSummary summary;
    double opening_float = 0;
    double expected = 0;  // opening float plus cash sales
    double counted = 0;
    double variance = 0;  // counted minus expected
};

struct CashierTotal {
    std::string cashier;
    std::int64_t n = 0;
    double total = 0;
};

struct ZReport {
    CashSummary summary;
    double discounts = 0;
    std::int64_t void_count = 0;
    double void_total = 0;
    std::vector<CashierTotal> by_cashier;  // largest total first
};

struct MomoReport {
    // sale_ref, sale_date, momo_provider, momo_ref, total, served_by; by date, then reference
    std::vector<Row> rows;
    double total = 0;
    // provider ("Unspecified" when empty) and its sum, in order of first appearance
    std::vector<std::pair<std::string, double>> by_provider;
};

// Every open debt: credit sales not voided with more than 0.005 owing, newest day first, then highest id.
std::vector<Debtor> list_debtors();
DebtorsTotal debtors_total();

// Takes a part-payment on a credit sale and answers what is still owed (never below 0). Refuses
// "Enter an amount above zero.", "That sale is not an open debt." or "They only owe %s." without writing.
// Two payments on one sale never take more than it owes: each runs whole under the database write lock.
// On a network client the main till runs it.
double record_debt_payment(std::int64_t sale_id, double amount, const std::string& method = "Cash",
                           const std::string& username = "");

// The latest debt_payments rows, newest first.
std::vector<Row> debt_payment_history(int limit = 100);

// Takes a sale out of every total and returns its goods to stock (services return nothing), with its audit
// entry, all or nothing. Refuses "Sale not found." and "This sale is already voided."; two tills voiding one
// sale at once return its stock once. On a network client the main till runs it.
bool void_sale(std::int64_t sale_id, const std::string& reason, const std::string& voided_by);

CashSummary cash_summary(const std::string& business_date);

// Cash a drawer may hold beyond the expected figure: debt payments taken in cash on the day, and what was paid
// at once on the day's credit sales (not voided). Shown beside the cash-up for information; it never changes
// the expected cash or the variance.
struct CashBesideSales {
    double debt_payments = 0;
    double credit_paid_now = 0;
};
CashBesideSales cash_beside_sales(const std::string& business_date);

// Records a drawer count. An empty float or count counts as 0; text that is no number is refused with
// "Enter numbers for the float and count.". Cash-ups are only ever added. On a network client the main till
// runs it.
CashUp record_cashup(const std::string& business_date, const std::string& cashier, const Value& opening_float,
                     const Value& counted_cash, const std::string& notes = "", const std::string& user = "");

ZReport zreport(const std::string& business_date);

// The day's sales that can still be voided, newest first: id, sale_ref, total, payment_method, served_by.
std::vector<Row> voidable_sales(const std::string& business_date);

// Mobile-money sales of the days start..end inclusive.
MomoReport momo_report(const std::string& start, const std::string& end);

// The cash-up as the main till answers it: the summary's keys with opening_float, expected, counted and
// variance added.
nlohmann::json cashup_to_json(const CashUp& cashup);
CashUp cashup_from_json(const nlohmann::json& object);

// The main till's side of a forwarded call: positional JSON arguments (trailing ones may be left off), the
// result as JSON.
nlohmann::json void_sale_json(const nlohmann::json& args);
nlohmann::json record_cashup_json(const nlohmann::json& args);
nlohmann::json record_debt_payment_json(const nlohmann::json& args);

}  // namespace tarvelo
