#include "foundation/db.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/outside_statements.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/routing_detail.h"
#include "foundation/statement_guard.h"

namespace tarvelo {
namespace {

struct TxState {
    Connection* conn = nullptr;
    int depth = 0;
    bool hooks = false;  // whether anyone listens: without, the statements are not kept for after the commit
    std::vector<std::pair<std::string, Params>> pending_hooks;
};

thread_local TxState* t_tx = nullptr;

// Set at start-up; a recorder replaced later is kept alive (see set_write_recorder), since another thread may still
// be running it.
std::atomic<const WriteRecorder*> g_recorder{nullptr};

const WriteRecorder* recorder_for(std::string_view sql) {
    const WriteRecorder* r = g_recorder.load(std::memory_order_acquire);
    return r && is_hooked_write(sql) && r->wants(sql) ? r : nullptr;
}

// Each thread keeps one connection to the current database file between statements: opening a connection
// and reading the schema costs far more than a typical query. A connection is never shared between threads,
// and a change of file (demo, tests) or of process (a fork) opens a new one.
struct CachedConnection {
    std::filesystem::path path;
    pid_t pid = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    Connection* conn = nullptr;
    ~CachedConnection() {
        if (pid == ::getpid())
            delete conn;
    }
};
thread_local CachedConnection t_cached;

std::vector<Connection*>& inherited_connections() {
    static thread_local std::vector<Connection*> kept;
    return kept;
}

void forget_thread_connection() {
    if (t_cached.pid == ::getpid())
        delete t_cached.conn;
    else if (t_cached.conn)
        inherited_connections().push_back(t_cached.conn);
    t_cached.conn = nullptr;
}

// The thread's kept connection, checked against the file once per transaction (an autocommit statement is a
// transaction of its own): the statements inside one never look at the file again.
Connection& thread_connection() {
    if (t_tx)
        return *t_tx->conn;  // never reopened under an open transaction
    const std::filesystem::path path = DB_PATH();
    const pid_t pid = ::getpid();
    struct stat now {};
    const bool exists = ::stat(path.c_str(), &now) == 0;
    // A file deleted or replaced under the same name is another database: reopen rather than keep using
    // the old one.
    const bool same_file = exists && now.st_dev == t_cached.dev && now.st_ino == t_cached.ino;
    // A connection that met a read-only or I/O fault stays broken after the cause is gone (a file that was
    // read-only when it was opened stays read-only to it): the next statement gets a fresh one.
    const bool faulty = t_cached.conn && t_cached.pid == pid && t_cached.conn->faulty();
    if (!t_cached.conn || t_cached.path != path || t_cached.pid != pid || !same_file || faulty) {
        // A connection inherited through fork belongs to the parent: leave it alone, never close it here
        // (kept reachable, so it is not mistaken for a leak).
        forget_thread_connection();
        t_cached.conn = new Connection(path);
        struct stat opened {};
        ::stat(path.c_str(), &opened);
        t_cached.path = path;
        t_cached.pid = pid;
        t_cached.dev = opened.st_dev;
        t_cached.ino = opened.st_ino;
    }
    return *t_cached.conn;
}

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    if (!what.empty())
        msg = std::string(what) + ": " + msg;
    throw DbError(msg);
}

bool is_connection_fault(sqlite3* db) {
    const int primary = sqlite3_extended_errcode(db) & 0xFF;
    return primary == SQLITE_READONLY || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
}

bool only_blanks(const char* p) {
    for (; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';')
            return false;
    return true;
}

bool starts_with_word(std::string_view sql, std::string_view word) {
    std::size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
        ++i;
    if (sql.size() - i < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k])
            return false;
    return true;
}

void bind(sqlite3* db, sqlite3_stmt* s, const Params& params) {
    int wanted = sqlite3_bind_parameter_count(s);
    if (wanted != static_cast<int>(params.size()))
        throw DbError("Incorrect number of bindings supplied. The current statement uses " + std::to_string(wanted) +
                      ", and there are " + std::to_string(params.size()) + " supplied.");
    for (int i = 0; i < wanted; ++i) {
        const auto& st = params[static_cast<std::size_t>(i)].storage();
        int rc = SQLITE_OK;
        if (auto* n = std::get_if<std::int64_t>(&st)) {
            rc = sqlite3_bind_int64(s, i + 1, *n);
        } else if (auto* d = std::get_if<double>(&st)) {
            rc = sqlite3_bind_double(s, i + 1, *d);
        } else if (auto* t = std::get_if<std::string>(&st)) {
            rc = sqlite3_bind_text(s, i + 1, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(s, i + 1);
        }
        if (rc != SQLITE_OK)
            fail(db, "bind");
    }
}

Value column_value(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(s, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(s, i));
        case SQLITE_NULL:
            return Value();
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            int n = sqlite3_column_bytes(s, i);
            return Value(std::string(p ? p : "", static_cast<std::size_t>(n)));
        }
    }
}

