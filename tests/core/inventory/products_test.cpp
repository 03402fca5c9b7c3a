/*
 * Checks the product functions of the inventory module against the database that the InitDbTest
 * fixture sets up: parsing typed input, valuing stock, listing, adding, editing, restocking,
 * receiving and deactivating. A test seeds rows with raw SQL or put, calls the function, then
 * reads the tables back. Stock lives in three places that have to agree: the stock_qty of the
 * product, the movements in stock_adjustments and, for a pharmacy, the lots in product_batches.
 * The business_type setting decides whether incoming stock also opens a lot, so tests that depend
 * on it set it before the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "inventory/products.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

// A product row to seed, with defaults so that a test names just the fields it cares about.
// Designated initializers must follow the declaration order here, so moving a field breaks the
// callers. The Value fields can also hold null, which a plain double or string could not.
struct Stocked {
    std::string name;
    std::string category = "";
    double cost = 0, price = 0, stock = 0;
    Value reorder = 5;
    std::string kind = "Product";
    Value expiry = nullptr;
    int active = 1;
    Value supplier = nullptr;
};

// The clock stands at 2025-01-31 (the fixture's).
class InventoryProducts : public testing::InitDbTest {
protected:
    // Inserts straight into the table, past the trimming, date checks, movements and lots of
    // add_product. That lets tests plant text such as '31/12/2025' as an expiry, and leaves the
    // ledger empty, so a movement found later came from the function under test. Returns the id of
    // the new row.
    static std::int64_t put(const Stocked& p) {
        return *ex(
            "INSERT INTO products (name, category, cost_price, selling_price, stock_qty, reorder_level, kind, "
            "expiry_date, active, supplier_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {p.name, p.category, p.cost, p.price, p.stock, p.reorder, p.kind, p.expiry, p.active, p.supplier});
    }
    // The id has to exist, because the result is dereferenced unchecked. Deactivated products are
    // found too, which the deactivation test relies on.
    static Row product(std::int64_t id) { return *get_product(id); }
    // The table name is joined into the SQL because a placeholder can stand for a value but not
    // for a table. Callers pass literals.
    static std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->integer("n");
    }
    // Ordered by id, so index 0 is the earliest movement.
    static std::vector<Row> movements(std::int64_t id) {
        return q("SELECT adj_type, qty, notes FROM stock_adjustments WHERE product_id = ? ORDER BY id", {id});
    }
    // Raw lots in the order they were received, used-up ones included, whereas product_lots sorts
    // by expiry and leaves out lots with nothing remaining.
    static std::vector<Row> lots(std::int64_t id) {
        return q("SELECT * FROM product_batches WHERE product_id = ? ORDER BY id", {id});
    }
    // Takes effect on the next call, so a test can change trade halfway, as the restock test does.
    static void pharmacy() { set_setting("business_type", "Pharmacy / Clinic"); }
    static void salon() { set_setting("business_type", "Salon / Barbershop"); }
};

// Folds name and date into one string, so a single vector comparison checks the members, their
// order and the date as it was read.
std::vector<std::string> names(const std::vector<ExpiryEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name + " (" + e.date + ")");
    return out;
}

// Exact comparison is fine here because 1500, 2.5 and -3 have exact binary forms. The C library's
// strtod would take "inf" and "nan" and would stop after the digits of "12x", so these rows hold
// the parser to finite numbers that use up the whole text.
TEST_F(InventoryProducts, PlainNumbersRefuseCommasAndTextAndInfinities) {
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {{"1500", 1500},          {" 2.5 ", 2.5},        {"-3", -3},
                 {"1,500", std::nullopt}, {"", std::nullopt},    {"abc", std::nullopt},
                 {"inf", std::nullopt},   {"nan", std::nullopt}, {"12x", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(plain_number(c.text), c.want) << c.text;
}

TEST_F(InventoryProducts, ExpiryIsEmptyOrARealDay) {
    // Blank text means no expiry date, which is a valid answer and not an error.
    EXPECT_EQ(checked_expiry(""), std::nullopt);
    EXPECT_EQ(checked_expiry("   "), std::nullopt);
    EXPECT_EQ(checked_expiry(" 2025-12-31 "), "2025-12-31");
    // 2024 is a leap year, so this day exists; 2025-02-30 below has the right shape but is no real
    // day.
    EXPECT_EQ(checked_expiry("2024-02-29"), "2024-02-29");
    // Typed dates are held to the exact YYYY-MM-DD form: a time part or a missing leading zero is
    // refused. Reading stored dates is more lenient, as expiry_lines accepts a time part.
    for (const char* bad : {"31/12/2025", "2025-02-30", "2025-13-01", "2025-12-31T00:00", "next year", "2025-1-1"}) {
        try {
            checked_expiry(bad);
            // Reached when nothing was thrown. ADD_FAILURE records the miss and lets the loop go
            // on to the other inputs.
            ADD_FAILURE() << bad << " was taken";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), BAD_EXPIRY_MESSAGE) << bad;
        }
    }
}

TEST_F(InventoryProducts, FiguresCountActiveStockAndLowItemsButNoServices) {
    put({.name = "Amoxicillin", .cost = 100, .price = 150, .stock = 10, .reorder = 5});
    put({.name = "Gauze", .cost = 20.5, .price = 30, .stock = 2, .reorder = 5});      // low
    put({.name = "Syrup", .cost = 10, .price = 12, .stock = 0, .reorder = nullptr});  // low: empty reads 0
    put({.name = "Consultation", .price = 5000, .stock = 0, .kind = "Service"});      // not counted low
    put({.name = "Old stock", .cost = 1000, .price = 2000, .stock = 100, .reorder = 5, .active = 0});
    ex("INSERT INTO products (name) VALUES ('Bare')");  // every number empty: reorder defaults to 5, stock 0
    // The inactive row would add 100,000 at cost if it were counted. At cost the sum is 1000 + 41
    // = 1041, at selling price 1500 + 60 = 1560. Low means at or below the level: Gauze has 2
    // against 5, Syrup 0 against 0 and Bare 0 against 5, which makes three.
    const auto f = stock_figures();
    EXPECT_DOUBLE_EQ(f.at_cost, 100 * 10 + 20.5 * 2);
    EXPECT_DOUBLE_EQ(f.at_selling, 150 * 10 + 30 * 2);
    EXPECT_EQ(f.low_stock, 3);
}

TEST_F(InventoryProducts, ExpiryLinesSplitExpiredFromSoonAndIgnoreUnreadableDates) {
    put({.name = "Zinc", .category = "A", .expiry = "2020-01-01"});
    put({.name = "Aspirin", .category = "B", .expiry = "2025-01-30"});
    // A product is still good on its expiry day, so today's date goes to the expiring list and
    // yesterday's to the expired one.
    put({.name = "Today", .category = "A", .expiry = "2025-01-31"});
    put({.name = "Edge", .category = "A", .expiry = "2025-04-01"});  // 60 days ahead
    // 61 days ahead, one past the window, so it appears in neither list.
    put({.name = "Later", .category = "A", .expiry = "2025-04-02"});
    // Surrounding spaces and the time part are dropped on reading, and the entry reports the bare
    // day 2025-02-10.
    put({.name = "Padded", .category = "C", .expiry = "  2025-02-10T08:00  "});
    // This date and the next two cannot be read as a day. Such products are left out of both lists
    // and raise no error.
    put({.name = "Slashes", .category = "A", .expiry = "31/12/2024"});
    put({.name = "Feb 30", .category = "A", .expiry = "2025-02-30"});
    put({.name = "Blank", .category = "A", .expiry = "   "});
    put({.name = "Gone", .category = "A", .expiry = "2020-01-01", .active = 0});
    const auto lines = expiry_lines();
    EXPECT_EQ(names(lines.expired), (std::vector<std::string>{"Zinc (2020-01-01)", "Aspirin (2025-01-30)"}));
    // Sorted by category and then name, not by date: Edge in April comes before Today in January
    // because both are in category A.
    EXPECT_EQ(names(lines.expiring),
              (std::vector<std::string>{"Edge (2025-04-01)", "Today (2025-01-31)", "Padded (2025-02-10)"}));
}

TEST_F(InventoryProducts, ListAndCategoriesShowActiveProductsInCategoryOrder) {
    const auto acme = *ex("INSERT INTO suppliers (name) VALUES ('Acme')");
    // The padding must not create a second category. The name is trimmed for the category list,
    // for the filter and for sorting; sorted raw, the leading space would put Panadol ahead of the
    // syrup.
    put({.name = "Panadol", .category = " Tablets ", .supplier = acme});
    put({.name = "Amoxil", .category = "Tablets"});
    // No supplier has this id, yet the product must stay in the list with an empty supplier name;
    // an inner join would lose it.
    put({.name = "Cough syrup", .category = "Syrups", .supplier = 999});  // a supplier since deleted
    // An empty category adds nothing to the category list, but the product itself is listed, ahead
    // of the named categories.
    put({.name = "Loose", .category = ""});
    put({.name = "Hidden", .category = "Hidden", .active = 0});
    EXPECT_EQ(product_categories(), (std::vector<std::string>{"Syrups", "Tablets"}));

    auto shown = [](const std::vector<Row>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.text("name") + "|" + r.text("supplier_name"));
        return out;
    };
    EXPECT_EQ(shown(product_list()), (std::vector<std::string>{"Loose|", "Cough syrup|", "Amoxil|", "Panadol|Acme"}));
    EXPECT_EQ(shown(product_list("Tablets")), (std::vector<std::string>{"Amoxil|", "Panadol|Acme"}));
    // Asking for the category by name does not bring back an inactive product.
    EXPECT_TRUE(product_list("Hidden").empty());
}

TEST_F(InventoryProducts, SupplierChoicesStartWithNone) {
    ex("INSERT INTO suppliers (name) VALUES ('Zeta')");
    const auto b = *ex("INSERT INTO suppliers (name) VALUES ('Beta')");
    const auto choices = supplier_choices();
    // ASSERT and not EXPECT, because the lines below index into the list.
    ASSERT_EQ(choices.size(), 3u);
    // The first entry carries no id, which stands for a product without a supplier. The rest
    // follow by name, so Beta precedes Zeta although it was inserted later.
    EXPECT_EQ(choices[0].first, std::nullopt);
    EXPECT_EQ(choices[0].second, "- none -");
    EXPECT_EQ(choices[1].first, b);
    EXPECT_EQ(choices[1].second, "Beta");
    EXPECT_EQ(choices[2].second, "Zeta");
}

// A pharmacy opens a lot along with its movement, other trades write a movement alone. Services
// and quantities of zero or less open nothing, and -3 is stored as a stock of 0.
TEST_F(InventoryProducts, AddingOpensStockAsTheTradeKeepsIt) {
    const struct {
        const char* trade;
        const char* kind;
        double qty;
        const char* batch;
        double stock;
        const char* movement;  // type|qty|notes of the one movement, or "" for none
        int lots;
    } cases[] = {
        {"Pharmacy / Clinic", "Product", 20, "", 20, "Batch received|20|Opening stock (batch OPENING, exp 2026-06-30)",
         1},
        {"Pharmacy / Clinic", "Product", 20, "B12", 20, "Batch received|20|Opening stock (batch B12, exp 2026-06-30)",
         1},
        {"General Retail", "Product", 20, "", 20, "Opening Stock|20|Opening balance", 0},
        {"General Retail", "Service", 5, "", 0, "", 0},
        {"Pharmacy / Clinic", "Service", 5, "", 0, "", 0},
        {"General Retail", "Product", -3, "", 0, "", 0},
        {"Pharmacy / Clinic", "Product", 0, "", 0, "", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        set_setting("business_type", c.trade);
        NewProduct p;
        // Each product needs its own name, since add_product refuses one that an active product
        // already has.
        p.name = "Item " + std::to_string(++n);
        p.kind = c.kind;
        p.stock_qty = c.qty;
        p.batch_no = c.batch;
        // Given in every case, services included, so the absence of a lot comes from the trade,
        // kind or quantity and not from a missing date.
        p.expiry_date = "2026-06-30";
        p.cost_price = 700;
        const auto id = add_product(p);
        const auto row = product(id);
        SCOPED_TRACE(p.name);
        EXPECT_DOUBLE_EQ(row.num("stock_qty"), c.stock);
        const auto moves = movements(id);
        if (std::string(c.movement).empty()) {
            EXPECT_TRUE(moves.empty());
        } else {
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0].text("adj_type") + "|" + moves[0].text("qty") + "|" + moves[0].text("notes"),
                      c.movement);
        }
        const auto l = lots(id);
        ASSERT_EQ(static_cast<int>(l.size()), c.lots);
        if (c.lots) {
            // A blank batch number is stored as OPENING, the same word the movement's note shows.
            EXPECT_EQ(l[0].text("batch_no"), std::string(c.batch).empty() ? "OPENING" : c.batch);
            EXPECT_EQ(l[0].text("expiry_date"), "2026-06-30");
            // The opening lot takes over the cost price of the product.
            EXPECT_DOUBLE_EQ(l[0].num("cost_price"), 700);
        }
    }
}

TEST_F(InventoryProducts, AddingStoresEveryFieldWithItsDefaults) {
    pharmacy();
    const auto s = *ex("INSERT INTO suppliers (name) VALUES ('Acme')");
    NewProduct p;
    p.name = "  Amoxicillin 500mg ";
    p.sku = " 6001 ";
    p.category = "Medicines & Health";
    p.unit = "";
    p.cost_price = 300;
    p.selling_price = 500;
    p.reorder_level = 10;
    p.vat_applicable = true;
    p.notes = "Shelf B";
    p.supplier_id = s;
    p.generic_name = "Amoxicillin";
    p.strength = "500mg";
    p.drug_class = "POM";
    p.cold_chain = true;
    // A pack size of 0 is stored as 1, just as the empty unit above becomes 'pcs'.
    p.pack_size = 0;
    p.sell_unit = "capsule";
    p.photo_b64 = "QUJD";
    const auto row = product(add_product(p));
    EXPECT_EQ(row.text("name"), "Amoxicillin 500mg");
    EXPECT_EQ(row.text("sku"), "6001");
    EXPECT_EQ(row.text("unit"), "pcs");
    EXPECT_DOUBLE_EQ(row.num("pack_size"), 1);
    EXPECT_EQ(row.integer("vat_applicable"), 1);
    EXPECT_EQ(row.integer("cold_chain"), 1);
    EXPECT_EQ(row.integer("supplier_id"), s);
    EXPECT_EQ(row.text("drug_class"), "POM");
    EXPECT_EQ(row.text("photo_b64"), "QUJD");
    // An expiry that was not given is stored as NULL, not as empty text.
    EXPECT_TRUE(row["expiry_date"].is_null());
    EXPECT_EQ(row.integer("active"), 1);
}

// Names and codes are compared without regard to case, and codes are trimmed first. The message
// quotes what was typed after trimming: ' abc-1 ' clashes with ABC-1 and is reported as 'abc-1'.
TEST_F(InventoryProducts, AddingRefusesBlankNamesDuplicatesAndBadExpiryWritingNothing) {
    put({.name = "Paracetamol 500MG"});
    put({.name = "Old name", .active = 0});
    ex("INSERT INTO products (name, sku) VALUES ('Coded', 'ABC-1')");
    ex("INSERT INTO products (name, sku, active) VALUES ('Coded gone', 'XYZ', 0)");
    const auto before = count("products");
    const struct {
        const char* name;
        const char* sku;
        const char* expiry;
        const char* message;
    } refused[] = {
        {"   ", "", "", "Enter a product name."},
        {"paracetamol 500mg", "", "", "A product named 'paracetamol 500mg' already exists."},
        {"New", " abc-1 ", "", "SKU/Barcode 'abc-1' is already in use."},
        {"New", "", "31/12/2025", BAD_EXPIRY_MESSAGE.data()},
    };
    for (const auto& c : refused) {
        NewProduct p;
        p.name = c.name;
        p.sku = c.sku;
        p.expiry_date = c.expiry;
        // With a positive quantity an accepted product would also write a movement, so the zero
        // count of stock_adjustments below shows that the refusal came before any write.
        p.stock_qty = 4;
        try {
            add_product(p);
            ADD_FAILURE() << c.message;
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(count("products"), before);
    EXPECT_EQ(count("stock_adjustments"), 0);

    NewProduct again;  // names and codes of deactivated products are free again
    again.name = "Old name";
    again.sku = "xyz";
    EXPECT_GT(add_product(again), 0);
}

TEST_F(InventoryProducts, RestockAddsALotInAPharmacyAndAMovementElsewhere) {
    const auto id = put({.name = "Gauze", .stock = 2});
    // Zero and negative amounts are ignored without an error here, whereas receive_stock refuses
    // them with a message.
    restock_product(id, 0);
    restock_product(id, -3);
    EXPECT_TRUE(movements(id).empty());
    restock_product(id, 1500);
    pharmacy();
    restock_product(id, 10);
    // 2 at the start + 1500 + 10 = 1512.
    EXPECT_DOUBLE_EQ(product(id).num("stock_qty"), 1512);
    const auto moves = movements(id);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].text("adj_type") + "|" + moves[0].text("notes"), "Purchase / Receiving|Restock");
    // The dashes stand for the batch number and expiry date that a restock does not have.
    EXPECT_EQ(moves[1].text("adj_type") + "|" + moves[1].text("notes"), "Batch received|Restock (batch -, exp -)");
    const auto l = lots(id);
    ASSERT_EQ(l.size(), 1u);
    // The lot holds the 10 that came in under the pharmacy setting; the 1502 from before belong to
    // no lot.
    EXPECT_DOUBLE_EQ(l[0].num("qty_remaining"), 10);
}

TEST_F(InventoryProducts, ReceivingTakesOnlyRealDaysOrNone) {
    const auto id = put({.name = "Amoxil", .stock = 0});
    receive_stock(id, 50, " LOT-7 ", "2026-12-31", 450);
    receive_stock(id, 5, "", "  ", 0);
    const struct {
        double qty;
        const char* expiry;
        // A std::string, so that the comparison with what() below compares text and not pointers.
        std::string message;
    } refused[] = {
        {10, "31/12/2025", std::string(BAD_EXPIRY_MESSAGE)}, {10, "2025-02-29", std::string(BAD_EXPIRY_MESSAGE)},
        {0, "2026-01-01", "Enter the quantity received."},   {-4, "", "Enter the quantity received."},
        {NAN, "", "Enter the quantity received."},
    };
    // NAN has its own row because NAN <= 0 is false, so a bare test for zero or less would let it
    // through.
    for (const auto& c : refused) {
        try {
            receive_stock(id, c.qty, "X", c.expiry, 1);
            ADD_FAILURE() << c.expiry;
        } catch (const UserError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    const auto l = lots(id);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].text("batch_no"), "LOT-7");
    EXPECT_EQ(l[0].text("expiry_date"), "2026-12-31");
    EXPECT_DOUBLE_EQ(l[0].num("cost_price"), 450);
    EXPECT_EQ(l[1].text("batch_no"), "");
    EXPECT_TRUE(l[1]["expiry_date"].is_null());
    // 50 + 5 from the two accepted receipts; the refused ones left neither stock nor a lot.
    EXPECT_DOUBLE_EQ(product(id).num("stock_qty"), 55);
    EXPECT_EQ(movements(id)[0].text("notes"), "Stock received (batch LOT-7, exp 2026-12-31)");
}

TEST_F(InventoryProducts, LotsListSoonestFirstAndTheBoxLinesUp) {
    const auto id = put({.name = "Amoxil"});
    receive_stock(id, 3, "", "", 0);
    receive_stock(id, 12.5, "A-VERY-LONG-BATCH-NUMBER", "2026-03-01", 0);
    receive_stock(id, 1000000, "B2", "2025-06-30", 0);
    // Has the earliest expiry, so it would head the list if used-up lots were shown.
    receive_stock(id, 7, "EMPTY", "2025-05-01", 0);
    ex("UPDATE product_batches SET qty_remaining = 0 WHERE batch_no = 'EMPTY'");
    const auto l = product_lots(id);
    // The undated lot was received first but comes last, since dated lots are sold before it.
    // Batch numbers are cut to 14 characters to keep the columns aligned.
    EXPECT_EQ(lots_text("Amoxil", l),
              "Amoxil - stock lots (oldest expiry first, sold first):\n"
              "\n"
              "BATCH           REMAINING   EXPIRY       RECEIVED\n"
              "----------------------------------------------------\n"
              "B2                  1e+06   2025-06-30   2025-01-31\n"
              "A-VERY-LONG-BA       12.5   2026-03-01   2025-01-31\n"
              "-                       3   -            2025-01-31");
    ex("UPDATE product_batches SET qty_remaining = 0");
    EXPECT_TRUE(product_lots(id).empty());
}

TEST_F(InventoryProducts, DeactivatingHidesButKeepsTheProduct) {
    const auto id = put({.name = "Gone soon", .category = "X"});
    deactivate_product(id);
    EXPECT_EQ(product(id).integer("active"), 0);
    EXPECT_TRUE(product_list().empty());
    EXPECT_TRUE(product_categories().empty());
}

TEST_F(InventoryProducts, EditingAPriceWritesOneAuditEntry) {
    const auto id = put({.name = "Panadol", .price = 1000});
    const struct {
        double price;
        const char* details;  // nullptr: no entry
    } cases[] = {{1000.0005, nullptr},
                 {1200, "Panadol: UGX 1,000 -> UGX 1,200"},
                 {1200, nullptr},
                 {1199.9995, nullptr},
                 {900, "Panadol: UGX 1,200 -> UGX 900"}};
    // The log grows over the whole loop, so this is a running total and not a count per case.
    std::size_t entries = 0;
    // Each case starts from the price the one before left behind. A difference of 0.0005, as
    // between 1000 and 1000.0005, does not count as a price change.
    for (const auto& c : cases) {
        ProductEdit e;
        e.name = "Panadol";
        e.selling_price = c.price;
        update_product(id, e, "mary");
        const auto log = q("SELECT * FROM audit_log WHERE action = 'Price change' ORDER BY id");
        entries += c.details ? 1 : 0;
        // Stops the test on a mismatch, so log.back() below cannot be called on an empty log.
        ASSERT_EQ(log.size(), entries) << c.price;
        if (c.details) {
            EXPECT_EQ(log.back().text("username"), "mary");
            EXPECT_EQ(log.back().text("details"), c.details);
        }
    }
}

TEST_F(InventoryProducts, EditingSavesTheFieldsAndChecksOnlyAChangedExpiry) {
    const auto id = put({.name = "Legacy", .cost = 1, .price = 2, .stock = 3, .expiry = "31/12/2025"});
    ProductEdit e;
    // A blank name keeps the stored one, while a blank unit falls back to 'pcs'.
    e.name = "  ";
    e.sku = "S-1";
    e.category = "Tablets";
    e.unit = " ";
    e.cost_price = 10;
    e.selling_price = 2;
    // The stored count is 3, so the correction movement checked below must read 40 - 3 = 37.
    e.stock_qty = 40;
    e.reorder_level = 8;
    e.expiry_date = " 31/12/2025 ";  // the stored text, untouched by the person
    // The flag tells 'leave the photo alone' from 'remove it', which an empty photo_b64 could not
    // do by itself.
    e.photo_changed = true;
    e.photo_b64 = "QQ==";
    update_product(id, e, "admin");
    auto row = product(id);
    EXPECT_EQ(row.text("name"), "Legacy");
    EXPECT_EQ(row.text("unit"), "pcs");
    EXPECT_EQ(row.text("expiry_date"), "31/12/2025");
    EXPECT_EQ(row.text("photo_b64"), "QQ==");
    EXPECT_DOUBLE_EQ(row.num("stock_qty"), 40);
    // The new count comes with its movement: the ledger still explains the stock.
    const auto moves = q("SELECT adj_type, qty, notes FROM stock_adjustments");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].text("adj_type"), "Correction");
    EXPECT_DOUBLE_EQ(moves[0].num("qty"), 37);
    EXPECT_EQ(moves[0].text("notes"), "Product edit");

    // Differs from the stored text, so now it is checked and refused.
    e.expiry_date = "2025/12/31";
    EXPECT_THROW(update_product(id, e, "admin"), UserError);
    e.expiry_date = "2026-01-15";
    // photo_changed is still set, so having no photo now means clearing the stored one.
    e.photo_b64.reset();
    update_product(id, e, "admin");
    row = product(id);
    EXPECT_EQ(row.text("expiry_date"), "2026-01-15");
    EXPECT_TRUE(row["photo_b64"].is_null());
    // Empty text clears the date to NULL; an expiry_date that is not set at all would leave it as
    // stored.
    e.expiry_date = "";
    update_product(id, e, "admin");
    EXPECT_TRUE(product(id)["expiry_date"].is_null());
}

// A code typed in the edit window that another product carries would leave one of them unreachable by scanning:
// refused as on adding, nothing written. The product's own code, saved again in other letters, and codes of
// deactivated products stay allowed.
TEST_F(InventoryProducts, EditingRefusesABarcodeAnotherProductCarries) {
    ex("INSERT INTO products (name, sku) VALUES ('Coded', 'ABC-1')");
    ex("INSERT INTO products (name, sku, active) VALUES ('Coded gone', 'XYZ', 0)");
    const auto id = put({.name = "Plain", .price = 500});
    // Set by SQL because Stocked has no field for the code.
    ex("UPDATE products SET sku = 'OWN-7' WHERE id = ?", {id});
    const struct {
        const char* typed;
        const char* message;  // empty: saved as typed
    } cases[] = {
        {"ABC-1", "SKU/Barcode 'ABC-1' is already in use."},
        {" abc-1 ", "SKU/Barcode 'abc-1' is already in use."},
        {"OWN-7", ""},
        {"own-7", ""},
        {"xyz", ""},
        {"", ""},
        {"NEW-2", ""},
    };
    for (const auto& c : cases) {
        ProductEdit e;
        e.sku = c.typed;
        // A second change in the same edit: if the code is refused, the price must still be 500,
        // which shows that the edit is saved whole or not at all.
        e.selling_price = 900;
        const std::string before = product(id).text("sku");
        try {
            update_product(id, e, "admin");
            // Getting here means the edit was saved, which is right just for the cases with an
            // empty message.
            EXPECT_STREQ(c.message, "") << c.typed;
            EXPECT_EQ(product(id).text("sku"), c.typed);
        } catch (const UserError& err) {
            EXPECT_EQ(std::string(err.what()), c.message);
            EXPECT_EQ(product(id).text("sku"), before);
            EXPECT_DOUBLE_EQ(product(id).num("selling_price"), 500) << "nothing of the edit is written";
        }
        // Puts code and price back so that every case starts from OWN-7 at 500, whatever the one
        // before saved.
        ex("UPDATE products SET sku = 'OWN-7', selling_price = 500 WHERE id = ?", {id});
    }
}

// Fields that are not given stay as stored, whatever they were when the dialog opened: a sale made
// meanwhile keeps its stock taken, and nothing is rounded on the way.
TEST_F(InventoryProducts, EditingOnlyTheGivenFieldsLeavesTheRestAsStored) {
    // Awkward figures on purpose: rounding 0.333 to two decimals, or passing 1234567 through six
    // significant digits, would change the row.
    const auto id = put({.name = "Syrup", .cost = 0.333, .price = 1234567, .stock = 10});
    ex("UPDATE products SET supplier_id = 4, photo_b64 = 'QQ==', expiry_date = '2026-01-01' WHERE id = ?", {id});
    ex("UPDATE products SET stock_qty = 7 WHERE id = ?", {id});  // a sale elsewhere
    // The row as JSON text covers every column it returns, including those this test does not
    // name.
    const std::string before = product(id).to_json().dump();
    update_product(id, ProductEdit{}, "admin");
    EXPECT_EQ(product(id).to_json().dump(), before);

    ProductEdit e;
    e.selling_price = 1500;
    update_product(id, e, "admin");
    const auto row = product(id);
    // 7 and not 10: the edit carries no stock count, so the stock taken meanwhile stays taken.
    EXPECT_DOUBLE_EQ(row.num("stock_qty"), 7);
    EXPECT_DOUBLE_EQ(row.num("cost_price"), 0.333);
    EXPECT_EQ(row.integer("supplier_id"), 4);
    EXPECT_EQ(row.text("photo_b64"), "QQ==");
    EXPECT_EQ(row.text("expiry_date"), "2026-01-01");
    EXPECT_EQ(count("stock_adjustments"), 0);

    // Starts from a blank edit again, so the price from the step before is not sent a second time.
    e = ProductEdit{};
    // The flag is set while supplier_id stays empty, which clears the stored supplier to NULL.
    e.supplier_changed = true;  // to "- none -"
    e.stock_qty = 7;            // typed as it is now: no movement
    update_product(id, e, "admin");
    EXPECT_TRUE(product(id)["supplier_id"].is_null());
    EXPECT_EQ(count("stock_adjustments"), 0);
}

}  // namespace
}  // namespace tarvelo
