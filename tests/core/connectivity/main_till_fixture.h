#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "support/test_support.h"

namespace tarvelo::testing {

// A main till with the network password set, listening on a port the system picked.
class MainTill : public InitDbTest {
protected:
    static constexpr const char* SECRET = "shop-secret";

    void SetUp() override {
        InitDbTest::SetUp();
        start(SECRET);
    }
    void start(const std::string& password) {
        stop_server();
        set_net_config("server", "", DEFAULT_PORT, password);
        m_port = start_server_at("127.0.0.1", 0).port;
    }
    httplib::Client raw() {
        httplib::Client c("127.0.0.1", m_port);
        c.set_read_timeout(std::chrono::seconds(10));
        return c;
    }
    // POSTs a body and returns the answer text, checking the protocol's envelope on the way.
    std::string post(const std::string& path, const std::string& body) {
        auto c = raw();
        auto res = c.Post(path, body, "application/json");
        if (!res)
            return "no answer: " + httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << path;
        EXPECT_TRUE(res->has_header("Content-Length")) << path;
        return res->body;
    }
    int m_port = 0;
};

}  // namespace tarvelo::testing
