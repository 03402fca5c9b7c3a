/*
 * Makes one real sale through the selling fixture and reprints it with the receipt command, as
 * plain text and as printer bytes. REPRINT is the expected text for exactly that sale, so sell and
 * REPRINT must change together: the shop name, item, amounts, cashier and receipt number in one
 * come from the other.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "core/selling/selling_fixture.h"
#include "foundation/settings.h"
#include "printing/escpos.h"
#include "run_admin.h"

namespace tarvelo {
namespace {

using testing::run_admin;

class ReceiptCommand : public testing::SellingTest {
protected:
    // Sells 2 at 500 for 1,000 and pays 1,000 in cash, hence the zero change on the receipt.
    // Returns the new sale's reference, which REPRINT expects to be S20250131-001.
    std::string sell() {
        set_setting("company_name", "Kato Pharmacy");
        auto id = product({.name = "ORS sachet", .price = 500, .stock = 10});
        return complete_sale({line(id, "ORS sachet", 2, 500)}, "Walk-in", "Cash", 1000, "Jane").sale_ref;
    }
};

// The reprint of sell()'s sale at the default width of 32, as a shop sees it.
const std::string REPRINT =
    "         Kato Pharmacy          \n"
    "\n"
    "════════════════════════════════\n"
    "\n"
    "         ** REPRINT **          \n"
    "Receipt: S20250131-001\n"
    "Date: 2025-01-31\n"
    "Cashier: Jane\n"
    "Customer: Walk-in\n"
    "\n"
    "┌──────────────────────────────┐\n"
    "│ ITEM      QTY  PRICE  AMOUNT │\n"
    "╞══════════════════════════════╡\n"
    "│ ORS sachet                   │\n"
    "│             2    500   1,000 │\n"
    "├──────────────────────────────┤\n"
    "│ Subtotal               1,000 │\n"
    "╞══════════════════════════════╡\n"
    "        TOTAL UGX 1,000\n"
    "╞══════════════════════════════╡\n"
    "│ Paid (Cash)        UGX 1,000 │\n"
    "│ Change                 UGX 0 │\n"
    "└──────────────────────────────┘\n"
    "\n"
    "  Thank you for your business!  \n"
    "\n"
    "           Powered by           \n"
    "    Tarvelo Business Manager    \n"
    " \n"
    " \n"
    " \n"
    " \n"
    " ";

TEST_F(ReceiptCommand, PrintsTheReprintText) {
    const std::string ref = sell();
    auto r = run_admin({"receipt", ref});
    EXPECT_EQ(r.code, 0) << r.err;
    // The command ends the text with one line break of its own.
    EXPECT_EQ(r.out, REPRINT + "\n");
}

TEST_F(ReceiptCommand, EscposWritesThePrintPathBytesWithTheCut) {
    const std::string ref = sell();
    auto r = run_admin({"receipt", "--escpos", ref});
    EXPECT_EQ(r.code, 0) << r.err;
    // The expected payload comes from escpos_payload itself, so this proves only that the command
    // sends that payload followed by the cut, with no line break added. The checks below compare
    // the start and end with bytes written out by hand.
    EXPECT_EQ(r.out, escpos_payload(REPRINT) + std::string(ESCPOS_CUT));
    const std::string magnified_name = std::string(ESCPOS_START) + "\x1D\x21\x11\x1B\x45\x01" + "Kato Pharmacy";
    EXPECT_EQ(r.out.substr(0, magnified_name.size()), magnified_name);
    // The byte 0x0F is a length, 15: the two bytes after it plus the 13 characters of
    // S20250131-001. A reference of another length needs another value here.
    const std::string end = std::string("\x1D\x6B\x49\x0F\x7B\x42", 6) + ref + "\r\n\r\n" + std::string(ESCPOS_CUT);
    // If the output were shorter than end, the subtraction would wrap round and substr would
    // throw, failing the test.
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
}

TEST_F(ReceiptCommand, Errors) {
    // With a sale on file, the first case fails because of its reference, not because the shop has
    // no sales.
    sell();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"receipt", "S20990101-001"}, "tarvelo-admin: no sale with reference 'S20990101-001'\n"},
        {{"receipt"}, "tarvelo-admin: usage: tarvelo-admin receipt SALE_REF [--escpos]\n"},
        {{"receipt", "S1", "S2"}, "tarvelo-admin: usage: tarvelo-admin receipt SALE_REF [--escpos]\n"},
        {{"receipt", "S1", "--pdf"}, "tarvelo-admin: usage: tarvelo-admin receipt SALE_REF [--escpos]\n"},
    };
    // S1 is not a sale either, yet the cases using it expect the usage line, so arguments are
    // checked before the lookup.
    for (const auto& c : cases) {
        auto r = run_admin(c.args);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        // Standard output must stay empty on failure, since it carries the receipt itself.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tarvelo
