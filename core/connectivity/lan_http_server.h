#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvelo {

// The main till's HTTP server. The library reads, routes and answers each request; this class owns the sockets.
// Connections that are waiting — idle between requests, or with a request head still arriving — are held by one
// poller thread, never by a worker, and a request must arrive whole, head and body, within its deadline. So a
// peer that trickles bytes or sits on a kept connection cannot take the workers from the tills, and the port is
// never shared with another program.
class LanHttpServer : public httplib::Server {
public:
    struct Limits {
        std::chrono::milliseconds request{5000};  // from a request's first byte to its last
        std::chrono::milliseconds idle{60000};    // a kept connection waiting for its next request
        std::chrono::milliseconds answer{30000};  // writing one answer
        std::size_t workers = 32;
        std::size_t per_address = 8;  // requests of one address served at once; the rest wait their turn
        std::size_t waiting = 256;    // connections held while waiting; beyond it the longest-waiting one goes
    };

    LanHttpServer();
    explicit LanHttpServer(Limits limits);
    ~LanHttpServer() override;
    LanHttpServer(const LanHttpServer&) = delete;
    LanHttpServer& operator=(const LanHttpServer&) = delete;

    // Listens on an IPv4 address without sharing the port; port 0 lets the system pick. Returns the port, or
    // throws UserError saying why (another main till already on the port, above all).
    int listen_exclusively(const std::string& host, int port);
    // Serves until halt(), on the calling thread; every worker has finished when it returns.
    void serve();
    void halt();

    // For a request handler: close the connection after this answer (its body was not read to the end).
    static void close_after_answer();

private:
    struct Conn;
    using ConnPtr = std::shared_ptr<Conn>;

    void accept_all(std::vector<ConnPtr>& waiting);
    // Reads what arrived; false when the connection is broken, or the peer has gone with nothing to answer.
    bool receive(Conn& c);
    std::chrono::steady_clock::time_point deadline_of(const Conn& c) const;
    // Hands a request whose head has arrived to a worker, when its address has a turn free.
    bool dispatch(ConnPtr& c);
    void serve_one(const ConnPtr& c);
    void wake();

    Limits m_limits;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<httplib::ThreadPool> m_pool;
    std::mutex m_mutex;
    std::vector<ConnPtr> m_returned;         // kept connections handed back by the workers
    std::map<std::string, int> m_in_flight;  // requests being served, by the peer's address
};

}  // namespace tarvelo
