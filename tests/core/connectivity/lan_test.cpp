/*
 * Checks the main till's HTTP protocol and the client side that speaks it, with both ends in one
 * process over loopback. Some tests post raw bodies and compare whole answers as text, then look
 * into the same database directly. Those on ClientOfMainTill switch the configuration to client,
 * so that ordinary statements and settings travel to the server. The rest cover how a typed
 * address is parsed, how the configuration file is written and read back, and the machine's own
 * address.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <string>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "core/connectivity/main_till_fixture.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

// Has to match the token written out in the raw JSON bodies below.
constexpr const char* SECRET = "shop-secret";

using testing::MainTill;

// Answers are compared as whole strings, so key order and spacing count. The cases share one
// server and database and run in order: the insert expects row id 1 because nothing was inserted
// before it. Keep the wrong passwords here few, since reaching MAX_WRONG_PASSWORDS_PER_MINUTE
// makes the server refuse the right one too.
TEST_F(MainTill, AnswersEachRequestInTheProtocolsOwnWords) {
    struct Case {
        const char* path;
        std::string body;
        const char* answer;
    } cases[] = {
        {"/ping", R"({"token":"shop-secret"})", R"({"ok":true,"name":"My Business"})"},
        {"/ping", "", R"({"ok":false,"error":"unauthorized"})"},
        {"/ping", "{}", R"({"ok":false,"error":"unauthorized"})"},
        {"/ping", R"({"token":"Shop-secret"})", R"({"ok":false,"error":"unauthorized"})"},
        {"/ping", R"({"token":"shop-secret")", R"({"ok":false,"error":"bad request"})"},
        {"/ping", R"(["shop-secret"])", R"({"ok":false,"error":"bad request"})"},
        {"/elsewhere", R"({"token":"shop-secret"})", R"({"ok":false,"error":"unknown path"})"},
        {"/call", R"({"token":"shop-secret","fn":"system"})", R"({"ok":false,"error":"not allowed"})"},
        {"/q", R"({"token":"shop-secret","sql":"SELECT name, rate FROM taxes WHERE id = ?","params":[6]})",
         R"({"ok":true,"rows":[{"name":"Presumptive Tax","rate":1.5}]})"},
        {"/q", R"({"token":"shop-secret","sql":"SELECT 1 AS n WHERE 0"})", R"({"ok":true,"rows":[]})"},
        {"/q", R"({"token":"shop-secret","sql":"DELETE FROM taxes"})", R"({"ok":false,"error":"read-only: use /x"})"},
        {"/q", R"({"token":"shop-secret","sql":"SELECT 1; DELETE FROM taxes"})",
         R"({"ok":false,"error":"You can only execute one statement at a time."})"},
        {"/q", R"({"token":"shop-secret","sql":"SELEKT"})", R"({"ok":false,"error":"near \"SELEKT\": syntax error"})"},
        {"/x",
         R"J({"token":"shop-secret","sql":"INSERT INTO expenses (category, total) VALUES (?, ?)",)J"
         R"J("params":["Rent",150000]})J",
         R"({"ok":true,"lastrowid":1})"},
        {"/x", R"({"token":"shop-secret","sql":"UPDATE expenses SET total = 1"})", R"({"ok":true,"lastrowid":null})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(post(c.path, c.body), c.answer) << c.path << " " << c.body;
    // All 14 rows are still there, so neither DELETE sent to /q took effect, not even the one
    // behind a SELECT.
    EXPECT_EQ(q("SELECT * FROM taxes").size(), 14u);
}

TEST_F(MainTill, ServesOnlyPost) {
    auto c = raw();
    auto get = c.Get("/ping");
    ASSERT_TRUE(get);
    // A wrong method is refused by HTTP status, unlike the protocol's own errors, which can come
    // with status 200 and "ok":false, as the huge-body test shows.
    EXPECT_EQ(get->status, 501);
    auto put = c.Put("/q", R"({"token":"shop-secret"})", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 501);
}

TEST_F(MainTill, WithoutANetworkPasswordItServesNobody) {
    start("");
    // An empty token equals the empty password, so comparing the two would let this in; the
    // missing password has to be refused as such.
    EXPECT_EQ(post("/ping", R"({"token":""})"),
              R"({"ok":false,"error":"Set a network password on the Main till first"})");
    auto [ok, msg] = ping_server("127.0.0.1", std::to_string(m_port), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, "Set a network password on the Main till first");
}

TEST_F(MainTill, InDemoModeItAsksClientsToWait) {
    testing::ScopedEnv demo("TARVELO_DEMO", "1");
    // The server was started before the variable was set, so the mode has to be looked up while it
    // runs.
    EXPECT_EQ(post("/ping", R"({"token":"shop-secret"})"),
              R"({"ok":false,"error":"Main till is in demo mode - try again later"})");
}

TEST_F(MainTill, TenWrongPasswordsShutAnAddressOutForAMinute) {
    for (int i = 0; i < MAX_WRONG_PASSWORDS_PER_MINUTE; ++i)
        EXPECT_EQ(post("/ping", R"({"token":"guess"})"), R"({"ok":false,"error":"unauthorized"})");
    // The right password gets the same answer as a wrong one while the address is shut out.
    EXPECT_EQ(post("/ping", R"({"token":"shop-secret"})"), R"({"ok":false,"error":"unauthorized"})");
    // 59 seconds in, the address is still shut out; two more make 61, past the minute.
    advance_test_clock(std::chrono::seconds(59));
    EXPECT_EQ(post("/ping", R"({"token":"shop-secret"})"), R"({"ok":false,"error":"unauthorized"})");
    advance_test_clock(std::chrono::seconds(2));
    EXPECT_EQ(post("/ping", R"({"token":"shop-secret"})"), R"({"ok":true,"name":"My Business"})");

    // The minute is real time: a main till whose date is set back a day lets the address in a minute later.
    for (int i = 0; i < MAX_WRONG_PASSWORDS_PER_MINUTE; ++i)
        post("/ping", R"({"token":"guess"})");
    // Measured by the date, the lock-out would now last a day longer. Only elapsed time may count,
    // so 61 seconds are enough.
    set_test_clock("2025-01-30T10:00:00");
    EXPECT_EQ(post("/ping", R"({"token":"shop-secret"})"), R"({"ok":false,"error":"unauthorized"})");
    advance_test_clock(std::chrono::seconds(61));
    EXPECT_EQ(post("/ping", R"({"token":"shop-secret"})"), R"({"ok":true,"name":"My Business"})");
}

TEST_F(MainTill, AHugeBodyIsRefusedBeforeItIsSent) {
    // Announce far more than the limit, send nothing, and expect the answer anyway.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_port));
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The length is 100 MiB against a limit of 8 MiB. The blank line ends the head, so a server
    // that waited for the body would not answer before the deadline.
    const std::string head =
        "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 104857600\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The answer may arrive in pieces, so reading goes on until the JSON's closing brace; the
    // short poll lets the deadline be checked in between.
    while (answer.find("}") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"({"ok":false,"error":"bad request: larger than 8 MiB"})"), std::string::npos) << answer;
}

TEST_F(MainTill, ARepeatedWriteIsAnsweredFromMemoryNotRunTwice) {
    const std::string body =
        R"J({"token":"shop-secret","rid":"r-1","sql":"INSERT INTO expenses (category) VALUES ('Rent')"})J";
    EXPECT_EQ(post("/x", body), R"({"ok":true,"lastrowid":1})");
    // The same rid brings back the stored answer, still row id 1; a second run would have given 2.
    EXPECT_EQ(post("/x", body), R"({"ok":true,"lastrowid":1})");
    EXPECT_EQ(q("SELECT * FROM expenses").size(), 1u);
    // Without an id, each request runs: older peers keep working.
    const std::string bare = R"J({"token":"shop-secret","sql":"INSERT INTO expenses (category) VALUES ('Rent')"})J";
    EXPECT_EQ(post("/x", bare), R"({"ok":true,"lastrowid":2})");
    EXPECT_EQ(post("/x", bare), R"({"ok":true,"lastrowid":3})");
}

TEST_F(MainTill, ConnectionTestSaysWhatHappened) {
    const std::string port = std::to_string(m_port);
    EXPECT_EQ(ping_server("127.0.0.1", port, SECRET), std::make_pair(true, std::string("Connected to: My Business")));
    set_setting("company_name", "Kato Pharmacy");
    EXPECT_EQ(ping_server(" http://127.0.0.1/ ", port, SECRET).second, "Connected to: Kato Pharmacy");
    EXPECT_EQ(ping_server("127.0.0.1", port, "nope"), std::make_pair(false, std::string("unauthorized")));
    // With no company name stored, the answer falls back to "Main till".
    ex("DELETE FROM settings WHERE key = 'company_name'");
    EXPECT_EQ(ping_server("127.0.0.1", port, SECRET).second, "Connected to: Main till");

    stop_server();
    auto [ok, msg] = ping_server("127.0.0.1", port, SECRET, 2);
    EXPECT_FALSE(ok);
    // The reason in the brackets depends on how the connection failed, so just the text around it
    // is checked.
    EXPECT_TRUE(msg.starts_with("Could not reach 127.0.0.1:" + port + " (")) << msg;
    EXPECT_TRUE(msg.ends_with(")")) << msg;
}

// A client till in the same process: its statements and calls travel over loopback to the server above.
class ClientOfMainTill : public MainTill {
protected:
    // The base class goes first because m_port is known once the server is up. The process then
    // plays both parts: the server's handlers must work on the local database although the
    // configuration says client, or requests would be forwarded back to the server.
    void SetUp() override {
        MainTill::SetUp();
        set_net_config("client", "127.0.0.1", m_port, SECRET);
        use_network_config();
    }
};

TEST_F(ClientOfMainTill, StatementsAndSettingsGoToTheMainTill) {
    ASSERT_TRUE(is_client());
    EXPECT_EQ(ex("INSERT INTO expenses (category, total) VALUES (?, ?)", {"Transport", 2500.5}), 1);
    auto row = q1("SELECT category, total FROM expenses");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("category"), "Transport");
    EXPECT_DOUBLE_EQ(row->num("total"), 2500.5);
    EXPECT_EQ(row->columns(), (std::vector<std::string>{"category", "total"}));
    EXPECT_FALSE(q1("SELECT * FROM expenses WHERE id = 99"));
    EXPECT_EQ(get_setting("currency", ""), "UGX");
    set_setting("receipt_width", 48);
    {
        // Reading locally shows that the setting reached the main till's database, where the
        // number 48 is kept as text.
        ScopedLocalExecution local;
        EXPECT_EQ(get_setting("receipt_width", ""), "48");
    }
    try {
        q("SELECT * FROM no_such_table");
        FAIL();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "no such table: no_such_table");
    }
}

TEST_F(ClientOfMainTill, AnOperationsErrorReachesTheClientWordForWord) {
    // This handler throws whatever it is given, so no sale has to exist for the call below.
    register_remote_op(
        "void_sale", [](const nlohmann::json&) -> nlohmann::json { throw UserError("This sale is already voided."); });
    try {
        call_main_till("void_sale", nlohmann::json::array({7, "twice", "moses"}));
        FAIL();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "This sale is already voided.");
    }
    // An operation that returns nothing comes back as JSON null, which compares equal to nullptr.
    EXPECT_EQ(call_main_till("set_setting", nlohmann::json::array({"steward_mode", "watch"})), nullptr);
    ScopedLocalExecution local;
    EXPECT_EQ(get_setting("steward_mode", ""), "watch");
}

TEST_F(ClientOfMainTill, AForwardedCallThatTakesTheWriteLockAgainDoesNotBlock) {
    register_remote_op("relock", [](const nlohmann::json&) {
        // The forwarded call already holds the write lock on this thread, so a lock that could not
        // be taken twice by its owner would hang here.
        std::lock_guard again(db_write_lock());
        return nlohmann::json(42);
    });
    EXPECT_EQ(call_main_till("relock", nlohmann::json::array()), 42);
}

TEST_F(ClientOfMainTill, AfterTheMainTillRestartsTheNextCallReconnects) {
    EXPECT_EQ(get_setting("currency", ""), "UGX");  // opens the kept connection
    stop_server();
    // The configuration is shared, so it turns to server for the restart and back to client
    // afterwards. The same port is asked for again because the client still points to it.
    set_net_config("server", "", DEFAULT_PORT, SECRET);
    ASSERT_EQ(start_server_at("127.0.0.1", m_port).port, m_port);
    set_net_config("client", "127.0.0.1", m_port, SECRET);
    // The kept connection ended with the old server, so the client has to open a new one without
    // troubling the caller. Row id 1 is the first in an empty table.
    EXPECT_EQ(ex("INSERT INTO expenses (category) VALUES ('Fuel')"), 1);
}

TEST_F(ClientOfMainTill, ATillInDemoWorksOnItsOwnFile) {
    testing::ScopedEnv demo("TARVELO_DEMO", "1");
    // The configuration still says client; demo mode overrides it.
    EXPECT_FALSE(is_client());
    EXPECT_EQ(get_setting("company_name", ""), "My Business");  // read locally, the server would refuse
}

TEST_F(ClientOfMainTill, AnUnreachableMainTillFailsClearly) {
    stop_server();
    try {
        q("SELECT 1");
        FAIL();
    } catch (const UserError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Can't reach the Main till (")) << e.what();
    }
}

TEST(NetTarget, FollowsTheAddressAsTyped) {
    struct Case {
        const char* host;
        const char* port;
        NetTarget expected;
    } cases[] = {
        {"192.168.1.20", "8770", {false, "192.168.1.20", 8770}},
        {"https://till.example.com/", "8770", {true, "till.example.com", 8770}},
        {"  http://10.0.0.5//  ", "9000", {false, "10.0.0.5", 9000}},
        {"shop.example.com", "443", {true, "shop.example.com", 443}},
        {"http://shop.example.com", "443", {true, "shop.example.com", 443}},
        {"10.0.0.5", "0", {false, "10.0.0.5", 8770}},
        {"10.0.0.5", "", {false, "10.0.0.5", 8770}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_net_target(c.host, c.port), c.expected) << c.host << ":" << c.port;
    EXPECT_EQ(_net_target("https://h", "8770").base_url(), "https://h:8770");
    EXPECT_THROW(_net_target("h", "80a"), UserError);
}

class NetConfigFile : public testing::DbTest {};

TEST_F(NetConfigFile, IsWrittenWithFourKeysForItsOwnerOnly) {
    const auto path = data_dir() / "network.json";
    EXPECT_EQ(net_config().mode, "standalone");  // no file yet
    EXPECT_EQ(net_config().port, DEFAULT_PORT);
    // Port 0 is written as the default, 8770, and the host is stored as typed, scheme and slash
    // included.
    set_net_config("client", "https://main.example.com/", 0, "s3cret-pass");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves the permission bits without the file type. The file holds the password as
    // plain text, so group and others get no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path);
    // ordered_json keeps the keys in file order, where plain json would sort them and hide how
    // they were written.
    auto j = nlohmann::ordered_json::parse(in);
    EXPECT_EQ(j.dump(), R"({"mode":"client","host":"https://main.example.com/","port":8770,"token":"s3cret-pass"})");

    // Drops the copy in memory, so that the next net_config() has to read the file.
    reset_net_config_for_tests();
    EXPECT_EQ(net_config().token, "s3cret-pass");
    // The temporary stream closes at the end of the statement, so the text is on file before it is
    // read. Unreadable JSON counts as no configuration instead of throwing.
    std::ofstream(path) << "{ not json";
    reset_net_config_for_tests();
    EXPECT_EQ(net_config().mode, "standalone");
    // A port given as a string is accepted, an unknown key is ignored and a missing token reads as
    // empty.
    std::ofstream(path) << R"({"mode":"server","port":"9100","extra":1})";
    reset_net_config_for_tests();
    EXPECT_EQ(net_config().mode, "server");
    EXPECT_EQ(net_config().port, 9100);
    EXPECT_EQ(net_config().token, "");
}

TEST(LanIp, IsADottedAddress) {
    const std::string ip = lan_ip();
    in_addr a{};
    // The address depends on the machine, so just its form is checked: inet_pton returns 1 for a
    // valid dotted IPv4 address.
    EXPECT_EQ(::inet_pton(AF_INET, ip.c_str(), &a), 1) << ip;
}

}  // namespace
}  // namespace tarvelo
