#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo {

// The owner's own entries on the balance sheet: equipment (fixed assets), loans and creditors (liabilities), and
// the capital put in or drawn out. Amounts are typed text: a number of 0 or more, thousands commas allowed
// ("1,500,000"); anything else is refused with a UserError and nothing is written. A correction or a removal leaves
// an audit entry with what the entry was.

enum class LedgerKind { FixedAsset, Liability, Capital };

struct LedgerEntry {
    LedgerKind kind = LedgerKind::FixedAsset;
    std::int64_t id = 0;
    std::string type;  // "Fixed asset", the liability's kind ("Loan"), "Capital in" or "Drawing"
    std::string name;  // empty for capital
    double amount = 0;
    std::string date;  // purchase or entry day; empty for a liability
};

// An empty cost or amount counts as 0 for equipment and loans; capital needs an amount above 0.
std::int64_t add_fixed_asset(std::string_view name, std::string_view cost);
std::int64_t add_liability(std::string_view name, std::string_view amount);
// kind "Capital in" or "Drawing".
std::int64_t add_capital_txn(std::string_view kind, std::string_view amount);

// Active equipment and liabilities by name, then every capital entry, oldest first.
std::vector<LedgerEntry> ledger_entries();

// For capital, `name` is the kind ("Capital in" or "Drawing").
void correct_ledger_entry(LedgerKind kind, std::int64_t id, std::string_view name, std::string_view amount,
                          std::string_view user);
// Equipment and liabilities are set inactive (kept in the file); a capital entry is deleted.
void remove_ledger_entry(LedgerKind kind, std::int64_t id, std::string_view user);

}  // namespace tarvelo
