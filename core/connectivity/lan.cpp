/*
 * Carries JSON requests between a client till and the main till over HTTP, and holds both ends of
 * the exchange. On the client side, _rpc gives a write its request id and sends it through the one
 * shared RpcClient, whose call turns the outcome into an answer or an exception. On the main till,
 * start_server_at runs an HTTP server on its own thread; handle checks the password and dispatches
 * by path, and once runs a write under the database write lock. The request id joins the two ends:
 * a retry with a remembered id gets the first answer back. A failed call starts a hold during
 * which later calls fail at once.
 */
#include "connectivity/lan.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <thread>

#include "connectivity/lan_http_server.h"
#include "connectivity/main_till_link.h"
#include "connectivity/net_config.h"
#include "connectivity/remote_ops.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/outside_statements.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/text.h"

namespace tarvelo {
namespace {

// Invalid UTF-8 is written as the replacement character; with the default handler one badly
// encoded text would make the whole dump throw.
std::string dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::chrono::microseconds micros(double seconds) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

// Sixteen random bytes give 32 hex characters. Failing is better than a weaker source: a repeated
// id would be answered with the remembered result of another request.
std::string new_request_id() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no randomness for a request id");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High half first: the byte 0x3A becomes "3" and then "a".
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
    }
    return out;
}

namespace {

// Sets up the client without connecting; the connection is made by the first request. The answer
// limit covers both reading and writing.
std::unique_ptr<httplib::Client> open_client(const NetTarget& t, double connect_seconds, double answer_seconds) {
    auto c = std::make_unique<httplib::Client>(t.base_url());
    c->set_connection_timeout(micros(connect_seconds));
    c->set_read_timeout(micros(answer_seconds));
    c->set_write_timeout(micros(answer_seconds));
    c->set_keep_alive(true);
    // A request goes out as headers and body in two writes; without this the body waits for the server's delayed
    // acknowledgement (about 40 ms a call).
    c->set_tcp_nodelay(true);
    if (t.https) {
        // With no bundle found, the library's own default store applies; verification is switched
        // on either way.
        const std::string bundle = ca_bundle_path();
        if (!bundle.empty())
            c->set_ca_cert_path(bundle);
        c->enable_server_certificate_verification(true);
    }
    return c;
}

httplib::Headers request_headers() {
    return {{"User-Agent", std::string(HTTP_UA)}};
}

}  // namespace

// --- targets and TLS ------------------------------------------------------------------------------------

std::string NetTarget::base_url() const {
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;  // an IPv6 literal
    // Without the brackets the colons of an IPv6 address would run into the one before the port:
    // "::1" with port 80 has to be written "[::1]:80".
    return (https ? "https://" : "http://") + h + ":" + std::to_string(port);
}

// Splits what a person typed into host, port and scheme. A host of "mainpc//" with port 443 gives
// "mainpc" over TLS; with port 0 it gives "mainpc" on DEFAULT_PORT over plain HTTP.
NetTarget _net_target(std::string_view host, int port) {
    NetTarget t;
    std::string h = trim(host);
    if (h.starts_with("https://")) {
        t.https = true;
        h = h.substr(8);
    } else if (h.starts_with("http://")) {
        h = h.substr(7);
    }
    while (!h.empty() && h.back() == '/')
        h.pop_back();
    t.host = h;
    t.port = port <= 0 ? DEFAULT_PORT : port;
    // Port 443 turns TLS on even when the host was typed with the plain HTTP scheme; on other
    // ports only the https prefix does.
    if (t.port == 443)
        t.https = true;
    return t;
}

// An empty port becomes 0, which the other overload turns into the default. Text that is not a
// number, or is too large for an int, ends in the same UserError.
NetTarget _net_target(std::string_view host, std::string_view port) {
    const std::string p = trim(port);
    int n = 0;
    if (!p.empty()) {
        try {
            std::size_t used = 0;
            n = std::stoi(p, &used);
            // std::stoi stops at the first character it cannot use: "80a" reads as 80 with 2 of 3
            // characters used, and is refused here.
            if (used != p.size())
                throw std::invalid_argument(p);
        } catch (const std::exception&) {
            throw UserError("The port must be a number.");
        }
    }
    return _net_target(host, n);
}

