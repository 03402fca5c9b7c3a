#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::cloud {

struct PgError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One statement parameter: text, or raw bytes for a bytea column; nullopt is SQL NULL.
struct PgParam {
    std::optional<std::string> value;
    bool binary = false;
    PgParam(std::nullopt_t) {}
    PgParam(std::string v, bool raw = false) : value(std::move(v)), binary(raw) {}
    PgParam(const char* v) : value(v) {}
    PgParam(long long v) : value(std::to_string(v)) {}
    PgParam(int v) : value(std::to_string(v)) {}
    PgParam(double v);
};

// The rows of one statement, read by row and column number.
struct PgRows {
    std::shared_ptr<PGresult> result;
    int size() const { return PQntuples(result.get()); }
    bool empty() const { return size() == 0; }
    bool null(int row, int col) const { return PQgetisnull(result.get(), row, col) != 0; }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(result.get(), row, col),
                           static_cast<std::size_t>(PQgetlength(result.get(), row, col)));
    }
    long long integer(int row, int col) const { return null(row, col) ? 0 : std::stoll(text(row, col)); }
    double number(int row, int col) const { return null(row, col) ? 0.0 : std::stod(text(row, col)); }
    long long affected() const;
};

// One connection to the service's database. Every statement takes its values as $1, $2… parameters, never
// in its text.
class PgConn {
public:
    explicit PgConn(const std::string& conninfo);
    ~PgConn();
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;

    PgRows exec(const std::string& sql, const std::vector<PgParam>& params = {}, bool binary_result = false);
    bool healthy() const;

    // Runs body inside one transaction: committed when it returns, rolled back when it throws.
    template <class F>
    auto transaction(F&& body) {
        exec("BEGIN");
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                exec("COMMIT");
            } else {
                auto out = body();
                exec("COMMIT");
                return out;
            }
        } catch (...) {
            PQclear(PQexec(m_conn, "ROLLBACK"));
            throw;
        }
    }

private:
    PGconn* m_conn = nullptr;
};

}  // namespace tarvelo::cloud
