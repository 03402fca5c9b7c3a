#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pg_conn.h"

namespace tarvelo::cloud {

// The service's connections to its database, reused between requests. A connection that broke or was left
// inside a transaction is closed instead of reused. Holds no data of its own: every request reads and writes
// the database, so several service processes can share one.
class PgPool {
public:
    PgPool(std::string conninfo, std::size_t size);

    class Lease {
    public:
        Lease(PgPool& pool, std::unique_ptr<PgConn> conn) : m_pool(pool), m_conn(std::move(conn)) {}
        ~Lease() { m_pool.give_back(std::move(m_conn)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PgConn* operator->() { return m_conn.get(); }
        PgConn& operator*() { return *m_conn; }

    private:
        PgPool& m_pool;
        std::unique_ptr<PgConn> m_conn;
    };

    // Waits for a free connection (opening one when fewer than `size` are open).
    Lease acquire();

private:
    void give_back(std::unique_ptr<PgConn> conn);

    std::string m_conninfo;
    std::size_t m_size;
    std::size_t m_open = 0;
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<std::unique_ptr<PgConn>> m_idle;
};

}  // namespace tarvelo::cloud
