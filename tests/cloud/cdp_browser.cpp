/*
 * Starts headless Chromium as a child process and drives it with JSON messages over two pipes. The
 * constructor opens a page and attaches to it, and the session id it gets back addresses later
 * commands to that page. Each public operation ends in call(), which writes one request and reads
 * until the answer with the same id arrives. Since that reading drops whatever else comes in, one
 * object serves one caller at a time.
 */
#include "cdp_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sodium.h>

#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarvelo::testing {

using Json = nlohmann::json;

CdpBrowser::CdpBrowser(const std::filesystem::path& profile) {
    int to[2], from[2];
    // Close-on-exec keeps the parent's pipe ends out of the browser; a write end left open there
    // would keep end-of-file from reaching a reader.
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the browser");
    m_pid = ::fork();
    if (m_pid == 0) {
        // The browser reads commands on descriptor 3 and answers on 4.
        ::dup2(to[0], 3);
        ::dup2(from[1], 4);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        const std::string data = "--user-data-dir=" + profile.string();
        ::execlp("chromium", "chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--hide-scrollbars", "--remote-debugging-pipe", data.c_str(), "about:blank",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    m_to = to[1];
    m_from = from[0];
    // These two calls go to the browser as a whole, because there is no page session yet.
    const Json target = call("Target.createTarget", {{"url", "about:blank"}}, false);
    // With flatten, page messages travel on this same pipe and are told apart by a top-level
    // sessionId.
    const Json attached =
        call("Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}}, false);
    m_session = attached.at("sessionId").get<std::string>();
    call("Page.enable", Json::object());
    call("Runtime.enable", Json::object());
}

CdpBrowser::~CdpBrowser() {
    if (m_to >= 0) {
        // An exception must not leave a destructor, and a browser that is already gone cannot
        // answer.
        try {
            call("Browser.close", Json::object(), false);
        } catch (...) {
        }
        ::close(m_to);
    }
    if (m_from >= 0)
        ::close(m_from);
    if (m_pid > 0) {
        // Given a few seconds to close by itself, then stopped.
        for (int i = 0; i < 50; ++i) {
            // Fifty rounds of 100 ms allow about 5 seconds; a browser reaped here must not be
            // signalled afterwards.
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

// Sends one command and returns its result, or throws on an error answer, a closed pipe or 60
// seconds without an answer. in_page adds the session id, so it needs a constructor that got as
// far as attaching.
Json CdpBrowser::call(const std::string& method, const Json& params, bool in_page) {
    const int id = ++m_next;
    Json msg{{"id", id}, {"method", method}, {"params", params}};
    if (in_page)
        msg["sessionId"] = m_session;
    std::string text = msg.dump();
    // NUL ends a message. dump() escapes control characters inside strings, so no other NUL can
    // occur in the text.
    text.push_back('\0');
    for (std::size_t done = 0; done < text.size();) {
        // A pipe may take only part of a long message, so writing resumes after the bytes already
        // accepted.
        const ssize_t n = ::write(m_to, text.data() + done, text.size() - done);
        if (n <= 0)
            throw std::runtime_error("the browser closed its pipe");
        done += static_cast<std::size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // Answers and events arrive NUL-terminated; events are not needed here.
        for (auto end = m_pending.find('\0'); end != std::string::npos; end = m_pending.find('\0')) {
            Json answer = Json::parse(m_pending.substr(0, end));
            // A read can end in the middle of a message. With one whole message, its NUL and half
            // of the next pending, the first two are removed and the half waits for more bytes.
            m_pending.erase(0, end + 1);
            // Events carry no id and count as -1, while ids here start at 1. A late answer to a
            // call that timed out is passed over too.
            if (answer.value("id", -1) != id)
                continue;
            if (answer.contains("error"))
                throw std::runtime_error(method + ": " + answer["error"].dump());
            return answer.value("result", Json::object());
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error(method + ": the browser did not answer");
        pollfd p{m_from, POLLIN, 0};
        // Timeout and interruption both return to the top, where the time left is computed again
        // and decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::read(m_from, buf, sizeof buf);
        if (n <= 0)
            throw std::runtime_error(method + ": the browser closed its pipe");
        m_pending.append(buf, static_cast<std::size_t>(n));
    }
}

void CdpBrowser::viewport(int width, int height, bool mobile) {
    // Kept because screenshot() changes the size for its capture and then has to put this one
    // back.
    m_width = width;
    m_height = height;
    m_mobile = mobile;
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}});
}

void CdpBrowser::navigate(const std::string& url) {
    call("Page.navigate", {{"url", url}});
    if (!wait_for("document.readyState === 'complete'"))
        throw std::runtime_error("the page did not load: " + url);
}

// Waits for a promise to settle and returns its value as JSON; an expression that yields undefined
// gives null.
Json CdpBrowser::eval(const std::string& expression) {
    const Json r =
        call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    // A script exception arrives inside a successful answer, so call() does not notice it.
    if (r.contains("exceptionDetails"))
        throw std::runtime_error("script failed: " + r["exceptionDetails"].dump());
    return r.at("result").value("value", Json());
}

bool CdpBrowser::wait_for(const std::string& expression, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The double negation makes the page return a plain boolean, even for an element. The
        // brackets keep an expression such as `a || b` whole under it.
        if (eval("!!(" + expression + ")") == Json(true))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void CdpBrowser::screenshot(const std::filesystem::path& png) {
    const int full = eval("Math.ceil(document.documentElement.scrollHeight)").get<int>();
    // The window is made as tall as the page but never shorter than the viewport: for a height of
    // 800, a page of 2400 is taken at 2400 and one of 500 at 800.
    call("Emulation.setDeviceMetricsOverride",
         {{"width", m_width}, {"height", std::max(full, m_height)}, {"deviceScaleFactor", 1}, {"mobile", m_mobile}});
    const Json shot = call("Page.captureScreenshot", {{"format", "png"}});
    viewport(m_width, m_height, m_mobile);
    const std::string b64 = shot.at("data").get<std::string>();
    // Base64 turns four characters into at most three bytes, so a buffer as long as the text is
    // large enough; len says how much of it was filled.
    std::vector<unsigned char> bytes(b64.size());
    std::size_t len = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("the screenshot was not base64");
    std::ofstream out(png, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(len));
}

}  // namespace tarvelo::testing