// Searched once, at the first call, and kept for the life of the process, so a bundle added later
// is not noticed. The order of the candidates is their priority: a cacert.pem in app_dir() wins
// over the system's. Empty when none exists.
std::string ca_bundle_path() {
    static const std::string chosen = [] {
        std::error_code ec;
        const std::filesystem::path candidates[] = {
            app_dir() / "cacert.pem",
            std::filesystem::current_path(ec) / "cacert.pem",
            "/etc/ssl/certs/ca-certificates.crt",  // Debian, Ubuntu
            "/etc/pki/tls/certs/ca-bundle.crt",    // Fedora, RHEL
            "/etc/ssl/cert.pem",                   // macOS, Alpine
        };
        for (const auto& c : candidates)
            if (std::filesystem::is_regular_file(c, ec))
                return c.string();
        return std::string();
    }();
    return chosen;
}

// --- client ---------------------------------------------------------------------------------------------

RpcClient::RpcClient(NetTarget target, std::string token) : m_target(std::move(target)), m_token(std::move(token)) {}
RpcClient::~RpcClient() = default;

namespace {
// The id that "/call" requests from this thread carry; empty means that _rpc makes a new one for
// each.
thread_local std::string t_request_id;

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Steady-clock nanoseconds until which calls to the main till fail at once. Read without the connection lock,
// which a hung call holds; the process has one kept connection, so one moment for all.
std::atomic<std::int64_t> g_unreachable_until{0};

// Counted from the moment of failure, so each new failure moves the end of the hold further out. A
// hold of 2 seconds would add 2,000,000,000 nanoseconds.
void hold_off() {
    g_unreachable_until = steady_ns() + static_cast<std::int64_t>(UNREACHABLE_HOLD_SECONDS * 1e9);
}

// The hold ends only by the clock passing it or by reset_rpc_for_tests; a successful call does not
// clear it.
bool holding_off() {
    return steady_ns() < g_unreachable_until.load();
}

}  // namespace

// Saves the id it replaces, so scopes can nest. It must end on the thread that began it, since the
// id is kept per thread. Two "/call" requests inside one scope share the id, and the second would
// get the first one's remembered answer, so a scope should cover a single operation and its
// retries.
ScopedRequestId::ScopedRequestId(std::string rid) : m_previous(std::move(t_request_id)) {
    t_request_id = std::move(rid);
}
ScopedRequestId::~ScopedRequestId() {
    t_request_id = std::move(m_previous);
}

