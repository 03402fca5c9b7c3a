#include "foundation/db.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <list>
#include <string>
#include <unordered_map>

#include "foundation/paths.h"
#include "foundation/routing.h"

namespace tarvelo {
namespace {

struct TxState {
    Connection* conn = nullptr;
    int depth = 0;
    bool hooks = false;  // whether anyone listens: without, the statements are not kept for after the commit
    std::vector<std::pair<std::string, Params>> pending_hooks;
};

thread_local TxState* t_tx = nullptr;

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
    if (!t_cached.conn || t_cached.path != path || t_cached.pid != pid || !same_file) {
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

}  // namespace

// Prepared statements by their text, the least recently used dropped beyond a limit (statements built with a
// varying number of ? would otherwise pile up). A statement is reset as soon as its run ends, so it holds no lock.
struct Connection::Statements {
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

    explicit Statements(sqlite3* db) : m_db(db) {}
    ~Statements() {
        for (auto& [sql, e] : m_entries)
            sqlite3_finalize(e.stmt);
    }

    // The statement for this text; a null statement for text that holds none (blanks, a comment).
    Lease take(std::string_view sql) {
        const std::string key(sql);
        auto it = m_entries.find(key);
        if (it != m_entries.end() && !it->second.busy) {
            m_order.splice(m_order.begin(), m_order, it->second.use);
            it->second.busy = true;
            return Lease(it->second.stmt, &it->second);
        }
        sqlite3_stmt* s = prepare(sql);
        if (!s || it != m_entries.end())
            return Lease(s, nullptr);  // nothing to keep, or the kept one is running further up this thread
        make_room();
        m_order.push_front(key);
        Entry& e = m_entries[key];
        e.stmt = s;
        e.busy = true;
        e.use = m_order.begin();
        return Lease(s, &e);
    }

private:
    sqlite3_stmt* prepare(std::string_view sql) {
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, &tail) !=
            SQLITE_OK)
            fail(m_db, "");
        // One statement per call, so that a value can never smuggle in a second one.
        std::string rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
        if (s && !only_blanks(rest.c_str())) {
            sqlite3_finalize(s);
            throw DbError("You can only execute one statement at a time.");
        }
        return s;
    }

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

    sqlite3* m_db;
    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_order;  // most recently used first
};

Connection::Connection(const std::filesystem::path& file) {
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
    m_statements = std::make_unique<Statements>(m_db);
}

Connection::~Connection() {
    m_statements.reset();  // every statement finalized before the connection closes
    if (m_db)
        sqlite3_close_v2(m_db);
}

Connection::Connection(Connection&& other) noexcept : m_db(other.m_db), m_statements(std::move(other.m_statements)) {
    other.m_db = nullptr;
}

bool Connection::read_only(std::string_view sql) {
    const auto st = m_statements->take(sql);
    return !st.get() || sqlite3_stmt_readonly(st.get()) != 0;
}

std::vector<Row> Connection::run(std::string_view sql, const Params& params) {
    const auto lease = m_statements->take(sql);
    sqlite3_stmt* s = lease.get();
    if (!s)
        return {};  // an empty statement
    bind(m_db, s, params);

    std::vector<Row> rows;
    Row::Columns columns;
    int ncol = 0;
    for (;;) {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(m_db, "");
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
        for (int i = 0; i < ncol; ++i)
            values.push_back(column_value(s, i));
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
        auto id = t_tx->conn->execute(sql, params);
        if (is_hooked_write(sql) && t_tx->hooks)
            t_tx->pending_hooks.emplace_back(std::string(sql), params);
        return id;
    }
    // The main till runs the statement through its own ex, so its hooks fire there, not here.
    if (is_client())
        return remote_execute(sql, params);
    // Autocommit: the statement is committed when it completes.
    std::optional<std::int64_t> id = thread_connection().execute(sql, params);
    run_write_hooks(sql, params);
    return id;
}

bool statement_is_read_only(std::string_view sql) {
    return thread_connection().read_only(sql);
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

std::recursive_mutex& db_write_lock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace tarvelo
