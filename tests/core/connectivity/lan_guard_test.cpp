// The main till against a faulty or hostile peer: statements it did not write, bodies, long reads, its port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "connectivity/lan.h"
#include "connectivity/remote_ops.h"
#include "core/connectivity/main_till_fixture.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/outside_statements.h"
#include "selling/cart.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

using Clock = std::chrono::steady_clock;

// These texts are compared with the answers in full, so a reworded refusal must be changed here as
// well.
constexpr const char* TX =
    "Refused: another till may not begin, end or roll back transactions; each statement is committed by itself.";
constexpr const char* ATTACH = "Refused: another till may not attach or detach databases.";
constexpr const char* PRAGMA = "Refused: another till may not send PRAGMA statements.";
constexpr const char* STRUCTURE =
    "Refused: another till may not change the database's structure (CREATE, DROP, ALTER, REINDEX, ANALYZE).";
constexpr const char* OWN_TABLES = "Refused: another till may not write to SQLite's own tables.";
constexpr const char* EXTENSIONS = "Refused: another till may not load extensions.";
constexpr const char* ONLY_PLAIN = "Refused: another till may only send SELECT, INSERT, UPDATE and DELETE statements.";
// /q is the reading route and /x the writing one; a write sent to /q gets this answer.
constexpr const char* READ_ONLY = "read-only: use /x";

// Builds the body the main till is expected to send for a refusal. Bodies are compared as text, so
// the order of the two keys matters.
std::string refusal(const char* message) {
    return Json{{"ok", false}, {"error", message}}.dump();
}

