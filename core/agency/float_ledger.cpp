/*
 * Keeps balances of e-float lines and one cash drawer in float_accounts, and a history of
 * movements in float_txns. A moving call checks its input, takes the database write lock, reads
 * the accounts again inside a transaction, works out the new balances, then goes through
 * set_balance and insert_txn. On a client the writing calls are forwarded by name with positional
 * JSON, and the functions ending in _json unpack those arguments and call the same functions on
 * the main till. Refusals are thrown as UserError, and a throw inside the transaction leaves none
 * of its writes behind. The day's summary and transaction list only read, apart from the drawer
 * being made when missing.
 */
#include "agency/float_ledger.h"

#include <cctype>
#include <cmath>
#include <mutex>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "foundation/users.h"
#include "inventory/csv.h"
#include "selling/call_args.h"
#include "selling/cart.h"
#include "selling/money.h"

namespace tarvelo {
namespace {

// The aliases are the names account_of reads, so both change together. Multiplying by 1.0 makes a
// balance stored as an integer come back as a real number.
constexpr const char* ACCOUNT_COLUMNS =
    "id, COALESCE(name, '') AS name, COALESCE(kind, 'efloat') AS kind, COALESCE(balance, 0) * 1.0 AS balance, "
    "COALESCE(provider, '') AS provider";

constexpr const char* DRAWER_EXISTS =
    "The Cash drawer already exists - it is created automatically. Add only your e-float lines here.";

// A text shorter than the prefix simply compares unequal: substr from 0 cuts at the end and does
// not throw.
bool begins(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The values are given by position, so their order must stay that of FloatAccount's fields.
FloatAccount account_of(const Row& r) {
    return {r.integer("id"), r.text("name"), r.text("kind"), r.num("balance"), r.text("provider")};
}

// A removed account gives nothing, just like an unknown id, so callers cannot move money on a line
// that was taken out of use.
std::optional<FloatAccount> active_account(std::int64_t id) {
    auto r = q1(std::string("SELECT ") + ACCOUNT_COLUMNS + " FROM float_accounts WHERE id = ? AND active = 1", {id});
    if (!r)
        return std::nullopt;
    return account_of(*r);
}

// Amounts at or beyond this are no agent's, and keep every balance exact to the cent.
bool usable(double x) {
    // NaN and both infinities fail the first test; fabs puts the same limit on negative amounts.
    // Whether a sign is allowed is left to the caller.
    return std::isfinite(x) && std::fabs(x) < MAX_AMOUNT;
}

// How a transaction moves the chosen account and the drawer.
struct Movement {
    // Both are signed changes: below 0 takes money out. A drawer change of 0 tells
    // record_float_txn that no second account is involved.
    double account = 0;
    double drawer = 0;
};

// A customer deposit of 50,000 on an e-float line gives {-50,000, +50,000}: the agent sends float
// and takes cash. With the drawer itself chosen, the same deposit gives {+50,000, 0}, so the cash
// is counted once and in the right direction. The type is matched by how it begins, so the words
// in brackets after it do not matter.
Movement movement_of(std::string_view type, double amount, bool on_drawer) {
    Movement m;
    if (begins(type, "Customer deposit") || begins(type, "Sell float"))
        m = {-amount, amount};
    else if (begins(type, "Customer withdrawal") || begins(type, "Buy float"))
        m = {amount, -amount};
    else
        m = {amount, 0};  // commission received and adjustments: only the chosen account
    // The drawer as the chosen account moves by the drawer's side of a cash movement, and takes commissions
    // and adjustments itself (the opening cash is one).
    if (on_drawer && m.drawer != 0)
        return {m.drawer, 0};
    return m;
}

// The date is cut from the timestamp, so the two cannot disagree about the day. The account's name
// is copied into the row, so history keeps the name the line had at the time. The result is the
// new row's id.
std::int64_t insert_txn(const std::string& ts, std::int64_t account_id, const std::string& account_name,
                        std::string_view type, double amount, double commission, const std::string& ref,
                        const std::string& notes, const std::string& username) {
    return *ex(
        "INSERT INTO float_txns (ts, txn_date, account_id, account_name, txn_type, amount, commission, ref, notes, "
        "username) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {ts, ts.substr(0, 10), account_id, account_name, type, amount, commission, ref, notes, username});
}

// Written as the change from the balance held now (read in the caller's transaction, under the write lock), so
// another till of the shop replays it as a change and both tills' movements count.
void set_balance(std::int64_t id, double balance) {
    // The caller passes the balance it wants, and the change is derived here: with 100 held and 70
    // wanted, -30 is added. Called outside the write lock, another write could slip in between
    // this read and the update.
    const auto now = q1("SELECT COALESCE(balance, 0) AS b FROM float_accounts WHERE id = ?", {id});
    const double change = round2(balance - (now ? now->num("b") : 0.0));
    ex("UPDATE float_accounts SET balance = ROUND(COALESCE(balance, 0) + ?, 2) WHERE id = ?", {change, id});
}

// The second figure is passed as a positive sum; callers turn the sign of a movement that takes
// money out.
std::string not_enough(const FloatAccount& a, double needs) {
    if (a.is_cash())
        return "Not enough cash in the drawer: balance " + money(a.balance) + ", this needs " + money(needs) + ".";
    return "Not enough on " + a.name + ": balance " + money(a.balance) + ", this needs " + money(needs) + ".";
}

// A new account passes 0 as except_id. A rename passes its own id, so changing only the capitals
// of a name is not refused as a clash with itself.
bool name_taken(const std::string& name, std::int64_t except_id) {
    return q1("SELECT 1 AS x FROM float_accounts WHERE active = 1 AND lower(name) = lower(?) AND id <> ?",
              {name, except_id})
        .has_value();
}

// Both words anywhere and in any order count, so "Drawer 2 (cash)" is caught as well. The cast to
// unsigned char is needed because tolower is undefined for negative char values.
bool looks_like_drawer(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("cash") != std::string::npos && lower.find("drawer") != std::string::npos;
}

// Two tills adding the same name at once: the unique index refuses the second, in the same words.
bool is_unique_failure(const std::exception& e) {
    // The test reads the error's text, where SQLite writes "UNIQUE constraint failed"; other
    // database errors are rethrown unchanged by the callers.
    return std::string_view(e.what()).find("UNIQUE") != std::string_view::npos;
}

// Day-close ids come as integers from this till, or as text when they were keys of a JSON object.
// What does not read as an id gives nothing, and the day close passes over that line.
std::optional<std::int64_t> whole_id(const Value& v) {
    if (v.is_int())
        return std::get<std::int64_t>(v.storage());
    return json_id(v.to_json());
}

// A count as typed: nothing for an empty one, the number, or a refusal that names the line.
std::optional<double> counted_value(const Value& v, const std::string& account_name) {
    // An empty count means the line was not counted, which is different from 0: a typed 0 is a
    // real count and sets the book to 0.
    if (v.is_null() || (v.is_text() && trim(v.text()).empty()))
        return std::nullopt;
    std::optional<double> n = v.is_text() ? csv_number(v.text()) : v.number();
    if (!n || !usable(*n))
        throw UserError("The count for " + account_name + " is not a number: " + v.text());
    return *n;
}

std::string day_or_today(const std::string& day) {
    return day.empty() ? today_iso() : day;
}

}  // namespace

// On a client the main till answers, and an answer that is not an id becomes 0. Elsewhere the
// drawer is looked up first and inserted only when the lookup finds none.
std::int64_t cash_account_id() {
    if (is_client())
        return json_id(call_main_till("cash_account_id", nlohmann::json::array())).value_or(0);
    const char* find = "SELECT id FROM float_accounts WHERE kind = 'cash' AND active = 1 ORDER BY id LIMIT 1";
    if (auto r = q1(find))
        return r->integer("id");
    // The unique index on the active drawer makes a second insert, from this till or another, a no-op.
    ex("INSERT OR IGNORE INTO float_accounts (name, kind, balance, active, provider) VALUES (?, 'cash', 0, 1, '')",
       {CASH_DRAWER_NAME});
    // Looks again instead of using the insert's id, because an ignored insert adds no row and the
    // drawer may be one another till just made.
    auto made = q1(find);
    if (!made)
        throw UserError("The Cash drawer could not be created.");
    return made->integer("id");
}

// Only the drawer lookup is forwarded on a client; the list itself is queried here.
std::vector<FloatAccount> list_float_accounts(bool include_cash) {
    cash_account_id();
    std::vector<FloatAccount> out;
    // The bound 1 makes the bracket true for all active rows, while 0 leaves the kind test to
    // decide. In the ordering, kind = 'cash' is 0 for e-float lines and 1 for the drawer, which
    // puts the drawer last.
    for (const auto& r : q(std::string("SELECT ") + ACCOUNT_COLUMNS +
                               " FROM float_accounts WHERE active = 1 AND (? OR kind <> 'cash') "
                               "ORDER BY kind = 'cash', name COLLATE NOCASE, id",
                           {include_cash ? 1 : 0}))
        out.push_back(account_of(r));
    return out;
}

// The account and its opening adjustment are written in one transaction, so a line never starts
// with a balance its history does not explain.
std::int64_t add_float_account(const std::string& name, double opening, const std::string& provider) {
    if (is_client())
        return json_id(call_main_till("add_float_account", nlohmann::json::array({name, opening, provider})))
            .value_or(0);
    const std::string clean = trim(name);
    if (clean.empty())
        throw UserError("Enter the account name.");
    // An opening sum that is not a usable number counts as 0 here, while a negative one is refused
    // below.
    if (!usable(opening))
        opening = 0;
    if (opening < 0)
        throw UserError("The opening balance cannot be below 0.");
    std::lock_guard lock(db_write_lock());
    std::int64_t id = 0;
    try {
        in_transaction([&] {
            // Checked under the lock, so no other writer holding it can add the name between this
            // check and the insert.
            if (name_taken(clean, 0))
                throw UserError("An account called '" + clean + "' already exists.");
            // Comes after the check for a taken name, so "Cash drawer" itself normally gets the
            // "already exists" message, and this one catches variants such as "Cash drawer 2".
            if (looks_like_drawer(clean))
                throw UserError(DRAWER_EXISTS);
            // Rounded once and used for both the account and its adjustment, so the two figures
            // are equal.
            const double balance = round2(opening);
            id = *ex("INSERT INTO float_accounts (name, kind, balance, active, provider) VALUES (?, 'efloat', ?, 1, ?)",
                     {clean, balance, trim(provider)});
            // An opening balance of 0 moves nothing and leaves no transaction.
            if (balance != 0)
                insert_txn(now_iso(), id, clean, FLOAT_ADJUSTMENT, balance, 0, "", "Opening balance", "");
        });
    } catch (const DbError& e) {
        if (is_unique_failure(e))
            throw UserError("An account called '" + clean + "' already exists.");
        throw;
    }
    return id;
}

// On a client the answer is not looked at: true means the forwarded call returned without
// throwing.
bool rename_float_account(std::int64_t account_id, const std::string& new_name) {
    if (is_client()) {
        call_main_till("rename_float_account", nlohmann::json::array({account_id, new_name}));
        return true;
    }
    const std::string clean = trim(new_name);
    if (clean.empty())
        throw UserError("Enter the new name.");
    std::lock_guard lock(db_write_lock());
    try {
        in_transaction([&] {
            auto a = active_account(account_id);
            if (!a)
                throw UserError("Account not found.");
            // The drawer is found by its kind everywhere, but people look for it by its name.
            if (a->is_cash())
                throw UserError("The Cash drawer is part of the system and keeps its name.");
            // Passing the account's own id lets it keep its name or change only its capitals.
            if (name_taken(clean, account_id))
                throw UserError("Another account already has that name.");
            if (looks_like_drawer(clean))
                throw UserError(DRAWER_EXISTS);
            // Only the account row changes; earlier transactions and checks keep the name they
            // were written with.
            ex("UPDATE float_accounts SET name = ? WHERE id = ?", {clean, account_id});
        });
    } catch (const DbError& e) {
        if (is_unique_failure(e))
            throw UserError("Another account already has that name.");
        throw;
    }
    return true;
}

// The balance need not be 0. No transaction is written for what the line still held, so the audit
// entry is where that sum is noted.
bool remove_float_account(std::int64_t account_id, const std::string& username) {
    if (is_client()) {
        call_main_till("remove_float_account", nlohmann::json::array({account_id, username}));
        return true;
    }
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        auto a = active_account(account_id);
        if (!a)
            throw UserError("Account not found.");
        if (a->is_cash())
            throw UserError("The Cash drawer is part of the system and cannot be removed.");
        // Once inactive, the line is no longer found by active_account, listed, or counted by
        // name_taken.
        ex("UPDATE float_accounts SET active = 0 WHERE id = ?", {account_id});
        log_audit(username, "Float account removed", a->name + " (balance " + money(a->balance) + ")");
    });
    return true;
}

// The amount decides the balances; the commission is only stored with the transaction and moves no
// account. Just one row is written, under the chosen account, even when the drawer moves too, so
// the drawer's side has to be read from the type.
std::int64_t record_float_txn(std::int64_t account_id, const std::string& txn_type, double amount, double commission,
                              const std::string& ref, const std::string& notes, const std::string& username) {
    if (is_client())
        return json_id(call_main_till("record_float_txn", nlohmann::json::array({account_id, txn_type, amount,
                                                                                 commission, ref, notes, username})))
            .value_or(0);
    // The word may stand anywhere in the type here, while movement_of goes by the beginning. An
    // adjustment may be negative and may also be 0.
    const bool adjustment = txn_type.find("Adjustment") != std::string::npos;
    // A negative deposit would be a withdrawal dressed as a deposit; only adjustments carry a sign.
    if (!usable(amount) || (!adjustment && !(amount > 0)))
        throw UserError("Enter the amount.");
    if (!usable(commission))
        throw UserError("Enter numbers for amount / commission (commission also accepts e.g. 2%).");
    // An early refusal before the drawer is looked up or made; the check that counts is the one
    // repeated under the lock.
    if (!active_account(account_id))
        throw UserError("Pick a float account.");
    const std::int64_t drawer_id = cash_account_id();

    std::lock_guard lock(db_write_lock());
    std::int64_t id = 0;
    in_transaction([&] {
        // Read again under the lock: the balances of this moment, not of when the form was filled.
        auto account = active_account(account_id);
        if (!account)
            throw UserError("Pick a float account.");
        const bool on_drawer = account->id == drawer_id;
        const Movement m = movement_of(txn_type, amount, on_drawer);
        // With 30,000 on the line, a customer deposit of 50,000 would leave -20,000 and is
        // refused, the message naming 50,000 as needed. Rounding comes before the test, so a trace
        // of floating-point error below 0 does not refuse a movement that empties the account
        // exactly.
        const double account_after = round2(account->balance + m.account);
        if (account_after < 0)
            throw UserError(not_enough(*account, -m.account));
        std::optional<FloatAccount> drawer;
        // The drawer is loaded only for a movement with two sides; left empty, it also tells the
        // writes below that there is nothing to change there.
        if (!on_drawer && m.drawer != 0) {
            drawer = active_account(drawer_id);
            if (!drawer)
                throw UserError("Pick a float account.");
            // Both accounts are checked before either is written. A customer withdrawal, for
            // example, passes the first test because the line gains, and is stopped here when the
            // cash is short.
            if (round2(drawer->balance + m.drawer) < 0)
                throw UserError(not_enough(*drawer, -m.drawer));
        }
        set_balance(account->id, account_after);
        if (drawer)
            set_balance(drawer->id, round2(drawer->balance + m.drawer));
        // Commission received of 5,000 with no commission given is stored with commission 5,000,
        // so the day's commission total includes it. A commission given explicitly is kept as it
        // is.
        const double recorded_commission =
            begins(txn_type, "Commission received") && commission == 0 ? amount : commission;
        id = insert_txn(now_iso(), account->id, account->name, txn_type, amount, recorded_commission, trim(ref),
                        trim(notes), username);
    });
    return id;
}

// Either side may be the drawer. Sending 10,000 with a fee of 500 takes 10,500 from the sender,
// adds 10,000 to the receiver, and leaves three rows: out 10,000, in 10,000 and an adjustment of
// -500.
bool transfer_float(std::int64_t from_id, std::int64_t to_id, double amount, double fee, const std::string& ref,
                    const std::string& username) {
    if (is_client()) {
        call_main_till("transfer_float", nlohmann::json::array({from_id, to_id, amount, fee, ref, username}));
        return true;
    }
    if (!usable(amount) || !(amount > 0))
        throw UserError("Enter the amount to transfer.");
    // A negative fee would pay the sender for sending.
    if (!usable(fee) || fee < 0)
        throw UserError("The transfer fee cannot be below 0.");
    // Both balances are read before either is written, so with one account on both sides the
    // second write would win: 100 less 10 would end at 110.
    if (from_id == to_id)
        throw UserError("Pick two different accounts.");
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        auto from = active_account(from_id);
        auto to = active_account(to_id);
        if (!from || !to)
            throw UserError("Pick both accounts.");
        const double needs = round2(amount + fee);
        if (from->balance < needs)
            throw UserError("Not enough on " + from->name + ": balance " + money(from->balance) +
                            ", this transfer needs " + money(needs) + " (amount + fee).");
        set_balance(from->id, round2(from->balance - needs));
        set_balance(to->id, round2(to->balance + amount));
        // One timestamp for all rows of the transfer, so they carry the same time and fall on the
        // same day.
        const std::string ts = now_iso();
        const std::string clean_ref = trim(ref);
        // Both rows hold the amount as a positive number; the direction is told only by the type,
        // which also names the other account. Neither type begins like a customer deposit or
        // withdrawal, so float_summary leaves them out of those totals.
        insert_txn(ts, from->id, from->name, "Transfer out → " + to->name, amount, 0, clean_ref, "", username);
        insert_txn(ts, to->id, to->name, "Transfer in ← " + from->name, amount, 0, clean_ref, "", username);
        if (fee != 0)
            insert_txn(ts, from->id, from->name, FLOAT_ADJUSTMENT, -fee, 0, clean_ref, "Transfer fee", username);
    });
    return true;
}

