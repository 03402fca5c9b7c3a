/*
 * Runs product imports from CSV file to database and checks both the returned ImportResult and the
 * rows left in products, product_batches, stock_adjustments and suppliers. Most tests write bytes
 * through the fixture, import the file and read the products back by name. The business_type
 * setting has to be in place before the template is written or the import runs, because it decides
 * the template's examples, the default kind and whether opening stock becomes a lot. Tests of
 * failures and progress call the batched form directly, so that a small group size puts commits
 * and callbacks at known rows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "inventory/product_import.h"
#include "inventory/product_import_detail.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;

// Serves both as the expected first line of the template and as the head of test files. Rows built
// on it fill cells by position, so a change of column order here changes what those rows mean.
const std::string HEADER =
    "name,category,unit,cost_price,selling_price,stock_qty,reorder_level,sku,vat,supplier,expiry_date,kind,"
    "commission\r\n";

class ProductImport : public testing::InitDbTest {
protected:
    // Binary mode keeps line ends, byte order marks and invalid bytes as given. The temporary
    // stream closes at the end of its statement, so the file is complete before an import opens
    // it. Calls without a name overwrite the same products.csv, so files that must exist side by
    // side need names of their own.
    fs::path file(const std::string& bytes, const std::string& name = "products.csv") {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // The content follows the business_type in force at the time of the call, not at the time of
    // the import.
    fs::path template_file() { return write_product_csv_template(m_dir / "template.csv"); }

    // A missing product fails the test but gives back an empty Row, so the lookup itself does not
    // dereference an empty optional.
    static Row product(const std::string& name) {
        auto row = q1("SELECT * FROM products WHERE name = ?", {name});
        EXPECT_TRUE(row) << name;
        return row ? *row : Row();
    }
    // The table name is joined into the SQL because SQLite cannot bind a table name as a
    // parameter.
    static std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->integer("n");
    }
    // Reduces the flagged items to name and issues in their reported order. On the way it checks
    // each id against the product found by that name, so the name must be unique in the table.
    static std::vector<std::pair<std::string, std::vector<std::string>>> flags(const ImportResult& r) {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        for (const auto& f : r.flagged) {
            EXPECT_EQ(product(f.name).integer("id"), f.id);
            out.emplace_back(f.name, f.issues);
        }
        return out;
    }
};

using Flags = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST_F(ProductImport, TemplateIsWrittenByteForByte) {
    const fs::path p = m_dir / "t.csv";
    EXPECT_EQ(write_product_csv_template(p), p);
    std::ifstream in(p, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, HEADER +
                         "Sugar 1kg,Food & Beverages,kg,3000,4000,50,5,6001234567,no,Acme Distributors,,Product,0\r\n"
                         "Haircut,Salon services,each,0,3000,,,,no,,,Service,10\r\n"
                         "Chicken plate,Menu,plate,0,12000,,,,yes,,,Service,0\r\n");
    // A missing parent folder is reported as a UserError; the writer does not create it.
    EXPECT_THROW(write_product_csv_template(m_dir / "no-such-folder" / "t.csv"), UserError);
}

TEST_F(ProductImport, TemplateInAGeneralShopAddsSugarWithOpeningStockAndTwoServices) {
    const ImportResult r = import_products_from_csv(template_file());
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.restocked, 0);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_TRUE(r.errors.empty());
    // A flag does not refuse the row: both services count among the three added. Their cost of 0
    // and the unit "each" raise no flag, although the product Torch in a later test is flagged for
    // the same things.
    EXPECT_EQ(flags(r), (Flags{{"Haircut", {"non-standard category"}}, {"Chicken plate", {"non-standard category"}}}));

    const Row sugar = product("Sugar 1kg");
    EXPECT_EQ(sugar.num("stock_qty"), 50);
    EXPECT_EQ(sugar.num("cost_price"), 3000);
    EXPECT_EQ(sugar.num("selling_price"), 4000);
    EXPECT_EQ(sugar.text("sku"), "6001234567");
    EXPECT_EQ(sugar.text("kind"), "Product");
    EXPECT_EQ(sugar.integer("vat_applicable"), 0);
    EXPECT_TRUE(sugar["expiry_date"].is_null());
    const auto acme = q("SELECT id, name FROM suppliers");
    ASSERT_EQ(acme.size(), 1u);
    EXPECT_EQ(acme[0].text("name"), "Acme Distributors");
    EXPECT_EQ(sugar.integer("supplier_id"), acme[0].integer("id"));
    // The services have an empty stock cell, so the sugar alone leaves a movement.
    const auto moves = q("SELECT product_id, adj_type, qty, notes FROM stock_adjustments");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].integer("product_id"), sugar.integer("id"));
    EXPECT_EQ(moves[0].text("adj_type"), "Opening Stock");
    EXPECT_EQ(moves[0].num("qty"), 50);
    EXPECT_EQ(moves[0].text("notes"), "CSV import");
    // In a general shop opening stock goes into stock_qty with an "Opening Stock" movement and
    // makes no lot. The pharmacy test that follows takes the other path.
    EXPECT_EQ(count("product_batches"), 0);

    for (const char* service : {"Haircut", "Chicken plate"}) {
        const Row s = product(service);
        EXPECT_EQ(s.text("kind"), "Service");
        EXPECT_EQ(s.num("stock_qty"), 0);
        // The template leaves this cell empty for services, so 5 is the default.
        EXPECT_EQ(s.num("reorder_level"), 5);
        EXPECT_TRUE(s["supplier_id"].is_null());
    }
    EXPECT_EQ(product("Haircut").num("commission_pct"), 10);
    EXPECT_EQ(product("Chicken plate").integer("vat_applicable"), 1);
    EXPECT_EQ(product("Chicken plate").text("unit"), "plate");
}

TEST_F(ProductImport, TemplateInAPharmacyOpensTheSugarAsALot) {
    const fs::path general = template_file();  // written by a general shop, imported by a pharmacy
    set_setting("business_type", "Pharmacy / Clinic");
    const ImportResult r = import_products_from_csv(general);
    EXPECT_EQ(r.added, 3);
    const Row sugar = product("Sugar 1kg");
    // The lot and the product's own figure describe the same 50 units. A result of 100 would mean
    // that opening the lot had added them a second time.
    EXPECT_EQ(sugar.num("stock_qty"), 50);
    const auto lots = q("SELECT * FROM product_batches");
    ASSERT_EQ(lots.size(), 1u);
    EXPECT_EQ(lots[0].integer("product_id"), sugar.integer("id"));
    EXPECT_EQ(lots[0].text("batch_no"), "OPENING");
    EXPECT_EQ(lots[0].num("qty_remaining"), 50);
    EXPECT_EQ(lots[0].num("cost_price"), 3000);
    EXPECT_EQ(lots[0].integer("supplier_id"), sugar.integer("supplier_id"));
    EXPECT_TRUE(lots[0]["expiry_date"].is_null());
    const auto moves = q("SELECT adj_type, notes FROM stock_adjustments");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].text("adj_type"), "Batch received");
    // The lot path writes its own movement type and note; the "-" after "exp" stands for a lot
    // without an expiry date.
    EXPECT_EQ(moves[0].text("notes"), "Opening (CSV import) (batch OPENING, exp -)");
}

// A pharmacy's template shows medicines in the standard category and units, so its examples import unflagged.
TEST_F(ProductImport, TemplateOfAPharmacyHoldsMedicinesThatImportCleanly) {
    set_setting("business_type", "Pharmacy");
    std::ifstream in(template_file(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes,
              "name,category,unit,cost_price,selling_price,stock_qty,reorder_level,sku,vat,supplier,expiry_date,kind,"
              "commission\r\n"
              "Amoxil 500mg caps,Medicines & Health,capsule,250,400,200,50,6001234567,no,Acme Distributors,2027-06-30,"
              "Product,0\r\n"
              "Paracetamol 500mg tablets,Medicines & Health,tablet,20,50,1000,100,,no,,2027-12-31,Product,0\r\n"
              "Blood pressure check,Services,service,0,5000,,,,no,,,Service,0\r\n");
    const ImportResult r = import_products_from_csv(template_file());
    EXPECT_EQ(r.added, 3);
    EXPECT_TRUE(r.flagged.empty());
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(product("Amoxil 500mg caps").num("stock_qty"), 200);
    EXPECT_EQ(product("Blood pressure check").text("kind"), "Service");
}

// Importing one file twice is harmless without the restock flag: all three rows are skipped. With
// it, the sugar goes from 50 to 100 and the two services are still skipped.
TEST_F(ProductImport, ImportingAgainSkipsOrTopsUpWithALotOfToday) {
    const fs::path t = template_file();
    import_products_from_csv(t);

    const ImportResult again = import_products_from_csv(t, false);
    EXPECT_EQ(std::make_tuple(again.added, again.restocked, again.skipped), std::make_tuple(0, 0, 3));
    EXPECT_TRUE(again.flagged.empty());
    EXPECT_EQ(count("products"), 3);

    const ImportResult restock = import_products_from_csv(t, true);
    EXPECT_EQ(std::make_tuple(restock.added, restock.restocked, restock.skipped), std::make_tuple(0, 1, 2));
    EXPECT_TRUE(restock.errors.empty());
    const Row sugar = product("Sugar 1kg");
    EXPECT_EQ(sugar.num("stock_qty"), 100);
    EXPECT_EQ(sugar.num("selling_price"), 4000);
    // A restock makes a lot even in a general shop. The first 50 units came in without one, so the
    // single lot holds 50 while the product holds 100.
    const auto lots = q("SELECT * FROM product_batches");
    ASSERT_EQ(lots.size(), 1u);
    // Without a batch number in the row, the lot is named after the day of the import.
    EXPECT_EQ(lots[0].text("batch_no"), "CSV 2025-01-31");
    EXPECT_EQ(lots[0].num("qty_received"), 50);
    EXPECT_EQ(lots[0].num("cost_price"), 3000);
    // The row names Acme Distributors and the product keeps that supplier, but the lot made by a
    // restock carries none.
    EXPECT_TRUE(lots[0]["supplier_id"].is_null());
    EXPECT_EQ(q1("SELECT notes FROM stock_adjustments ORDER BY id DESC")->text("notes"),
              "CSV restock (batch CSV 2025-01-31, exp -)");
    EXPECT_EQ(count("suppliers"), 1);
}

// Four restock rows match one product whatever their case. The blank batch number gets the day's
// lot name and the product's cost of 800, the quantity of -2 is skipped without a lot, and the bad
// date is flagged while its 3 units still come in.
TEST_F(ProductImport, RestockUsesTheRowsLotExpiryAndCostOrTheProductsCost) {
    import_products_from_csv(file(HEADER + "Amoxil,Medicines & Health,box,800,1200,10,,,,,,,\r\n"));
    const ImportResult r = import_products_from_csv(file("Name,stock_qty,batch_no,expiry_date,cost_price\n"
                                                         "amoxil,5,B-77,2026-03-31,950\n"
                                                         "AMOXIL,4, ,,\n"
                                                         "Amoxil,-2,B-78,,\n"
                                                         "Amoxil,3,B-79,31/03/2026,abc\n"),
                                                    true);
    EXPECT_EQ(std::make_tuple(r.added, r.restocked, r.skipped), std::make_tuple(0, 3, 1));
    // The cost "abc" in the same row raises no flag: on a restock just the expiry date is reported
    // here.
    EXPECT_EQ(flags(r), (Flags{{"Amoxil", {"unreadable expiry date"}}}));
    const auto lots = q("SELECT batch_no, expiry_date, qty_received, cost_price FROM product_batches ORDER BY id");
    ASSERT_EQ(lots.size(), 3u);
    EXPECT_EQ(lots[0].text("batch_no"), "B-77");
    EXPECT_EQ(lots[0].text("expiry_date"), "2026-03-31");
    EXPECT_EQ(lots[0].num("cost_price"), 950);
    EXPECT_EQ(lots[1].text("batch_no"), "CSV 2025-01-31");
    EXPECT_EQ(lots[1].num("cost_price"), 800);
    EXPECT_EQ(lots[2].text("batch_no"), "B-79");
    EXPECT_TRUE(lots[2]["expiry_date"].is_null());
    // 10 opening units + 5 + 4 + 3; the row with -2 takes nothing away.
    EXPECT_EQ(product("Amoxil").num("stock_qty"), 22);
}

// The restock flag is on and the quantity is positive, so the kind alone keeps the row from adding
// stock or opening a lot.
TEST_F(ProductImport, AServiceIsNeverToppedUp) {
    import_products_from_csv(file("name,kind\nMassage,service\n"));
    const ImportResult r = import_products_from_csv(file("name,stock_qty\nMassage,5\n"), true);
    EXPECT_EQ(std::make_tuple(r.restocked, r.skipped), std::make_tuple(0, 1));
    EXPECT_EQ(product("Massage").num("stock_qty"), 0);
    EXPECT_EQ(count("product_batches"), 0);
}

// The mark has to be stripped before headers are compared, or the first column would not be
// recognised as "name". Headers are trimmed and matched without regard to case, and the column
// "Extra" is passed over without an error.
TEST_F(ProductImport, ByteOrderMarkAndOddHeadersAreRead) {
    const ImportResult r =
        import_products_from_csv(file("\xEF\xBB\xBF Name ,SELLING_PRICE, Cost_Price ,Category,UNIT,Extra\r\n"
                                      "Panadol,\"1,500\",900,Medicines & Health,tablet,ignored\r\n"));
    EXPECT_EQ(r.added, 1);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_TRUE(r.flagged.empty());
    const Row p = product("Panadol");
    EXPECT_EQ(p.num("selling_price"), 1500);
    EXPECT_EQ(p.num("cost_price"), 900);
    EXPECT_EQ(p.text("unit"), "tablet");
}

// Each row mixes several faults to show that one bad cell costs its own value and not the row. The
// exception is the row without a name, which is dropped without an error or a flag: six rows, five
// products.
TEST_F(ProductImport, BadValuesTakeDefaultsAndFlagTheRow) {
    const ImportResult r = import_products_from_csv(
        file(HEADER + "  Soap  , Household Items , ,abc,\"1,500\",x,0,  ABC-1 , Yes ,,2025-12-31,,\r\n"
                      "Torch,Electronics,each,-1,0,3,-2,,TRUE,,31/12/2025,PRODUCT,\r\n"
                      "Bread,,pcs,100,200,,,,n,,2025-02-30,Product,\r\n"
                      "Chalk,Stationery,box,10,20,,,,,,,,\r\n"
                      ",Other,pcs,1,1,1,,,,,,,\r\n"
                      "Short row\r\n"));
    EXPECT_EQ(r.added, 5);
    EXPECT_TRUE(r.errors.empty());
    // Issues come in a fixed order: selling price, cost price, category, unit, expiry date. A
    // price of 0 or below counts as missing, as does unreadable text. Cells that a short row lacks
    // are treated as blank.
    EXPECT_EQ(flags(r),
              (Flags{{"Soap", {"missing cost price"}},
                     {"Torch",
                      {"missing selling price", "missing cost price", "non-standard unit", "unreadable expiry date"}},
                     {"Bread", {"no category", "unreadable expiry date"}},
                     {"Chalk", {"non-standard category"}},
                     {"Short row", {"missing selling price", "missing cost price", "no category"}}}));
    const Row soap = product("Soap");
    EXPECT_EQ(soap.text("category"), "Household Items");
    // A blank unit becomes "pcs" without a flag, unlike a unit that is filled in but not standard.
    EXPECT_EQ(soap.text("unit"), "pcs");
    EXPECT_EQ(soap.num("cost_price"), 0);
    EXPECT_EQ(soap.num("selling_price"), 1500);
    EXPECT_EQ(soap.num("stock_qty"), 0);
    // The cell holds 0, which takes the default just as a blank does. The negative level of Torch
    // below is kept as written.
    EXPECT_EQ(soap.num("reorder_level"), 5);
    EXPECT_EQ(soap.text("sku"), "ABC-1");
    EXPECT_EQ(soap.integer("vat_applicable"), 1);
    EXPECT_EQ(soap.text("expiry_date"), "2025-12-31");
    EXPECT_EQ(soap.text("kind"), "Product");
    const Row torch = product("Torch");
    EXPECT_EQ(torch.num("reorder_level"), -2);
    EXPECT_EQ(torch.num("stock_qty"), 3);
    EXPECT_TRUE(torch["expiry_date"].is_null());
    EXPECT_EQ(torch.integer("vat_applicable"), 1);
    EXPECT_TRUE(product("Bread")["expiry_date"].is_null());
    EXPECT_EQ(product("Short row").text("unit"), "pcs");
    EXPECT_EQ(count("products"), 5);
}

// The stock is still received when its date cannot be read, but the lot and the product both store
// null. The original text must not be stored, since these columns otherwise hold year-month-day
// dates, and the flag tells the user what to correct.
TEST_F(ProductImport, AnUnreadableExpiryNeverReachesALot) {
    set_setting("business_type", "Pharmacy / Clinic");
    const ImportResult r =
        import_products_from_csv(file("name,cost_price,selling_price,stock_qty,expiry_date\n"
                                      "Cough syrup,100,200,10,31/12/2025\n"
                                      "Eye drops,100,200,10,2026-06-30\n"));
    EXPECT_EQ(flags(r),
              (Flags{{"Cough syrup", {"no category", "unreadable expiry date"}}, {"Eye drops", {"no category"}}}));
    const auto lots =
        q("SELECT p.name, b.expiry_date FROM product_batches b JOIN products p ON p.id = b.product_id "
          "ORDER BY b.id");
    ASSERT_EQ(lots.size(), 2u);
    EXPECT_TRUE(lots[0]["expiry_date"].is_null());
    EXPECT_EQ(lots[1].text("expiry_date"), "2026-06-30");
    EXPECT_TRUE(product("Cough syrup")["expiry_date"].is_null());
}

// Inactive products do not block a name: "Old soap" is added beside the retired "Old Soap". "MILK
// 500ML" meets an active product and is skipped, and "rice" meets the row just before it.
TEST_F(ProductImport, DuplicatesInOneFileAndActiveProductsCountIgnoringCase) {
    ex("INSERT INTO products (name, active) VALUES ('Old Soap', 0)");
    ex("INSERT INTO products (name, active, cost_price) VALUES ('Milk 500ml', 1, 1000)");
    const ImportResult r =
        import_products_from_csv(file("name,stock_qty,cost_price,selling_price\n"
                                      "Old soap,1,1,1\n"
                                      "MILK 500ML,2,1,1\n"
                                      "Rice,5,10,20\n"
                                      "rice,7,,\n"));
    EXPECT_EQ(std::make_tuple(r.added, r.restocked, r.skipped), std::make_tuple(2, 0, 2));
    // Two rows put in by hand plus two imported.
    EXPECT_EQ(count("products"), 4);

    // With restocking on, a repeat within one file tops up the product its earlier row created: 5
    // + 7 = 12.
    const ImportResult topped = import_products_from_csv(file("name,stock_qty\nTea,5\ntea,7\n"), true);
    EXPECT_EQ(std::make_tuple(topped.added, topped.restocked), std::make_tuple(1, 1));
    EXPECT_EQ(product("Tea").num("stock_qty"), 12);
}

// "NEW CO" has to find the supplier that the row before it created during the same import, so a
// list of suppliers taken once at the start would not be enough. A blank cell leaves the supplier
// null and creates nothing.
TEST_F(ProductImport, SuppliersMatchIgnoringCaseAndAreCreatedOnce) {
    ex("INSERT INTO suppliers (name) VALUES ('Quality Chemicals')");
    import_products_from_csv(file("name,supplier\nA,quality chemicals\nB,New Co\nC,NEW CO\nD,\n"));
    EXPECT_EQ(count("suppliers"), 2);
    // The supplier inserted above is the first in the table and so has id 1.
    EXPECT_EQ(product("A").integer("supplier_id"), 1);
    EXPECT_EQ(product("B").integer("supplier_id"), product("C").integer("supplier_id"));
    EXPECT_EQ(q1("SELECT name FROM suppliers WHERE id = ?", {product("B")["supplier_id"]})->text("name"), "New Co");
    EXPECT_TRUE(product("D")["supplier_id"].is_null());
}

// In a salon both a blank kind and the unknown word "other" fall back to Service, and the 4 units
// given for Braids are dropped with it. Shampoo names its kind and keeps its stock.
TEST_F(ProductImport, KindDefaultsToTheBusinesssKind) {
    set_setting("business_type", "Salon / Barbershop");
    import_products_from_csv(file("name,kind,stock_qty\nBraids,,4\nShampoo,Product,4\nWash,other,4\n"));
    EXPECT_EQ(product("Braids").text("kind"), "Service");
    EXPECT_EQ(product("Braids").num("stock_qty"), 0);
    EXPECT_EQ(product("Wash").text("kind"), "Service");
    EXPECT_EQ(product("Shampoo").text("kind"), "Product");
    EXPECT_EQ(product("Shampoo").num("stock_qty"), 4);
}

TEST_F(ProductImport, AFileWithoutANameColumnImportsNothing) {
    // An empty file, a lone byte order mark and blank lines get the same message as a wrong
    // header. Trimming works at the ends of a header only, so "nam e" does not match.
    for (const std::string bytes : {"product,price\nSugar,100\n", "", "\xEF\xBB\xBF", "\n\n", "nam e\nx\n"}) {
        const ImportResult r = import_products_from_csv(file(bytes));
        EXPECT_EQ(r.errors, std::vector<std::string>{"The file has no 'name' column. Use the template."});
        EXPECT_EQ(r.added + r.restocked + r.skipped, 0);
    }
    EXPECT_EQ(count("products"), 0);
}

TEST_F(ProductImport, FilesThatCannotBeReadImportNothingAndSayWhy) {
    const std::string rows = "name\nFirst\nSecond\n";
    // A missing path and a folder get different messages, so the user can tell a mistyped name
    // from a wrong choice.
    const fs::path missing = m_dir / "missing.csv";
    struct Case {
        fs::path path;
        std::string error;
    } cases[] = {
        {file(rows + "\"Third\n", "open.csv"), "Line 4: a quote mark (\") opens a cell that is never closed."},
        {file(rows + "Caf\xE9\n", "latin.csv"),
         "Line 4 is not UTF-8 text. Save the file as \"CSV UTF-8\" and import it again."},
        {file(rows + std::string(100000, 'x') + "\n", "long.csv"), "Line 4: a cell is longer than 10,000 characters."},
        {file(std::string("PK\x03\x04", 4), "book.csv"),
         "This is an Excel workbook, not a CSV file. In Excel choose Save As, \"CSV UTF-8 (Comma delimited)\", and "
         "import that file."},
        {missing, "Could not open " + missing.string() + ": the file does not exist."},
        {m_dir, "Could not open " + m_dir.string() + ": it is not a file."},
    };
    for (const auto& c : cases) {
        const ImportResult r = import_products_from_csv(c.path);
        EXPECT_EQ(r.errors, std::vector<std::string>{c.error});
        EXPECT_EQ(r.added, 0);
    }
    EXPECT_EQ(count("products"), 0);
}

TEST_F(ProductImport, LargeFilesEndInAMessage) {
    // 50 MB of one quoted cell never closed, 50 MB of one unquoted cell, then a file over the size limit.
    const fs::path big = m_dir / "big.csv";
    {
        // The block closes the stream, which writes out the last bytes before the import opens the
        // file.
        std::ofstream out(big, std::ios::binary);
        out << "name\n\"";
        // Fifty chunks of 1 MiB stay below the size limit, so the parser itself has to cope with
        // the huge cell.
        const std::string chunk(1 << 20, 'a');
        for (int i = 0; i < 50; ++i)
            out << chunk;
    }
    // The open quote is reported rather than the length, although the cell is far beyond 10,000
    // characters.
    EXPECT_EQ(import_products_from_csv(big).errors,
              std::vector<std::string>{"Line 2: a quote mark (\") opens a cell that is never closed."});
    {
        std::ofstream out(big, std::ios::binary);
        out << "name\n";
        const std::string chunk(1 << 20, 'a');
        for (int i = 0; i < 50; ++i)
            out << chunk;
    }
    EXPECT_EQ(import_products_from_csv(big).errors,
              std::vector<std::string>{"Line 2: a cell is longer than 10,000 characters."});
    fs::resize_file(big, IMPORT_MAX_BYTES + 1);
    EXPECT_EQ(import_products_from_csv(big).errors,
              std::vector<std::string>{"The file is too large to import (over 64 MB). Split it into smaller files."});
    EXPECT_EQ(count("products"), 0);
}

// The last row ends with the file and not with a line break, so a reader that gave out rows at
// breaks alone would lose B.
TEST_F(ProductImport, AMissingTrailingLineBreakStillImportsTheLastRow) {
    const ImportResult r = import_products_from_csv(file("name,selling_price\r\nA,1\r\nB,2"));
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(product("B").num("selling_price"), 2);
}

TEST_F(ProductImport, AFailureWhileWritingKeepsTheRowsBeforeIt) {
    // The trigger makes the insert of one named row fail at a known place. ABORT undoes that
    // statement but leaves the transaction open, so rolling back the group is up to the importer.
    ex("CREATE TRIGGER no_boom BEFORE INSERT ON products WHEN NEW.name = 'Boom' "
       "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    std::string rows = "name,stock_qty\n";
    for (const char* n : {"P1", "P2", "P3", "P4", "P5", "Boom", "P6"})
        rows += std::string(n) + ",2\n";
    // Groups of two rows: P1-P2 and P3-P4 commit on their own, P5 shares its group with the failing row.
    const ImportResult r = import_detail::import_products_from_csv_batched(file(rows), false, {}, 2);
    EXPECT_EQ(r.added, 5);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("disk trouble"), std::string::npos) << r.errors[0];
    EXPECT_EQ(count("products"), 5);
    // One movement for each stored product: the first, rolled-back try at P5 must leave nothing
    // behind. P6 is not attempted after the failure.
    EXPECT_EQ(count("stock_adjustments"), 5);
    EXPECT_FALSE(q1("SELECT 1 FROM products WHERE name IN ('Boom', 'P6')"));
}

// A group that fails is rolled back whole and its first rows stored again: what those rows learnt on the first try
// (a new supplier's id, a new name) must not outlive the rollback.
TEST_F(ProductImport, RowsStoredAgainAfterAFailureGetTheirOwnSupplierAndName) {
    ex("CREATE TRIGGER no_boom BEFORE INSERT ON products WHEN NEW.name = 'Boom' "
       "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
    // A group size of 10 puts all three rows in one transaction. If the name P1 were remembered
    // after the rollback, the second pass would skip both rows and add none; if the supplier's id
    // were, P1 would point at a supplier that is gone. The counters must start again too, or P1
    // would count twice.
    const ImportResult r = import_detail::import_products_from_csv_batched(
        file("name,supplier,stock_qty\nP1,New Supplier,2\np1,New Supplier,3\nBoom,,1\n"), false, {}, 10);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.skipped, 1);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(count("products"), 1);
    EXPECT_EQ(count("suppliers"), 1);
    EXPECT_EQ(q1("SELECT s.name FROM products p JOIN suppliers s ON s.id = p.supplier_id")->text("name"),
              "New Supplier");
    EXPECT_EQ(product("P1").num("stock_qty"), 2);
}

TEST_F(ProductImport, ProgressCountsRowsAndCanStopTheImport) {
    std::string rows = "name\n";
    // Each item is followed by a blank line, and those must not count towards the total of 7.
    for (int i = 0; i < 7; ++i)
        rows += "Item " + std::to_string(i) + "\n\n";
    const fs::path p = file(rows);
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    import_detail::import_products_from_csv_batched(
        p, false, [&](std::size_t done, std::size_t total) { calls.emplace_back(done, total); }, 3);
    // One call comes before any row is stored, then one after each group of three, and the last
    // after the remaining single row.
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 7}, {3, 7}, {6, 7}, {7, 7}}));

    // Without this the names would already exist and the second run would skip them.
    ex("DELETE FROM products");
    const ImportResult stopped = import_detail::import_products_from_csv_batched(
        p, false,
        [](std::size_t done, std::size_t) {
            // An exception thrown by the callback is the way to cancel. The call with 3 done comes
            // after the first group is committed, so those three rows stay, and the message ends
            // up in errors instead of reaching the caller.
            if (done >= 3)
                throw UserError("Import cancelled.");
        },
        3);
    EXPECT_EQ(stopped.added, 3);
    EXPECT_EQ(stopped.errors, std::vector<std::string>{"Import cancelled."});
    EXPECT_EQ(count("products"), 3);
}

// Parts with nothing to say are left out, so the first summary is a single sentence. Later the
// text is capped: three of the four errors are shown, with no mention of the fourth, and 12 of the
// 14 flagged items, with the other two given as a number.
TEST_F(ProductImport, SummaryIsTheWindowsMessage) {
    ImportResult r;
    r.added = 14;
    r.restocked = 1;
    r.skipped = 2;
    EXPECT_EQ(import_summary(r), "Imported 14 new product(s); restocked 1; skipped 2.");
    r.errors = {"e1", "e2", "e3", "e4"};
    for (int i = 1; i <= 14; ++i)
        r.flagged.push_back({i, "P" + std::to_string(i), {"missing cost price", "no category"}});
    std::string expected =
        "Imported 14 new product(s); restocked 1; skipped 2.\n\nProblem: e1; e2; e3\n\n14 item(s) imported but need "
        "a quick check (open Inventory to correct):";
    for (int i = 1; i <= 12; ++i)
        expected += "\n\u2022 P" + std::to_string(i) + " - missing cost price, no category";
    expected += "\n\u2026and 2 more.";
    EXPECT_EQ(import_summary(r), expected);
}

// Arguments arrive as an array of path and an optional restock flag, which is off when absent; an
// array without a path is a UserError. The answer is an array too, in the order added, restocked,
// skipped, errors, flagged, so callers depend on positions.
TEST_F(ProductImport, TheMainTillRunsAForwardedImport) {
    const fs::path t = template_file();
    const auto first = import_products_from_csv_json(nlohmann::json::array({t.string()}));
    EXPECT_EQ(first[0], 3);
    EXPECT_EQ(first[3], nlohmann::json::array());
    // Haircut is the second row stored and therefore has id 2.
    EXPECT_EQ(first[4][0], (nlohmann::json{{"id", 2}, {"issues", {"non-standard category"}}, {"name", "Haircut"}}));
    const auto again = import_products_from_csv_json(nlohmann::json::array({t.string(), true}));
    EXPECT_EQ(again.dump(), "[0,1,2,[],[]]");
    EXPECT_THROW(import_products_from_csv_json(nlohmann::json::array()), UserError);

    const ImportResult back = import_result_from_json(first);
    EXPECT_EQ(back.added, 3);
    ASSERT_EQ(back.flagged.size(), 2u);
    EXPECT_EQ(back.flagged[1].name, "Chicken plate");
    // Converting to a result and back must lose nothing, since the till that asked sees just the
    // JSON.
    EXPECT_EQ(import_result_to_json(back), first);
}

// The file holds a single letter and not a workbook: its presence is what counts. The program's
// folder may not exist during tests, so it is created first.
TEST_F(ProductImport, SpreadsheetTemplateIsLookedForBesideTheProgram) {
    EXPECT_FALSE(product_template_path());
    fs::create_directories(app_dir());
    const fs::path xlsx = app_dir() / std::string(PRODUCT_TEMPLATE_XLSX);
    std::ofstream(xlsx) << "x";
    EXPECT_EQ(product_template_path(), xlsx);
}

}  // namespace
}  // namespace tarvelo
