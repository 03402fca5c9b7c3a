/*
 * Runs import-products on CSV files and checks its summary text, exit code and effect on stock.
 * The product template doubles as sample input: importing it once creates its products, and
 * importing it again with --restock exercises the path for names that already exist. Problems
 * found in a file appear both in the summary on standard output and as a single line on standard
 * error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "foundation/db.h"
#include "inventory/product_import.h"
#include "run_admin.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

using testing::run_admin;

class ImportProductsCommand : public testing::DbTest {
protected:
    // Binary mode hands the importer the exact bytes given. The temporary stream closes at the end
    // of its statement, so the file is complete before the path is returned. Each call overwrites
    // the same in.csv.
    std::string csv(const std::string& bytes) {
        const auto p = m_dir / "in.csv";
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
};

TEST_F(ImportProductsCommand, ImportsAndRestocksWithTheWindowsSummary) {
    ASSERT_EQ(run_admin({"init"}).code, 0);
    const std::string t = write_product_csv_template(m_dir / "t.csv").string();

    auto first = run_admin({"import-products", t});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out,
              "Imported 3 new product(s); restocked 0; skipped 0.\n\n2 item(s) imported but need a quick check (open "
              "Inventory to correct):\n\u2022 Haircut - non-standard category\n\u2022 Chicken plate - non-standard "
              "category\n");
    // Products that need a quick check are still imported, so they are neither an error line nor a
    // failing exit code.
    EXPECT_EQ(first.err, "");

    auto again = run_admin({"import-products", "--restock", t});
    EXPECT_EQ(again.code, 0) << again.err;
    // The three template rows are all accounted for: 0 new + 1 restocked + 2 skipped.
    EXPECT_EQ(again.out, "Imported 0 new product(s); restocked 1; skipped 2.\n");
    EXPECT_EQ(q1("SELECT stock_qty FROM products WHERE name = 'Sugar 1kg'")->num("stock_qty"), 100);
}

TEST_F(ImportProductsCommand, ProblemsExitOneWithTheFirstOnStandardError) {
    ASSERT_EQ(run_admin({"init"}).code, 0);
    // The header says product where name is required, so the row below it is not imported.
    auto r = run_admin({"import-products", csv("product,price\nSugar,1\n")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              "Imported 0 new product(s); restocked 0; skipped 0.\n\nProblem: The file has no 'name' column. Use the "
              "template.\n");
    EXPECT_EQ(r.err, "tarvelo-admin: The file has no 'name' column. Use the template.\n");

    const std::string usage = "tarvelo-admin: usage: tarvelo-admin import-products FILE [--restock]\n";
    // No file, two files, and a misspelt flag, which must not be taken for a file name.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"import-products"}, {"import-products", "a.csv", "b.csv"}, {"import-products", "--restok", "a.csv"}}) {
        auto u = run_admin(args);
        EXPECT_EQ(u.code, 1);
        EXPECT_EQ(u.err, usage);
    }
}

TEST_F(ImportProductsCommand, NeedsAnExistingDatabase) {
    // The CSV has the required column, leaving the absent database as the reason for the failure.
    auto r = run_admin({"import-products", csv("name\nA\n")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarvelo-admin: no database at " + m_db.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(m_db));
}

}  // namespace
}  // namespace tarvelo