// The lines are handled in one transaction, so one unreadable count undoes the lines already done.
// A line whose account is unknown or removed, or whose count is empty, is passed over and is
// missing from the result.
std::vector<FloatCheck> day_close_float(const std::vector<FloatCount>& actuals, const std::string& username) {
    if (is_client()) {
        nlohmann::json counts = nlohmann::json::object();
        // Keyed by the id's text, as day_close_float_json expects; a second count for the same id
        // replaces the first.
        for (const auto& c : actuals)
            counts[c.account_id.text()] = c.counted.to_json();
        std::vector<FloatCheck> out;
        const nlohmann::json answer = call_main_till("day_close_float", nlohmann::json::array({counts, username}));
        for (const auto& r : answer.is_array() ? answer : nlohmann::json::array()) {
            if (!r.is_object())
                continue;
            // A figure that is missing or not a number reads as 0 instead of failing the whole
            // answer.
            auto num = [&](const char* k) { return r.contains(k) ? json_number(r[k]).value_or(0.0) : 0.0; };
            out.push_back(
                {r.contains("name") ? json_text(r["name"]) : "", num("expected"), num("actual"), num("variance")});
        }
        return out;
    }
    std::vector<FloatCheck> out;
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        const std::string ts = now_iso();
        for (const auto& c : actuals) {
            auto id = whole_id(c.account_id);
            auto account = id ? active_account(*id) : std::nullopt;
            if (!account)
                continue;
            // Read only after the account is known, so that a refusal can name it.
            auto counted = counted_value(c.counted, account->name);
            if (!counted)
                continue;
            // A book of 120,000 and a count of 118,500 give a variance of -1,500: below 0 means
            // money is short.
            FloatCheck check{account->name, account->balance, round2(*counted), 0};
            check.variance = round2(check.actual - check.expected);
            ex("INSERT INTO float_checks (ts, check_date, account_id, account_name, expected, actual, variance, "
               "username) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               {ts, ts.substr(0, 10), account->id, account->name, check.expected, check.actual, check.variance,
                username});
            // The check row above is kept even when the count agrees; the balance and the
            // correcting adjustment are written only for a difference.
            if (check.variance != 0) {
                set_balance(account->id, check.actual);
                insert_txn(ts, account->id, account->name, FLOAT_ADJUSTMENT, check.variance, 0, "",
                           "Day close correction", username);
            }
            out.push_back(check);
        }
        std::string details;
        for (const auto& c : out)
            details += (details.empty() ? "" : "; ") + c.name + ": variance " + money(c.variance);
        // An entry is written even when nothing was counted, so the audit shows that the close was
        // run.
        log_audit(username, "Float day close", details.empty() ? "no lines" : details);
    });
    return out;
}

