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
}

}  // namespace tarvelo
