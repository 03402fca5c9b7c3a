/*
 * Checks how purchase orders are numbered, totalled, stored, refused and printed, against a
 * database that the fixture prepares anew for each test. A typical test builds a NewPurchaseOrder
 * with the order and item helpers and passes it to create_purchase_order, which answers the new id
 * and number. It then reads the row back with plain SQL or renders it with po_text and po_html.
 * The expected numbers and dates hold only while the clock stands at 2025-01-31 10:00:00. VAT is
 * expected at 18 percent of the subtotal, and withholding tax is worked out on the subtotal too,
 * not on the total with VAT.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/documents/documents_fixture.h"
#include "documents/purchase_orders.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "support/test_support.h"

namespace tarvelo::testing {
namespace {

// n must not be negative: the cast would turn -1 into a huge size and the string constructor would
// throw.
std::string sp(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

class PurchaseOrders : public InitDbTest {
protected:
    void SetUp() override {
        InitDbTest::SetUp();
        // Fixed here because the text and page tests compare their headings with this name
        // character by character.
        set_setting("company_name", "Kato Family Pharmacy");
    }

    // An empty optional means the field was left blank, which is not the same as zero: a missing
    // quantity is stored as 1, while a quantity of 0 is refused. The values are positional, so
    // their order must match the members of PoItem.
    static PoItem item(const std::string& description, std::optional<double> qty, const std::string& unit,
                       std::optional<double> price) {
        return {description, qty, unit, price};
    }
    // Fills in only supplier, lines and user. The order date, terms, VAT and withholding stay
    // unset, so create_purchase_order takes them from the clock and the settings unless a test
    // sets them afterwards.
    static NewPurchaseOrder order(std::vector<PoItem> items, const std::string& supplier = "Quality Chemicals Ltd") {
        NewPurchaseOrder o;
        o.supplier_name = supplier;
        o.items = std::move(items);
        o.user = "sarah";
        return o;
    }
    // A table name cannot be bound as a parameter, so it is pasted into the SQL; pass literals
    // only. COUNT(*) gives one row even for an empty table, so the result can be dereferenced
    // without a check.
    static std::int64_t count(const std::string& table) {
        return q1("SELECT COUNT(*) AS n FROM " + table)->integer("n");
    }
    // Orders stored as if made earlier, numbered as given.
    static void stored_orders(int n, const std::string& prefix, int first = 1) {
        // One transaction around the loop means one commit instead of 999 in the largest case. The
        // number is appended without padding, so the prefix carries the zeros: PO-20250130-00 with
        // 1 to 6 gives PO-20250130-001 to PO-20250130-006.
        in_transaction([&] {
            for (int i = 0; i < n; ++i)
                ex("INSERT INTO purchase_orders (number, supplier_name, po_date, total, status) "
                   "VALUES (?, 'Old', '2025-01-30', 0, 'Open')",
                   {prefix + std::to_string(first + i)});
        });
    }
};

// The candidate is the count of stored orders plus one, padded to at least three digits behind
// today's date, and it steps up while that number is held. Orders of other dates count too: six
// orders from 2025-01-30 make the first one of the 31st number 007.
TEST_F(PurchaseOrders, NumbersCountTheStoredOrdersAndPassOverTakenOnes) {
    struct Case {
        const char* what;
        std::function<void()> before;
        const char* number;
    };
    const Case cases[] = {
        {"first order of a fresh database", [] {}, "PO-20250131-001"},
        {"after six", [] { stored_orders(6, "PO-20250130-00"); }, "PO-20250131-007"},
        {"the thousandth", [] { stored_orders(999, "OLD-"); }, "PO-20250131-1000"},
        {"the next number already held",
         [] {
             // Two rows are stored, so the candidate is 3; 003 is held and the next free number is
             // 004. The gap at 002 is not filled.
             ex("INSERT INTO purchase_orders (number) VALUES ('PO-20250131-001')");
             ex("INSERT INTO purchase_orders (number) VALUES ('PO-20250131-003')");
         },
         "PO-20250131-004"},
        {"a run of held numbers",
         [] {
             ex("INSERT INTO purchase_orders (number) VALUES ('PO-20250131-002')");
             ex("INSERT INTO purchase_orders (number) VALUES ('PO-20250131-003')");
         },
         "PO-20250131-004"},
    };
    for (const auto& c : cases) {
        ex("DELETE FROM purchase_orders");
        c.before();
        // Asking for the next number does not reserve it: the order created right after still gets
        // the same one.
        EXPECT_EQ(next_po_number(), c.number) << c.what;
        const auto [id, number] = create_purchase_order(order({item("Gloves", 1, "box", 100)}));
        EXPECT_EQ(number, c.number) << c.what;
        EXPECT_EQ(q1("SELECT number FROM purchase_orders WHERE id = ?", {id})->text("number"), c.number) << c.what;
    }
}

TEST_F(PurchaseOrders, TotalsFollowTheVatAndWithholdingSettings) {
    struct Case {
        const char* vat_default_on;
        const char* wht_rate;
        // An empty optional leaves the choice to the setting; a given value wins over it, even
        // false or 0.0.
        std::optional<bool> add_vat;
        std::optional<double> wht;
        double total, vat, wht_stored, net;
    };
    // The subtotal is 10 x 7,500 + 5 x 5,000 = 100,000. VAT adds 18,000, and a rate of 0.06
    // withholds 6,000, so the total stays 118,000 and only net_payable falls to 112,000. A rate
    // setting that is no number counts as 0.
    const Case cases[] = {
        {"1", "0", std::nullopt, std::nullopt, 118000, 18000, 0, 118000},
        {"1", "0.06", std::nullopt, std::nullopt, 118000, 18000, 6000, 112000},
        {"0", "0", std::nullopt, std::nullopt, 100000, 0, 0, 100000},
        {"0", "0.06", true, std::nullopt, 118000, 18000, 6000, 112000},
        {"1", "0.06", false, 0.0, 100000, 0, 0, 100000},
        {"1", "not a number", std::nullopt, std::nullopt, 118000, 18000, 0, 118000},
    };
    for (const auto& c : cases) {
        set_setting("vat_default_on", c.vat_default_on);
        set_setting("wht_rate", c.wht_rate);
        auto o = order({item("Paracetamol", 10, "box", 7500), item("Gloves", 5, "", 5000)});
        o.add_vat = c.add_vat;
        o.wht_rate = c.wht;
        const auto id = create_purchase_order(o).first;
        const auto r = q1("SELECT total, vat, wht, net_payable FROM purchase_orders WHERE id = ?", {id});
        EXPECT_DOUBLE_EQ(r->num("total"), c.total) << c.vat_default_on << c.wht_rate;
        EXPECT_DOUBLE_EQ(r->num("vat"), c.vat);
        EXPECT_DOUBLE_EQ(r->num("wht"), c.wht_stored);
        EXPECT_DOUBLE_EQ(r->num("net_payable"), c.net);
    }
}

TEST_F(PurchaseOrders, LinesAreStoredInOrderWithTheirTotalsAndTheOrderIsAudited) {
    // The blank line carries a quantity and a price, so keeping it would add 81 to the subtotal.
    // Spaces around descriptions and units are trimmed before storing.
    auto o = order({item("  Paracetamol 500mg  ", 3, " box ", 333.333), item("   ", 9, "", 9),
                    item("Gloves", std::nullopt, "", std::nullopt), item("Syringes", 0.5, "pack", 3000)});
    o.delivery_point = "Main shop";
    o.prepared_by = "Sarah Nakato";
    const auto [id, number] = create_purchase_order(o);
    const auto lines = po_lines(id);
    ASSERT_EQ(lines.size(), 3u);  // the blank line is dropped
    EXPECT_EQ(lines[0].text("description"), "Paracetamol 500mg");
    EXPECT_EQ(lines[0].text("unit"), "box");
    EXPECT_DOUBLE_EQ(lines[0].num("line_total"), 1000);  // 3 x 333.333, to the cent
    EXPECT_EQ(lines[1].text("description"), "Gloves");
    EXPECT_DOUBLE_EQ(lines[1].num("qty"), 1);  // no quantity given: one
    EXPECT_DOUBLE_EQ(lines[1].num("unit_price"), 0);
    EXPECT_DOUBLE_EQ(lines[2].num("qty"), 0.5);
    EXPECT_DOUBLE_EQ(lines[2].num("line_total"), 1500);
    const auto r = q1("SELECT * FROM purchase_orders WHERE id = ?", {id});
    EXPECT_EQ(r->text("supplier_name"), "Quality Chemicals Ltd");
    EXPECT_EQ(r->text("po_date"), "2025-01-31");
    EXPECT_EQ(r->text("status"), "Open");
    EXPECT_EQ(r->text("created_at"), "2025-01-31T10:00:00");
    EXPECT_EQ(r->text("terms"), PO_STANDARD_TERMS);
    EXPECT_DOUBLE_EQ(r->num("total"), 2950);  // 2,500 and 450 VAT
    const auto audit = q1("SELECT username, details FROM audit_log WHERE action = 'Purchase order'");
    EXPECT_EQ(audit->text("username"), "sarah");
    EXPECT_EQ(audit->text("details"), number + " to Quality Chemicals Ltd - UGX 2,950");
}

// Each order is created while the arguments of the SELECT are built, so it is stored before it is
// read. The setting still holds its text in the third step, which shows the order's own terms
// winning over it.
TEST_F(PurchaseOrders, TermsComeFromTheOrderThenTheSettingThenTheStandardText) {
    auto o = order({item("Gloves", 1, "", 1)});
    EXPECT_EQ(q1("SELECT terms FROM purchase_orders WHERE id = ?", {create_purchase_order(o).first})->text("terms"),
              PO_STANDARD_TERMS);
    set_setting("po_terms", "Payment 30 days after delivery.");
    EXPECT_EQ(q1("SELECT terms FROM purchase_orders WHERE id = ?", {create_purchase_order(o).first})->text("terms"),
              "Payment 30 days after delivery.");
    o.terms = "Deliver before noon.";
    EXPECT_EQ(q1("SELECT terms FROM purchase_orders WHERE id = ?", {create_purchase_order(o).first})->text("terms"),
              "Deliver before noon.");
}

TEST_F(PurchaseOrders, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        NewPurchaseOrder o;
        const char* message;
    };
    // Takes the order by value, so a change never reaches good and each case differs from a valid
    // order in one respect.
    auto with = [](NewPurchaseOrder o, auto change) {
        change(o);
        return o;
    };
    const auto good = order({item("Gloves", 2, "box", 1000)});
    const Case cases[] = {
        {"no supplier", with(good, [](NewPurchaseOrder& o) { o.supplier_name = "  "; }),
         "Pick or type the supplier the order goes to."},
        {"no lines", with(good, [](NewPurchaseOrder& o) { o.items.clear(); }), "Add at least one item line."},
        {"only blank lines",
         with(good,
              [](NewPurchaseOrder& o) {
                  o.items = {item(" ", 1, "", 1), item("", 2, "", 2)};
              }),
         "Add at least one item line."},
        {"quantity 0", with(good, [](NewPurchaseOrder& o) { o.items.push_back(item("Masks", 0, "", 500)); }),
         "Each line needs a quantity above zero (Masks)."},
        {"negative quantity", with(good, [](NewPurchaseOrder& o) { o.items.push_back(item("Masks", -2, "", 500)); }),
         "Each line needs a quantity above zero (Masks)."},
        {"price not a number",
         with(good, [](NewPurchaseOrder& o) { o.items.push_back(item("Masks", 1, "", std::nan(""))); }),
         "Qty and unit price must be numbers."},
        {"order date", with(good, [](NewPurchaseOrder& o) { o.po_date = "31-01-2025"; }),
         "The order date must be a real date written YYYY-MM-DD (for example 2026-12-31)."},
        {"validity date", with(good, [](NewPurchaseOrder& o) { o.validity_date = "2025-02-29"; }),
         "The validity date must be a real date written YYYY-MM-DD (for example 2026-12-31)."},
    };
    for (const auto& c : cases) {
        // Only UserError is caught; another exception leaves the test body and fails the test. The
        // date 2025-02-29 is refused although it is well formed, because 2025 is no leap year.
        try {
            create_purchase_order(c.o);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    // Checked once after the loop: a single row written by one of the refused cases would show
    // here.
    EXPECT_EQ(count("purchase_orders"), 0);
    EXPECT_EQ(count("po_items"), 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM audit_log WHERE action = 'Purchase order'")->integer("n"), 0);
}

// A failure while the lines are written leaves no order behind without its lines, and no number used up.
TEST_F(PurchaseOrders, AnOrderIsStoredWithAllItsLinesOrNotAtAll) {
    // RAISE(ABORT) undoes just the failing statement and leaves the transaction open, so whatever
    // was written before the Masks line vanishes only if create_purchase_order rolls everything
    // back.
    ex("CREATE TRIGGER refuse_line BEFORE INSERT ON po_items WHEN NEW.description = 'Masks' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(create_purchase_order(order({item("Gloves", 1, "", 100), item("Masks", 1, "", 100)})), DbError);
    EXPECT_EQ(count("purchase_orders"), 0);
    EXPECT_EQ(count("po_items"), 0);
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM audit_log WHERE action = 'Purchase order'")->integer("n"), 0);
    ex("DROP TRIGGER refuse_line");
    EXPECT_EQ(create_purchase_order(order({item("Gloves", 1, "", 100)})).second, "PO-20250131-001");
}

// Two tills raising orders at the same moment: every order gets a number of its own and keeps its lines.
TEST_F(PurchaseOrders, TwoThreadsCreatingOrdersAtOnceNeverShareANumber) {
    constexpr int EACH = 25;
    slow_inserts("purchase_orders");
    std::mutex m;
    std::vector<std::string> numbers, errors;
    // Exceptions are collected here because one that escapes a std::thread ends the program. The
    // lock is taken only after the order is made, so the two threads can overlap inside
    // create_purchase_order.
    auto till = [&](const std::string& supplier) {
        for (int i = 0; i < EACH; ++i) {
            try {
                auto made = create_purchase_order(order({item("A", 1, "", 100), item("B", 2, "", 50)}, supplier));
                std::lock_guard lock(m);
                numbers.push_back(made.second);
            } catch (const std::exception& e) {
                std::lock_guard lock(m);
                errors.push_back(e.what());
            }
        }
    };
    std::thread a(till, "Supplier A"), b(till, "Supplier B");
    a.join();
    b.join();
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(numbers.size(), 2u * EACH);
    EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), 2u * EACH);
    EXPECT_EQ(q1("SELECT COUNT(DISTINCT number) AS n FROM purchase_orders")->integer("n"), 2 * EACH);
    // MAX compares text, which works here because the numbers share a date and a three-digit
    // width. Fifty distinct numbers with 050 as the highest leave no gap from 001.
    EXPECT_EQ(q1("SELECT MAX(number) AS n FROM purchase_orders")->text("n"), "PO-20250131-050");
    // Counts the orders that do not have exactly two lines, the number both tills gave them.
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM purchase_orders o WHERE (SELECT COUNT(*) FROM po_items i "
                 "WHERE i.po_id = o.id) <> 2")
                  ->integer("n"),
              0);
}

TEST_F(PurchaseOrders, StatusGoesToReceivedOrCancelledAndTheLastOneWins) {
    const auto a = create_purchase_order(order({item("A", 1, "", 1000)})).first;
    const auto b = create_purchase_order(order({item("B", 1, "", 500)})).first;
    create_purchase_order(order({item("C", 1, "", 200)}));
    struct Step {
        std::int64_t id;
        const char* status;
    };
    // Both orders pass through both states, in opposite order, so neither state is final.
    const Step steps[] = {{a, "Received"}, {b, "Cancelled"}, {b, "Received"}, {a, "Cancelled"}};
    for (const auto& s : steps)
        set_po_status(s.id, s.status, "john");
    EXPECT_EQ(q1("SELECT status FROM purchase_orders WHERE id = ?", {a})->text("status"), "Cancelled");
    EXPECT_EQ(q1("SELECT status FROM purchase_orders WHERE id = ?", {b})->text("status"), "Received");
    EXPECT_THROW(set_po_status(a, "Lost"), UserError);
    set_po_status(999, "Received", "john");  // a missing order changes nothing but is noted by its id
    // Creating an order is logged under the same action, so the LIKE keeps only the status
    // changes. Five entries are left: the four steps and the missing order; the refused status
    // logs nothing.
    const auto audit =
        q("SELECT username, details FROM audit_log WHERE action = 'Purchase order' AND details LIKE "
          "'% marked %' ORDER BY id");
    ASSERT_EQ(audit.size(), 5u);
    EXPECT_EQ(audit[0].text("details"), "PO-20250131-001 marked Received");
    EXPECT_EQ(audit[0].text("username"), "john");
    EXPECT_EQ(audit[4].text("details"), "999 marked Received");

    // sent and value take in orders of whatever status, cancelled ones included: 1,180 + 590 + 236
    // = 2,006. open_n and open_v take only the one still Open.
    const PoStats s = po_stats();  // the 1,180 order is cancelled, 590 received, 236 open
    EXPECT_EQ(s.sent, 3);
    EXPECT_DOUBLE_EQ(s.value, 2006);
    EXPECT_EQ(s.open_n, 1);
    EXPECT_DOUBLE_EQ(s.open_v, 236);
    const auto list = po_list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text("number"), "PO-20250131-003");
}

TEST_F(PurchaseOrders, TextShowsTheLinesTheVatAndTheTotal) {
    set_setting("company_address", "Plot 12 Market Street, Mbale");
    set_setting("company_phone", "0700 000000");
    auto o = order({item("Paracetamol 500mg x1000", 10, "box", 25000), item("Gloves", 2.5, "", 1000)});
    o.delivery_point = "Main shop, Mbale";
    o.validity_date = "2025-02-28";
    o.prepared_by = "Sarah Nakato";
    const auto id = create_purchase_order(o).first;
    // Lines are 42 characters wide. Headings are centred and an odd space goes to the right: the
    // title has 27 characters, so 15 are left, 7 before it and 8 after. Amounts are pushed to the
    // right edge, as with the 22 spaces before the 20 characters of the subtotal.
    const std::string dash(42, '-'), dbl(42, '=');
    // The subtotal is 250,000 + 2,500 = 252,500, and 18 percent of it is 45,450. A blank unit
    // prints as pcs, an unset approver as a line to sign on, and without withholding there is no
    // net payable line. The text ends in five line breaks, each followed by a space.
    const std::string expected = sp(11) + "Kato Family Pharmacy" + sp(11) + "\n" + sp(7) +
                                 "Plot 12 Market Street, Mbale" + sp(7) + "\n" + sp(13) + "Tel: 0700 000000" + sp(13) +
                                 "\n" + dbl + "\n" + sp(7) + "P U R C H A S E   O R D E R" + sp(8) + "\n" + dbl +
                                 "\n"
                                 "PO number : PO-20250131-001\n"
                                 "Date      : 2025-01-31\n"
                                 "Supplier  : Quality Chemicals Ltd\n" +
                                 dash +
                                 "\n"
                                 "1. Paracetamol 500mg x1000\n"
                                 "   10 box x UGX 25,000 = UGX 250,000\n"
                                 "2. Gloves\n"
                                 "   2.5 pcs x UGX 1,000 = UGX 2,500\n" +
                                 dash + "\n" + sp(22) + "Subtotal UGX 252,500\n" + sp(28) + "VAT UGX 45,450\n" +
                                 sp(25) + "TOTAL UGX 297,950\n" + dash +
                                 "\n"
                                 "Delivery point : Main shop, Mbale\n"
                                 "Validity date  : 2025-02-28\n"
                                 "\n"
                                 "Prepared by: Sarah Nakato\n"
                                 "Approved by: ____________\n"
                                 "\n" +
                                 PO_STANDARD_TERMS + "\n" + dbl + "\n \n \n \n \n ";
    EXPECT_EQ(po_text(id), expected);
    // An id without an order gives an empty optional, not an exception.
    EXPECT_FALSE(po_text(id + 1));
    EXPECT_FALSE(po_html(id + 1));
}

TEST_F(PurchaseOrders, TextAndPageShowTheWithholdingWhenTheBusinessWithholds) {
    set_setting("wht_rate", "0.06");
    const auto id = create_purchase_order(order({item("Gloves", 100, "box", 1000)})).first;
    const std::string text = *po_text(id);
    // The three lines are matched as one piece, so their order and spacing are checked too:
    // 118,000 less 6 percent of 100,000 leaves 112,000.
    EXPECT_NE(text.find(sp(25) + "TOTAL UGX 118,000\n" + sp(12) + "Less withholding tax UGX 6,000\n" + sp(19) +
                        "NET PAYABLE UGX 112,000\n"),
              std::string::npos)
        << text;
    const std::string page = *po_html(id);
    EXPECT_NE(page.find("<tr><td colspan='5' class='num'>Less withholding tax</td><td class='num'>6,000.00</td></tr>"
                        "<tr><td colspan='5' class='num'><b>Net payable UGX</b></td><td class='num'><b>112,000.00</b>"
                        "</td></tr></table>"),
              std::string::npos)
        << page;
}

TEST_F(PurchaseOrders, PageHasHeadingLinesTotalsSignaturesAndEscapedValues) {
    set_setting("company_address", "Plot 12");
    set_setting("company_phone", "0700 000000");
    auto o = order({item("Gloves <latex> & \"powder-free\"", 1500, "box", 1234.5)}, "O'Neil & Sons");
    o.approved_by = "Dr. Kato";
    const auto id = create_purchase_order(o).first;
    // create_purchase_order would fill in the terms, so they are blanked in the row itself; the
    // page must then fall back to the standard text.
    ex("UPDATE purchase_orders SET terms = '' WHERE id = ?", {id});  // an order stored without terms
    const std::string h = *po_html(id);
    EXPECT_TRUE(
        h.starts_with("<!DOCTYPE html><html><head><meta charset='utf-8'><title>PO-20250131-001</title><style>"));
    EXPECT_TRUE(
        h.ends_with("<div class='end'>*** END OF PURCHASE ORDER PO-20250131-001 ***</div></div>"
                    "<script>window.onload=function(){window.print();};</script></body></html>"));
    // The line comes to 1,500 x 1,234.50 = 1,851,750 and its VAT to 333,315. The quantity is
    // printed without a thousands separator, money with one and with two decimals.
    const char* pieces[] = {
        "<div class='title'>Kato Family Pharmacy<br>Plot 12 &nbsp;|&nbsp; Tel: 0700 000000<br>PURCHASE ORDER</div>",
        "<table><tr><td class='k'>PO Number:</td><td>PO-20250131-001</td><td class='k'>Date:</td>"
        "<td>2025-01-31</td></tr><tr><td class='k'>To (Supplier):</td><td colspan='3'>O&#x27;Neil &amp; Sons</td>"
        "</tr></table>",
        "<tr><th>SN</th><th>Description</th><th>Quantity</th><th>Unit</th><th>Unit Price</th><th>Total Price</th>"
        "</tr><tr><td class='num'>1</td><td>Gloves &lt;latex&gt; &amp; &quot;powder-free&quot;</td><td "
        "class='num'>1500</td><td>box</td><td class='num'>1,234.50</td><td class='num'>1,851,750.00</td></tr>",
        "<tr><td colspan='5' class='num'>Subtotal</td><td class='num'>1,851,750.00</td></tr>"
        "<tr><td colspan='5' class='num'>VAT</td><td class='num'>333,315.00</td></tr>"
        "<tr><td colspan='5' class='num'><b>Total UGX</b></td><td class='num'><b>2,185,065.00</b></td></tr></table>",
        "<table class='sig'><tr><th style='width:50%'>Prepared by:</th><th>Approved by:</th></tr><tr>"
        "<td>Sign: ______________________<br><br>Name: <br><br>Date: ______________</td>"
        "<td>Sign: ______________________<br><br>Name: Dr. Kato<br><br>Date: ______________</td></tr></table>",
        "<tr><td>Delivery Point:  &nbsp;&nbsp;&nbsp; Validity Date: </td></tr><tr><td>Invoicing Instructions: "
        "</td></tr></table>",
    };
    // The pieces are searched one by one, so nothing here checks their order or what stands
    // between them.
    for (const char* p : pieces)
        EXPECT_NE(h.find(p), std::string::npos) << p << "\n\n" << h;
    EXPECT_NE(h.find(std::string("<table><tr><td>") + PO_STANDARD_TERMS + "</td></tr>"), std::string::npos);
}

}  // namespace
}  // namespace tarvelo::testing
