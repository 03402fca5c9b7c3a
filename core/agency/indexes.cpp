#include "agency/indexes.h"

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"

namespace tarvelo {
namespace {

// Files from before the drawer was kept to one may hold several active drawers: the first keeps the cash of
// all of them, the others are closed, each move recorded so the history still adds up.
void fold_extra_drawers() {
    const auto drawers =
        q("SELECT id, COALESCE(name, '') AS name, COALESCE(balance, 0) * 1.0 AS balance "
          "FROM float_accounts WHERE kind = 'cash' AND active = 1 ORDER BY id");
    if (drawers.size() < 2)
        return;
    in_transaction([&] {
        const std::string ts = now_iso();
        const Row& keep = drawers.front();
        double total = keep.num("balance");
        for (std::size_t i = 1; i < drawers.size(); ++i) {
            const Row& extra = drawers[i];
            const double cash = extra.num("balance");
            total += cash;
            ex("UPDATE float_accounts SET active = 0, balance = 0 WHERE id = ?", {extra.integer("id")});
            ex("INSERT INTO float_txns (ts, txn_date, account_id, account_name, txn_type, amount, commission, ref, "
               "notes, username) VALUES (?, ?, ?, ?, 'Adjustment (+/-)', ?, 0, '', 'Merged into the Cash drawer', '')",
               {ts, ts.substr(0, 10), extra.integer("id"), extra.text("name"), -cash});
            ex("INSERT INTO float_txns (ts, txn_date, account_id, account_name, txn_type, amount, commission, ref, "
               "notes, username) VALUES (?, ?, ?, ?, 'Adjustment (+/-)', ?, 0, '', 'Merged from another Cash drawer', "
               "'')",
               {ts, ts.substr(0, 10), keep.integer("id"), keep.text("name"), cash});
        }
        ex("UPDATE float_accounts SET balance = ? WHERE id = ?", {total, keep.integer("id")});
    });
}

// The commission of all time, kept by triggers (named apart from the sales sums, which are rebuilt when anything
// else carries their prefix) in the statement that changes a transaction, so the balance sheet
// reads one row instead of every transaction since the agency opened.
constexpr const char* COMMISSION_TABLE =
    "CREATE TABLE float_commission_sum (one INTEGER PRIMARY KEY CHECK (one = 1), commission REAL NOT NULL)";
constexpr const char* COMMISSION_TRIGGERS[][2] = {
    {"float_commission_on_insert",
     "CREATE TRIGGER float_commission_on_insert AFTER INSERT ON float_txns BEGIN UPDATE float_commission_sum "
     "SET commission = commission + COALESCE(NEW.commission, 0); END"},
    {"float_commission_on_delete",
     "CREATE TRIGGER float_commission_on_delete AFTER DELETE ON float_txns BEGIN UPDATE float_commission_sum "
     "SET commission = commission - COALESCE(OLD.commission, 0); END"},
    {"float_commission_on_update",
     "CREATE TRIGGER float_commission_on_update AFTER UPDATE OF commission ON float_txns "
     "WHEN OLD.commission IS NOT NEW.commission BEGIN UPDATE float_commission_sum "
     "SET commission = commission - COALESCE(OLD.commission, 0) + COALESCE(NEW.commission, 0); END"},
};

bool commission_sum_current() {
    auto same = [](const char* name, const char* sql) {
        auto r = q1("SELECT sql FROM sqlite_master WHERE name = ?", {name});
        return r && r->text("sql") == sql;
    };
    for (const auto& t : COMMISSION_TRIGGERS)
        if (!same(t[0], t[1]))
            return false;
    return same("float_commission_sum", COMMISSION_TABLE) &&
           q1("SELECT COUNT(*) AS n FROM float_commission_sum")->integer("n") == 1;
}

// Made again from the rows whenever it is missing or its triggers differ (an older file, a restored backup).
void ensure_commission_sum() {
    if (commission_sum_current())
        return;
    in_transaction([] {
        for (const auto& t : COMMISSION_TRIGGERS)
            ex("DROP TRIGGER IF EXISTS " + std::string(t[0]));
        ex("DROP TABLE IF EXISTS float_commission_sum");
        ex(COMMISSION_TABLE);
        ex("INSERT INTO float_commission_sum (one, commission) "
           "SELECT 1, COALESCE(SUM(commission), 0) FROM float_txns");
        for (const auto& t : COMMISSION_TRIGGERS)
            ex(t[1]);
    });
}

}  // namespace

void ensure_agency_indexes() {
    fold_extra_drawers();
    ex("CREATE UNIQUE INDEX IF NOT EXISTS idx_float_one_drawer ON float_accounts (kind) "
       "WHERE kind = 'cash' AND active = 1");
    // Older files may already hold two active lines that differ only in case; they keep working, and the
    // check made when a line is added or renamed still stands for them.
    try {
        ex("CREATE UNIQUE INDEX IF NOT EXISTS idx_float_active_name ON float_accounts (name COLLATE NOCASE) "
           "WHERE active = 1");
    } catch (const DbError&) {
    }
    // A busy agent's day is thousands of rows among years of them: the page and the reports read one day's
    // or one period's rows from here, in id order within a day.
    ex("CREATE INDEX IF NOT EXISTS idx_float_txns_date ON float_txns (txn_date)");
    ensure_commission_sum();
}

}  // namespace tarvelo
