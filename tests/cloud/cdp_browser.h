#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tarvelo::testing {

// Headless Chromium driven over its DevTools pipe: one page, which a test can size, load, script and
// photograph. Throws std::runtime_error when the browser fails or does not answer in time.
class CdpBrowser {
public:
    explicit CdpBrowser(const std::filesystem::path& profile);
    ~CdpBrowser();
    CdpBrowser(const CdpBrowser&) = delete;
    CdpBrowser& operator=(const CdpBrowser&) = delete;

    void viewport(int width, int height, bool mobile);
    void navigate(const std::string& url);
    // Runs a script expression in the page; its value.
    nlohmann::json eval(const std::string& expression);
    // Polls the expression until it is true, up to the deadline; false when it never was.
    bool wait_for(const std::string& expression, std::chrono::seconds limit = std::chrono::seconds(20));
    // The whole page (not only the window) as a PNG file.
    void screenshot(const std::filesystem::path& png);

private:
    nlohmann::json call(const std::string& method, const nlohmann::json& params, bool in_page = true);

    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
    int m_next = 0;
    std::string m_session;
    std::string m_pending;
    int m_width = 1280;
    int m_height = 800;
    bool m_mobile = false;
};

}  // namespace tarvelo::testing
