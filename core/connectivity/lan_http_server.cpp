#include "connectivity/lan_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "foundation/errors.h"

namespace tarvelo {

using SteadyClock = std::chrono::steady_clock;

namespace {

// A request head longer than this is handed to the library as it is, which refuses it.
constexpr std::size_t HEAD_LIMIT = 16 * 1024;
constexpr std::size_t READ_CHUNK = 16 * 1024;
constexpr int REQUESTS_PER_CONNECTION = 1000;
// After an answer to a request whose body was left unread, what the peer still sends is read and dropped for
// this long, so that closing does not reset the connection before the peer has read the answer.
constexpr std::chrono::seconds DRAIN_TIME{2};

int millis_until(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until the socket can be read or written, or the deadline passes.
bool wait_for(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millis_until(deadline));
        if (n > 0)
            return true;
        if (n == 0 && SteadyClock::now() >= deadline)
            return false;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

std::pair<std::string, int> address_of(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return {text, ntohs(a.sin_port)};
}

bool head_complete(const std::string& in, std::size_t from) {
    const std::string_view rest(in.data() + from, in.size() - from);
    return rest.find("\r\n\r\n") != std::string_view::npos || rest.find("\n\n") != std::string_view::npos;
}

}  // namespace

struct LanHttpServer::Conn {
    int fd = -1;
    std::string in;  // bytes received and not yet read by the library, from `pos`
    std::size_t pos = 0;
    SteadyClock::time_point waiting_since;
    std::optional<SteadyClock::time_point> first_byte;   // of the request now arriving
    std::optional<SteadyClock::time_point> ready_since;  // its head complete, waiting for its address's turn
    std::pair<std::string, int> remote, local;
    int served = 0;
    bool close_after = false;
    bool draining = false;   // answered and shut for writing; what still arrives is dropped
    bool peer_done = false;  // the peer has finished sending; its last request may still be answered

