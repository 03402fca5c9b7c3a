#include "foundation/statement_guard.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "foundation/errors.h"

namespace tarvelo {
namespace {

constexpr const char* ONLY_PLAIN = "Refused: another till may only send SELECT, INSERT, UPDATE and DELETE statements.";
constexpr const char* READ_ONLY = "read-only: use /x";
constexpr const char* STRUCTURE =
    "Refused: another till may not change the database's structure (CREATE, DROP, ALTER, REINDEX, ANALYZE).";

// Creating, dropping or altering anything writes these first, and SQLite asks about nothing after a refusal.
bool is_schema_table(const char* table) {
    for (const char* name : {"sqlite_master", "sqlite_schema", "sqlite_temp_master", "sqlite_temp_schema"})
        if (sqlite3_stricmp(table, name) == 0)
            return true;
    return false;
}

int authorize(void* user, int action, const char* what, const char* detail, const char* database, const char* trigger) {
    auto* seen = static_cast<StatementGuard::Seen*>(user);
    auto refuse = [&](const char* message) {
        if (!seen->refused)
            seen->refused = message;
        return SQLITE_DENY;
    };
    switch (action) {
        case SQLITE_SELECT:
            seen->plain = true;
            return SQLITE_OK;
        case SQLITE_READ:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            if (detail && sqlite3_stricmp(detail, "load_extension") == 0)
                return refuse("Refused: another till may not load extensions.");
            return SQLITE_OK;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            if (what && is_schema_table(what)) {
                // SQLite asks about an UPDATE of the schema table when it first declares a built-in table function
                // such as json_each; a real one is refused without asking (the schema table may not be modified),
                // and ALTER is refused on its own action before it.
                if (action == SQLITE_UPDATE)
                    return SQLITE_OK;
                return refuse(STRUCTURE);
            }
            if (seen->allowed == OutsideStatements::Read)
                return refuse(READ_ONLY);
            if (!what || sqlite3_strnicmp(what, "sqlite_", 7) == 0 || !database || std::strcmp(database, "main") != 0)
                return refuse("Refused: another till may not write to SQLite's own tables.");
            if (seen->writable && !trigger && !seen->writable(what))
                return refuse("Refused: only the shop's shared business tables may be written this way.");
            seen->plain = true;
            return SQLITE_OK;
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
            return refuse(
                "Refused: another till may not begin, end or roll back transactions; each statement is committed "
                "by itself.");
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
            return refuse("Refused: another till may not attach or detach databases.");
        case SQLITE_PRAGMA:
            return refuse("Refused: another till may not send PRAGMA statements.");
        case SQLITE_COPY:
            return refuse(ONLY_PLAIN);
        default:  // CREATE, DROP, ALTER, REINDEX, ANALYZE, virtual tables, and whatever a later SQLite adds
            return refuse(STRUCTURE);
    }
}

int past_deadline(void* user) {
    return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(user) ? 1 : 0;
}

}  // namespace

StatementGuard::StatementGuard(sqlite3* db) : m_db(db), m_rules(ScopedOutsideStatements::current()) {
    if (!m_rules)
        return;
    m_seen.allowed = m_rules->allowed();
    m_seen.writable = m_rules->limits().writable;
    m_deadline = std::chrono::steady_clock::now() + m_rules->limits().time;
    sqlite3_set_authorizer(m_db, authorize, &m_seen);
    sqlite3_progress_handler(m_db, 1000, past_deadline, &m_deadline);
}

StatementGuard::~StatementGuard() {
    if (!m_rules)
        return;
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

void StatementGuard::prepared(int rc, sqlite3_stmt* statement) {
    if (!m_rules)
        return;
    if (m_seen.refused)
        throw UserError(m_seen.refused);
    if (rc != SQLITE_OK || !statement)
        return;
    if (!m_seen.plain)  // statements the authorizer never hears of, such as VACUUM
        throw UserError(ONLY_PLAIN);
    if (m_rules->allowed() == OutsideStatements::Read && !sqlite3_stmt_readonly(statement))
        throw UserError(READ_ONLY);
}

void StatementGuard::stepped(int rc) const {
    // Some statements prepare more as they run (a pragma's table function runs the pragma): the authorizer
    // stays on until the end.
    if (m_rules && m_seen.refused)
        throw UserError(m_seen.refused);
    if (m_rules && rc == SQLITE_INTERRUPT)
        throw UserError(
            "Stopped: the statement ran longer than " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_rules->limits().time).count()) +
            " seconds on the main till. Ask for less at a time.");
}

void StatementGuard::counted(std::size_t row_bytes) {
    if (!m_rules)
        return;
    m_bytes += row_bytes;
    if (m_bytes > m_rules->limits().answer_bytes)
        throw UserError("Stopped: the answer is larger than " +
                        std::to_string(m_rules->limits().answer_bytes / (1024 * 1024)) +
                        " MiB. Ask for fewer rows at a time.");
}

}  // namespace tarvelo
