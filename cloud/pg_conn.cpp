/*
 * Wraps libpq so that failures in connecting or in exec become PgError and results free
 * themselves. Statements go through PgConn::exec, which turns PgParam values into the arrays libpq
 * expects and returns PgRows sharing ownership of the result.
 */
#include "pg_conn.h"

#include <charconv>
#include <cstdlib>

namespace tarvelo::cloud {

PgParam::PgParam(double v) {
    char buf[64];
    // Gives the shortest text that reads back as the same double, whatever the locale: 0.1 becomes
    // "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    value = ec == std::errc() ? std::string(buf, end) : std::string("0");
}

long long PgRows::affected() const {
    const char* n = PQcmdTuples(result.get());
    // libpq gives an empty text for statements that have no row count; that reads as 0.
    return n && *n ? std::atoll(n) : 0;
}

PgConn::PgConn(const std::string& conninfo) {
    m_conn = PQconnectdb(conninfo.c_str());
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the message along with the connection.
        std::string why = m_conn ? PQerrorMessage(m_conn) : "out of memory";
        if (m_conn)
            PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError("could not connect to the database: " + why);
    }
    PQclear(PQexec(m_conn, "SET client_min_messages = warning"));
}

PgConn::~PgConn() {
    if (m_conn)
        PQfinish(m_conn);
}

bool PgConn::healthy() const {
    // A connection inside an open or failed transaction is not idle, so it counts as unhealthy.
    return m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

PgRows PgConn::exec(const std::string& sql, const std::vector<PgParam>& params, bool binary_result) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    values.reserve(params.size());
    for (const auto& p : params) {
        // These pointers lead into params, which must stay unchanged until the call returns; a
        // null pointer sends SQL NULL.
        values.push_back(p.value ? p.value->data() : nullptr);
        lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
        formats.push_back(p.binary ? 1 : 0);
    }
    // Without parameters the text may hold several statements (the table definitions).
    PGresult* r = params.empty() && !binary_result
                      ? PQexec(m_conn, sql.c_str())
                      : PQexecParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                     lengths.data(), formats.data(), binary_result ? 1 : 0);
    // Takes ownership before the status check, so the throw below frees the result too.
    PgRows rows{std::shared_ptr<PGresult>(r, PQclear)};
    const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw PgError(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn));
    return rows;
}

}  // namespace tarvelo::cloud