// A book of 80,000 counted as 100,000 records an adjustment of +20,000 and returns its id. When
// the count agrees, nothing is recorded and the result is 0.
std::int64_t set_opening_cash(double counted, const std::string& username) {
    if (is_client())
        return json_id(call_main_till("set_opening_cash", nlohmann::json::array({counted, username}))).value_or(0);
    if (!usable(counted))
        throw UserError("Enter a number.");
    const std::int64_t drawer = cash_account_id();
    // Held from reading the book until the adjustment is recorded. record_float_txn takes the same
    // lock again on this thread, so db_write_lock must stay a lock its holder can take twice.
    std::lock_guard lock(db_write_lock());
    // The difference from the book as it stands under the lock, so a movement made meanwhile is kept.
    const double book = active_account(drawer)->balance;
    const double difference = round2(counted - book);
    if (difference == 0)
        return 0;
    return record_float_txn(drawer, std::string(FLOAT_ADJUSTMENT), difference, 0, "", "Opening cash set", username);
}

// On a client the role is not looked at before forwarding; the main till looks the user up and
// decides.
bool correct_float_balance(std::int64_t account_id, double new_balance, const std::string& username) {
    if (is_client()) {
        call_main_till("correct_float_balance", nlohmann::json::array({account_id, new_balance, username}));
        return true;
    }
    // An unknown or inactive user gets an empty role, which the test below refuses.
    auto who = q1("SELECT role FROM users WHERE username = ? AND active = 1", {username});
    const std::string role = who ? who->text("role") : "";
    if (role != "Admin" && role != "Manager")
        throw UserError("Only a manager or an administrator can correct a balance.");
    if (!usable(new_balance) || new_balance < 0)
        throw UserError("Enter a balance of 0 or more.");
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        auto a = active_account(account_id);
        if (!a)
            throw UserError("Account not found.");
        const double target = round2(new_balance);
        const double difference = round2(target - a->balance);
        // Leaves only the transaction's function: the call still returns true, with no transaction
        // and no audit entry.
        if (difference == 0)
            return;
        set_balance(a->id, target);
        insert_txn(now_iso(), a->id, a->name, FLOAT_ADJUSTMENT, difference, 0, "", "Balance correction", username);
        // The account was read before the write, so its balance here is still the old one.
        log_audit(username, "Float balance corrected", a->name + ": " + money(a->balance) + " -> " + money(target));
    });
    return true;
}

