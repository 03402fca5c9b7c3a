#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_http.h"

namespace tarvelo::testing {

// An EFRIS integration service on 127.0.0.1 that keeps every request it receives and answers as the test tells
// it, request by request. Like a real one it recognises a repeated invoiceNo and answers its first fiscal number.
class EfrisService {
public:
    enum class Answer {
        Accept,         // ok true with a fiscal number
        ReturnCode00,   // ok false, returnStateInfo.returnCode "00": accepted all the same
        Refuse,         // ok false, returnCode "2122"
        Slow,           // no answer until released (past the till's time-out)
        DropAfterTake,  // takes the invoice, then closes the connection without an answer
        HoldForSecond,  // waits until a second request has arrived (or 5 s), then accepts
        HttpError,      // status 500
        Garbage,        // status 200, no JSON
        DeepAnswer,     // status 200, "ok" true with a fiscal number nested a hundred thousand levels deep
        Trickle,        // an accepting answer sent a byte every 200 ms for 10 s: every read is quick, the whole is not
    };

    struct Received {
        nlohmann::json body;
        std::string user_agent;
        std::string content_type;
        std::string path;
    };

    EfrisService() {
        m_http.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
        m_port = m_http.bind_to_any_port("127.0.0.1");
        m_thread = serve_in_background(m_http);
    }
    ~EfrisService() {
        release();
        m_http.stop();
        m_thread.join();
    }
    EfrisService(const EfrisService&) = delete;
    EfrisService& operator=(const EfrisService&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    // Answers for the next requests in order; after them, `otherwise`.
    void script(std::deque<Answer> answers, Answer otherwise = Answer::Accept) {
        std::lock_guard lock(m_mutex);
        m_script = std::move(answers);
        m_otherwise = otherwise;
    }
    // Lets every Slow request go.
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

    std::vector<Received> received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // invoiceNo of every request received, in order, repeats included.
    std::vector<std::string> invoice_numbers() {
        std::vector<std::string> out;
        for (const auto& r : received())
            out.push_back(r.body["invoice"]["basicInformation"].value("invoiceNo", ""));
        return out;
    }
    // Invoices the service took, with the fiscal number it gave each, and how often one came again.
    std::map<std::string, std::string> fiscalised() {
        std::lock_guard lock(m_mutex);
        return m_fiscal;
    }
    int repeats() {
        std::lock_guard lock(m_mutex);
        return m_repeats;
    }

private:
    std::string take(const std::string& invoice_no) {
        auto it = m_fiscal.find(invoice_no);
        if (it != m_fiscal.end()) {
            ++m_repeats;
            return it->second;
        }
        const std::string fiscal = "FDN-" + std::to_string(1000 + m_fiscal.size());
        m_fiscal[invoice_no] = fiscal;
        return fiscal;
    }

    void serve(const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(m_mutex);
        Received r;
        r.body = nlohmann::json::parse(req.body, nullptr, false);
        r.user_agent = req.get_header_value("User-Agent");
        r.content_type = req.get_header_value("Content-Type");
        r.path = req.path;
        m_received.push_back(r);
        m_cv.notify_all();
        Answer a = m_otherwise;
        if (!m_script.empty()) {
            a = m_script.front();
            m_script.pop_front();
        }
        const std::string invoice_no =
            r.body.is_object() ? r.body["invoice"]["basicInformation"].value("invoiceNo", "") : "";
        switch (a) {
            case Answer::Slow:
                m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_released; });
                res.set_content(R"({"ok": false, "error": "too late"})", "application/json");
                return;
            case Answer::HoldForSecond:
                m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_received.size() >= 2; });
                [[fallthrough]];
            case Answer::Accept: {
                const std::string fiscal = take(invoice_no);
                res.set_content(
                    nlohmann::json{{"ok", true}, {"fiscal_no", fiscal}, {"verification_code", "VC-" + fiscal}}.dump(),
                    "application/json");
                return;
            }
            case Answer::ReturnCode00: {
                const std::string fiscal = take(invoice_no);
                res.set_content(
                    nlohmann::json{{"ok", false},
                                   {"returnStateInfo", {{"returnCode", "00"}, {"returnMessage", "SUCCESS"}}},
                                   {"fiscal_no", fiscal}}
                        .dump(),
                    "application/json");
                return;
            }
            case Answer::Refuse:
                res.set_content(
                    R"({"ok": false, "returnStateInfo": {"returnCode": "2122", "returnMessage": "Invalid buyer"}})",
                    "application/json");
                return;
            case Answer::DropAfterTake:
                take(invoice_no);
                // A body promised and never sent: the connection closes with no answer.
                res.set_content_provider(64, "application/json",
                                         [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                return;
            case Answer::HttpError:
                res.status = 500;
                res.set_content("internal error", "text/plain");
                return;
            case Answer::Garbage:
                res.set_content("<html>maintenance</html>", "text/html");
                return;
            case Answer::Trickle: {
                const std::string fiscal = take(invoice_no);
                res.set_chunked_content_provider(
                    "application/json", [this, fiscal, sent = 0](std::size_t, httplib::DataSink& sink) mutable {
                        std::unique_lock wait(m_mutex);
                        if (m_cv.wait_for(wait, std::chrono::milliseconds(200), [&] { return m_released; }))
                            return false;
                        if (++sent < 50)
                            return sink.write(" ", 1);
                        const std::string last = nlohmann::json{{"ok", true}, {"fiscal_no", fiscal}}.dump();
                        sink.write(last.data(), last.size());
                        sink.done();
                        return true;
                    });
                return;
            }
            case Answer::DeepAnswer:
                res.set_content(
                    R"({"ok": true, "fiscal_no": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
                    "application/json");
                return;
        }
    }

    httplib::Server m_http;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Answer> m_script;
    Answer m_otherwise = Answer::Accept;
    bool m_released = false;
    std::vector<Received> m_received;
    std::map<std::string, std::string> m_fiscal;
    int m_repeats = 0;
};

}  // namespace tarvelo::testing
