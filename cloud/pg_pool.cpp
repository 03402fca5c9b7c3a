/*
 * Lends out at most m_size connections: acquire takes an idle one or opens another, and the
 * Lease's destructor returns it through give_back, which wakes one waiter.
 */
#include "pg_pool.h"

namespace tarvelo::cloud {

PgPool::PgPool(std::string conninfo, std::size_t size) : m_conninfo(std::move(conninfo)), m_size(size ? size : 1) {}

PgPool::Lease PgPool::acquire() {
    std::unique_lock lock(m_mutex);
    m_free.wait(lock, [&] { return !m_idle.empty() || m_open < m_size; });
    if (!m_idle.empty()) {
        auto conn = std::move(m_idle.back());
        m_idle.pop_back();
        return Lease(*this, std::move(conn));
    }
    // The place is claimed before unlocking, so connecting holds up nobody and the limit still
    // holds. A failed connection gives its place back.
    ++m_open;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<PgConn>(m_conninfo));
    } catch (...) {
        lock.lock();
        --m_open;
        m_free.notify_one();
        throw;
    }
}

void PgPool::give_back(std::unique_ptr<PgConn> conn) {
    std::lock_guard lock(m_mutex);
    if (conn && conn->healthy())
        m_idle.push_back(std::move(conn));
    else
        --m_open;
    m_free.notify_one();
}

}  // namespace tarvelo::cloud