// The accounts and the cash are the balances of this moment even when an earlier day is asked for;
// only the totals and the count belong to that day.
FloatSummary float_summary(const std::string& day) {
    FloatSummary s;
    s.accounts = list_float_accounts(true);
    for (const auto& a : s.accounts)
        if (a.is_cash())
            s.cash = round2(a.balance);
    // The lengths 16 and 19 are those of "Customer deposit" and "Customer withdrawal", the
    // beginnings movement_of matches, so a changed wording needs its length changed too.
    // Commission and count take in all of the day's rows, so a transfer adds two or three to the
    // count. A query of totals gives one row even on a day without transactions, with COALESCE
    // turning its empty sums into 0.
    auto r =
        q1("SELECT COALESCE(SUM(CASE WHEN substr(txn_type, 1, 16) = 'Customer deposit' THEN amount END), 0) AS dep, "
           "COALESCE(SUM(CASE WHEN substr(txn_type, 1, 19) = 'Customer withdrawal' THEN amount END), 0) AS wd, "
           "COALESCE(SUM(commission), 0) AS comm, COUNT(*) AS n FROM float_txns WHERE txn_date = ?",
           {day_or_today(day)});
    s.deposits = round2(r->num("dep"));
    s.withdrawals = round2(r->num("wd"));
    s.commission = round2(r->num("comm"));
    s.count = r->integer("n");
    return s;
}

