#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/errors.h"
#include "foundation/value.h"

struct sqlite3;

namespace tarvelo {

// One SQLite connection, closed when it goes out of scope. Never shared between threads.
class Connection {
public:
    explicit Connection(const std::filesystem::path& file);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;

    // Runs one statement with positional ? parameters and returns its rows.
    std::vector<Row> query(std::string_view sql, const Params& params = {});
    // Runs one statement; the new rowid when an INSERT or REPLACE created a row.
    std::optional<std::int64_t> execute(std::string_view sql, const Params& params = {});
    sqlite3* handle() const { return m_db; }
    // True once a statement met a read-only or I/O fault: such a connection is not kept for the next one.
    bool faulty() const { return m_faulty; }

private:
    std::vector<Row> run(std::string_view sql, const Params& params);
    sqlite3* m_db = nullptr;
    bool m_faulty = false;
};

// Opens DB_PATH with SQLite's defaults and a wait of up to 5 s on a locked file.
Connection connect();

// The only way into the database. On a network client they go to the main till.
std::vector<Row> q(std::string_view sql, const Params& params = {});
std::optional<Row> q1(std::string_view sql, const Params& params = {});
std::optional<std::int64_t> ex(std::string_view sql, const Params& params = {});

// Runs body with every q/ex of this thread on one connection, committed once at the end and rolled back
// when body throws. Write hooks see the statements only after the commit. Nested calls become savepoints.
// On a network client there is no local file: statements go to the main till one by one.
void in_transaction(const std::function<void()>& body);
bool in_transaction_now();

// After a request has been served: when this thread's kept connection was left inside a transaction, roll it
// back and answer true, so that no request can leave the database locked for every other till.
bool roll_back_open_transaction();

// Records the writes it wants inside the transaction that makes them, on the same connection, so the record and
// the change are committed together or not at all (the cloud outbox). `wants` is asked for every write and must
// be cheap; `run` executes the statement and records it, and answers as Connection::execute does. A wanted write
// outside a transaction runs in one of its own.
struct WriteRecorder {
    std::function<bool(std::string_view sql)> wants;
    std::function<std::optional<std::int64_t>(Connection& c, std::string_view sql, const Params& params)> run;
};
void set_write_recorder(std::optional<WriteRecorder> recorder);

// Process-wide, re-entrant: held by sale completion, the float operations and the LAN server's writes.
std::recursive_mutex& db_write_lock();

}  // namespace tarvelo
