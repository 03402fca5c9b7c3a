/*
 * Checks receipt text character by character, from single helpers such as wrapping, centring and
 * total lines up to whole receipts. New receipts come from build_receipt_text with figures handed
 * in, while reprints come from receipt_for_sale, which reads a sale that complete_sale stored. The
 * settings are shared state read while the text is built, so tests change them first. Tests that
 * find lines by position rely on the fixed end of a receipt: a credit of two or three lines, then
 * five feed lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/settings.h"
#include "printing/receipt.h"
#include "printing/text_cells.h"
#include "printing_fixture.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

using testing::ReceiptTest;

// Holds 32 characters but 96 bytes in UTF-8, since each ═ takes three. Receipt widths are counted
// in characters.
const std::string RULE32 = "════════════════════════════════";
// Five lines of one space each, not empty lines, end a receipt. Tests that index from the end must
// count them: size() - 6 is the last line of text.
const std::vector<std::string> FEED = {" ", " ", " ", " ", " "};

std::vector<std::string> with_feed(std::vector<std::string> lines) {
    lines.insert(lines.end(), FEED.begin(), FEED.end());
    return lines;
}

// Trailing spaces count here. Centred letterhead lines are padded on both sides to 32, while the
// total gets its left padding alone: TOTAL UGX 104,000 has 17 characters, which leaves 15 and puts
// 7 spaces in front.
TEST_F(ReceiptTest, WorkedExampleAtWidth32) {
    const std::vector<std::string> expected = with_feed({
        "      Kato Family Pharmacy      ",
        "  Plot 12 Market Street, Mbale  ",
        "         P.O. Box 1234          ",
        "        Tel: 0700 000000        ",
        "        TIN: 1000123456         ",
        "",
        "════════════════════════════════",
        "",
        "Receipt: S20250131-007",
        "Date: 2025-01-31 14:05",
        "Dispensed by: Pharmacist",
        "Customer: Walk-in",
        "",
        "┌──────────────────────────────┐",
        "│ ITEM      QTY  PRICE  AMOUNT │",
        "╞══════════════════════════════╡",
        "│ Paracetamol 500mg tabs x100  │",
        "│             2  3,500   7,000 │",
        "│   (Paracetamol 500 mg)       │",
        "│ ORS sachet                   │",
        "│             5    500   2,500 │",
        "│ Glucometer                   │",
        "│             1 95,000  95,000 │",
        "├──────────────────────────────┤",
        "│ Subtotal             104,500 │",
        "│ Discount                -500 │",
        "│ incl. VAT 18%         14,422 │",
        "╞══════════════════════════════╡",
        "       TOTAL UGX 104,000",
        "╞══════════════════════════════╡",
        "│ Paid (Cash)      UGX 150,000 │",
        "│ Change            UGX 46,000 │",
        "└──────────────────────────────┘",
        "",
        "  Thank you for your business!  ",
        "",
        "           Powered by           ",
        "    Tarvelo Business Manager    ",
    });
    EXPECT_EQ(example_receipt(), join(expected));
}

// At 42 the name column is wide enough for ORS sachet and Glucometer, ten characters each, to
// share a row with their figures; at 32 both take a row of their own. The Paracetamol name, with
// 27 characters, still does at 42.
TEST_F(ReceiptTest, WorkedExampleAtWidth42PutsShortNamesBesideTheirNumbers) {
    set_setting("receipt_width", "42 (80 mm paper)");
    auto lines = lines_of(example_receipt());
    const std::vector<std::string> table = {
        "┌────────────────────────────────────────┐", "│ ITEM            QTY    PRICE    AMOUNT │",
        "╞════════════════════════════════════════╡", "│ Paracetamol 500mg tabs x100            │",
        "│                   2    3,500     7,000 │", "│   (Paracetamol 500 mg)                 │",
        "│ ORS sachet        5      500     2,500 │", "│ Glucometer        1   95,000    95,000 │",
        "├────────────────────────────────────────┤",
    };
    // Finding the table by its top border keeps the test independent of the number of letterhead
    // lines.
    auto first = std::find(lines.begin(), lines.end(), table[0]);
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(table.size())), table);
    // The credit has 35 characters, and the 7 spare ones on an even width split into 3 on the left
    // and 4 on the right.
    EXPECT_EQ(lines[lines.size() - 6], "   Powered by Tarvelo Business Manager    ");
}

// The width is the first run of digits in the setting, held within 24 to 64: w42x7 gives 42, 10
// gives 24 and 100 gives 64. Text without digits gives 32, while 0 is a number and so rises to 24.
// A number too long for an int ends at 64 instead of failing.
TEST_F(ReceiptTest, WidthSetting) {
    struct Case {
        std::optional<std::string> stored;
        int width;
    } cases[] = {
        {std::nullopt, 32},
        {"", 32},
        {"wide", 32},
        {"10", 24},
        {"100", 64},
        {"48 (80 mm paper)", 48},
        {"w42x7", 42},
        {"24", 24},
        {"64", 64},
        {"0", 24},
        {"99999999999999999999999", 64},
    };
    for (const auto& c : cases) {
        // An unset value means that the row is deleted, since an empty string is a stored value
        // and a case of its own.
        if (c.stored)
            set_setting("receipt_width", *c.stored);
        else
            ex("DELETE FROM settings WHERE key = 'receipt_width'");
        EXPECT_EQ(_receipt_width(), c.width) << c.stored.value_or("(unset)");
    }
}

// Runs of white space count as one break and vanish at the ends, but empty text still yields one
// empty line. A word longer than the width starts on a new line and is cut into full pieces, and
// its tail can take further words, as in "ij k". A word of exactly two widths leaves no empty
// piece behind.
TEST(ReceiptWrap, Cases) {
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 10, {""}},
        {" \t ", 10, {""}},
        {"a b c", 3, {"a b", "c"}},
        {"  Plot  12\tMarket ", 20, {"Plot 12 Market"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"xy abcdefghij k", 4, {"xy", "abcd", "efgh", "ij k"}},
        {"abcdefgh", 4, {"abcd", "efgh"}},
        {"ééééé ü", 2, {"éé", "éé", "é", "ü"}},  // characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(_rwrap(c.text, c.width), c.lines) << c.text;
}

// The left side gets half the spare, rounded down, plus one when spare and width are both odd. A
// spare of 5 gives 2 left and 3 right at width 8, but 3 left and 2 right at width 9. Text wider
// than the width comes back uncut.
TEST(ReceiptText, CentringPutsTheOddSpaceLeftOnlyOnOddWidths) {
    EXPECT_EQ(center_text("abc", 8), "  abc   ");    // spare 5, even width
    EXPECT_EQ(center_text("abcd", 9), "   abcd  ");  // spare 5, odd width
    EXPECT_EQ(center_text("abc", 9), "   abc   ");
    EXPECT_EQ(center_text("═é", 4), " ═é ");
    EXPECT_EQ(center_text("toolong", 4), "toolong");
}

// A box number gets "P.O. Box" in front unless it already begins with a form of PO or box, in
// capitals or not. Empty settings give no line. A name of 36 characters without spaces is cut at
// 32, and its last four are centred below.
TEST_F(ReceiptTest, LetterheadCases) {
    struct Case {
        std::string name, pobox, tin, reg;
        std::vector<std::string> lines;  // before the empty line and the rule
    } cases[] = {
        {"Kato", "P.O. Box 77", "", "", {"              Kato              ", "          P.O. Box 77           "}},
        {"Kato", "PO 77", "", "", {"              Kato              ", "             PO 77              "}},
        {"Kato", "box 77", "", "", {"              Kato              ", "             box 77             "}},
        {"Kato", "p.o.box 9", "", "", {"              Kato              ", "           p.o.box 9            "}},
        {"Kato", "77", "", "", {"              Kato              ", "          P.O. Box 77           "}},
        {"Kato", "", "1000", "", {"              Kato              ", "           TIN: 1000            "}},
        {"Kato", "", "", "R-9", {"              Kato              ", "            Reg: R-9            "}},
        // Joined by two spaces, but wrapping takes the line apart at white space like any other.
        {"Kato", "", "1000", "R-9", {"              Kato              ", "       TIN: 1000 Reg: R-9       "}},
        {"Kato", "", "", "", {"              Kato              "}},
        {"Kampala Road Community Health Pharmacy Limited",
         "",
         "",
         "",
         {" Kampala Road Community Health  ", "        Pharmacy Limited        "}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
         "",
         "",
         "",
         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "              6789              "}},
    };
    for (const auto& c : cases) {
        set_setting("company_name", c.name);
        set_setting("company_pobox", c.pobox);
        set_setting("company_tin", c.tin);
        set_setting("company_reg_no", c.reg);
        // SetUp fills address and phone, and their lines would come on top of those the cases
        // list.
        set_setting("company_address", "");
        set_setting("company_phone", "");
        auto expected = c.lines;
        expected.insert(expected.end(), {"", RULE32, ""});
        EXPECT_EQ(_receipt_header(32), expected) << c.name << " / " << c.pobox;
    }
    // A title given as the second argument is centred like the letterhead and ends the header.
    EXPECT_EQ(_receipt_header(32, "** REPRINT **").back(), "         ** REPRINT **          ");
}

// At width 32 there are 28 characters between the borders and their spaces, and NW, the name
// column, takes 9 of them. A name needs a space before its figures, so 8 characters still fit
// beside them. Wide figures take room from the name: "1 2,500,000 2,500,000" needs 21, so Bed
// fits, while Mattress would need 8 + 1 + 21 = 30.
TEST_F(ReceiptTest, ItemRowCases) {
    struct Case {
        std::string name;
        double qty, price;
        std::vector<std::string> rows;
    } cases[] = {
        {"Aspirin8", 1, 100, {"│ Aspirin8    1    100     100 │"}},  // NW - 1: beside the numbers
        {"Aspirin9x", 1, 100, {"│ Aspirin9x                    │", "│             1    100     100 │"}},  // NW
        {"Syrup", 3.0, 100, {"│ Syrup       3    100     300 │"}},
        {"Syrup", 0.5, 1000, {"│ Syrup     0.5  1,000     500 │"}},
        // Figures print whole, push the name aside or onto its own line, and never run into each other.
        {"Bed", 1, 2500000, {"│ Bed    1 2,500,000 2,500,000 │"}},
        {"Mattress", 1, 2500000, {"│ Mattress                     │", "│        1 2,500,000 2,500,000 │"}},
        {"Glucose", 1, 150000, {"│ Glucose    1 150,000 150,000 │"}},
        {"Gauze", 1000, 2500, {"│ Gauze  1000  2,500 2,500,000 │"}},
        {"  Padded  ", 2, 1234.5, {"│ Padded      2  1,234   2,469 │"}},  // halves to even: 1,234 and 2,469
    };
    for (const auto& c : cases) {
        ReceiptItem item;
        item.product_name = c.name;
        item.qty = c.qty;
        item.unit_price = c.price;
        item.line_total = c.qty * c.price;
        auto lines = _receipt_table(32, {item});
        // Four lines surround the item rows: top border, headings and rule before them, one
        // separator after. The slice below drops these.
        ASSERT_EQ(lines.size(), c.rows.size() + 4) << c.name;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end() - 1), c.rows) << c.name;
    }
}

// Label and value share a line when both fit into the width less four for the borders and their
// spaces. Otherwise the label is wrapped on lines of its own and the value goes right-aligned
// beneath it. Width 24 leaves 20, and Change with UGX 1,000,000,000 needs 6 + 17 = 23.
TEST(ReceiptTotals, LineCases) {
    struct Case {
        int width;
        std::string label, value;
        std::vector<std::string> lines;
    } cases[] = {
        {32, "Subtotal", "104,500", {"│ Subtotal             104,500 │"}},
        {32, "Paid (Cash)", "UGX 150,000", {"│ Paid (Cash)      UGX 150,000 │"}},  // filler one space shorter
        {36, "Change", "UGX 0", {"│ Change                     UGX 0 │"}},
        {24,
         "Paid (Credit / Account)",
         "UGX 5,000",
         {"│ Paid (Credit /       │", "│ Account)             │", "│            UGX 5,000 │"}},
        {24, "Change", "UGX 1,000,000,000", {"│ Change               │", "│    UGX 1,000,000,000 │"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_receipt_total_line(c.width, c.label, c.value), c.lines) << c.label;
}

// Zero VAT drops its line although the cart holds a taxed item, an empty cashier prints as a dash,
// and an empty provider gives way to the name of the payment method. The balance takes two lines
// because its label has 18 characters and UGX 100,000 has 11, one more than the 28 available.
TEST_F(ReceiptTest, OptionalLines) {
    auto cart = example_cart();
    // Entries in present must equal a whole line, while those in absent may not occur anywhere in
    // the text. The prescriber line is cut at 32 characters, so its trailing space belongs to the
    // expected text.
    struct Case {
        std::string what;
        std::string receipt;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"no discount, no VAT",
         build_receipt_text("S1", cart, 104500, 0, 104500, 0, "Cash", 104500, 0, "Walk-in", ""),
         {"Dispensed by: -"},
         {"Discount", "VAT", "ref:", "Balance", "Prescriber"}},
        {"momo without reference",
         build_receipt_text("S1", cart, 104500, 0, 104500, 0, "Mobile Money", 104500, 0, "Ann", "Jo", 0, "", "",
                            "MTN Mobile Money", ""),
         {"│ MTN Mobile Money ref: -      │", "Customer: Ann"},
         {}},
        {"momo without provider",
         build_receipt_text("S1", cart, 104500, 0, 104500, 0, "Mobile Money", 104500, 0, "Ann", "Jo", 0, "", "", "",
                            "TX12"),
         {"│ Mobile Money ref: TX12       │"},
         {}},
        {"credit with balance and prescription",
         build_receipt_text("S1", cart, 104500, 0, 104500, 0, "Credit / Account", 4500, 0, "Ann", "Jo", 100000,
                            "Dr. Okello of Mbale Regional Referral", ""),
         {"│ Balance on account           │", "│                  UGX 100,000 │", "Prescriber: Dr. Okello of Mbale ",
          "Rx no.: -", "════════════════════════════════"},
         {}},
    };
    for (const auto& c : cases) {
        auto lines = lines_of(c.receipt);
        for (const auto& want : c.present)
            EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << c.what << ": " << want;
        for (const auto& not_wanted : c.absent)
            EXPECT_EQ(c.receipt.find(not_wanted), std::string::npos) << c.what << ": " << not_wanted;
    }
}

// Only the label follows the rate here, since the VAT amount is handed in ready-made. A rate of
// 7.5 percent is cut to 7. In binary 0.29 * 100 comes out just below 29, so cutting the bare
// product would print 28.
TEST_F(ReceiptTest, VatPercentIsTruncatedAndNotFooledByBinaryFractions) {
    struct Case {
        std::string rate;
        std::string label;
    } cases[] = {{"0.18", "incl. VAT 18%"},
                 {"0.075", "incl. VAT 7%"},
                 {"0.29", "incl. VAT 29%"},
                 {"0.07", "incl. VAT 7%"},
                 {"0.16", "incl. VAT 16%"}};
    for (const auto& c : cases) {
        set_setting("vat_rate", c.rate);
        EXPECT_NE(example_receipt().find("│ " + c.label), std::string::npos) << c.rate;
        // The next example_receipt stores its products again, so the old ones are cleared first.
        ex("DELETE FROM products");
    }
}

// The credit line has 35 characters, so it stays whole from width 35 and splits in two at 34.
TEST_F(ReceiptTest, CreditAndFooterFollowTheWidth) {
    EXPECT_EQ(_powered_by(34), (std::vector<std::string>{"", "            Powered by            ",
                                                         "     Tarvelo Business Manager     "}));
    EXPECT_EQ(_powered_by(35), (std::vector<std::string>{"", "Powered by Tarvelo Business Manager"}));

    set_setting("receipt_footer", "  Thank you for shopping with Kato Family Pharmacy  ");
    auto lines = lines_of(example_receipt());
    // Nine from the end is the footer: an empty line, two lines of credit and five feed lines
    // follow it.
    EXPECT_EQ(lines[lines.size() - 9], "  Thank you for shopping with Ka");  // cut to W, not trimmed
    EXPECT_EQ(_FOOT_TXT(), "Thank you for shopping with Kato Family Pharmacy");

    // With the row gone the text falls back to "Thank you!". Its ten characters leave 22 to share,
    // 11 on each side.
    ex("DELETE FROM settings WHERE key = 'receipt_footer'");
    EXPECT_EQ(_FOOT_TXT(), "Thank you!");
    lines = lines_of(example_receipt());
    EXPECT_EQ(lines[lines.size() - 9], "           Thank you!           ");
}

// Plain text is the fancy text with each box character replaced by one ASCII character, so widths
// and line positions stay the same. Horizontal lines become - or =, uprights become |, and the
// corners and joints become +. Other characters stay as they are, among them é and box shapes
// outside this set, such as ╔.
TEST_F(ReceiptTest, PlainStyleFoldsOnlyBoxCharacters) {
    set_setting("company_name", "Café ─ Kato");  // not a box of ours, but a box character all the same
    const std::string fancy = example_receipt();
    ex("DELETE FROM products");
    // Capitals, outer spaces and a further word do not keep the value from selecting the plain
    // style.
    set_setting("receipt_style", "  PlAiN text ");
    const std::string plain = example_receipt();

    EXPECT_EQ(plain, receipt_ascii_fold(fancy));
    for (auto box : {"─", "│", "┌", "┐", "└", "┘", "├", "┤", "╞", "╡", "═"})
        EXPECT_EQ(plain.find(box), std::string::npos) << box;
    auto lines = lines_of(plain);
    EXPECT_EQ(lines[0], "          Café - Kato           ");
    // Index 13 follows five letterhead lines, the rule between two empty lines, four lines of
    // details and one more empty line.
    EXPECT_EQ(lines[13], "+------------------------------+");
    EXPECT_EQ(lines[15], "+==============================+");
    EXPECT_EQ(lines[16], "| Paracetamol 500mg tabs x100  |");

    EXPECT_EQ(receipt_ascii_fold("─│┌┐└┘├┤╞╡═ é╔║*"), "-|++++++++= é╔║*");
    set_setting("receipt_style", "fancy");
    EXPECT_EQ(_apply_style("┌─┐"), "┌─┐");
}

// A generic name that repeats the product name, apart from case and outer spaces, adds no line,
// while a strength alone is enough for one. Cart lines with no product or with an id that is not
// stored must not stop the receipt. The extras depend on the business type: general retail drops
// them and says Cashier instead of Dispensed by.
TEST_F(ReceiptTest, PharmacyExtrasOnlyWhenTheyAddSomething) {
    auto same = product({.name = "Amoxicillin", .price = 100, .stock = 5});
    ex("UPDATE products SET generic_name = ' amoxicillin ', strength = '' WHERE id = ?", {same});
    auto strength_only = product({.name = "Zinc", .price = 100, .stock = 5});
    ex("UPDATE products SET generic_name = NULL, strength = '20 mg' WHERE id = ?", {strength_only});
    CartLine room;  // no product behind it
    room.product_name = "Room";
    room.qty = 1;
    const std::vector<CartLine> cart = {line(same, "Amoxicillin", 1, 100), line(strength_only, "Zinc", 1, 100), room,
                                        line(99999, "Gone", 1, 1)};
    auto lines = lines_of(build_receipt_text("S1", cart, 0, 0, 0, 0, "Cash", 0, 0, "Walk-in", "Jo"));
    // The first rule of this kind closes the headings, so the item rows start right after it. Five
    // rows are compared, up to Room.
    auto first = std::find(lines.begin(), lines.end(), "╞══════════════════════════════╡");
    EXPECT_EQ(std::vector<std::string>(first + 1, first + 6),
              (std::vector<std::string>{"│ Amoxicillin                  │", "│             1    100     100 │",
                                        "│ Zinc        1    100     100 │", "│   (20 mg)                    │",
                                        "│ Room        1      0       0 │"}));

    set_setting("business_type", "General Retail");
    const std::string retail = build_receipt_text("S1", cart, 0, 0, 0, 0, "Cash", 0, 0, "Walk-in", "");
    EXPECT_EQ(retail.find("(20 mg)"), std::string::npos);
    EXPECT_NE(retail.find("Cashier: -"), std::string::npos);
    EXPECT_TRUE(_pharm_info({}).empty());
}

// The sale is stored first and then read back. An empty customer shows as Walk-in, and an empty
// cashier gives way to the staff name Sarah. The discount leaves 7,500 - 500 = 7,000, of which
// 2,000 was paid, so 5,000 is owed.
TEST_F(ReceiptTest, ReprintOfAStoredSale) {
    auto para = product({.name = "Paracetamol 500mg tabs x100", .price = 3500, .stock = 0});
    ex("UPDATE products SET generic_name = 'Paracetamol', strength = '500 mg' WHERE id = ?", {para});
    // The batch supplies the lot number and expiry printed under the item. The expiry is stored
    // with a time, but only its day is printed.
    add_batch(para, 10, "LOT-A", "2026-06-30T00:00:00");
    auto ors = product({.name = "ORS", .price = 500, .stock = 10});
    auto sale = complete_sale({line(para, "Paracetamol 500mg tabs x100", 2, 3500), line(ors, "ORS", 1, 500)}, "",
                              "Credit / Account", 2000, "", 500.0, "", "Dr. Achen", "RX-77", "", "", "Sarah");
    // Setting the flag in the table is enough for the VOIDED banner, and the amounts on the
    // reprint stay as they were.
    ex("UPDATE sales SET voided = 1 WHERE sale_ref = ?", {sale.sale_ref});
    set_test_clock("2025-02-03T09:00:00");  // a reprint shows the day of the sale, not of the reprint

    const std::vector<std::string> expected = with_feed({
        "      Kato Family Pharmacy      ",
        "  Plot 12 Market Street, Mbale  ",
        "         P.O. Box 1234          ",
        "        Tel: 0700 000000        ",
        "        TIN: 1000123456         ",
        "",
        "════════════════════════════════",
        "",
        "         ** REPRINT **          ",
        "Receipt: S20250131-001",
        "Date: 2025-01-31",
        "Dispensed by: Sarah",
        "Customer: Walk-in",
        "",
        "┌──────────────────────────────┐",
        "│ ITEM      QTY  PRICE  AMOUNT │",
        "╞══════════════════════════════╡",
        "│ Paracetamol 500mg tabs x100  │",
        "│             2  3,500   7,000 │",
        "│   (Paracetamol 500 mg)       │",
        "│   batch LOT-A exp 2026-06-30 │",
        "│ ORS         1    500     500 │",
        "├──────────────────────────────┤",
        "│ Subtotal               7,500 │",
        "│ Discount                -500 │",
        "╞══════════════════════════════╡",
        "        TOTAL UGX 7,000",
        "╞══════════════════════════════╡",
        "│ Paid (Credit / Account)      │",
        "│                    UGX 2,000 │",
        "│ Change                 UGX 0 │",
        "│ BALANCE OWED       UGX 5,000 │",
        "└──────────────────────────────┘",
        "",
        "Prescriber: Dr. Achen",
        "Rx no.: RX-77",
        "================================",
        "         *** VOIDED ***         ",
        "════════════════════════════════",
        "  Thank you for your business!  ",
        "",
        "           Powered by           ",
        "    Tarvelo Business Manager    ",
    });
    auto text = receipt_for_sale(sale.sale_ref);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, join(expected));
    // A reference that belongs to no sale gives an empty result instead of a receipt.
    EXPECT_FALSE(receipt_for_sale("S20250131-999"));
}

// Details are indented by two, which leaves 26 characters at width 32. The generic name wraps at
// any space, but batch and expiry break before "exp", which keeps the word with its date; plain
// filling would have left "exp" on the first line. At width 48 there is room for 42, and each
// detail fits on one line.
TEST_F(ReceiptTest, LongPharmacyDetailsWrapInsteadOfLosingTheirEnd) {
    auto amox = product({.name = "Co-amox", .price = 1000, .stock = 0});
    ex("UPDATE products SET generic_name = 'Amoxicillin + Clavulanic acid', strength = '625 mg' WHERE id = ?", {amox});
    add_batch(amox, 10, "PCM-2401", "2026-03-31");
    auto sale = complete_sale({line(amox, "Co-amox", 1, 1000)}, "", "Cash", 1000, "Jo");
    auto lines = lines_of(*receipt_for_sale(sale.sale_ref));
    auto first = std::find(lines.begin(), lines.end(), "│ Co-amox     1  1,000   1,000 │");
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(std::vector<std::string>(first + 1, first + 5),
              (std::vector<std::string>{"│   (Amoxicillin + Clavulanic  │", "│   acid 625 mg)               │",
                                        "│   batch PCM-2401             │", "│   exp 2026-03-31             │"}));

    set_setting("receipt_width", "48");
    lines = lines_of(*receipt_for_sale(sale.sale_ref));
    first = std::find(lines.begin(), lines.end(), "│ Co-amox                 1    1,000     1,000 │");
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(std::vector<std::string>(first + 1, first + 3),
              (std::vector<std::string>{"│   (Amoxicillin + Clavulanic acid 625 mg)     │",
                                        "│   batch PCM-2401 exp 2026-03-31              │"}));
}

// The reference becomes the file name, with slashes, backslashes, colons and control characters
// turned into dashes, so these cases cannot lead into another folder. Dots stay, and ".." becomes
// the ordinary name "...txt". An empty reference falls back to the clock, where 14:05:00 gives
// 140500.
TEST_F(ReceiptTest, SavedFilesStayInTheReceiptsFolder) {
    const auto folder = data_dir() / "receipts";
    // One ref is built with an explicit length of 5, because a plain literal would end at its zero
    // byte.
    struct Case {
        std::string ref;
        std::string file;
    } cases[] = {
        {"", "20250131_140500.txt"},
        {"S20250131-007", "S20250131-007.txt"},
        {"A/B", "A-B.txt"},
        {"../../etc/passwd", "..-..-etc-passwd.txt"},
        {"..\\..\\x", "..-..-x.txt"},
        {"C:evil", "C-evil.txt"},
        {std::string("a\0b\nc", 5), "a-b-c.txt"},
        {"..", "...txt"},
    };
    for (const auto& c : cases) {
        const std::string text = "┌─┐ receipt " + c.file + "\nline two";
        const auto path = save_receipt_file(text, c.ref);
        EXPECT_EQ(path, folder / c.file) << c.ref;
        // Binary mode gives the stored bytes as they are, without any translation of newlines.
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << c.ref;
    }
    save_receipt_file("shorter", "A/B");  // replaces the earlier file
    std::ifstream in(folder / "A-B.txt", std::ios::binary);
    // Reading the whole file shows that nothing of the longer, earlier text is left at its end.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "shorter");
}

}  // namespace
}  // namespace tarvelo