// Ids grow in the order of recording, so when the day has more rows than the limit, the oldest are
// the ones left out.
std::vector<Row> float_txns_for(const std::string& day, int limit) {
    return q(
        "SELECT id, COALESCE(ts, '') AS ts, txn_date, account_id, COALESCE(account_name, '') AS account_name, "
        "COALESCE(txn_type, '') AS txn_type, COALESCE(amount, 0) * 1.0 AS amount, "
        "COALESCE(commission, 0) * 1.0 AS commission, COALESCE(ref, '') AS ref, COALESCE(notes, '') AS notes, "
        "COALESCE(username, '') AS username FROM float_txns WHERE txn_date = ? ORDER BY id DESC LIMIT ?",
        {day_or_today(day), limit});
}

// --- the main till's side --------------------------------------------------------------------------------

namespace {

// An id that is absent or unreadable becomes 0, the same value the client side uses for no id.
std::int64_t account_arg(const nlohmann::json& args, std::size_t i) {
    return call_args::id(args, i).value_or(0);
}

// Amounts from another till: a number or numeric text; anything else is no amount.
double amount_arg(const nlohmann::json& args, std::size_t i) {
    // Absent and unreadable are kept apart: an absent commission or fee is simply 0, while an
    // unreadable one becomes NaN, which usable refuses, so bad text is never booked as 0.
    if (!call_args::given(args, i))
        return 0;
    return json_number(args[i]).value_or(std::nan(""));
}

}  // namespace

