/*
 * Checks typed names and amounts, then writes the owner's balance-sheet entries to three tables:
 * fixed_assets, liabilities and capital_txns. The checks throw a UserError ahead of the statement
 * that would write, so a refused text leaves its row as it was. Corrections and removals first
 * load the current row through one shared reader, then write, then log how the entry read before,
 * inside one transaction. Equipment and liabilities leave the sheet through active = 0, so their
 * reads filter on that flag; capital rows carry no such filter and are deleted.
 */
#include "reporting/ledger.h"

#include <cmath>
#include <optional>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "foundation/users.h"
#include "foundation/value.h"
#include "selling/money.h"

namespace tarvelo {
namespace {

// "1500000", "1,500,000" or "1,500,000.50": commas only between groups of three digits.
std::optional<double> typed_amount(std::string_view text) {
    std::string t = trim(text);
    if (t.find(',') != std::string::npos) {
        const std::size_t point = t.find('.');
        const std::string whole = t.substr(0, point);
        std::size_t digits = 0;
        // Walks from the right, counting the digits since the last comma. "1,500" counts 3, meets
        // the comma, counts 1 more and passes; "1,50" meets the comma at 2 and is refused. A minus
        // sign is not a digit, so "-1,500" is refused here as well.
        for (std::size_t i = whole.size(); i-- > 0;) {
            const char c = whole[i];
            if (c == ',') {
                // A comma at index 0 has no group before it: ",500" has its 3 digits but is still
                // refused.
                if (digits != 3 || i == 0)
                    return std::nullopt;
                digits = 0;
            } else if (c >= '0' && c <= '9') {
                ++digits;
            } else {
                return std::nullopt;
            }
        }
        // The leftmost group has no comma before it to trigger the check in the loop, so it is
        // checked here: "1500,000" ends the walk with 4 digits and is refused.
        if (digits == 0 || digits > 3)
            return std::nullopt;
        std::erase(t, ',');
    }
    const auto v = parse_number(t);
    // NaN must stop here: it compares false with everything, so it would pass the range tests in
    // checked_amount.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// One flag sets two rules. With empty_is_zero, blank text gives 0 and a typed 0 is accepted;
// without it, 0 is refused too. The error text follows the same flag, and `what` is its subject,
// as in "The cost must be a number of 0 or more".
double checked_amount(std::string_view text, bool empty_is_zero, std::string_view what) {
    if (trim(text).empty() && empty_is_zero)
        return 0;
    const auto v = typed_amount(text);
    if (!v || *v < 0 || (!empty_is_zero && *v == 0))
        throw UserError(std::string(what) +
                        (empty_is_zero ? " must be a number of 0 or more" : " must be a number above 0") +
                        ", for example 1,500,000.");
    return *v;
}

std::string checked_name(std::string_view name) {
    std::string n = trim(name);
    if (n.empty())
        throw UserError("Enter a name.");
    return n;
}

// The match is exact, case included, because balance_sheet() sums capital_txns by these two
// spellings; a row with another spelling would count in neither sum.
std::string checked_capital_kind(std::string_view kind) {
    if (kind != "Capital in" && kind != "Drawing")
        throw UserError("Choose Capital in or Drawing.");
    return std::string(kind);
}

// A table name cannot be bound to a ? in SQL, so it has to be joined into the statement; it comes
// from these literals only.
const char* table_of(LedgerKind kind) {
    switch (kind) {
        case LedgerKind::FixedAsset:
            return "fixed_assets";
        case LedgerKind::Liability:
            return "liabilities";
        case LedgerKind::Capital:
            break;
    }
    return "capital_txns";
}

// The entry as the audit log describes it: "Fixed asset Fridge UGX 1,200,000".
std::string described(const LedgerEntry& e) {
    return e.type + (e.name.empty() ? std::string() : " " + e.name) + " " + money(e.amount);
}

// Reads one entry from whichever table holds it, with the columns renamed to one common shape. A
// row already set inactive is not found, just like a deleted capital row, so both end in the same
// UserError and cannot be corrected or removed twice.
LedgerEntry entry(LedgerKind kind, std::int64_t id) {
    std::optional<Row> r;
    switch (kind) {
        case LedgerKind::FixedAsset:
            r =
                q1("SELECT id, 'Fixed asset' AS type, name, cost AS amount, purchase_date AS day FROM fixed_assets "
                   "WHERE id = ? AND active = 1",
                   {id});
            break;
        case LedgerKind::Liability:
            r =
                q1("SELECT id, COALESCE(NULLIF(kind, ''), 'Loan') AS type, name, amount, '' AS day FROM liabilities "
                   "WHERE id = ? AND active = 1",
                   {id});
            break;
        case LedgerKind::Capital:
            r = q1("SELECT id, kind AS type, '' AS name, amount, txn_date AS day FROM capital_txns WHERE id = ?", {id});
            break;
    }
    if (!r)
        throw UserError("That entry is no longer on the balance sheet.");
    return {kind, r->integer("id"), r->text("type"), r->text("name"), r->num("amount"), r->text("day")};
}

}  // namespace

std::int64_t add_fixed_asset(std::string_view name, std::string_view cost) {
    const std::string n = checked_name(name);
    const double c = checked_amount(cost, true, "The cost");
    return *ex("INSERT INTO fixed_assets (name, cost, purchase_date, active) VALUES (?, ?, ?, 1)", {n, c, today_iso()});
}

std::int64_t add_liability(std::string_view name, std::string_view amount) {
    const std::string n = checked_name(name);
    const double a = checked_amount(amount, true, "The amount");
    return *ex("INSERT INTO liabilities (name, amount, kind, active) VALUES (?, ?, 'Loan', 1)", {n, a});
}

// A drawing is stored as a positive amount like capital put in; the kind alone tells them apart,
// and balance_sheet() does the subtracting.
std::int64_t add_capital_txn(std::string_view kind, std::string_view amount) {
    const std::string k = checked_capital_kind(kind);
    const double a = checked_amount(amount, false, "The amount");
    return *ex("INSERT INTO capital_txns (txn_date, kind, amount) VALUES (?, ?, ?)", {today_iso(), k, a});
}

std::vector<LedgerEntry> ledger_entries() {
    std::vector<LedgerEntry> out;
    for (const auto& r : q("SELECT id, name, cost, purchase_date FROM fixed_assets WHERE active = 1 ORDER BY name, id"))
        out.push_back({LedgerKind::FixedAsset, r.integer("id"), "Fixed asset", r.text("name"), r.num("cost"),
                       r.text("purchase_date")});
    for (const auto& r : q("SELECT id, name, amount, COALESCE(NULLIF(kind, ''), 'Loan') AS kind FROM liabilities "
                           "WHERE active = 1 ORDER BY name, id"))
        out.push_back({LedgerKind::Liability, r.integer("id"), r.text("kind"), r.text("name"), r.num("amount"), ""});
    for (const auto& r : q("SELECT id, kind, amount, txn_date FROM capital_txns ORDER BY id"))
        out.push_back({LedgerKind::Capital, r.integer("id"), r.text("kind"), "", r.num("amount"), r.text("txn_date")});
    return out;
}

void correct_ledger_entry(LedgerKind kind, std::int64_t id, std::string_view name, std::string_view amount,
                          std::string_view user) {
    in_transaction([&] {
        const LedgerEntry before = entry(kind, id);
        // Starts as a copy so that whatever the correction does not touch, such as a liability's
        // type, reads the same on both sides of the audit text. The stored day is not changed for
        // any kind.
        LedgerEntry after = before;
        switch (kind) {
            case LedgerKind::FixedAsset:
                after.name = checked_name(name);
                after.amount = checked_amount(amount, true, "The cost");
                ex("UPDATE fixed_assets SET name = ?, cost = ? WHERE id = ?", {after.name, after.amount, id});
                break;
            case LedgerKind::Liability:
                after.name = checked_name(name);
                after.amount = checked_amount(amount, true, "The amount");
                ex("UPDATE liabilities SET name = ?, amount = ? WHERE id = ?", {after.name, after.amount, id});
                break;
            case LedgerKind::Capital:
                // For capital the `name` argument replaces the type; the entry's own name stays
                // empty, so described() leaves it out.
                after.type = checked_capital_kind(name);
                after.amount = checked_amount(amount, false, "The amount");
                ex("UPDATE capital_txns SET kind = ?, amount = ? WHERE id = ?", {after.type, after.amount, id});
                break;
        }
        log_audit(user, "Balance sheet correction", described(before) + " -> " + described(after));
    });
}

void remove_ledger_entry(LedgerKind kind, std::int64_t id, std::string_view user) {
    in_transaction([&] {
        // Must be read before the write: afterwards entry() would no longer find the row and would
        // throw, and the audit text would have no source.
        const LedgerEntry before = entry(kind, id);
        if (kind == LedgerKind::Capital)
            ex("DELETE FROM capital_txns WHERE id = ?", {id});
        else
            ex(std::string("UPDATE ") + table_of(kind) + " SET active = 0 WHERE id = ?", {id});
        log_audit(user, "Balance sheet removal", described(before));
    });
}

}  // namespace tarvelo