// Prepared statements by their text, the least recently used dropped beyond a limit (statements built with a
// varying number of ? would otherwise pile up). A statement is reset as soon as its run ends, so it holds no lock.
struct Statements {
    static constexpr std::size_t LIMIT = 200;

    struct Entry {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
        std::list<std::string>::iterator use;
    };

    // One run of a statement: reset when it ends, and finalized then if it is not kept.
    class Lease {
    public:
        Lease(sqlite3_stmt* s, Entry* kept) : m_stmt(s), m_kept(kept) {}
        ~Lease() {
            if (!m_stmt)
                return;
            sqlite3_reset(m_stmt);
            if (m_kept)
                m_kept->busy = false;
            else
                sqlite3_finalize(m_stmt);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        sqlite3_stmt* get() const { return m_stmt; }

    private:
        sqlite3_stmt* m_stmt;
        Entry* m_kept;
    };

    Statements() = default;
    ~Statements() {
        for (auto& [sql, e] : m_entries)
            sqlite3_finalize(e.stmt);
    }
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    // The statement kept for this text, marked busy; null when none is kept or the kept one is running further up
    // this thread.
    Entry* idle(const std::string& sql) {
        auto it = m_entries.find(sql);
        if (it == m_entries.end() || it->second.busy)
            return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second.use);
        it->second.busy = true;
        return &it->second;
    }

    // Keeps a freshly prepared statement, marked busy; null when one is kept for this text already (it is running
    // further up this thread), and the caller then finalizes its own after the run.
    Entry* keep(const std::string& sql, sqlite3_stmt* s) {
        if (m_entries.count(sql))
            return nullptr;
        make_room();
        m_order.push_front(sql);
        Entry& e = m_entries[sql];
        e.stmt = s;
        e.busy = true;
        e.use = m_order.begin();
        return &e;
    }

private:
    void make_room() {
        for (auto it = m_order.end(); m_entries.size() >= LIMIT && it != m_order.begin();) {
            --it;
            auto found = m_entries.find(*it);
            if (found->second.busy)
                continue;
            sqlite3_finalize(found->second.stmt);
            m_entries.erase(found);
            it = m_order.erase(it);
        }
    }

    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_order;  // most recently used first
};

// The kept statements of every open connection, by its handle: the connection's own class stays as small as its
// callers see it. Each connection belongs to one thread at a time, so only the table itself needs the lock.
std::mutex g_statements_lock;
std::unordered_map<sqlite3*, std::unique_ptr<Statements>> g_statements;

Statements& statements_of(sqlite3* db) {
    std::lock_guard lock(g_statements_lock);
    auto& kept = g_statements[db];
    if (!kept)
        kept = std::make_unique<Statements>();
    return *kept;
}

// Every statement finalized before the connection closes.
void forget_statements(sqlite3* db) {
    std::unique_ptr<Statements> gone;
    {
        std::lock_guard lock(g_statements_lock);
        auto it = g_statements.find(db);
        if (it == g_statements.end())
            return;
        gone = std::move(it->second);
        g_statements.erase(it);
    }
}

// The one statement in sql, prepared; null for text that holds none (blanks, a comment). Under another till's
// rules it is prepared for this run only.
sqlite3_stmt* prepare_one(sqlite3* db, std::string_view sql, StatementGuard& outside, bool& faulty) {
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    const unsigned flags = outside.active() ? 0 : SQLITE_PREPARE_PERSISTENT;
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &s, &tail);
    try {
        outside.prepared(rc, s);
    } catch (...) {
        sqlite3_finalize(s);
        throw;
    }
    if (rc != SQLITE_OK) {
        faulty = faulty || is_connection_fault(db);
        fail(db, "");
    }
    // One statement per call, so that a value can never smuggle in a second one.
    std::string rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    if (s && !only_blanks(rest.c_str())) {
        sqlite3_finalize(s);
        throw DbError("You can only execute one statement at a time.");
    }
    return s;
}

}  // namespace

