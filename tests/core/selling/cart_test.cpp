/*
 * Exercises the till's cart from adding a product to holding the sale, against product rows that
 * the fixture writes to a database. Rows are loaded by query and handed to the cart, which copies
 * price and names into its lines but goes back to the database for stock when a quantity changes.
 * Several tests therefore alter or delete the product between two cart calls to tell copied values
 * from fresh ones. Lines then travel on as totals, labels, JSON or held sales, and a revision
 * number tells watchers that the cart has changed. Most tables list an expected refusal text, with
 * "" standing for success.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "selling/cart.h"
#include "selling/doc_totals.h"
#include "selling/held_sales.h"
#include "selling/stock.h"
#include "selling_fixture.h"

namespace tarvelo {
namespace {

using testing::NewProduct;
using ojson = nlohmann::ordered_json;

class CartTest : public testing::SellingTest {
protected:
    // A product row as the till's list loads it.
    static Row row_of(std::int64_t id) {
        // The result is dereferenced without a test, so the id must belong to a product still in
        // the table. Each call queries again, which is how a test hands the cart a changed price.
        return *q1(
            "SELECT id, name, selling_price, stock_qty, unit, vat_applicable, generic_name, drug_class, kind, "
            "reorder_level FROM products WHERE id = ?",
            {id});
    }
    // The unit is set because stock refusals quote it, as in "Only 3 pcs of ...". The generic name
    // is derived from the name so that a test can recognise it in the line.
    std::int64_t goods(const std::string& name, double price, double stock, int vat = 1) {
        const auto id = product({.name = name, .price = price, .stock = stock, .vat = vat});
        ex("UPDATE products SET unit = 'pcs', generic_name = 'Generic ' || name WHERE id = ?", {id});
        return id;
    }
    std::int64_t service(const std::string& name, double price) {
        return product({.name = name, .price = price, .kind = "Service"});
    }
    // The message of the UserError a change throws, or "" when it throws none.
    template <typename F>
    static std::string refusal(F&& change) {
        // Only UserError is turned into text. An exception of another type passes through and
        // fails the test instead of being taken for a refusal.
        try {
            change();
        } catch (const UserError& e) {
            return e.what();
        }
        return "";
    }
};

// The steps share one cart, so each row's expectations rest on the rows before it. Panadol goes 2,
// still 2 after the refusal, then 3, and the rows for 0, -1 and NaN must leave it at 3.
TEST_F(CartTest, AddingMergesByProductTestsStockAndLetsServicesGoFree) {
    const auto panadol = goods("Panadol 500mg", 1000, 3);
    const auto massage = service("Massage", 20000);
    struct Step {
        // Points at p or m below, which must outlive the table.
        std::int64_t* product;
        double qty;
        const char* refused;  // "" when added
        std::size_t lines;
        double qty_after;  // of the product's line
        double total_after;
    };
    // Non-const copies, since the address of a const id does not convert to the plain pointer that
    // Step holds.
    std::int64_t p = panadol, m = massage;
    const Step steps[] = {
        {&p, 2, "", 1, 2, 2000},
        {&p, 2, "Only 3 pcs of Panadol 500mg in stock.", 1, 2, 2000},  // 2 held + 2 > 3
        {&p, 1, "", 1, 3, 3000},                                       // exactly the stock
        {&m, 500, "", 2, 500, 10000000},                               // services in any quantity
        {&m, 500, "", 2, 1000, 20000000},
        {&p, 0, "", 2, 3, 3000},  // nothing happens for 0, below 0 or no number
        {&p, -1, "", 2, 3, 3000},
        {&p, std::numeric_limits<double>::quiet_NaN(), "", 2, 3, 3000},
    };
    Cart cart;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.qty);
        // The row is loaded afresh for each step. A refused add must also leave the line as it
        // was, which the checks below confirm from the same table row.
        EXPECT_EQ(refusal([&] { cart.add(row_of(*s.product), s.qty); }), s.refused);
        // Stops the test on a wrong size, because the next line indexes into the cart.
        ASSERT_EQ(cart.size(), s.lines);
        // Panadol was added first and merging never reorders, so it stays at index 0 and the
        // service at index 1.
        const auto& line = cart[*s.product == panadol ? 0 : 1];
        EXPECT_DOUBLE_EQ(line.qty, s.qty_after);
        EXPECT_DOUBLE_EQ(line.line_total, s.total_after);
    }
    // add returns the index of the line it touched, or no value when the quantity made it do
    // nothing. The massage merges into its existing line, hence index 1 rather than a new index 2.
    EXPECT_FALSE(cart.add(row_of(panadol), 0).has_value());
    EXPECT_EQ(cart.add(row_of(massage), 1), std::optional<std::size_t>(1));
}

TEST_F(CartTest, AMergedLineKeepsThePriceOfTheFirstAddition) {
    const auto id = goods("Zinc syrup", 1000, 10);
    Cart cart;
    cart.add(row_of(id), 1);
    // The next row_of sees 1200, so the cart is really offered a different price for a product it
    // already holds.
    ex("UPDATE products SET selling_price = 1200 WHERE id = ?", {id});
    cart.add(row_of(id), 2);
    ASSERT_EQ(cart.size(), 1u);
    EXPECT_DOUBLE_EQ(cart[0].unit_price, 1000);
    EXPECT_DOUBLE_EQ(cart[0].line_total, 3000);
}

// Looks at the fields copied from the row and at the ones a new line starts with, such as no
// discount, no staff and no commission.
TEST_F(CartTest, ANewLineCarriesTheProductAsTheTillSellsIt) {
    const auto id = goods("Codeine linctus", 333.335, 10, 1);
    ex("UPDATE products SET drug_class = 'Controlled' WHERE id = ?", {id});
    // Made with product() instead of goods(), so no generic name is written and the drug class is
    // left alone. This line shows what the cart falls back on.
    const auto plain = product({.name = "Plain", .price = 50, .stock = 5});
    const auto svc = service("Massage", 20000);
    Cart cart;
    cart.add(row_of(id), 3);
    cart.add(row_of(plain), 1);
    cart.add(row_of(svc), 1);
    const CartLine& l = cart[0];
    EXPECT_EQ(l.product_id, std::optional<std::int64_t>(id));
    EXPECT_EQ(l.product_name, "Codeine linctus");
    EXPECT_EQ(l.unit, "pcs");
    EXPECT_DOUBLE_EQ(l.unit_price, 333.335);
    EXPECT_DOUBLE_EQ(l.line_total, 1000.0);  // 1000.005 rounded to 2 decimals, half to even
    EXPECT_DOUBLE_EQ(l.discount_pct, 0);
    EXPECT_TRUE(l.vat_applicable);
    EXPECT_EQ(l.drug_class, "Controlled");
    EXPECT_EQ(l.generic_name, "Generic Codeine linctus");
    EXPECT_EQ(l.kind, "Product");
    EXPECT_EQ(l.staff, "");
    EXPECT_TRUE(l.commissions.empty());
    EXPECT_FALSE(l.commission_pct.has_value());
    EXPECT_EQ(cart[1].drug_class, "OTC");  // no class: OTC
    EXPECT_FALSE(cart[1].vat_applicable);
    EXPECT_EQ(cart[1].generic_name, "");
    EXPECT_EQ(cart[2].kind, "Service");
}

// Each case starts from 2 Panadol at 1000 plus one other line, and the stock is changed only after
// both are in the cart. With stock cut to 2, a bump by 1 asks for 3 and is refused, while a bump
// by -1 goes through even at stock 0. A typed quantity is tested in both directions.
TEST_F(CartTest, QuantityChangesRemoveAtZeroAndReadTheStockAgain) {
    struct Case {
        const char* name;
        bool bump;  // bump by `value`, else set the quantity to it
        double value;
        double stock_now;  // the product's stock in the database when the change is made
        const char* refused;
        // When true, qty_after and total_after are not looked at, since the line is gone.
        bool removed;
        double qty_after;
        double total_after;
    } cases[] = {
        {"plus within stock", true, 1, 5, "", false, 3, 3000},
        {"plus past the stock sold meanwhile", true, 1, 2, "Only 2 pcs of Panadol 500mg in stock.", false, 2, 2000},
        {"minus is never tested", true, -1, 0, "", false, 1, 1000},
        {"minus to 0 removes", true, -2, 5, "", true, 0, 0},
        {"minus below 0 removes", true, -5, 5, "", true, 0, 0},
        {"typed within stock", false, 4, 5, "", false, 4, 4000},
        {"typed past the stock", false, 6, 5, "Only 5 pcs of Panadol 500mg in stock.", false, 2, 2000},
        {"typed lower is tested as well", false, 1, 0, "Only 0 pcs of Panadol 500mg in stock.", false, 2, 2000},
        {"typed 0 removes", false, 0, 5, "", true, 0, 0},
        {"fractions", false, 2.5, 5, "", false, 2.5, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = goods("Panadol 500mg", 1000, 5);
        const auto other = goods("Other", 10, 5);
        Cart cart;
        cart.add(row_of(id), 2);
        cart.add(row_of(other), 1);
        // The cart's line was built from a row with stock 5, so a refusal that names another
        // number proves the stock was read at the moment of the change.
        ex("UPDATE products SET stock_qty = ? WHERE id = ?", {c.stock_now, id});
        const auto before = cart.revision();
        // Given a value up front because a refused change throws before the assignment.
        Cart::QtyChange result{};
        EXPECT_EQ(refusal([&] { result = c.bump ? cart.bump(0, c.value) : cart.set_qty(0, c.value); }), c.refused);
        // Tests the first character, so a non-empty text means a refusal was expected. A refusal
        // must not move the revision, or watchers would redraw for nothing.
        if (*c.refused) {
            EXPECT_EQ(cart.revision(), before);
        } else {
            EXPECT_GT(cart.revision(), before);
            EXPECT_EQ(result, c.removed ? Cart::QtyChange::Removed : Cart::QtyChange::Changed);
        }
        if (c.removed) {
            ASSERT_EQ(cart.size(), 1u);
            EXPECT_EQ(cart[0].product_name, "Other");
            EXPECT_FALSE(cart.holds(id));
        } else {
            ASSERT_EQ(cart.size(), 2u);
            EXPECT_DOUBLE_EQ(cart[0].qty, c.qty_after);
            EXPECT_DOUBLE_EQ(cart[0].line_total, c.total_after);
        }
        // Clears the table so that the next case's products, which have the same names, start
        // alone.
        ex("DELETE FROM products");
    }
}

// Three lines have no stock to compare with: a service, a product whose row has been deleted, and
// a room night with a null product id. Their totals are still recomputed: 40 x 20000 = 800000 and
// (2 + 1) x 50000 = 150000.
TEST_F(CartTest, LinesWithoutStockToTestTakeAnyQuantity) {
    const auto svc = service("Massage", 20000);
    const auto gone = goods("Deleted meanwhile", 500, 1);
    Cart cart;
    cart.add(row_of(svc), 1);
    cart.add(row_of(gone), 1);
    // Must come after the add, which needs the row, and before the bump, which looks for it.
    ex("DELETE FROM products WHERE id = ?", {gone});
    // ojson::array keeps the outer level a list, which from_json expects, while the pairs inside
    // become one object.
    ojson room = ojson::array({{{"product_id", nullptr},
                                {"product_name", "Room 4 - Double (2 night(s))"},
                                {"unit", "night"},
                                {"qty", 2},
                                {"unit_price", 50000},
                                {"line_total", 100000}}});
    Cart with_room = Cart::from_json(room);
    EXPECT_EQ(cart.set_qty(0, 40), Cart::QtyChange::Changed);
    EXPECT_EQ(cart.bump(1, 10), Cart::QtyChange::Changed);
    EXPECT_EQ(with_room.bump(0, 1), Cart::QtyChange::Changed);
    EXPECT_DOUBLE_EQ(cart[0].line_total, 800000);
    EXPECT_DOUBLE_EQ(cart[1].qty, 11);
    EXPECT_DOUBLE_EQ(with_room[0].line_total, 150000);
    // Having no stock limit does not admit infinity: it is refused, and the line keeps its 40.
    EXPECT_EQ(refusal([&] { cart.set_qty(0, std::numeric_limits<double>::infinity()); }),
              "Type a quantity of 0 or more.");
    EXPECT_DOUBLE_EQ(cart[0].qty, 40);
}

// remove takes an index and hands back the line. remove_product takes a product id and returns how
// many lines it took out, so an absent product gives 0 rather than an error, whereas a bad index
// throws.
TEST_F(CartTest, VoidingAndReferralsTakeLinesOut) {
    const auto a = goods("Amoxil", 2500, 50);
    const auto b = goods("Vitamin C", 1500, 4);
    Cart cart;
    cart.add(row_of(a), 1);
    cart.add(row_of(b), 1);
    // Vitamin C moves up to index 0 here. The returned line is a separate object, still readable
    // after the cart has dropped it.
    const CartLine voided = cart.remove(0);
    EXPECT_EQ(voided.product_id, std::optional<std::int64_t>(a));
    EXPECT_FALSE(cart.holds(a));
    EXPECT_TRUE(cart.holds(b));
    EXPECT_EQ(cart.remove_product(a), 0u);
    EXPECT_EQ(cart.remove_product(b), 1u);
    EXPECT_TRUE(cart.empty());
    EXPECT_THROW(cart.remove(0), std::out_of_range);
}

// The till shows the figures complete_sale will store: the same cart through both gives the same numbers.
TEST_F(CartTest, TotalsAreTheOnesTheSaleStores) {
    // Prices include VAT, so the taxed 1180 contains 1180 x 0.18 / 1.18 = 180 and the zero rated
    // one nothing. A discount of 360 leaves 2000 of 2360, and 180 x 2000 / 2360 rounds to 152.54.
    // A discount of 3000 stops the total at 0 but is still shown as 3000.
    struct Case {
        const char* name;
        double discount;
        double subtotal, vat, total;
        double shown_discount;
    } cases[] = {
        {"no discount: VAT left unrounded", 0, 2360, 180, 2360, 0},
        {"discount scales the VAT", 360, 2360, 152.54, 2000, 360},
        {"discount above the subtotal", 3000, 2360, 0, 0, 3000},
        {"a negative discount counts as none", -500, 2360, 180, 2360, 0},
    };
    // Equal prices with different VAT flags, so VAT wrongly taken on both lines would show as 360
    // instead of 180. The stock of 100 lasts for the sale made in every case.
    const auto v = goods("Vat item", 1180, 100, 1);
    const auto z = goods("Zero rated", 1180, 100, 0);
    Cart cart;
    cart.add(row_of(v), 1);
    cart.add(row_of(z), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CartTotals t = cart.totals(c.discount, 0.18);
        EXPECT_DOUBLE_EQ(t.subtotal, c.subtotal);
        // Compared with a tolerance because unrounded VAT need not come out as exactly 180 in
        // binary.
        EXPECT_NEAR(t.vat, c.vat, 1e-9);
        EXPECT_DOUBLE_EQ(t.total, c.total);
        EXPECT_DOUBLE_EQ(t.discount, c.shown_discount);
        // Gets the cart's lines and the discount that totals reported, not the raw one, so -500
        // arrives as 0. It is passed no VAT rate, so the figures agree only while the rate it uses
        // itself is 18%.
        const SaleResult sale = complete_sale(cart.lines(), "Walk-in", "Cash", c.total, "Jane", c.shown_discount);
        EXPECT_DOUBLE_EQ(sale.subtotal, t.subtotal);
        EXPECT_DOUBLE_EQ(sale.vat, t.vat);
        EXPECT_DOUBLE_EQ(sale.total, t.total);
    }
    // An empty cart with a discount totals 0, not -100.
    EXPECT_DOUBLE_EQ(Cart().totals(100, 0.18).total, 0);
    EXPECT_DOUBLE_EQ(Cart().totals(100, 0.18).vat, 0);
}

// The discount and VAT parts are left out when their amount is 0, so a discount that eats the
// whole sale also drops the VAT text. Amounts are rounded to whole units, 762.71 becoming 763.
TEST_F(CartTest, MemoUnderTheDiscountField) {
    struct Case {
        // The braces fill subtotal, VAT, discount and total in that order.
        CartTotals totals;
        double rate;
        const char* memo;
    } cases[] = {
        {{5000, 762.71, 0, 5000}, 0.18, "Subtotal UGX 5,000   incl. VAT 18% UGX 763"},
        {{5000, 610.17, 1000, 4000}, 0.18, "Subtotal UGX 5,000   Discount -UGX 1,000   incl. VAT 18% UGX 610"},
        {{5000, 0, 9000, 0}, 0.18, "Subtotal UGX 5,000   Discount -UGX 9,000"},
        {{5000, 0, 0, 5000}, 0.18, "Subtotal UGX 5,000"},
        {{5000, 1124.03, 0, 5000}, 0.29, "Subtotal UGX 5,000   incl. VAT 29% UGX 1,124"},  // 28.999… in binary
        {{0, 0, 0, 0}, 0.18, "Subtotal UGX 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(totals_memo(c.totals, c.rate), c.memo);
}

// Shares are joined with " + " and a percentage shows decimals only if it has them, 33 against
// 12.5. A product keeps its bare name even when splits are present on the line.
TEST_F(CartTest, BasketLabelsShowCommissionSplitsOnServicesOnly) {
    struct Case {
        const char* kind;
        std::vector<CommissionSplit> splits;
        const char* label;
    } cases[] = {
        {"Service", {}, "Braids"},
        {"Service", {{"Amina", 33}, {"Brian", 12.5}}, "Braids  · Amina 33% + Brian 12.5%"},
        {"Service", {{"Amina", 100}}, "Braids  · Amina 100%"},
        {"Product", {{"Amina", 33}}, "Braids"},
    };
    for (const auto& c : cases) {
        CartLine l;
        l.product_name = "Braids";
        l.kind = c.kind;
        l.commissions = c.splits;
        EXPECT_EQ(cart_line_label(l), c.label);
    }
}

TEST_F(CartTest, StoredTabCartsReadBackAndRoundTripUnchanged) {
    // As the till writes a line, and as check-in writes a room night: a missing key reads as empty, 0 or false.
    const std::string stored =
        R"j([{"product_id":7,"product_name":"Braids","unit":"pcs","qty":1.5,"unit_price":20000.0,"discount_pct":0.0,)j"
        R"j("line_total":30000.0,"vat_applicable":1,"drug_class":"OTC","generic_name":"","kind":"Service",)j"
        R"j("staff":"Amina","commissions":[{"staff":"Amina","pct":33.0},{"staff":"Brian","pct":10.0}]},)j"
        R"j({"product_id":null,"product_name":"Room 4 - Double (2 night(s))","unit":"night","qty":2.0,)j"
        R"j("unit_price":50000.0,"discount_pct":0.0,"line_total":100000.0,"vat_applicable":0,"drug_class":"",)j"
        R"j("generic_name":"","kind":"","staff":"","commissions":[],"commission_pct":10.0}])j";
    const Cart cart = Cart::from_json(ojson::parse(stored));
    ASSERT_EQ(cart.size(), 2u);
    EXPECT_EQ(cart[0].commissions.size(), 2u);
    EXPECT_FALSE(cart[1].product_id.has_value());
    EXPECT_EQ(cart[1].commission_pct, std::optional<double>(10.0));
    // Compared as text, so key order and number forms such as 20000.0 and 1 count too. The first
    // line has no commission_pct key and must not gain one, while the second keeps its 10.0.
    EXPECT_EQ(cart.to_json().dump(), stored);

    // The text "2" is read as a number. The missing line_total stays 0 instead of being worked out
    // as 2 x 500.
    const Cart partial = Cart::from_json(ojson::parse(R"([{"product_name":"Tea","qty":"2","unit_price":500},7])"));
    ASSERT_EQ(partial.size(), 1u);  // entries that are no line are skipped
    EXPECT_DOUBLE_EQ(partial[0].qty, 2);
    EXPECT_DOUBLE_EQ(partial[0].line_total, 0);
    EXPECT_FALSE(partial[0].vat_applicable);
    EXPECT_TRUE(Cart::from_json(ojson::parse(R"({"not":"a list"})")).empty());
    // Adds the stored line totals, 30000 + 100000.
    EXPECT_DOUBLE_EQ(_cart_total(cart.lines()), 130000);
}

// Holding moves the lines out and leaves the same cart object empty for the next customer. The
// customer name is trimmed, and a blank one becomes "Walk-in", which the choice text leaves out.
TEST_F(CartTest, HeldSalesKeepCartAndCustomerAndRoundTripThroughJson) {
    const auto a = goods("Amoxil", 2500, 50);
    const auto b = goods("Vitamin C", 1500, 4);
    HeldSales held;
    Cart cart;
    EXPECT_FALSE(held.hold(cart, "Mary"));  // an empty cart is not held
    EXPECT_TRUE(held.empty());

    cart.add(row_of(a), 2);
    cart.add(row_of(b), 1);
    // Taken before the hold, which empties the cart.
    const ojson lines = cart.to_json();
    EXPECT_TRUE(held.hold(cart, "  Mary "));
    EXPECT_TRUE(cart.empty());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].customer, "Mary");
    // The count is of lines, not units: 2 Amoxil and 1 Vitamin C make 2 items.
    EXPECT_EQ(held[0].label, "10:00 · 2 item(s)");
    EXPECT_EQ(held[0].choice_text(), "10:00 · 2 item(s) · Mary");
    EXPECT_EQ(held[0].cart.to_json(), lines);

    const ojson as_json = held[0].to_json();
    EXPECT_EQ(as_json, (ojson{{"customer", "Mary"}, {"cart", lines}, {"label", "10:00 · 2 item(s)"}}));
    EXPECT_EQ(HeldSale::from_json(as_json).to_json().dump(), as_json.dump());

    cart.add(row_of(b), 1);
    EXPECT_TRUE(held.hold(cart, " "));
    EXPECT_EQ(held[1].customer, "Walk-in");
    EXPECT_EQ(held[1].choice_text(), "10:00 · 1 item(s)");
}

// Resuming with lines in the cart first parks them as a new held sale, then takes the chosen one
// off the list. Mary's sale leaves index 0, John moves down to it and the parked cart goes to the
// end, so the list still has two entries.
TEST_F(CartTest, ResumingHoldsTheCartBeingBuiltFirst) {
    const auto a = goods("Amoxil", 2500, 50);
    const auto b = goods("Vitamin C", 1500, 4);
    const auto c = goods("Zinc", 3000, 10);
    HeldSales held;
    Cart cart;
    cart.add(row_of(a), 2);
    held.hold(cart, "Mary");
    cart.add(row_of(b), 1);
    held.hold(cart, "John");

    EXPECT_FALSE(held.resume(2, cart, "x").has_value());  // no such held sale: nothing changes
    EXPECT_EQ(held.size(), 2u);

    cart.add(row_of(c), 1);
    cart.add(row_of(b), 1);
    // Moves the clock on so that the parked cart's label, 11:05, can be told from the earlier
    // holds.
    set_test_clock("2025-01-31T11:05:00");
    // The returned customer is the one of the resumed sale. The empty name belongs to the cart
    // being parked, which is why that one turns up as "Walk-in".
    EXPECT_EQ(held.resume(0, cart, ""), std::optional<std::string>("Mary"));
    ASSERT_EQ(cart.size(), 1u);
    EXPECT_EQ(cart[0].product_name, "Amoxil");
    EXPECT_DOUBLE_EQ(cart[0].qty, 2);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].customer, "John");
    EXPECT_EQ(held[1].customer, "Walk-in");  // the cart that was being built, now the newest
    EXPECT_EQ(held[1].label, "11:05 · 2 item(s)");
    EXPECT_EQ(held[1].cart.size(), 2u);

    // With nothing being built the chosen one simply comes back.
    cart.clear();
    // The name passed in goes unused because there is no cart to park, and the list shrinks from
    // two to one.
    EXPECT_EQ(held.resume(1, cart, "ignored"), std::optional<std::string>("Walk-in"));
    EXPECT_EQ(cart.size(), 2u);
    EXPECT_EQ(held.size(), 1u);
}

// Anything that caches a view of the cart can compare revisions, provided that a changed cart
// never shows a number already seen.
TEST_F(CartTest, TheRevisionMovesAtEveryChangeAndNeverBack) {
    const auto a = goods("Amoxil", 2500, 3);
    Cart cart;
    std::uint64_t seen = cart.revision();
    // Reports a change since the previous call and then takes the current number as the new mark,
    // so it must be called once after each step. Testing with > rather than != also catches a
    // number that goes back.
    auto moved = [&] {
        const bool m = cart.revision() > seen;
        seen = cart.revision();
        return m;
    };
    cart.add(row_of(a), 1);
    EXPECT_TRUE(moved());
    // 1 held + 5 asked is 6, above the stock of 3.
    EXPECT_THROW(cart.add(row_of(a), 5), UserError);
    EXPECT_FALSE(moved());  // a refusal changes nothing
    cart.add(row_of(a), 0);
    EXPECT_FALSE(moved());
    cart.bump(0, 1);
    EXPECT_TRUE(moved());
    cart.set_qty(0, 1);
    EXPECT_TRUE(moved());

    // A cart put in its place, even an older copy of the same lines, is a change.
    const Cart copy = cart;
    // Puts the cart ahead of the copy. Assigning the copy's own revision along with its lines
    // would then go backwards, which the check after the assignment rules out.
    cart.bump(0, 1);
    EXPECT_TRUE(moved());
    cart = copy;
    EXPECT_TRUE(moved());
    HeldSales held;
    held.hold(cart, "");
    EXPECT_TRUE(moved());
    // Fills the cart from a held sale, so it has to count as a change to this cart just as
    // emptying it did.
    held.resume(0, cart, "");
    EXPECT_TRUE(moved());
    cart.remove(0);
    EXPECT_TRUE(moved());
    cart.clear();
    EXPECT_FALSE(moved());  // already empty
}

}  // namespace
}  // namespace tarvelo
