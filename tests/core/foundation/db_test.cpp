/*
 * Checks the database layer: reads and writes on a thread's kept connection, transactions, the
 * hooks that follow a write, and the forwarding of statements from a client till. The Db fixture
 * gives each test a file with an items table; ClientTill then switches the mode to client and
 * records what would go to the main till. q and q1 read rows, ex runs one statement and answers
 * the new id for an insert, and in_transaction groups statements, holding their hooks back until
 * the outer commit. Where only committed data may count, the tests read through connect() or from
 * another thread.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using ::testing::ElementsAre;

class Db : public testing::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ex("CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, qty REAL, note TEXT)");
    }
};

TEST_F(Db, QueriesReturnRowsReadByNameAndNothingWhenEmpty) {
    EXPECT_TRUE(q("SELECT * FROM items").empty());
    EXPECT_FALSE(q1("SELECT * FROM items").has_value());

    EXPECT_EQ(ex("INSERT INTO items (name, qty) VALUES (?, ?)", {"Panadol", 12.5}), 1);
    EXPECT_EQ(ex("INSERT INTO items (name, qty, note) VALUES (?, ?, ?)", {"ORS", 3, "x"}), 2);
    // An UPDATE has no new id to answer, so the result is empty, unlike the inserts above. It also
    // raises 12.5 to 13.5, read below under the alias amount.
    EXPECT_EQ(ex("UPDATE items SET qty = qty + 1"), std::nullopt);

    auto rows = q("SELECT name, qty AS amount, note FROM items ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("name"), "Panadol");
    EXPECT_DOUBLE_EQ(rows[0].num("amount"), 13.5);
    EXPECT_TRUE(rows[0]["note"].is_null());
    EXPECT_EQ(rows[0].text("note"), "");
    EXPECT_DOUBLE_EQ(rows[1].num("note", -1), -1);  // text that is no number falls back
    EXPECT_THROW(rows[0]["missing"], std::out_of_range);
}

TEST_F(Db, AFailingStatementReachesTheCallerAndChangesNothing) {
    EXPECT_THROW(q("SELEKT 1"), DbError);
    EXPECT_THROW(ex("INSERT INTO nowhere VALUES (1)"), DbError);
    EXPECT_THROW(ex("INSERT INTO items (name) VALUES (?)", {"a", "b"}), DbError);  // wrong number of values
    // A second statement is never run, so a value pasted into SQL text cannot append one.
    EXPECT_THROW(q("SELECT 1; DROP TABLE items"), DbError);
    EXPECT_NO_THROW(q("SELECT * FROM items"));
}

TEST_F(Db, RowsTravelAsJsonObjectsInColumnOrder) {
    ex("INSERT INTO items (name, qty, note) VALUES (?, ?, NULL)", {"Amoxil 500mg", 2.25});
    Row row = *q1("SELECT id, name, qty, note FROM items");
    const auto json = row.to_json();
    EXPECT_EQ(json.dump(), R"({"id":1,"name":"Amoxil 500mg","qty":2.25,"note":null})");

    // Goes through the dumped text, so a kind of value that JSON cannot tell apart would show
    // here. The id comes back as an integer, and qty as a real because 2.25 is written with a
    // fraction.
    Row back = Row::from_json(nlohmann::ordered_json::parse(json.dump()));
    EXPECT_THAT(back.columns(), ElementsAre("id", "name", "qty", "note"));
    EXPECT_EQ(back.values(), row.values());
    EXPECT_TRUE(back["id"].is_int());
    EXPECT_TRUE(back["qty"].is_real());
}

struct HookCase {
    const char* sql;
    bool hooks;
};

class WriteHooks : public Db, public ::testing::WithParamInterface<HookCase> {};

TEST_P(WriteHooks, RunOnlyForStatementsThatBeginWithAWriteKeyword) {
    std::vector<std::string> calls;
    // Both hooks write into one list, so their order is checked as well: the wake comes first,
    // then the cloud log with the text of the statement unchanged.
    set_dashboard_wake_hook([&] { calls.push_back("wake"); });
    set_cloud_log_hook([&](std::string_view sql, const Params&) { calls.push_back("cloud:" + std::string(sql)); });
    ex(GetParam().sql);
    if (GetParam().hooks)
        EXPECT_THAT(calls, ElementsAre("wake", "cloud:" + std::string(GetParam().sql)));
    else
        EXPECT_TRUE(calls.empty());
}

// The keyword is matched in either case but only at the very first character. A write that starts
// with a line break or an SQL comment calls no hook, so code that relies on the hooks must begin
// its SQL with the keyword.
INSTANTIATE_TEST_SUITE_P(Statements, WriteHooks,
                         ::testing::Values(HookCase{"INSERT INTO items (name) VALUES ('a')", true},
                                           HookCase{"insert into items (name) values ('a')", true},
                                           HookCase{"REPLACE INTO items (id, name) VALUES (1, 'a')", true},
                                           HookCase{"UPDATE items SET qty = 1", true},
                                           HookCase{"DELETE FROM items", true},
                                           HookCase{"\nINSERT INTO items (name) VALUES ('a')", false},
                                           HookCase{"-- x\nINSERT INTO items (name) VALUES ('a')", false},
                                           HookCase{"CREATE TABLE t2 (x)", false}),
                         [](const auto& p) { return "statement" + std::to_string(p.index); });

TEST_F(Db, HookFailuresNeverReachTheCallerAndAFailedWriteRunsNoHook) {
    int cloud = 0;
    // This hook runs first and throws, yet the write still answers its id and the cloud hook is
    // still called.
    set_dashboard_wake_hook([] { throw std::runtime_error("pusher gone"); });
    set_cloud_log_hook([&](std::string_view, const Params&) { ++cloud; });
    EXPECT_EQ(ex("INSERT INTO items (name) VALUES ('a')"), 1);
    EXPECT_EQ(cloud, 1);
    EXPECT_THROW(ex("INSERT INTO nowhere VALUES (1)"), DbError);
    EXPECT_EQ(cloud, 1);
}

TEST_F(Db, ATransactionCommitsOnceAndHooksSeeItOnlyAfterwards) {
    std::vector<std::size_t> rows_seen_by_hook;
    set_cloud_log_hook([&](std::string_view, const Params&) {
        // A fresh connection: only committed rows are visible.
        Connection other = connect();
        rows_seen_by_hook.push_back(other.query("SELECT * FROM items").size());
    });
    // Two writes give two hook calls, and both see 2 rows. A hook run before the commit would find
    // none through its separate connection.
    in_transaction([] {
        ex("INSERT INTO items (name) VALUES ('a')");
        ex("INSERT INTO items (name) VALUES ('b')");
        EXPECT_EQ(q("SELECT * FROM items").size(), 2u);  // the body reads its own writes
    });
    EXPECT_THAT(rows_seen_by_hook, ElementsAre(2u, 2u));
}

TEST_F(Db, ATransactionThatThrowsLeavesNothingAndRunsNoHook) {
    int hooks = 0;
    set_cloud_log_hook([&](std::string_view, const Params&) { ++hooks; });
    // The first insert succeeds on its own and must be undone together with the second; the error
    // passes through in_transaction to the caller.
    EXPECT_THROW(in_transaction([] {
                     ex("INSERT INTO items (name) VALUES ('a')");
                     ex("INSERT INTO nowhere VALUES (1)");
                 }),
                 DbError);
    EXPECT_TRUE(q("SELECT * FROM items").empty());
    EXPECT_EQ(hooks, 0);
    EXPECT_FALSE(in_transaction_now());
    // The file is usable again at once, and the rolled-back row left no trace, not even its id.
    EXPECT_EQ(ex("INSERT INTO items (name) VALUES ('b')"), 1);
}

// SQLite keeps the last insert id per connection, not per table. It is 1 both before and after the
// second insert, so a changed value cannot be the sign that a row was added. It is still 1 after
// the upsert, which added no row and must answer nothing.
TEST_F(Db, InsertsInOneTransactionAnswerTheirIdsEvenWhenTwoTablesShareOne) {
    ex("CREATE TABLE other (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, UNIQUE (name))");
    in_transaction([] {
        EXPECT_EQ(ex("INSERT INTO items (name) VALUES ('a')"), 1);
        EXPECT_EQ(ex("INSERT INTO other (name) VALUES ('a')"), 1);  // the same rowid as the insert before it
        EXPECT_EQ(ex("INSERT INTO other (name) VALUES ('a') ON CONFLICT (name) DO UPDATE SET name = 'b'"),
                  std::nullopt);  // an upsert that only updated
    });
}

TEST_F(Db, ANestedTransactionThatFailsUndoesOnlyItsOwnWrites) {
    std::vector<std::string> hooked;
    set_cloud_log_hook([&](std::string_view, const Params& p) { hooked.push_back(p.at(0).text()); });
    in_transaction([] {
        ex("INSERT INTO items (name) VALUES (?)", {"kept"});
        // The exception is caught inside the outer body, so the outer transaction goes on and
        // commits. The hook call waiting for the undone insert is dropped along with its row.
        try {
            in_transaction([] {
                ex("INSERT INTO items (name) VALUES (?)", {"undone"});
                throw std::runtime_error("stop");
            });
        } catch (const std::runtime_error&) {
        }
    });
    auto rows = q("SELECT name FROM items");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("name"), "kept");
    EXPECT_THAT(hooked, ElementsAre("kept"));
}

TEST_F(Db, OtherThreadsDoNotSeeAnOpenTransaction) {
    in_transaction([] {
        ex("INSERT INTO items (name) VALUES ('a')");
        std::size_t seen = 99;
        std::thread([&] { seen = q("SELECT * FROM items").size(); }).join();
        EXPECT_EQ(seen, 0u);
    });
    EXPECT_EQ(q("SELECT * FROM items").size(), 1u);
}

TEST_F(Db, AFileReplacedUnderTheSameNameIsReadAfresh) {
    ex("INSERT INTO items (name) VALUES ('old file')");
    EXPECT_EQ(q("SELECT * FROM items").size(), 1u);  // the thread's kept connection is open now
    std::filesystem::remove(m_db);
    {
        Connection fresh = connect();
        fresh.execute("CREATE TABLE other (x)");
    }
    // The old file would answer with one row; the error shows that the query reached the new file,
    // which has no items table.
    EXPECT_THROW(q("SELECT * FROM items"), DbError);
    EXPECT_TRUE(q("SELECT * FROM other").empty());
}

// Transactions run on the thread's kept connection; one that starts after the file was replaced must write to the
// new file, not to the old one that only the kept connection still holds open.
TEST_F(Db, ATransactionAfterTheFileWasReplacedWritesToTheNewFile) {
    in_transaction([] { ex("INSERT INTO items (name) VALUES ('old file')"); });
    std::filesystem::remove(m_db);
    {
        Connection fresh = connect();
        fresh.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)");
    }
    in_transaction([] { ex("INSERT INTO items (name) VALUES ('new file')"); });
    // Reads through a new connection, since the kept one would show its own write even if that had
    // gone to the old file.
    Connection check = connect();
    auto rows = check.query("SELECT name FROM items");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("name"), "new file");
}

// Statements are kept prepared by their text: the same text with other values, more texts than are kept, and a
// table changed under a kept statement all give what a freshly prepared statement would.
TEST_F(Db, KeptStatementsAnswerLikeFreshOnes) {
    for (int i = 0; i < 5; ++i)
        ex("INSERT INTO items (name, qty) VALUES (?, ?)", {"n" + std::to_string(i), i});
    // One text with five values: a binding left from the call before would answer with the wrong
    // name.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(q1("SELECT name FROM items WHERE qty = ?", {i})->text("name"), "n" + std::to_string(i));

    // 300 different texts: older ones are let go and prepared again when they come back.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(q1("SELECT " + std::to_string(i) + " AS n, COUNT(*) AS c FROM items")->integer("n"), i);

    EXPECT_EQ(q1("SELECT * FROM items WHERE qty = 1")->values().size(), 4u);
    // The SELECT text is the same before and after, so a kept statement must notice the new column
    // and give 5 values instead of 4.
    ex("ALTER TABLE items ADD COLUMN extra TEXT DEFAULT 'x'");
    const auto row = q1("SELECT * FROM items WHERE qty = 1");
    EXPECT_EQ(row->values().size(), 5u);
    EXPECT_EQ(row->text("extra"), "x");

    // A kept first statement never lets a second one through.
    EXPECT_THROW(q("SELECT name FROM items WHERE qty = ?; DELETE FROM items", {1}), DbError);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM items")->integer("n"), 5);
}

TEST_F(Db, EachThreadWorksOnItsOwnConnection) {
    // Writers on several threads at once: every row arrives, none twice.
    std::vector<std::thread> writers;
    // The values are 0 to 24, 100 to 124, 200 to 224 and 300 to 324, so 100 distinct ones mean
    // that no writer lost a row.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                ex("INSERT INTO items (name, qty) VALUES (?, ?)", {"w", t * 100 + i});
        });
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(q1("SELECT COUNT(DISTINCT qty) AS n FROM items")->integer("n"), 100);
}

TEST_F(Db, TheWriteLockIsReentrantForItsHolder) {
    std::lock_guard outer(db_write_lock());
    std::lock_guard inner(db_write_lock());
    bool other_got_it = true;
    // Tried from another thread because the holder itself would get the lock again.
    std::thread([&] { other_got_it = db_write_lock().try_lock(); }).join();
    EXPECT_FALSE(other_got_it);
}

// A client till has no database of its own: statements go to the main till.
class ClientTill : public Db {
protected:
    // The table must be made before the mode changes: from then on ex hands statements to the
    // remote functions instead of the local file.
    void SetUp() override {
        Db::SetUp();
        set_network_mode_source([] { return std::string("client"); });
        // The fake read answers one row whose n is the number of parameters, so a test can tell
        // that they came along. The fake write answers 41, an id the empty local table would not
        // give.
        set_remote_db(RemoteDb{[this](std::string_view sql, const Params& p) {
                                   sent.emplace_back(sql);
                                   auto cols =
                                       std::make_shared<std::vector<std::string>>(std::vector<std::string>{"n"});
                                   return std::vector<Row>{Row(cols, {Value(static_cast<std::int64_t>(p.size()))})};
                               },
                               [this](std::string_view sql, const Params&) {
                                   sent.emplace_back(sql);
                                   return std::optional<std::int64_t>(41);
                               }});
    }
    std::vector<std::string> sent;
};

TEST_F(ClientTill, SendsStatementsToTheMainTillAndRunsNoLocalHooks) {
    int hooks = 0;
    set_cloud_log_hook([&](std::string_view, const Params&) { ++hooks; });
    EXPECT_TRUE(is_client());
    EXPECT_EQ(q1("SELECT ?, ?", {1, 2})->integer("n"), 2);
    EXPECT_EQ(ex("INSERT INTO items (name) VALUES ('a')"), 41);
    EXPECT_THAT(sent, ElementsAre("SELECT ?, ?", "INSERT INTO items (name) VALUES ('a')"));
    EXPECT_EQ(hooks, 0);
    // The local file was never written.
    set_network_mode_source(nullptr);
    EXPECT_TRUE(q("SELECT * FROM items").empty());
}

TEST_F(ClientTill, ATillInDemoUsesItsOwnFile) {
    // The mode source still says client, yet the variable makes this till neither client nor
    // server.
    testing::ScopedEnv demo("TARVELO_DEMO", "1");
    EXPECT_FALSE(is_client());
    EXPECT_FALSE(is_server());
    ex("INSERT INTO items (name) VALUES ('local')");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(q("SELECT * FROM items").size(), 1u);
}

TEST_F(ClientTill, WithoutALinkToTheMainTillAStatementFailsClearly) {
    // The local file exists and could answer SELECT 1, but a client without a link refuses instead
    // of falling back to it.
    set_remote_db(std::nullopt);
    EXPECT_THROW(q("SELECT 1"), UserError);
}

}  // namespace
}  // namespace tarvelo