    ~Conn() {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

thread_local bool* t_close_after = nullptr;

// One request's view of its connection for the library: what the poller already received comes first, and every
// wait ends at the request's deadline.
class ConnStream : public httplib::Stream {
public:
    ConnStream(int fd, std::string& in, std::size_t& pos, SteadyClock::time_point read_deadline,
               std::chrono::milliseconds answer_time, const std::pair<std::string, int>& remote,
               const std::pair<std::string, int>& local)
        : m_fd(fd),
          m_in(in),
          m_pos(pos),
          m_read_deadline(read_deadline),
          m_answer_time(answer_time),
          m_remote(remote),
          m_local(local) {}

    bool is_readable() const override { return m_pos < m_in.size() || wait_for(m_fd, POLLIN, m_read_deadline); }
    bool is_writable() const override { return wait_for(m_fd, POLLOUT, write_deadline()); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_pos >= m_in.size()) {
            m_in.clear();
            m_pos = 0;
            for (;;) {
                if (!wait_for(m_fd, POLLIN, m_read_deadline))
                    return -1;
                char chunk[READ_CHUNK];
                const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
                if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
                if (n <= 0)
                    return n;
                m_in.assign(chunk, static_cast<std::size_t>(n));
                break;
            }
        }
        const std::size_t n = std::min(size, m_in.size() - m_pos);
        std::memcpy(ptr, m_in.data() + m_pos, n);
        m_pos += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        const auto deadline = write_deadline();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::send(m_fd, ptr + done, size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
            if (!wait_for(m_fd, POLLOUT, deadline))
                return -1;
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_remote.first;
        port = m_remote.second;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = m_local.first;
        port = m_local.second;
    }
    socket_t socket() const override { return m_fd; }

private:
    // The whole answer has one deadline, set when its first byte goes out: a peer that reads slowly is let go.
    SteadyClock::time_point write_deadline() const {
        if (!m_write_deadline)
            m_write_deadline = SteadyClock::now() + m_answer_time;
        return *m_write_deadline;
    }

    int m_fd;
    std::string& m_in;
    std::size_t& m_pos;
    SteadyClock::time_point m_read_deadline;
    std::chrono::milliseconds m_answer_time;
    mutable std::optional<SteadyClock::time_point> m_write_deadline;
    const std::pair<std::string, int>& m_remote;
    const std::pair<std::string, int>& m_local;
};

}  // namespace

LanHttpServer::LanHttpServer() : LanHttpServer(Limits{}) {}

LanHttpServer::LanHttpServer(Limits limits) : m_limits(limits) {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw UserError(std::string("Could not start the till server: ") + std::strerror(errno));
}

LanHttpServer::~LanHttpServer() {
    if (m_pool)
        m_pool->shutdown();
    if (m_listen >= 0)
        ::close(m_listen);
    for (int fd : m_wake)
        if (fd >= 0)
            ::close(fd);
}

int LanHttpServer::listen_exclusively(const std::string& host, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        throw UserError("Could not listen on " + host + ": not an IPv4 address.");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw UserError(std::string("Could not listen on port ") + std::to_string(port) + ": " + std::strerror(errno));
    // Reusing the address lets a restarted main till listen at once; the port itself is never shared
    // (no SO_REUSEPORT), so a second main till cannot quietly take half of the requests.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EADDRINUSE)
            throw UserError("Port " + std::to_string(port) +
                            " is already in use on this computer: another main till (or another program) is "
                            "listening on it. Close that one, or choose another port.");
        throw UserError("Could not listen on port " + std::to_string(port) + ": " + std::strerror(err));
    }
    // A shop's tills connecting at once all wait their turn rather than being turned away.
    if (::listen(fd, SOMAXCONN) != 0) {
        const int err = errno;
        ::close(fd);
        throw UserError("Could not listen on port " + std::to_string(port) + ": " + std::strerror(err));
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    m_listen = fd;
    return ntohs(bound.sin_port);
}

void LanHttpServer::close_after_answer() {
    if (t_close_after)
        *t_close_after = true;
}

void LanHttpServer::wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);  // a full pipe is already a wake-up
}

void LanHttpServer::halt() {
    m_stopping = true;
    wake();
}

void LanHttpServer::accept_all(std::vector<ConnPtr>& waiting) {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;  // nothing more to accept now, or out of descriptors until some close
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // answers are small: send them at once
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        c->waiting_since = SteadyClock::now();
        c->remote = address_of(peer);
        sockaddr_in me{};
        len = sizeof me;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len);
        c->local = address_of(me);
        if (waiting.size() >= m_limits.waiting) {
            auto oldest = std::min_element(waiting.begin(), waiting.end(), [](const ConnPtr& a, const ConnPtr& b) {
                return a->waiting_since < b->waiting_since;
            });
            waiting.erase(oldest);
        }
        waiting.push_back(std::move(c));
    }
}

