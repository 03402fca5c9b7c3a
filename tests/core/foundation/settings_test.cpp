/*
 * Checks how settings are stored and how a client till caches them. A plain till reads and writes
 * its own settings table, where values are kept as text. In client mode reads and writes go
 * through two functions which here work on a map standing for the main till. Counting the reads
 * and moving the test clock shows when a value comes from the cache and when it is asked for
 * again.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

class Settings : public testing::DbTest {
protected:
    // Creates just this table and doesn't call init_db(), so no first-run settings are present to
    // get in the way.
    void SetUp() override {
        DbTest::SetUp();
        ex("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
    }
};

TEST_F(Settings, ValuesAreStoredAsTextNumbersInTheirShortestForm) {
    struct Case {
        Value value;
        const char* stored;
    } cases[] = {
        {0.18, "0.18"}, {0.1, "0.1"},   {0.075, "0.075"}, {18.0, "18"}, {0.0, "0"},
        {5, "5"},       {-2.5, "-2.5"}, {"UGX", "UGX"},   {"", ""},     {1e-7, "1e-07"},
    };
    // The same key is written again each time, so every value after the first also tests replacing
    // an existing row. A whole number loses its fraction: 18.0 is stored as "18".
    for (const auto& c : cases) {
        set_setting("k", c.value);
        EXPECT_EQ(q1("SELECT value FROM settings WHERE key = 'k'")->text("value"), c.stored) << c.stored;
        EXPECT_EQ(get_setting("k", "?"), c.stored);
    }
}

TEST_F(Settings, AnAbsentKeyGivesTheDefault) {
    EXPECT_EQ(get_setting("nope"), std::nullopt);
    EXPECT_EQ(get_setting("nope", "fallback"), "fallback");
    set_setting("nope", "here");
    EXPECT_EQ(get_setting("nope", "fallback"), "here");
}

// A client till reads settings from the main till and keeps them for 30 seconds.
class ClientSettings : public Settings {
protected:
    // The functions capture this and use the members below. The first answers reads and looks up
    // the key in parameter 0; the second takes a write, with the key in parameter 0 and the value
    // in parameter 1.
    void SetUp() override {
        Settings::SetUp();
        set_network_mode_source([] { return std::string("client"); });
        set_remote_db(RemoteDb{[this](std::string_view sql, const Params& p) {
                                   // Counted before the check of down, so a failed attempt counts
                                   // as a read too.
                                   ++reads;
                                   if (down)
                                       throw UserError("main till unreachable");
                                   auto it = main_till.find(p.at(0).text());
                                   if (sql.find("FROM settings") == std::string_view::npos || it == main_till.end())
                                       return std::vector<Row>{};
                                   auto cols =
                                       std::make_shared<std::vector<std::string>>(std::vector<std::string>{"value"});
                                   return std::vector<Row>{Row(cols, {Value(it->second)})};
                               },
                               [this](std::string_view, const Params& p) {
                                   main_till[p.at(0).text()] = p.at(1).text();
                                   return std::optional<std::int64_t>();
                               }});
    }
    std::map<std::string, std::string> main_till;
    int reads = 0;
    // Makes reads throw; writes still reach the map.
    bool down = false;
};

TEST_F(ClientSettings, AMissingKeyAskedTwiceWithinTheTtlIsAskedOnce) {
    EXPECT_EQ(get_setting("company_logo", "none"), "none");
    // At 29 seconds the absence itself is still remembered; 2 more make 31, past the limit, and
    // the main till is asked a second time.
    advance_test_clock(std::chrono::seconds(29));
    EXPECT_EQ(get_setting("company_logo", "none"), "none");
    EXPECT_EQ(reads, 1);
    advance_test_clock(std::chrono::seconds(2));
    EXPECT_EQ(get_setting("company_logo", "none"), "none");
    EXPECT_EQ(reads, 2);
}

TEST_F(ClientSettings, AChangeAtTheMainTillShowsWithin30SecondsAndOwnWritesAtOnce) {
    main_till["currency"] = "UGX";
    EXPECT_EQ(get_setting("currency", ""), "UGX");
    main_till["currency"] = "KES";
    advance_test_clock(std::chrono::seconds(10));
    EXPECT_EQ(get_setting("currency", ""), "UGX");
    // 10 + 20 makes exactly 30 seconds, and at that age the value is already read again.
    advance_test_clock(std::chrono::seconds(20));
    EXPECT_EQ(get_setting("currency", ""), "KES");

    set_setting("receipt_width", 48);
    EXPECT_EQ(main_till["receipt_width"], "48");
    // The value just written must come from the cache, without another read from the main till.
    const int before = reads;
    EXPECT_EQ(get_setting("receipt_width", ""), "48");
    EXPECT_EQ(reads, before);
}

// The age of a cached value is measured on the steady clock: someone setting the date back or forward
// neither keeps a stale value alive nor throws a fresh one away.
TEST_F(ClientSettings, SettingTheDateDoesNotChangeHowLongAValueIsKept) {
    for (const char* moment : {"2025-01-30T10:00:00", "2025-02-01T10:00:00"}) {
        // The round before ends with KES in the cache, which would hide the UGX set below.
        clear_settings_cache();
        set_test_clock("2025-01-31T10:00:00");
        main_till["currency"] = "UGX";
        EXPECT_EQ(get_setting("currency", ""), "UGX");
        main_till["currency"] = "KES";
        // Moves the date a day back or a day forward right after the value was cached.
        set_test_clock(moment);
        EXPECT_EQ(get_setting("currency", ""), "UGX") << moment;
        advance_test_clock(std::chrono::seconds(31));
        EXPECT_EQ(get_setting("currency", ""), "KES") << moment;
    }
}

TEST_F(ClientSettings, AFailedReadIsNotCached) {
    down = true;
    EXPECT_THROW(get_setting("currency"), UserError);
    // The clock isn't moved, so a remembered failure would still be in force for the next read.
    down = false;
    main_till["currency"] = "UGX";
    EXPECT_EQ(get_setting("currency", ""), "UGX");
}

}  // namespace
}  // namespace tarvelo