Connection::Connection(const std::filesystem::path& file) {
    create_owner_only_file(file);  // SQLite would create it readable by every account on the machine
    int rc = sqlite3_open_v2(file.string().c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError("unable to open database file " + file.string() + ": " + msg);
    }
    sqlite3_busy_timeout(m_db, 5000);
    // The sums beside the sales are kept by triggers; a row replaced by INSERT OR REPLACE must leave them through
    // its delete trigger, which SQLite runs only with this setting.
    sqlite3_exec(m_db, "PRAGMA recursive_triggers = ON", nullptr, nullptr, nullptr);
}

Connection::~Connection() {
    if (m_db) {
        forget_statements(m_db);
        sqlite3_close_v2(m_db);
    }
}

Connection::Connection(Connection&& other) noexcept : m_db(other.m_db), m_faulty(other.m_faulty) {
    other.m_db = nullptr;  // the kept statements go with the handle
}

std::vector<Row> Connection::run(std::string_view sql, const Params& params) {
    StatementGuard outside(m_db);
    // Under another till's rules the statement is prepared afresh and never kept: the authorizer sees a statement
    // only as it is prepared, so a kept one would slip past it, and one prepared under the rules is not for later.
    sqlite3_stmt* s = nullptr;
    Statements::Entry* kept = nullptr;
    std::string key;
    Statements* statements = outside.active() ? nullptr : &statements_of(m_db);
    if (statements) {
        key.assign(sql);
        kept = statements->idle(key);
        if (kept)
            s = kept->stmt;
    }
    if (!s) {
        s = prepare_one(m_db, sql, outside, m_faulty);
        if (!s)
            return {};  // an empty statement
        if (statements)
            kept = statements->keep(key, s);
    }
    const Statements::Lease lease(s, kept);
    bind(m_db, s, params);

    std::vector<Row> rows;
    Row::Columns columns;
    int ncol = 0;
    for (;;) {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            outside.stepped(rc);
            m_faulty = m_faulty || is_connection_fault(m_db);
            fail(m_db, "");
        }
        if (!columns) {
            // Counted after the first step: a kept statement is prepared again there when a table changed under it,
            // and SELECT * may then have more columns than before.
            ncol = sqlite3_column_count(s);
            auto names = std::make_shared<std::vector<std::string>>();
            for (int i = 0; i < ncol; ++i)
                names->emplace_back(sqlite3_column_name(s, i));
            columns = std::move(names);
        }
        std::vector<Value> values;
        values.reserve(static_cast<std::size_t>(ncol));
        std::size_t row_bytes = 0;
        for (int i = 0; i < ncol; ++i) {
            values.push_back(column_value(s, i));
            if (outside.active())  // the row as it travels: name, value and a little punctuation
                row_bytes += (*columns)[static_cast<std::size_t>(i)].size() + 24 +
                             static_cast<std::size_t>(sqlite3_column_bytes(s, i));
        }
        outside.counted(row_bytes);
        rows.emplace_back(columns, std::move(values));
    }
    return rows;
}

std::vector<Row> Connection::query(std::string_view sql, const Params& params) {
    return run(sql, params);
}

std::optional<std::int64_t> Connection::execute(std::string_view sql, const Params& params) {
    // Cleared first: a new row in another table may well get the same rowid as the previous insert on this
    // connection, and an upsert that only updated must still answer nothing.
    sqlite3_set_last_insert_rowid(m_db, 0);
    run(sql, params);
    const bool inserts = starts_with_word(sql, "INSERT") || starts_with_word(sql, "REPLACE");
    const sqlite3_int64 after = sqlite3_last_insert_rowid(m_db);
    if (inserts && sqlite3_changes(m_db) > 0 && after != 0)
        return after;
    return std::nullopt;
}

Connection connect() {
    return Connection(DB_PATH());
}

std::vector<Row> q(std::string_view sql, const Params& params) {
    if (t_tx)
        return t_tx->conn->query(sql, params);
    if (is_client())
        return remote_query(sql, params);
    return thread_connection().query(sql, params);
}

