#include "connectivity/answer_store.h"

#include "foundation/db.h"

namespace tarvelo {

void ensure_answer_store() {
    ex("CREATE TABLE IF NOT EXISTS lan_answers (seq INTEGER PRIMARY KEY, rid TEXT NOT NULL UNIQUE, "
       "answer TEXT NOT NULL)");
}

std::optional<std::string> stored_answer(const std::string& rid) {
    if (auto row = q1("SELECT answer FROM lan_answers WHERE rid = ?", {rid}))
        return row->text("answer");
    return std::nullopt;
}

std::int64_t rows_changed_so_far() {
    return q1("SELECT total_changes() AS n")->integer("n");
}

void store_answer(const std::string& rid, const std::string& answer) {
    const auto seq = ex("INSERT OR REPLACE INTO lan_answers (rid, answer) VALUES (?, ?)", {rid, answer});
    // One row out for each row in, by key: the table never grows past its size and never needs a scan.
    if (seq && *seq > STORED_ANSWERS_KEPT)
        ex("DELETE FROM lan_answers WHERE seq <= ?", {*seq - STORED_ANSWERS_KEPT});
}

}  // namespace tarvelo
