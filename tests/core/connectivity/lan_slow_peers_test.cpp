// Peers that trickle, idle or crowd in must not keep the shop's tills from the main till.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connectivity/lan.h"
#include "core/connectivity/main_till_fixture.h"

namespace tarvelo {
namespace {

using Clock = std::chrono::steady_clock;

// A connection to the main till, from another address of this machine when one is given.
int connect_to(int port, const char* from = nullptr) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
        sockaddr_in me{};
        me.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &me.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the main till has closed the connection (or reset it).
bool closed_by_server(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Runs `step` every 300 ms on a thread of its own until `step` returns false or the trickler goes out of scope.
class Trickler {
public:
    explicit Trickler(std::function<bool()> step)
        : m_thread([this, step = std::move(step)] {
              for (;;) {
                  if (!step())
                      return;
                  std::unique_lock lock(m_m);
                  if (m_stopped.wait_for(lock, std::chrono::milliseconds(300), [&] { return m_stop; }))
                      return;
              }
          }) {}
    ~Trickler() { stop(); }
    // Once this returns the step runs no more, so the sockets it writes to may be closed.
    void stop() {
        {
            std::lock_guard lock(m_m);
            m_stop = true;
        }
        m_stopped.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    Trickler(const Trickler&) = delete;
    Trickler& operator=(const Trickler&) = delete;

private:
    std::mutex m_m;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;  // last: it starts once the members it waits on exist
};

class SlowPeers : public testing::MainTill {
protected:
    // The shop's eight tills, each answered within its connection test's own time limit.
    void expect_eight_tills_served() {
        for (int till = 0; till < 8; ++till)
            EXPECT_EQ(ping_server("127.0.0.1", std::to_string(m_port), SECRET, 4),
                      std::make_pair(true, std::string("Connected to: My Business")))
                << "till " << till;
    }
};

TEST_F(SlowPeers, TricklingPeersNeitherStopTheTillsNorStayForever) {
    constexpr int PEERS = 40;
    std::vector<int> peers;
    for (int i = 0; i < PEERS; ++i) {
        const int fd = connect_to(m_port);
        ASSERT_GE(fd, 0);
        peers.push_back(fd);
    }
    // Each peer sends a request head one byte at a time, never finishing it, and needs no password for that.
    const std::string head =
        "POST /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nX-Pad: "
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    std::vector<bool> cut(PEERS, false);
    std::size_t at = 0;
    Trickler trickle([&] {
        if (at >= head.size())
            return false;
        for (int i = 0; i < PEERS; ++i)
            if (!cut[static_cast<std::size_t>(i)] &&
                ::send(peers[static_cast<std::size_t>(i)], &head[at], 1, MSG_NOSIGNAL) != 1)
                cut[static_cast<std::size_t>(i)] = true;
        ++at;
        return true;
    });

    // Meanwhile the tills are served as usual.
    expect_eight_tills_served();

    // And no trickling peer is kept past its request's deadline, though it never stops sending.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int closed = 0;
    std::vector<bool> seen(PEERS, false);
    while (closed < PEERS && Clock::now() < deadline) {
        std::vector<pollfd> open;
        for (int i = 0; i < PEERS; ++i)
            if (!seen[static_cast<std::size_t>(i)])
                open.push_back({peers[static_cast<std::size_t>(i)], POLLIN, 0});
        ::poll(open.data(), open.size(), 200);
        for (int i = 0; i < PEERS; ++i)
            if (!seen[static_cast<std::size_t>(i)] && closed_by_server(peers[static_cast<std::size_t>(i)])) {
                seen[static_cast<std::size_t>(i)] = true;
                ++closed;
            }
    }
    EXPECT_EQ(closed, PEERS);
    trickle.stop();
    for (int fd : peers)
        ::close(fd);
}

TEST_F(SlowPeers, APeerTricklingItsBodiesHoldsNoMoreThanItsShareOfTheWorkers) {
    // Forty connections from one address, each with a whole head and then a body a byte at a time.
    constexpr int PEERS = 40;
    std::vector<int> peers;
    for (int i = 0; i < PEERS; ++i) {
        const int fd = connect_to(m_port, "127.0.0.2");
        ASSERT_GE(fd, 0) << "no second loopback address";
        const std::string head =
            "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: 1000\r\n\r\n{";
        ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        peers.push_back(fd);
    }
    {
        Trickler trickle([&] {
            for (int fd : peers)
                ::send(fd, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            return true;
        });
        // The shop's tills, at their own addresses, are served meanwhile.
        expect_eight_tills_served();
    }
    for (int fd : peers)
        ::close(fd);
}

TEST_F(SlowPeers, APeerThatClosesItsSideAfterItsRequestStillGetsItsAnswer) {
    const int fd = connect_to(m_port);
    ASSERT_GE(fd, 0);
    const std::string body = R"({"token":"shop-secret"})";
    const std::string request = "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    EXPECT_TRUE(answer.ends_with(R"({"ok":true,"name":"My Business"})")) << answer;
}

TEST_F(SlowPeers, IdleKeptConnectionsHoldNoWorker) {
    // Forty tills ask at once and then keep their connections open, as a till does between sales.
    constexpr int TILLS = 40;
    std::mutex m;
    std::condition_variable changed;
    int answered = 0;
    bool done = false;
    std::vector<std::thread> tills;
    for (int t = 0; t < TILLS; ++t)
        tills.emplace_back([&] {
            httplib::Client c("127.0.0.1", m_port);
            c.set_keep_alive(true);
            c.set_read_timeout(std::chrono::seconds(30));
            auto res = c.Post("/ping", R"({"token":"shop-secret"})", "application/json");
            std::unique_lock lock(m);
            answered += res && res->body == R"({"ok":true,"name":"My Business"})" ? 1 : 0;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });  // the connection stays open, idle, until the test ends
        });
    {
        std::unique_lock lock(m);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return answered >= 32; });
    }
    // A till that asks now is answered within the 4 seconds its connection test waits.
    EXPECT_EQ(ping_server("127.0.0.1", std::to_string(m_port), SECRET, 4),
              std::make_pair(true, std::string("Connected to: My Business")));
    {
        std::unique_lock lock(m);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return answered == TILLS; });
        EXPECT_EQ(answered, TILLS);
        done = true;
    }
    changed.notify_all();
    for (auto& t : tills)
        t.join();
}

TEST_F(SlowPeers, ABurstOfTillsConnectingAtOnceIsNotTurnedAway) {
    constexpr int TILLS = 250;
    std::atomic<int> answered{0};
    std::vector<std::string> failures(TILLS);
    std::atomic<bool> go{false};
    std::vector<std::thread> tills;
    for (int t = 0; t < TILLS; ++t)
        tills.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            httplib::Client c("127.0.0.1", m_port);
            c.set_connection_timeout(std::chrono::seconds(30));
            c.set_read_timeout(std::chrono::seconds(30));
            auto res = c.Post("/ping", R"({"token":"shop-secret"})", "application/json");
            if (res && res->body == R"({"ok":true,"name":"My Business"})")
                ++answered;
            else
                failures[static_cast<std::size_t>(t)] = res ? res->body : httplib::to_string(res.error());
        });
    go = true;
    for (auto& t : tills)
        t.join();
    EXPECT_EQ(answered.load(), TILLS);
    for (const auto& f : failures)
        if (!f.empty()) {
            ADD_FAILURE() << "a till was turned away: " << f;
            break;
        }
}

}  // namespace
}  // namespace tarvelo