std::optional<Row> q1(std::string_view sql, const Params& params) {
    auto rows = q(sql, params);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::optional<std::int64_t> ex(std::string_view sql, const Params& params) {
    if (t_tx) {
        const WriteRecorder* recorder = recorder_for(sql);
        auto id = recorder ? recorder->run(*t_tx->conn, sql, params) : t_tx->conn->execute(sql, params);
        if (is_hooked_write(sql) && t_tx->hooks)
            t_tx->pending_hooks.emplace_back(std::string(sql), params);
        return id;
    }
    // The main till runs the statement through its own ex, so its hooks fire there, not here.
    if (is_client())
        return remote_execute(sql, params);
    if (recorder_for(sql)) {
        // The transaction is this program's own; another till's rules, if any, apply to its statement alone.
        const ScopedOutsideStatements* rules = ScopedOutsideStatements::current();
        const ScopedOutsideStatements::Lifted own;
        std::optional<std::int64_t> id;
        in_transaction([&] {
            if (!rules) {
                id = ex(sql, params);
                return;
            }
            const ScopedOutsideStatements again(rules->allowed(), rules->limits());
            id = ex(sql, params);
        });
        return id;
    }
    // Autocommit: the statement is committed when it completes.
    std::optional<std::int64_t> id = thread_connection().execute(sql, params);
    ScopedOutsideStatements::Lifted own;  // the hooks are this program's own code, whoever wrote the statement
    run_write_hooks(sql, params);
    return id;
}

bool roll_back_open_transaction() {
    if (t_tx || !t_cached.conn || t_cached.pid != ::getpid())
        return false;
    sqlite3* db = t_cached.conn->handle();
    if (sqlite3_get_autocommit(db))
        return false;
    // Closing rolls back too, should the rollback itself fail.
    if (sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK || !sqlite3_get_autocommit(db)) {
        delete t_cached.conn;
        t_cached.conn = nullptr;
    }
    return true;
}

bool in_transaction_now() {
    return t_tx != nullptr;
}

void in_transaction(const std::function<void()>& body) {
    if (t_tx) {
        const std::string name = "tx" + std::to_string(++t_tx->depth);
        const std::size_t mark = t_tx->pending_hooks.size();
        t_tx->conn->execute("SAVEPOINT " + name);
        try {
            body();
        } catch (...) {
            try {
                t_tx->conn->execute("ROLLBACK TO " + name);
                t_tx->conn->execute("RELEASE " + name);
            } catch (...) {
            }
            t_tx->pending_hooks.resize(mark);
            --t_tx->depth;
            throw;
        }
        t_tx->conn->execute("RELEASE " + name);
        --t_tx->depth;
        return;
    }
    if (is_client()) {
        body();
        return;
    }

    // The thread's kept connection: its statements are prepared already, and the file is checked once here.
    Connection* c = &thread_connection();
    if (!sqlite3_get_autocommit(c->handle())) {
        // Left inside a transaction by a rollback that failed: start from a fresh connection.
        forget_thread_connection();
        c = &thread_connection();
    }
    c->execute("BEGIN IMMEDIATE");
    TxState state;
    state.conn = c;
    state.hooks = write_hooks_installed();
    t_tx = &state;
    try {
        body();
        c->execute("COMMIT");
    } catch (...) {
        t_tx = nullptr;
        if (!sqlite3_get_autocommit(c->handle())) {
            try {
                c->execute("ROLLBACK");
            } catch (...) {
                forget_thread_connection();
            }
        }
        throw;
    }
    t_tx = nullptr;
    for (const auto& [sql, params] : state.pending_hooks)
        run_write_hooks(sql, params);
}

void set_write_recorder(std::optional<WriteRecorder> recorder) {
    // Another thread may be calling the recorder it just read: one replaced is kept, never freed while the
    // program runs (a till installs one at start and again only when its network role changes).
    static std::mutex kept_mutex;
    static std::vector<std::unique_ptr<WriteRecorder>> kept;
    std::lock_guard lock(kept_mutex);
    const WriteRecorder* now = nullptr;
    if (recorder) {
        kept.push_back(std::make_unique<WriteRecorder>(std::move(*recorder)));
        now = kept.back().get();
    }
    g_recorder.store(now, std::memory_order_release);
}

std::recursive_mutex& db_write_lock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace tarvelo