nlohmann::json cash_account_id_json(const nlohmann::json&) {
    return cash_account_id();
}

nlohmann::json add_float_account_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "add_float_account");
    call_args::require_count(args, 1, "add_float_account");
    return add_float_account(call_args::text(args, 0), call_args::number(args, 1), call_args::text(args, 2));
}

nlohmann::json rename_float_account_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "rename_float_account");
    call_args::require_count(args, 2, "rename_float_account");
    return rename_float_account(account_arg(args, 0), call_args::text(args, 1));
}

nlohmann::json remove_float_account_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "remove_float_account");
    call_args::require_count(args, 1, "remove_float_account");
    return remove_float_account(account_arg(args, 0), call_args::text(args, 1));
}

// The positions are those of the array record_float_txn sends from a client; a changed order has
// to be changed at both ends.
nlohmann::json record_float_txn_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "record_float_txn");
    call_args::require_count(args, 3, "record_float_txn");
    return record_float_txn(account_arg(args, 0), call_args::text(args, 1), amount_arg(args, 2), amount_arg(args, 3),
                            call_args::text(args, 4), call_args::text(args, 5), call_args::text(args, 6));
}

nlohmann::json transfer_float_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "transfer_float");
    call_args::require_count(args, 3, "transfer_float");
    return transfer_float(account_arg(args, 0), account_arg(args, 1), amount_arg(args, 2), amount_arg(args, 3),
                          call_args::text(args, 4), call_args::text(args, 5));
}