// Sends one request, at most twice, and returns the answer object only when its "ok" is true.
// Calls take turns on the kept connection, because m_lock is held until the answer or the failure.
Json RpcClient::call(std::string_view path, const Json& payload) {
    Json body = payload;
    body["token"] = m_token;
    // A repeat of a write or a call must not run twice: the main till answers a known id from memory.
    const bool writes = path == "/x" || path == "/call";
    std::string rid;
    if (writes) {
        // An id set by _rpc is kept, so the id in a MainTillNoAnswer is the very one the main till
        // saw.
        if (auto it = body.find("rid"); it != body.end() && it->is_string() && !it->get<std::string>().empty())
            rid = it->get<std::string>();
        else
            body["rid"] = rid = new_request_id();
    }
    // Serialised once, before the loop: both attempts carry the same request id, which is what
    // makes sending a write again harmless.
    const std::string text = dump(body);

    // Checked before and after waiting for the connection: a call queued behind one that timed out fails too.
    if (holding_off())
        throw MainTillUnreachable(std::string(MAIN_TILL_UNREACHABLE));
    std::lock_guard lock(m_lock);
    using steady = std::chrono::steady_clock;
    if (holding_off())
        throw MainTillUnreachable(std::string(MAIN_TILL_UNREACHABLE));
    // Stays true once set. If the first attempt lost its answer and the second was refused a
    // connection, the write may still have been stored.
    bool may_have_arrived = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_conn)
            m_conn = open_client(m_target, CONNECT_TIMEOUT_SECONDS, ANSWER_TIMEOUT_SECONDS);
        const auto started = steady::now();
        auto res = m_conn->Post(std::string(path), request_headers(), text, "application/json");
        // Another status, or a body that is not a JSON object, is handled below like a broken
        // connection.
        if (res && res->status == 200) {
            std::optional<Json> answer;
            try {
                answer = Json::parse(res->body);
            } catch (const Json::exception&) {
            }
            if (answer && answer->is_object()) {
                // A refusal is still an answer: it is thrown without dropping the connection,
                // trying again or starting a hold.
                if (answer->value("ok", false) != true) {
                    auto err = answer->find("error");
                    const std::string said =
                        err != answer->end() && err->is_string() ? err->get<std::string>() : "Server error";
                    // This is the exact word handle answers for a wrong password and for a blocked
                    // address; both ends must change together.
                    if (said == "unauthorized")
                        throw NetworkPasswordMismatch(std::string(PASSWORD_DIFFERS));
                    throw UserError(said);
                }
                return *answer;
            }
        }
        // A connection that failed is never reused; the next attempt, or the next call, opens a
        // fresh one.
        m_conn.reset();
        // An answer that came but could not be used counts as Success here, so it sets
        // may_have_arrived: the main till did get the request.
        const auto error = res ? httplib::Error::Success : res.error();
        const bool not_connected = error == httplib::Error::Connection || error == httplib::Error::ConnectionTimeout;
        if (!not_connected)
            may_have_arrived = true;
        // A refused or unanswered connection, or an answer that never came in time, will not come on a second
        // try either; only a quick failure (a kept connection the main till had closed) is worth one more.
        const bool waited = steady::now() - started >= micros(ANSWER_TIMEOUT_SECONDS * 0.8);
        // If the answer limit were 10 seconds, a failure after 8 seconds or more would end the
        // loop, while one after 10 milliseconds would get its second attempt.
        if (not_connected || waited)
            break;
    }
    hold_off();
    // For a write the outcome is unknown, so the exception carries the id with which
    // remembered_answer can ask later. A read changes nothing and is simply reported as
    // unreachable.
    if (writes && may_have_arrived)
        throw MainTillNoAnswer(std::string(NO_ANSWER_MAY_BE_STORED), rid);
    throw MainTillUnreachable(std::string(MAIN_TILL_UNREACHABLE));
}

namespace {
// Guards g_rpc and g_waiter. _rpc holds it only while it copies them, not during the network call,
// so a hung call does not block those who need the mutex.
std::mutex g_rpc_mutex;
// Shared, so a call still running keeps its client alive after reset_rpc_for_tests has dropped it
// here.
std::shared_ptr<RpcClient> g_rpc;
CallWaiter g_waiter;
}  // namespace

// Affects calls that start afterwards; one already under way keeps the waiter it copied. An empty
// waiter makes _rpc call directly on the caller's thread.
void set_call_waiter(CallWaiter waiter) {
    std::lock_guard lock(g_rpc_mutex);
    g_waiter = std::move(waiter);
}

