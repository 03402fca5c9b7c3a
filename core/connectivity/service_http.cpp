/*
 * Takes a call to the service from configured address to checked answer. service_url splits the
 * address, client_for builds a client from its origin, and answer_of either returns a JSON object
 * or throws with the text from failure_text. The prefix is not given to the client, so callers
 * must put it in front of the request path.
 */
#include "connectivity/service_http.h"

#include <chrono>
#include <stdexcept>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"

namespace tarvelo {

ServiceUrl service_url(const std::string& server) {
    std::string rest = server;
    std::string scheme = "https";
    if (auto p = rest.find("://"); p != std::string::npos) {
        scheme = rest.substr(0, p);
        rest = rest.substr(p + 3);
    }
    std::string prefix;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        prefix = rest.substr(slash);
        rest = rest.substr(0, slash);
    }
    if (rest.empty() || (scheme != "http" && scheme != "https"))
        throw std::runtime_error("the server address is not a web address");
    return {scheme + "://" + rest, prefix};
}

std::unique_ptr<httplib::Client> client_for(const ServiceUrl& url, double timeout_seconds) {
    auto c = std::make_unique<httplib::Client>(url.origin);
    // Going through microseconds keeps fractions of a second: 1.5 becomes 1500000.
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(timeout_seconds));
    c->set_connection_timeout(timeout);
    c->set_read_timeout(timeout);
    c->set_write_timeout(timeout);
    if (url.origin.starts_with("https://")) {
        const std::string bundle = ca_bundle_path();
        if (!bundle.empty())
            c->set_ca_cert_path(bundle);
        c->enable_server_certificate_verification(true);
    }
    return c;
}

httplib::Headers headers() {
    return {{"User-Agent", std::string(HTTP_UA)}};
}

std::string failure_text(const httplib::Result& res) {
    if (!res)
        return httplib::to_string(res.error());
    return "HTTP " + std::to_string(res->status);
}

nlohmann::ordered_json answer_of(const httplib::Result& res) {
    // Any status but 200 throws, other success codes included, before the body is looked at.
    if (!res || res->status != 200)
        throw std::runtime_error(failure_text(res));
    // An answer nested past any real one is refused unread: writing it out again (a pulled event's body) would
    // run the till out of stack.
    if (nested_too_deep(res->body))
        throw std::runtime_error("unreadable answer");
    nlohmann::ordered_json answer = nlohmann::ordered_json::parse(res->body);
    // Valid JSON such as a list or a bare number is refused too, so callers can look up keys
    // directly.
    if (!answer.is_object())
        throw std::runtime_error("unreadable answer");
    return answer;
}

std::string error_of(const nlohmann::ordered_json& answer, const char* fallback) {
    // An empty or non-text error counts as none.
    if (auto it = answer.find("error"); it != answer.end() && it->is_string() && !it->get<std::string>().empty())
        return it->get<std::string>();
    return fallback;
}

}  // namespace tarvelo