// Takes the counts as an object from account id to count and hands the ids on as text for whole_id
// to read. The object is sorted by key as text, so "10" comes before "2", and the results follow
// that order. A null in place of the object is a close with no lines.
nlohmann::json day_close_float_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "day_close_float");
    call_args::require_count(args, 1, "day_close_float");
    std::vector<FloatCount> counts;
    const nlohmann::json& actuals = args[0];
    if (actuals.is_object())
        for (const auto& [id, counted] : actuals.items())
            counts.push_back({Value(id), Value::from_json(nlohmann::ordered_json(counted))});
    else if (!actuals.is_null())
        throw UserError("The counts of day_close_float must be an object.");
    nlohmann::json out = nlohmann::json::array();
    // The four keys are the ones day_close_float reads back on a client, where a renamed key would
    // show up as an empty name or a 0.
    for (const auto& c : day_close_float(counts, call_args::text(args, 1)))
        out.push_back({{"name", c.name}, {"expected", c.expected}, {"actual", c.actual}, {"variance", c.variance}});
    return out;
}

// A count that does not read as a number arrives as NaN and is refused with "Enter a number."
nlohmann::json set_opening_cash_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "set_opening_cash");
    call_args::require_count(args, 1, "set_opening_cash");
    return set_opening_cash(amount_arg(args, 0), call_args::text(args, 1));
}

// The username sent by the client is what the role check on this side goes by.
nlohmann::json correct_float_balance_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "correct_float_balance");
    call_args::require_count(args, 3, "correct_float_balance");
    return correct_float_balance(account_arg(args, 0), amount_arg(args, 1), call_args::text(args, 2));
}

}  // namespace tarvelo