Json _rpc(std::string_view path, const Json& payload) {
    std::shared_ptr<RpcClient> client;
    CallWaiter waiter;
    {
        std::lock_guard lock(g_rpc_mutex);
        if (!g_rpc) {
            // Host, port and password are read when the first call creates the client, and stay
            // with it from then on.
            const NetConfig cfg = net_config();
            g_rpc = std::make_shared<RpcClient>(_net_target(cfg.host, cfg.port), cfg.token);
        }
        client = g_rpc;
        waiter = g_waiter;
    }
    Json body = payload;
    const bool writes = path == "/x" || path == "/call";
    std::string rid;
    if (writes) {
        // The id is chosen here, on the caller's thread, because the waiter may run the call on
        // another one where t_request_id is not set. "/x" takes a new id each time: several
        // statements inside one ScopedRequestId would otherwise all be answered with the result of
        // the first.
        rid = path == "/call" && !t_request_id.empty() ? t_request_id : new_request_id();
        body["rid"] = rid;
    }
    if (!waiter)
        return client->call(path, body);
    // The call owns everything it uses: when the person cancels, it finishes (or times out) on its own.
    auto answer = waiter([client, p = std::string(path), body] { return client->call(p, body); });
    if (answer)
        return std::move(*answer);
    hold_off();  // the call still out holds the connection: what follows fails at once, not after it
    // The request may already have reached the main till when the wait was given up, so a write
    // counts as possibly stored here too.
    if (writes)
        throw MainTillNoAnswer(std::string(NO_ANSWER_MAY_BE_STORED), rid);
    throw MainTillUnreachable("Cancelled before the main till answered.");
}

// Asks what became of a write whose answer was lost. The remembered answer can itself be a
// refusal, so its "ok" must still be checked. The question goes through _rpc and therefore throws
// while the hold from the failed call lasts. No value does not prove that the write never ran: the
// main till keeps a limited number of answers, and only while its server runs.
std::optional<Json> remembered_answer(const std::string& rid) {
    Json answer = _rpc("/seen", {{"rid", rid}});
    if (answer.value("known", false) != true)
        return std::nullopt;
    auto it = answer.find("answer");
    if (it == answer.end() || !it->is_object())
        return std::nullopt;
    return *it;
}

void reset_rpc_for_tests() {
    std::lock_guard lock(g_rpc_mutex);
    g_rpc.reset();
    // A hold left by an earlier test would make the next test's first call fail without being
    // sent.
    g_unreachable_until = 0;
}

namespace {

// A transport failure in a shop owner's words.
std::string failure_words(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection:
            return "nothing answers at that address and port";
        case httplib::Error::ConnectionTimeout:
            return "no connection within the time allowed";
        case httplib::Error::Read:
        case httplib::Error::Write:
            return "it did not answer in time";
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLServerVerification:
            return "its secure certificate was not accepted";
        default:
            return "the connection failed";
    }
}

}  // namespace

// Uses a connection of its own built from the arguments, so settings can be tried without touching
// the shared client, its lock or the hold. Failures come back as false with a message, a port that
// is not a number included.
std::pair<bool, std::string> ping_server(std::string_view host, std::string_view port, std::string_view token,
                                         double timeout_seconds) {
    try {
        const NetTarget t = _net_target(host, port);
        auto client = open_client(t, timeout_seconds, timeout_seconds);
        client->set_keep_alive(false);
        auto res = client->Post("/ping", request_headers(), dump(Json{{"token", token}}), "application/json");
        if (!res)
            throw std::runtime_error(failure_words(res.error()));
        if (res->status != 200)
            throw std::runtime_error("HTTP " + std::to_string(res->status));
        Json answer;
        try {
            answer = Json::parse(res->body);
        } catch (const Json::exception&) {
            throw std::runtime_error("unreadable answer");
        }
        if (!answer.is_object())
            throw std::runtime_error("unreadable answer");
        if (answer.value("ok", false) == true) {
            std::string name;
            if (auto it = answer.find("name"); it != answer.end() && it->is_string())
                name = it->get<std::string>();
            return {true, "Connected to: " + (name.empty() ? std::string("Main till") : name)};
        }
        if (auto it = answer.find("error"); it != answer.end() && it->is_string()) {
            if (*it == "unauthorized")
                return {false, std::string(PASSWORD_DIFFERS_HERE)};
            return {false, it->get<std::string>()};
        }
        // Reached when the answer is an object without a true "ok" and without an error text.
        return {false, "Rejected (wrong network password?)"};
    } catch (const std::exception& e) {
        return {false, "Could not reach " + std::string(host) + ":" + std::string(port) + " (" + e.what() + ")"};
    }
}