// A peer on a bare socket, for what a well-behaved HTTP client never sends.
class RawPeer {
public:
    explicit RawPeer(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawPeer() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return m_connected; }
    // False once the main till has stopped taking what is sent.
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // One call may take only part of the bytes, so the loop goes on from done.
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would end the whole test program.
            const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Everything that arrives until the JSON answer is complete, the connection closes, or the deadline passes.
    std::string answer(std::chrono::seconds within = std::chrono::seconds(20)) {
        std::string got;
        const auto deadline = Clock::now() + within;
        while (Clock::now() < deadline) {
            const auto head = got.find("\r\n\r\n");
            // The connection may stay open after the answer, so waiting for it to close could use
            // up the deadline. The answers read this way are one flat JSON object with no brace
            // inside its texts, so a final brace after the headers marks the end.
            if (head != std::string::npos && got.back() == '}')
                break;
            // Waits in slices of 100 ms, so that the deadline is looked at again while nothing
            // arrives.
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Cuts off the headers and the 4 bytes that end them. If those bytes are absent the input comes
// back whole, so a failed comparison shows what arrived.
std::string body_of(const std::string& answer) {
    const auto head = answer.find("\r\n\r\n");
    return head == std::string::npos ? answer : answer.substr(head + 4);
}

class GuardedMainTill : public testing::MainTill {
protected:
    // Sends the correct token, so that a refusal comes from the rules for statements and not from
    // the token check.
    std::string post_sql(const char* path, const std::string& sql) {
        return post(path, Json{{"token", SECRET}, {"sql", sql}}.dump());
    }
    std::int64_t stocked_product() {
        auto id = *ex("INSERT INTO products (name, selling_price) VALUES ('Panadol', 1000)");
        add_batch(id, 100, "L1", "2027-01-01", 600);
        return id;
    }
    static std::vector<CartLine> cart_of(std::int64_t id) {
        CartLine l;
        l.product_id = id;
        l.product_name = "Panadol";
        l.qty = 1;
        l.unit_price = 1000;
        l.line_total = 1000;
        l.kind = "Product";
        return {l};
    }
};

TEST_F(GuardedMainTill, StatementsFromAnotherTillOnlyReadAndChangeRows) {
    const std::string elsewhere = (m_dir / "elsewhere.db").string();
    const std::string copy = (m_dir / "copy.db").string();
    struct Case {
        const char* path;
        std::string sql;
        const char* error;
    } cases[] = {
        {"/q", "BEGIN", TX},
        {"/q", "BEGIN IMMEDIATE", TX},
        {"/x", "BEGIN EXCLUSIVE", TX},
        {"/x", "COMMIT", TX},
        {"/q", "END", TX},
        {"/x", "ROLLBACK", TX},
        {"/q", "SAVEPOINT s1", TX},
        {"/x", "RELEASE s1", TX},
        {"/x", "ROLLBACK TO s1", TX},
        {"/q", "ATTACH DATABASE '" + elsewhere + "' AS other", ATTACH},
        {"/x", "ATTACH DATABASE '" + elsewhere + "' AS other", ATTACH},
        {"/x", "DETACH other", ATTACH},
        {"/x", "VACUUM", ONLY_PLAIN},
        {"/q", "VACUUM INTO '" + copy + "'", ONLY_PLAIN},
        {"/x", "VACUUM INTO '" + copy + "'", ONLY_PLAIN},
        {"/q", "PRAGMA query_only = ON", PRAGMA},
        {"/x", "PRAGMA query_only = ON", PRAGMA},
        {"/x", "PRAGMA journal_mode = OFF", PRAGMA},
        {"/q", "PRAGMA table_info(sales)", PRAGMA},
        {"/q", "SELECT name FROM pragma_table_info('sales')", PRAGMA},
        {"/q", "CREATE TABLE loot (a)", STRUCTURE},
        {"/x", "CREATE TABLE loot (a)", STRUCTURE},
        {"/x", "CREATE TEMP TABLE loot (a)", STRUCTURE},
        {"/x", "CREATE INDEX loot ON sales (notes)", STRUCTURE},
        {"/x", "CREATE VIEW loot AS SELECT 1", STRUCTURE},
        {"/x", "CREATE TRIGGER loot AFTER INSERT ON sales BEGIN DELETE FROM sales; END", STRUCTURE},
        {"/x", "DROP TABLE sales", STRUCTURE},
        {"/x", "ALTER TABLE sales ADD COLUMN loot TEXT", STRUCTURE},
        {"/x", "ANALYZE", STRUCTURE},
        {"/x", "REINDEX", STRUCTURE},
        {"/x", "DELETE FROM sqlite_sequence", OWN_TABLES},
        {"/q", "SELECT load_extension('/tmp/loot.so')", EXTENSIONS},
        {"/q", "INSERT INTO expenses (category) VALUES ('Rent')", READ_ONLY},
        {"/q", "INSERT INTO expenses (category) VALUES ('Rent') RETURNING id", READ_ONLY},
        {"/q", "UPDATE settings SET value = 'x'", READ_ONLY},
        {"/q", "REPLACE INTO settings (key, value) VALUES ('currency', 'XXX')", READ_ONLY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(post_sql(c.path, c.sql), refusal(c.error)) << c.path << " " << c.sql;

    // Checks the effect as well as the answer, since a statement could be refused in words and
    // still have run. Neither ATTACH nor VACUUM INTO may have created its file.
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(q1("SELECT value FROM settings WHERE key = 'currency'")->text("value"), "UGX");
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM expenses")->integer("n"), 0);
    // sqlite_master lists tables, indexes, views and triggers alike, so one query by name covers
    // the permanent ones the cases tried to add.
    EXPECT_FALSE(q1("SELECT name FROM sqlite_master WHERE name = 'loot'"));
    EXPECT_TRUE(q1("SELECT name FROM sqlite_master WHERE name = 'sales'"));
}

TEST_F(GuardedMainTill, PlainReadsAndWritesStillRun) {
    // The cases run in order on one database and build on each other: 'Fuel' gets id 2, is changed
    // and then deleted, so the first SELECT finds just 'Rent' with the 150 that REPLACE wrote.
    // lastrowid is filled when a row is inserted; UPDATE, DELETE and an INSERT that ends in its DO
    // UPDATE branch answer null. That is why the first receipt_width statement returns an id and
    // the second, with the key now present, does not.
    struct Case {
        const char* path;
        const char* sql;
        const char* answer;
    } cases[] = {
        {"/x", "INSERT INTO expenses (category, total) VALUES ('Rent', 100)", R"({"ok":true,"lastrowid":1})"},
        {"/x", "REPLACE INTO expenses (id, category, total) VALUES (1, 'Rent', 150)", R"({"ok":true,"lastrowid":1})"},
        {"/x",
         "INSERT INTO settings (key, value) VALUES ('receipt_width', '48') "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         R"({"ok":true,"lastrowid":14})"},
        {"/x",
         "INSERT INTO settings (key, value) VALUES ('receipt_width', '42') "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         R"({"ok":true,"lastrowid":null})"},
        {"/x", "INSERT INTO expenses (category, total) SELECT 'Fuel', 20", R"({"ok":true,"lastrowid":2})"},
        {"/x", "UPDATE expenses SET total = total + 1 WHERE category = 'Fuel'", R"({"ok":true,"lastrowid":null})"},
        {"/x", "DELETE FROM expenses WHERE category = 'Fuel'", R"({"ok":true,"lastrowid":null})"},
        {"/q", "SELECT category, total FROM expenses", R"({"ok":true,"rows":[{"category":"Rent","total":150.0}]})"},
        {"/q", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) SELECT SUM(i) AS s FROM n",
         R"({"ok":true,"rows":[{"s":6}]})"},
        {"/q", "SELECT value FROM settings WHERE key = 'receipt_width'", R"({"ok":true,"rows":[{"value":"42"}]})"},
        {"/q", "SELECT SUM(value) AS s FROM json_each('[1, 2, 3]')", R"({"ok":true,"rows":[{"s":6}]})"},
        {"/q", "SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'sales'", R"({"ok":true,"rows":[{"n":1}]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(post_sql(c.path, c.sql), c.answer) << c.path << " " << c.sql;
}

// Each of these once stopped every till from selling, or answered writes that were never stored.
TEST_F(GuardedMainTill, NoStatementFromATillLeavesTheDatabaseLockedOrWritesUnstored) {
    const auto product = stocked_product();
    // One kept connection, as a till has: each request after the first comes in on it.
    auto till = raw();
    auto send = [&](const char* path, const std::string& sql) {
        auto res = till.Post(path, Json{{"token", SECRET}, {"sql", sql}}.dump(), "application/json");
        return res ? res->body : std::string("no answer");
    };
    // Each refused statement is followed by an ordinary one on the same connection: had the
    // refusal left a transaction open or a setting changed, it would show there.
    EXPECT_EQ(send("/q", "BEGIN"), refusal(TX));
    EXPECT_EQ(send("/q", "SELECT COUNT(*) AS n FROM sales"), R"({"ok":true,"rows":[{"n":0}]})");
    EXPECT_EQ(send("/x", "BEGIN"), refusal(TX));
    EXPECT_EQ(send("/x", "INSERT INTO expenses (category) VALUES ('a')"), R"({"ok":true,"lastrowid":1})");
    EXPECT_EQ(send("/x", "INSERT INTO expenses (category) VALUES ('b')"), R"({"ok":true,"lastrowid":2})");
    // With query_only on, SQLite refuses writes on that database connection, so the insert that
    // follows shows the setting did not take hold.
    EXPECT_EQ(send("/x", "PRAGMA query_only = ON"), refusal(PRAGMA));
    EXPECT_EQ(send("/x", "INSERT INTO expenses (category) VALUES ('c')"), R"({"ok":true,"lastrowid":3})");

    // Seen from the main till's own screen: the writes are stored and a sale goes through.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM expenses")->integer("n"), 3);
    EXPECT_NO_THROW(complete_sale(cart_of(product), "Walk-in", "Cash", 1000, "Jane"));
}

// Whatever runs a request, no transaction survives it: the request is answered as failed and nothing of it stays.
TEST_F(GuardedMainTill, ARequestThatLeavesATransactionOpenIsRolledBackAndFails) {
    const auto product = stocked_product();
    // The operation ends normally and returns true, so no exception gives the main till a reason
    // to undo it; the open transaction has to be noticed after the handler returns.
    register_remote_op("leave_open", [](const nlohmann::json&) {
        ex("BEGIN");
        ex("INSERT INTO expenses (category) VALUES ('never')");
        q("SELECT COUNT(*) AS n FROM sales");
        return nlohmann::json(true);
    });
    EXPECT_EQ(post("/call", R"({"token":"shop-secret","fn":"leave_open"})"),
              refusal("The main till rolled back a transaction that this request left open; nothing of it was "
                      "stored."));
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM expenses")->integer("n"), 0);
    EXPECT_NO_THROW(complete_sale(cart_of(product), "Walk-in", "Cash", 1000, "Jane"));
}

// Holds SQLite's read lock on the file while it lasts: a writer can take nothing more until it ends.
bool someone_is_reading(const std::filesystem::path& db) {
    sqlite3* c = nullptr;
    sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READWRITE, nullptr);
    // Outside WAL mode, BEGIN EXCLUSIVE fails with SQLITE_BUSY while another connection reads the
    // file. No busy timeout is set on this connection, so the answer comes at once. A writer would
    // give the same result, so the helper suits moments when the read is the only other activity.
    const int rc = sqlite3_exec(c, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    // The lock was obtained, so nobody was reading. It is given back at once, or the probe itself
    // would hold up the read it is waiting for.
    if (rc == SQLITE_OK)
        sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(c);
    return rc == SQLITE_BUSY;
}

TEST_F(GuardedMainTill, ALongReadIsStoppedAndSalesGoOnMeanwhile) {
    const auto product = stocked_product();
    // Long enough to outlast any sale's wait for the file many times over; it reads a table all along.
    const std::string endless =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000000) "
        "SELECT COUNT(*) AS c FROM n, taxes WHERE taxes.id = 1";
    // launch::async forces a thread of its own; with the default policy the request might not
    // start until get() is called.
    auto report = std::async(std::launch::async, [&] { return post_sql("/q", endless); });
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!someone_is_reading(m_db) && Clock::now() < deadline) {
    }
    // The loop also ends when its time is up, so this tells a read in progress from a deadline
    // that passed.
    ASSERT_TRUE(someone_is_reading(m_db)) << "the long read never started";

    // The error is kept as text instead of ending the test, so that its wording appears in the
    // failure and the stopped read is still checked below.
    std::string sale_error;
    try {
        complete_sale(cart_of(product), "Walk-in", "Cash", 1000, "Jane");
    } catch (const std::exception& e) {
        sale_error = e.what();
    }
    EXPECT_EQ(sale_error, "");
    // get() waits for the request to end. The read would go through 200,000,000 rows, so it is the
    // time limit that cuts it short.
    EXPECT_EQ(report.get(),
              refusal("Stopped: the statement ran longer than 3 seconds on the main till. Ask for less at a time."));
}

TEST_F(GuardedMainTill, AnAnswerTooLargeToSendIsRefusedInWords) {
    // 200,000 rows with a pad of 100 digits come to at least 20,000,000 bytes, over the limit of
    // 16 MiB (16,777,216).
    const std::string huge =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
        "SELECT i, printf('%0100d', i) AS pad FROM n";
    EXPECT_EQ(post_sql("/q", huge),
              refusal("Stopped: the answer is larger than 16 MiB. Ask for fewer rows at a time."));
    // A large answer within the limit still comes whole.
    const std::string large =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "SELECT i, printf('%0100d', i) AS pad FROM n";
    // 20,000 rows of roughly 120 bytes make about 2.4 MB, well within the limit.
    auto answer = Json::parse(post_sql("/q", large));
    ASSERT_EQ(answer["ok"], true) << answer.dump().substr(0, 200);
    EXPECT_EQ(answer["rows"].size(), 20000u);
}

// Inside a scope of outside statements only the statements themselves are checked: a transaction around them
// and the write hooks are this program's own.
class OutsideStatementScope : public testing::InitDbTest {};

TEST_F(OutsideStatementScope, GuardsOnlyTheStatementsItSurrounds) {
    // The transaction begins before the scope is entered and ends after the lambda has left it, so
    // its own BEGIN and COMMIT do not meet the rules.
    in_transaction([] {
        ScopedOutsideStatements outside(OutsideStatements::Write);
        EXPECT_EQ(ex("INSERT INTO expenses (category) VALUES ('inside')"), 1);
        // The refusal is caught inside the lambda, so in_transaction ends normally and the insert
        // made before it is stored.
        try {
            ex("SAVEPOINT mine");
            ADD_FAILURE() << "a savepoint from outside ran";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), TX);
        }
    });
    EXPECT_EQ(q1("SELECT category FROM expenses")->text("category"), "inside");
    {
        ScopedOutsideStatements outside(OutsideStatements::Read);
        EXPECT_THROW(ex("DELETE FROM expenses"), UserError);
    }
    EXPECT_EQ(ex("DELETE FROM expenses"), std::nullopt);  // the rules end with the scope
    EXPECT_FALSE(q1("SELECT 1 AS n FROM expenses"));
}

// The till keeps its own statements prepared; the same text sent by another till must still meet the rules, which
// are applied only as a statement is prepared.
TEST_F(OutsideStatementScope, AStatementTheTillKeepsPreparedIsCheckedAgainWhenAnotherTillSendsIt) {
    ex("INSERT INTO expenses (category) VALUES ('kept')");
    struct Case {
        const char* sql;
        Params params;
        const char* error;
        // A SAVEPOINT outside a transaction would open one and leave it open, while VACUUM cannot
        // run inside one.
        bool in_transaction;  // as the till itself runs it
    } cases[] = {
        {"DELETE FROM expenses WHERE category = ?", {"nothing"}, READ_ONLY, false},
        {"UPDATE settings SET value = ? WHERE key = ?", {"UGX", "currency"}, READ_ONLY, false},
        {"PRAGMA query_only", {}, PRAGMA, false},
        {"SAVEPOINT mine", {}, TX, true},
        // The authorizer never hears of this one: only the check after a fresh prepare refuses it.
        {"VACUUM", {}, ONLY_PLAIN, false},
    };
    for (const auto& c : cases) {
        for (int twice = 0; twice < 2; ++twice) {  // run by the till itself: kept prepared
            if (c.in_transaction)
                in_transaction([&] { q(c.sql, c.params); });
            else
                q(c.sql, c.params);
        }
        // Entered after the till's own runs and left at the end of each turn of the loop, so the
        // next case again starts without rules.
        ScopedOutsideStatements outside(OutsideStatements::Read);
        try {
            // The text is the same to the letter, so a lookup by text alone would find the kept
            // statement and skip the check.
            q(c.sql, c.params);
            ADD_FAILURE() << "ran from another till: " << c.sql;
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.sql;
        }
    }
    // And what another till may run still runs, while the till's own statements keep running unguarded after it.
    {
        ScopedOutsideStatements outside(OutsideStatements::Read);
        EXPECT_EQ(q1("SELECT category FROM expenses")->text("category"), "kept");
    }
    EXPECT_EQ(ex("DELETE FROM expenses WHERE category = ?", {"kept"}), std::nullopt);
    EXPECT_FALSE(q1("SELECT 1 AS n FROM expenses"));
}

TEST_F(GuardedMainTill, ABodyOverTheLimitIsRefusedHoweverItIsSent) {
    // A valid request, padded past the limit and sent in chunks, which announce no length up front.
    const std::string pad(MAX_REQUEST_BYTES, 'x');
    // The padding alone is as long as the limit, so the JSON around it takes the body past it.
    const std::string body = R"({"token":"shop-secret","pad":")" + pad + R"("})";
    RawPeer peer(m_port);
    ASSERT_TRUE(peer.connected());
    peer.send(
        "POST /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: "
        "chunked\r\n\r\n");
    for (std::size_t at = 0; at < body.size(); at += 65536) {
        const std::string piece = body.substr(at, 65536);
        char size[32];
        // A chunk is its length in hexadecimal, a line break, the data and another line break; a
        // full piece of 65,536 bytes is announced as 10000.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        // The main till may stop reading once the limit is passed. That ends the sending, not the
        // test, since the answer is still to be read.
        if (!peer.send(size + piece + "\r\n"))
            break;
    }
    peer.send("0\r\n\r\n");
    const std::string answer = peer.answer();
    // The refusal travels with status 200; that the request failed is told by ok in the JSON.
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer.substr(0, 300);
    EXPECT_EQ(body_of(answer), refusal("bad request: larger than 8 MiB"));

    // Just under the limit, chunked, is served.
    const std::string fits = R"({"token":"shop-secret","pad":")" + std::string(1024, 'x') + R"("})";
    RawPeer small(m_port);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", fits.size());
    small.send(
        "POST /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n" +
        std::string(size) + fits + "\r\n0\r\n\r\n");
    EXPECT_EQ(body_of(small.answer()), R"({"ok":true,"name":"My Business"})");
}

TEST_F(GuardedMainTill, JsonNestedTooDeeplyIsRefusedBeforeItIsRead) {
    auto nested = [](int levels) {
        return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
    };
    // The limit counts the enclosing object too: 63 + 1 = 64 is served, 64 + 1 = 65 is refused. At
    // 100,000 levels a parser that calls itself for each level could run out of stack, so the
    // depth has to be measured first. In the last case the escaped quote does not end the text;
    // taking it for the end would count the two brackets after it.
    struct Case {
        const char* path;
        std::string body;
        std::string answer;
    } cases[] = {
        // 1 level for the request object, 63 inside it: 64 in all.
        {"/ping", R"({"token":"shop-secret","pad":)" + nested(63) + "}", R"({"ok":true,"name":"My Business"})"},
        {"/ping", R"({"token":"shop-secret","pad":)" + nested(64) + "}",
         refusal("bad request: nested deeper than 64 levels")},
        {"/q", R"({"token":"shop-secret","sql":"SELECT ?","params":[)" + nested(100000) + "]}",
         refusal("bad request: nested deeper than 64 levels")},
        {"/call", R"({"token":"shop-secret","fn":"complete_sale","args":)" + nested(100000) + "}",
         refusal("bad request: nested deeper than 64 levels")},
        // Brackets inside a text are text.
        {"/ping", R"({"token":"shop-secret","pad":")" + nested(1000) + R"(\"]]"})",
         R"({"ok":true,"name":"My Business"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(post(c.path, c.body), c.answer) << c.path << " " << c.body.substr(0, 80);
}

TEST_F(GuardedMainTill, ASecondMainTillOnTheSamePortIsRefusedInWords) {
    // Another program on a port, listening the way the HTTP library listens: address and port reuse both on.
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    // With port reuse set on both sockets, Linux can let a second bind succeed, so a failing bind
    // cannot be relied on to report the clash.
    const int yes = 1;
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in addr{};
    // sin_port stays 0, so the system picks a free port; getsockname reads it back for taken.
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(other, 5), 0);
    socklen_t len = sizeof addr;
    ::getsockname(other, reinterpret_cast<sockaddr*>(&addr), &len);
    const int taken = ntohs(addr.sin_port);

    // The fixture's own server is stopped first, so that running_server() below speaks for the
    // refused start alone.
    stop_server();
    try {
        start_server_at("127.0.0.1", taken);
        ADD_FAILURE() << "a second server started on port " << taken;
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Port " + std::to_string(taken) +
                      " is already in use on this computer: another main till (or another program) is listening on "
                      "it. Close that one, or choose another port.");
    }
    EXPECT_FALSE(running_server());
    ::close(other);
    // Once the port is free again the main till takes it.
    EXPECT_EQ(start_server_at("127.0.0.1", taken).port, taken);
}

}  // namespace
}  // namespace tarvelo
