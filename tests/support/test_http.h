#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

namespace tarvelo::testing {

// Runs a test's stand-in server (already bound to its port) on a thread of its own and returns once it listens:
// stop() does nothing to a server that is not listening yet, so a test that ended quickly would otherwise wait for
// ever on the thread.
inline std::thread serve_in_background(httplib::Server& server) {
    std::thread serving([&server] { server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return serving;
}

}  // namespace tarvelo::testing