// Finds this machine's IPv4 address in two ways: first the one the system would send from, then
// the first one its host name resolves to. With neither, the loopback address is returned, so the
// result is never empty.
std::string lan_ip() {
    // Pointing a datagram socket somewhere sends nothing, but makes the system pick the outgoing address.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(1);
        ::inet_pton(AF_INET, "10.255.255.255", &to.sin_addr);
        sockaddr_in me{};
        socklen_t len = sizeof me;
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len) == 0;
        ::close(fd);
        char buf[INET_ADDRSTRLEN];
        if (ok && ::inet_ntop(AF_INET, &me.sin_addr, buf, sizeof buf) && std::string(buf) != "0.0.0.0")
            return buf;
    }
    char name[256] = {};
    // The last byte is kept out of reach and stays zero, since a name cut short need not come with
    // a terminator.
    if (::gethostname(name, sizeof name - 1) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (::getaddrinfo(name, nullptr, &hints, &found) == 0 && found) {
            char buf[INET_ADDRSTRLEN];
            auto* addr = reinterpret_cast<sockaddr_in*>(found->ai_addr);
            // The text is copied out before freeaddrinfo releases the list that addr points into.
            std::string out = ::inet_ntop(AF_INET, &addr->sin_addr, buf, sizeof buf) ? buf : "";
            ::freeaddrinfo(found);
            if (!out.empty())
                return out;
        }
    }
    return "127.0.0.1";
}

// --- server ---------------------------------------------------------------------------------------------

namespace {

bool same_secret(std::string_view a, std::string_view b) {
    // Compare digests, so neither the contents nor where they first differ shows in the time taken.
    unsigned char da[EVP_MAX_MD_SIZE], db[EVP_MAX_MD_SIZE];
    unsigned int la = 0, lb = 0;
    EVP_Digest(a.data(), a.size(), da, &la, EVP_sha256(), nullptr);
    EVP_Digest(b.data(), b.size(), db, &lb, EVP_sha256(), nullptr);
    // SHA-256 gives 32 bytes whatever the input's length, so a short token and a long one are
    // compared over the same number of bytes.
    return la == lb && CRYPTO_memcmp(da, db, la) == 0;
}

// Remembers the answers to recent writes and calls by request id, so a client's retry is answered, not rerun.
class AnswerMemory {
public:
    std::optional<Json> find(const std::string& rid) const {
        auto it = m_answers.find(rid);
        if (it == m_answers.end())
            return std::nullopt;
        return it->second;
    }
    // Drops the oldest answer when a new one exceeds LIMIT: the 4097th pushes out the first. An id
    // must be remembered only once, which once ensures by looking it up first under the same lock;
    // a second entry in m_order would later erase the answer too early.
    void remember(const std::string& rid, Json answer) {
        m_answers.insert_or_assign(rid, std::move(answer));
        m_order.push_back(rid);
        while (m_order.size() > LIMIT) {
            m_answers.erase(m_order.front());
            m_order.pop_front();
        }
    }

private:
    static constexpr std::size_t LIMIT = 4096;
    std::map<std::string, Json> m_answers;
    std::deque<std::string> m_order;
};

// Counts wrong passwords per address over the last minute.
class WrongPasswords {
public:
    // While an address is at the limit, handle refuses it before comparing and records nothing, so
    // further tries do not prolong the block. It lifts when the oldest wrong password is 60
    // seconds old.
    bool blocked(const std::string& addr) {
        std::lock_guard lock(m_mutex);
        return recent(addr).size() >= static_cast<std::size_t>(MAX_WRONG_PASSWORDS_PER_MINUTE);
    }
    void record(const std::string& addr) {
        std::lock_guard lock(m_mutex);
        recent(addr).push_back(steady_now());
    }

private:
    // Steady time: a till whose date is set back must not shut an address out until the date catches up.
    std::deque<SteadyClock::time_point>& recent(const std::string& addr) {
        // The caller must hold m_mutex, also while it uses the returned reference into the map.
        // Times are appended in order, so trimming can stop at the first one younger than the
        // cutoff.
        auto& times = m_by_addr[addr];
        const auto cutoff = steady_now() - std::chrono::seconds(60);
        while (!times.empty() && times.front() <= cutoff)
            times.pop_front();
        return times;
    }
    std::mutex m_mutex;
    std::map<std::string, std::deque<SteadyClock::time_point>> m_by_addr;
};

// Everything one running server owns. The handlers and the thread keep a plain pointer to it, so
// it must outlive them. The password is copied at the start; a changed one takes effect when the
// server is started again.
struct ServerState {
    LanHttpServer http;
    std::thread thread;
    LanServer info;
    std::string password;
    AnswerMemory answers;  // guarded by the database write lock
    WrongPasswords wrong;
};

std::mutex g_server_mutex;
std::unique_ptr<ServerState> g_server;

Json fail(std::string_view message) {
    return Json{{"ok", false}, {"error", message}};
}

// These two texts spell the limits out as numbers and must change together with MAX_REQUEST_BYTES
// and MAX_JSON_DEPTH.
constexpr const char* TOO_LARGE = "bad request: larger than 8 MiB";
constexpr const char* TOO_DEEP = "bad request: nested deeper than 64 levels";

}  // namespace

