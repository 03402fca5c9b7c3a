#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// The agent's double-sided ledger: e-float lines beside the one cash drawer. Every write that moves a balance
// reads the balances under the database write lock and writes them, its transactions and its audit entry in
// one transaction, so two tills never spend the same float. On a network client every write runs on the
// main till.

// What the agent records; the effect is chosen by how the type begins.
inline constexpr std::array<std::string_view, 6> FLOAT_TXN_TYPES = {
    "Customer deposit (cash in)", "Customer withdrawal (cash out)",
    "Buy float (top-up)",         "Sell float",
    "Commission received",        "Adjustment (+/-)"};
inline constexpr std::string_view FLOAT_ADJUSTMENT = "Adjustment (+/-)";
inline constexpr std::string_view CASH_DRAWER_NAME = "Cash drawer";

struct FloatAccount {
    std::int64_t id = 0;
    std::string name;
    std::string kind;  // "cash" for the drawer, else "efloat"
    double balance = 0;
    std::string provider;
    bool is_cash() const { return kind == "cash"; }
};

// The day's figures for the agency page and the dashboard.
struct FloatSummary {
    std::vector<FloatAccount> accounts;  // active, drawer included, in list order
    double cash = 0;                     // the drawer's balance
    double deposits = 0;
    double withdrawals = 0;
    double commission = 0;
    std::int64_t count = 0;
};

// One counted line of a day close: the account id (a number or its text) and what was counted (a number, text
// or null; empty text and null skip the line).
struct FloatCount {
    Value account_id;
    Value counted;
};

struct FloatCheck {
    std::string name;
    double expected = 0;
    double actual = 0;
    double variance = 0;  // actual - expected
};

// The drawer's id; made when missing. A unique index keeps it to one however many tills ask at once.
std::int64_t cash_account_id();

// Active accounts, e-float lines first, then by name (case ignored). Makes sure the drawer exists first.
std::vector<FloatAccount> list_float_accounts(bool include_cash = true);

// Refuses "Enter the account name.", "An account called '%s' already exists.", the drawer's own name, and a
// negative opening balance; an opening balance is recorded as an "Opening balance" adjustment.
std::int64_t add_float_account(const std::string& name, double opening = 0, const std::string& provider = "");
bool rename_float_account(std::int64_t account_id, const std::string& new_name);
// Sets the line inactive (its history stays) and audits it with the balance it still showed.
bool remove_float_account(std::int64_t account_id, const std::string& username = "");

// Moves the chosen account and the drawer in opposite directions as the type says, refusing to drive either
// below 0; the new transaction's id.
std::int64_t record_float_txn(std::int64_t account_id, const std::string& txn_type, double amount,
                              double commission = 0, const std::string& ref = "", const std::string& notes = "",
                              const std::string& username = "");

// Moves amount from one line to another; the fee leaves the sender as well and is recorded as a "Transfer fee".
bool transfer_float(std::int64_t from_id, std::int64_t to_id, double amount, double fee = 0,
                    const std::string& ref = "", const std::string& username = "");

// The day-end check: records each counted line against its book balance and sets the book to the count.
// A count that is not a number is refused, naming its account, and nothing is recorded.
std::vector<FloatCheck> day_close_float(const std::vector<FloatCount>& actuals, const std::string& username = "");

// The cash in the drawer as counted now, recorded as an "Opening cash set" adjustment of the difference from
// the book at this moment. A negative count is refused by the balance rule.
std::int64_t set_opening_cash(double counted, const std::string& username = "");

// Sets an account's balance outright: only for an active Admin or Manager, recorded as a "Balance correction"
// adjustment and audited with the old and the new balance.
bool correct_float_balance(std::int64_t account_id, double new_balance, const std::string& username);

// day empty: today.
FloatSummary float_summary(const std::string& day = "");
// That day's transactions, newest first.
std::vector<Row> float_txns_for(const std::string& day = "", int limit = 200);

// The main till's side of the forwarded calls: positional JSON arguments, the result as JSON.
nlohmann::json cash_account_id_json(const nlohmann::json& args);
nlohmann::json add_float_account_json(const nlohmann::json& args);
nlohmann::json rename_float_account_json(const nlohmann::json& args);
nlohmann::json remove_float_account_json(const nlohmann::json& args);
nlohmann::json record_float_txn_json(const nlohmann::json& args);
nlohmann::json transfer_float_json(const nlohmann::json& args);
nlohmann::json day_close_float_json(const nlohmann::json& args);
nlohmann::json set_opening_cash_json(const nlohmann::json& args);
nlohmann::json correct_float_balance_json(const nlohmann::json& args);

}  // namespace tarvelo
