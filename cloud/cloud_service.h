#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "pg_pool.h"

namespace tarvelo::cloud {

using Json = nlohmann::ordered_json;

struct CloudLimits {
    std::size_t json_bytes = 8 * 1024 * 1024;      // a push, a replication batch, a sign-in
    std::size_t backup_bytes = 512 * 1024 * 1024;  // one shop's whole database
    int backups_kept = 3;                          // per shop, newest first
    int events_per_push = 500;
    int events_per_pull = 500;
    int failures_per_address = 30;  // wrong sign-ins from one address within the window
    int failures_per_account = 10;  // wrong sign-ins to one account within the window
    int registrations_per_address = 20;
    std::chrono::minutes window{15};
    std::chrono::hours owner_session{24 * 30};
};

// The service's requests: the tills' dashboard push, backups, version check and cloud account with its event
// log, and the owner's dashboard page. Every request reads and writes the database; nothing is kept between
// requests in the process.
class CloudService {
public:
    CloudService(PgPool& pool, CloudLimits limits = {});
    // Adds the routes to a server.
    void attach(httplib::Server& http);

    // One JSON request by path; public for the tests of the replication calls.
    Json handle_json(const std::string& path, const std::string& body, const std::string& address);

private:
    Json cloud_register(const Json& req, const std::string& address);
    Json cloud_login(const Json& req, const std::string& address, const char* kind);
    Json cloud_password(const Json& req, const std::string& address);
    Json cloud_logout(const Json& req);
    Json cloud_push(const Json& req);
    Json cloud_pull(const Json& req);
    Json dashboard_push(const Json& req);
    void backup_upload(const httplib::Request& req, const std::string& body, httplib::Response& res);
    void backup_latest(const httplib::Request& req, httplib::Response& res);
    void version(httplib::Response& res);
    void owner_summary(const httplib::Request& req, httplib::Response& res);
    void owner_logout(const httplib::Request& req, httplib::Response& res);

    PgPool& m_pool;
    CloudLimits m_limits;
};

}  // namespace tarvelo::cloud