// Counted on the raw text, before any parse: converting or freeing a value nested a hundred thousand levels deep
// would run the main till out of stack.
bool nested_too_deep(std::string_view body) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : body) {
        if (in_string) {
            // A backslash covers just the one character after it, so an escaped quote does not end
            // the string and a bracket following it still counts as text.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // A depth equal to the limit passes: with 64, the 65th bracket open at once is
            // refused.
            if (++depth > MAX_JSON_DEPTH)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

namespace {

// Missing or null params mean an empty list, while anything else that is not an array is refused.
Params params_of(const Json& request) {
    Params out;
    auto it = request.find("params");
    if (it == request.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw UserError("bad request");
    for (const auto& v : *it)
        out.push_back(Value::from_json(v));
    return out;
}

std::string sql_of(const Json& request) {
    auto it = request.find("sql");
    if (it == request.end() || !it->is_string())
        throw UserError("bad request");
    return it->get<std::string>();
}

// A request must leave no transaction open behind it: one would lock every other till out of the database.
Json settled(Json answer) {
    // The answer is replaced even when it reported success, because what it reported has just been
    // undone.
    if (roll_back_open_transaction())
        return fail("The main till rolled back a transaction that this request left open; nothing of it was stored.");
    return answer;
}

// Runs a write or a call once per request id; a peer that sends none is served every time.
Json once(ServerState& s, const Json& request, const std::function<Json()>& run) {
    // Held from the lookup until the answer is remembered. A retry that arrives while the first
    // request still runs waits here and then finds the answer; with a shorter lock both could run.
    std::lock_guard lock(db_write_lock());
    std::string rid;
    if (auto it = request.find("rid"); it != request.end() && it->is_string())
        rid = it->get<std::string>();
    if (!rid.empty())
        if (auto known = s.answers.find(rid))
            return *known;
    Json answer;
    try {
        answer = run();
    } catch (const std::exception& e) {
        // A failure is remembered like a success, so a retry with the same id gets the same
        // refusal and is not run again.
        answer = fail(e.what());
    }
    // Settled before it is remembered, so that a retry also learns of a rollback.
    answer = settled(std::move(answer));
    if (!rid.empty())
        s.answers.remember(rid, answer);
    return answer;
}

// Turns one request body into one answer. The checks run in order: shape of the body, demo mode,
// password set, address blocked, password right; only then does the path decide. An empty body
// counts as an empty object and so fails for want of a token.
Json handle(ServerState& s, const std::string& path, const std::string& body, const std::string& addr) {
    Json request = Json::object();
    if (!body.empty()) {
        if (nested_too_deep(body))
            return fail(TOO_DEEP);
        try {
            request = Json::parse(body);
        } catch (const Json::exception&) {
            return fail("bad request");
        }
        if (!request.is_object())
            return fail("bad request");
    }
    if (till_in_demo())
        return fail("Main till is in demo mode - try again later");
    // Must come before the comparison: a missing token is read as empty text and would match an
    // empty password.
    if (s.password.empty())
        return fail("Set a network password on the Main till first");

    // The right password is refused as well while the address is blocked, with the same word as a
    // wrong one.
    if (s.wrong.blocked(addr))
        return fail("unauthorized");
    std::string token;
    if (auto it = request.find("token"); it != request.end() && it->is_string())
        token = it->get<std::string>();
    if (!same_secret(token, s.password)) {
        s.wrong.record(addr);
        return fail("unauthorized");
    }

    try {
        if (path == "/ping") {
            auto name = q1("SELECT value FROM settings WHERE key = ?", {"company_name"});
            return Json{{"ok", true}, {"name", name ? name->text("value") : std::string("Main till")}};
        }
        if (path == "/seen") {
            std::string rid;
            if (auto it = request.find("rid"); it != request.end() && it->is_string())
                rid = it->get<std::string>();
            // A request with this id still running holds the lock: its answer is waited for, not missed.
            std::lock_guard lock(db_write_lock());
            // once never remembers an empty id, so a request without one is reported as unknown.
            auto known = rid.empty() ? std::nullopt : s.answers.find(rid);
            return Json{{"ok", true}, {"known", known.has_value()}, {"answer", known ? *known : Json(nullptr)}};
        }
        if (path == "/q") {
            const std::string sql = sql_of(request);
            const Params params = params_of(request);
            std::vector<Row> found;
            {
                // Reads only: a write sent here would bypass the write lock and the repeat guard.
                ScopedOutsideStatements outside(OutsideStatements::Read);
                found = q(sql, params);
            }
            Json rows = Json::array();
            for (const auto& r : found)
                rows.push_back(r.to_json());
            return Json{{"ok", true}, {"rows", std::move(rows)}};
        }
        if (path == "/x") {
            const std::string sql = sql_of(request);
            const Params params = params_of(request);
            return once(s, request, [&] {
                // Created inside the function that once runs, so it applies under the write lock
                // and only around this statement; a repeated id is answered without reaching it.
                ScopedOutsideStatements outside(OutsideStatements::Write);
                auto id = ex(sql, params);
                return Json{{"ok", true}, {"lastrowid", id ? Json(*id) : Json(nullptr)}};
            });
        }
        if (path == "/call") {
            std::string fn;
            if (auto it = request.find("fn"); it != request.end() && it->is_string())
                fn = it->get<std::string>();
            // Only operations that find_remote_op returns can be run by name; a missing "fn" is
            // looked up as empty text.
            const RemoteOp* op = find_remote_op(fn);
            if (!op)
                return fail("not allowed");
            nlohmann::json args = nlohmann::json::array();
            if (auto it = request.find("args"); it != request.end() && !it->is_null()) {
                if (!it->is_array())
                    return fail("bad request");
                args = nlohmann::json(*it);
            }
            return once(s, request, [&] { return Json{{"ok", true}, {"result", Json((*op)(args))}}; });
        }
        return fail("unknown path");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

// Failures go out with status 200 as well: RpcClient::call reads the error text only from a 200
// answer and takes another status for a broken connection.
void answer_json(httplib::Response& res, const Json& answer) {
    res.status = 200;
    res.set_content(dump(answer), "application/json");
}

}  // namespace

// If a server is already running, its host and port are returned and the arguments are ignored.
LanServer start_server_at(const std::string& host, int port) {
    std::lock_guard lock(g_server_mutex);
    if (g_server)
        return g_server->info;

    auto s = std::make_unique<ServerState>();
    s->password = net_config().token;
    // Stays valid after the unique_ptr moves into g_server, since only the pointer moves and not
    // the object.
    ServerState* state = s.get();
    s->http.set_payload_max_length(MAX_REQUEST_BYTES);
    // Answers go out as headers and body in two writes too: sent at once, not after the client's delayed ACK.
    s->http.set_tcp_nodelay(true);
    s->http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "POST") {
            res.status = 501;
            res.set_content(dump(fail("only POST is served")), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Runs before the body is read: an announced body over the limit is refused without reading it.
        const std::string length = req.get_header_value("Content-Length");
        unsigned long long announced = 0;
        // from_chars stops at the first character that is no digit: "12x" reads as 12 but ends
        // before the "x", so the length counts as unreadable. A request without the header passes
        // here and is measured while it is read.
        const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), announced);
        const bool readable = ec == std::errc() && end == length.data() + length.size();
        if (!length.empty() && (!readable || announced > MAX_REQUEST_BYTES)) {
            answer_json(res, fail(TOO_LARGE));
            // The refused body was never read; on a kept connection its bytes would be taken for
            // the start of the next request.
            LanHttpServer::close_after_answer();
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The body is read here, in pieces, whether it comes with a length or chunked: it is never held beyond the
    // limit.
    s->http.Post(".*",
                 [state](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                     std::string body;
                     bool too_large = false;
                     const bool whole = reader([&](const char* data, std::size_t n) {
                         // Tested before appending, so a body of exactly the limit is accepted and
                         // one byte more stops the reading.
                         if (body.size() + n > MAX_REQUEST_BYTES) {
                             too_large = true;
                             return false;
                         }
                         body.append(data, n);
                         return true;
                     });
                     if (!whole) {
                         LanHttpServer::close_after_answer();
                         answer_json(res, fail(too_large ? TOO_LARGE : "bad request: the body did not arrive whole"));
                         return;
                     }
                     ScopedLocalExecution local;
                     // Settled here as well, because answers that do not go through once, such as
                     // those to "/q", have not been checked for an open transaction.
                     answer_json(res, settled(handle(*state, req.path, body, req.remote_addr)));
                 });
    s->http.Post(".*", [state](const httplib::Request& req, httplib::Response& res) {
        ScopedLocalExecution local;
        answer_json(res, settled(handle(*state, req.path, req.body, req.remote_addr)));
    });
    // Whatever the library refuses before a handler runs (a malformed request) is answered in the protocol's own
    // form.
    s->http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // The pre-routing handler has already given a 501 its own body, which is left as it is.
        if (res.status == 501)
            return httplib::Server::HandlerResponse::Unhandled;
        answer_json(res, fail("bad request"));
        LanHttpServer::close_after_answer();
        return httplib::Server::HandlerResponse::Handled;
    }));

    // Listening starts before the thread does, so the port is already taken when this function
    // returns, and the bound port can be reported.
    const int bound = s->http.listen_exclusively(host, port);
    s->info = LanServer{host, bound};
    s->thread = std::thread([state] { state->http.serve(); });
    g_server = std::move(s);
    return g_server->info;
}

LanServer start_server(std::optional<int> port) {
    int p = port.value_or(0);
    if (p <= 0)
        p = net_config().port;
    if (p <= 0)
        p = DEFAULT_PORT;
    return start_server_at("0.0.0.0", p);
}

void stop_server() {
    std::unique_ptr<ServerState> s;
    {
        std::lock_guard lock(g_server_mutex);
        // Taken out under the mutex but stopped outside it, so running_server does not wait for
        // the thread to finish and already reports no server.
        s = std::move(g_server);
    }
    if (!s)
        return;
    // Halting must come before the join, which waits for serve to return. The state is freed at
    // the end of this function, after the thread that uses it has ended.
    s->http.halt();
    if (s->thread.joinable())
        s->thread.join();
}

std::optional<LanServer> running_server() {
    std::lock_guard lock(g_server_mutex);
    if (!g_server)
        return std::nullopt;
    return g_server->info;
}

}  // namespace tarvelo