bool LanHttpServer::receive(Conn& c) {
    if (c.draining) {
        for (;;) {
            char chunk[READ_CHUNK];
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    if (c.pos > 0) {
        c.in.erase(0, c.pos);
        c.pos = 0;
    }
    while (c.in.size() < HEAD_LIMIT) {
        char chunk[READ_CHUNK];
        const ssize_t n = ::recv(c.fd, chunk, std::min(sizeof chunk, HEAD_LIMIT - c.in.size()), 0);
        if (n > 0) {
            if (!c.first_byte)
                c.first_byte = SteadyClock::now();
            c.in.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0)
            return false;
        c.peer_done = true;  // a peer may send its request and close its side: it still gets its answer
        return c.pos < c.in.size() && head_complete(c.in, c.pos);
    }
    return true;
}

SteadyClock::time_point LanHttpServer::deadline_of(const Conn& c) const {
    if (c.draining)
        return c.waiting_since + DRAIN_TIME;
    if (c.ready_since)  // the wait for a turn is the main till's, not the peer's
        return *c.ready_since + m_limits.idle;
    return c.first_byte ? *c.first_byte + m_limits.request : c.waiting_since + m_limits.idle;
}

bool LanHttpServer::dispatch(ConnPtr& c) {
    const auto now = SteadyClock::now();
    if (!c->ready_since)
        c->ready_since = now;
    {
        // One peer, however many connections it opens, never holds more than its share of the workers.
        std::lock_guard lock(m_mutex);
        int& busy = m_in_flight[c->remote.first];
        if (busy >= static_cast<int>(m_limits.per_address))
            return false;
        ++busy;
    }
    *c->first_byte += now - *c->ready_since;  // the rest of the request gets the time it was made to wait
    c->ready_since.reset();
    m_pool->enqueue([this, conn = std::move(c)] { serve_one(conn); });
    return true;
}

void LanHttpServer::serve_one(const ConnPtr& c) {
    bool connection_closed = false;
    ++c->served;
    {
        ConnStream stream(c->fd, c->in, c->pos, *c->first_byte + m_limits.request, m_limits.answer, c->remote,
                          c->local);
        t_close_after = &c->close_after;
        const bool answered = process_request(stream, c->served >= REQUESTS_PER_CONNECTION, connection_closed, nullptr);
        t_close_after = nullptr;
        if (!answered)
            connection_closed = true;
    }
    const bool keep =
        !m_stopping && (c->close_after || (!connection_closed && !c->peer_done && c->served < REQUESTS_PER_CONNECTION));
    if (keep) {
        if (c->close_after) {
            ::shutdown(c->fd, SHUT_WR);
            c->draining = true;
            c->in.clear();
            c->pos = 0;
        }
        c->first_byte.reset();
        c->waiting_since = SteadyClock::now();
    }
    {
        std::lock_guard lock(m_mutex);
        if (--m_in_flight[c->remote.first] <= 0)
            m_in_flight.erase(c->remote.first);
        if (keep)
            m_returned.push_back(c);
    }
    wake();  // a turn is free, and perhaps a connection is back; otherwise the last holder closes the socket
}

void LanHttpServer::serve() {
    m_pool = std::make_unique<httplib::ThreadPool>(m_limits.workers);
    std::vector<ConnPtr> waiting;
    std::vector<pollfd> fds;
    while (!m_stopping) {
        {
            std::lock_guard lock(m_mutex);
            for (auto& c : m_returned)
                waiting.push_back(std::move(c));
            m_returned.clear();
        }
        const auto now = SteadyClock::now();
        // Bytes of a next request that came with the last one count from now.
        for (auto& c : waiting)
            if (!c->first_byte && c->pos < c->in.size())
                c->first_byte = now;

        auto next = now + std::chrono::seconds(1);
        fds.assign({{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}});
        for (const auto& c : waiting) {
            // A request waiting for its turn has all it needs, and a peer that has finished sends nothing more.
            fds.push_back({c->fd, static_cast<short>(c->ready_since || c->peer_done ? 0 : POLLIN), 0});
            next = std::min(next, deadline_of(*c));
        }
        if (::poll(fds.data(), fds.size(), millis_until(next) + 1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }

        std::vector<ConnPtr> still;
        still.reserve(waiting.size());
        const auto after = SteadyClock::now();
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            ConnPtr& c = waiting[i];
            if (fds[i + 2].revents && !receive(*c))
                continue;
            if (!c->draining && c->pos < c->in.size() &&
                (head_complete(c->in, c->pos) || c->in.size() - c->pos >= HEAD_LIMIT) && dispatch(c))
                continue;
            // A head still arriving past its deadline, a kept connection idle too long, a drain done: let go.
            if (after > deadline_of(*c))
                continue;
            still.push_back(std::move(c));
        }
        waiting = std::move(still);
        if (fds[1].revents)
            accept_all(waiting);
    }
    waiting.clear();
    m_pool->shutdown();
    m_pool.reset();
    std::lock_guard lock(m_mutex);
    m_returned.clear();
}

}  // namespace tarvelo
