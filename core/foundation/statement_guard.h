#pragma once

#include <chrono>
#include <cstddef>

#include "foundation/outside_statements.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tarvelo {

// Applies the thread's outside-statement rules to one statement on one connection, from before its prepare
// to its last row; without rules in force it does nothing. Statements under rules must be prepared afresh
// while the guard lives (never taken from a cache of prepared statements): the authorizer sees a statement
// only as it is prepared.
class StatementGuard {
public:
    explicit StatementGuard(sqlite3* db);
    ~StatementGuard();
    StatementGuard(const StatementGuard&) = delete;
    StatementGuard& operator=(const StatementGuard&) = delete;

    bool active() const { return m_rules != nullptr; }
    // After the prepare: throws the refusal in words; only plain statements pass.
    void prepared(int rc, sqlite3_stmt* statement);
    // After a failed step: throws the refusal or the stop (time limit) in words.
    void stepped(int rc) const;
    // After each row: throws once the answer has grown past its limit.
    void counted(std::size_t row_bytes);

    // What the authorizer saw, filled in by its callback.
    struct Seen {
        OutsideStatements allowed = OutsideStatements::Read;
        const char* refused = nullptr;  // the message for the first action refused
        bool plain = false;             // a SELECT, INSERT, UPDATE or DELETE
        bool (*writable)(const char* table) = nullptr;
    };

private:
    sqlite3* m_db;
    const ScopedOutsideStatements* m_rules;
    Seen m_seen;
    std::chrono::steady_clock::time_point m_deadline;
    std::size_t m_bytes = 0;
};

}  // namespace tarvelo
