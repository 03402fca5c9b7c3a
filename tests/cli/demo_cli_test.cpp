/*
 * Checks that the demo command loads its sample pharmacy only where there is no business data to
 * harm. One test runs it from several empty starting points and expects the same result each time;
 * another gives it databases that already hold data and compares them before and after the
 * refusal. Both loops delete the database file before each case, so that no case inherits rows
 * from the one before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli.h"
#include "foundation/db.h"
#include "foundation/schema.h"
#include "foundation/settings.h"
#include "maintenance/demo.h"
#include "reporting/dayend.h"
#include "run_admin.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using testing::run_admin;

// The table name is pasted into the SQL, so pass only fixed names. COUNT(*) gives one row even for
// an empty table, which is why the result is dereferenced without a check.
std::int64_t count(std::string_view table) {
    return q1("SELECT COUNT(*) AS n FROM " + std::string(table))->integer("n");
}

class DemoCommand : public testing::DbTest {};

TEST_F(DemoCommand, FillsAnEmptyDatabaseWithTheSamplePharmacy) {
    // Each prepare builds a starting state that counts as empty; what names it in the failure
    // trace.
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
    } cases[] = {
        {"no file yet", [](const std::filesystem::path&) {}},
        {"an empty file", [](const std::filesystem::path& db) { std::ofstream(db, std::ios::binary); }},
        {"a set-up shop without products", [](const std::filesystem::path&) { init_db(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a file that is not there is not an error, so the first case passes through here
        // too.
        std::filesystem::remove(m_db);
        c.prepare(m_db);

        const auto r = run_admin({"demo"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Sample pharmacy loaded into " + m_db.string() + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(get_setting("business_type", ""), "Pharmacy");
        EXPECT_EQ(get_setting("company_name", ""), "Demo - Kampala Community Pharmacy");
        EXPECT_EQ(count("products"), 14);
        EXPECT_EQ(count("sales"), 3);
        EXPECT_EQ(count("steward_log"), 2);
        EXPECT_EQ(count("expenses"), 1);
        // The sample sales must leave exactly one customer in debt, which the day-end listing
        // picks up.
        const auto debtors = list_debtors();
        ASSERT_EQ(debtors.size(), 1u);
        EXPECT_EQ(debtors[0].owed, 2000);
    }
}

TEST_F(DemoCommand, RefusesADatabaseWithDataAndChangesNothing) {
    const std::string refusal = "tarvelo-admin: " + std::string(DEMO_HAS_DATA_ERROR) + "\n";
    struct Case {
        const char* what;
        // An ASSERT inside a lambda returns from the lambda only, so a failed preparation is
        // recorded but the loop body still runs on.
        std::function<void()> prepare;
    } cases[] = {
        {"the demo already loaded", [] { ASSERT_EQ(run_admin({"demo"}).code, 0); }},
        {"a real shop with one product",
         [] {
             init_db();
             set_setting("business_type", "Supermarket");
             ex("INSERT INTO products (name) VALUES ('Sugar 1kg')");
         }},
        {"a real shop with one sale",
         [] {
             init_db();
             ex("INSERT INTO sales (sale_ref, total) VALUES ('S20250130-001', 500)");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_db);
        c.prepare();
        // Taken after prepare and before the command, so the same comparisons serve every case,
        // whatever rows it starts with. The audit log is included because a refused attempt must
        // not leave an entry either.
        const auto products = count("products"), sales = count("sales"), audit = count("audit_log");
        const auto trade = get_setting("business_type", ""), name = get_setting("company_name", "");

        const auto r = run_admin({"demo"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refusal);
        EXPECT_EQ(count("products"), products);
        EXPECT_EQ(count("sales"), sales);
        EXPECT_EQ(count("audit_log"), audit);
        EXPECT_EQ(get_setting("business_type", ""), trade);
        EXPECT_EQ(get_setting("company_name", ""), name);
    }
}

TEST_F(DemoCommand, TakesNoArguments) {
    const auto r = run_admin({"demo", "--shop"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarvelo-admin: demo takes no arguments\n");
    // The arguments are checked before any database is created.
    EXPECT_FALSE(std::filesystem::exists(m_db));
    const auto help = run_admin({"demo", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out,
              "Usage: tarvelo-admin demo\nfill an empty database with the sample pharmacy used by the demo shop\n");
}

}  // namespace
}  // namespace tarvelo
