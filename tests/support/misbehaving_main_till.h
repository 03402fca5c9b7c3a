#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_http.h"

namespace tarvelo::testing {

// A main till that accepts connections and never answers, as a hung or paused computer does: it takes each
// connection and reads nothing. Counts the connections it took.
class HungMainTill {
public:
    HungMainTill() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_fd, 16), 0);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0 || m_stop)
                    break;
                std::lock_guard lock(m_mutex);
                m_taken.push_back(c);
            }
        });
    }
    ~HungMainTill() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
        for (int c : m_taken)
            ::close(c);
    }
    int connections() {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_taken.size());
    }
    int port = 0;

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<int> m_taken;
    std::thread m_thread;
};

// Sits between a client till and the real main till: hands every request on and receives the answer, but never
// passes the answer back until released, so the client loses it while the main till has done the work.
class AnswerEater {
public:
    explicit AnswerEater(int main_port) {
        m_server.Post(".*", [this, main_port](const httplib::Request& req, httplib::Response& res) {
            httplib::Client main("127.0.0.1", main_port);
            auto answer = main.Post(req.path, req.body, "application/json");
            ++m_delivered;
            std::unique_lock lock(m_mutex);
            m_released.wait_for(lock, std::chrono::seconds(20), [this] { return m_release; });
            if (answer)
                res.set_content(answer->body, "application/json");
        });
        port = m_server.bind_to_any_port("127.0.0.1");  // listening from here: connections wait for the loop
        m_thread = serve_in_background(m_server);
    }
    ~AnswerEater() {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
        m_server.stop();
        m_thread.join();
    }
    int port = 0;
    std::atomic<int> m_delivered{0};

private:
    httplib::Server m_server;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
};

}  // namespace tarvelo::testing
