#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tarvelo {

// The service's base address split for the HTTP client: "scheme://host:port" and any path before "/api".
struct ServiceUrl {
    std::string origin;
    std::string prefix;
};

// Throws when the address is no http or https address.
ServiceUrl service_url(const std::string& server);
// A client with the time-out on connecting, reading and writing, and the certificate check for https.
std::unique_ptr<httplib::Client> client_for(const ServiceUrl& url, double timeout_seconds);
// The User-Agent every call to the service carries.
httplib::Headers headers();
// "HTTP 502" or the transport's failure.
std::string failure_text(const httplib::Result& res);
// The answer's JSON object; throws on a transport failure, an HTTP error status or an unreadable answer.
nlohmann::ordered_json answer_of(const httplib::Result& res);
// The answer's `error` text, or the fallback when it has none.
std::string error_of(const nlohmann::ordered_json& answer, const char* fallback);

}  // namespace tarvelo
