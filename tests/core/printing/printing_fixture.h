/*
 * Sets up a pharmacy's settings, clock and goods so that receipt tests can compare text line by
 * line. SetUp stores the letterhead, example_cart stores the goods, and example_receipt hands that
 * cart to build_example. lines_of splits a receipt at its newlines and join puts it together
 * again.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/selling/selling_fixture.h"
#include "foundation/clock.h"
#include "foundation/settings.h"
#include "printing/receipt.h"
#include "selling/cart.h"

namespace tarvelo::testing {

// The made-up pharmacy of the receipt examples: Kato Family Pharmacy in Mbale, three items, a discount of 500,
// cash 150,000, VAT on the glucometer only.
class ReceiptTest : public SellingTest {
protected:
    void SetUp() override {
        SellingTest::SetUp();
        set_setting("business_type", "Pharmacy");
        set_setting("company_name", "Kato Family Pharmacy");
        set_setting("company_address", "Plot 12 Market Street, Mbale");
        set_setting("company_pobox", "1234");
        set_setting("company_phone", "0700 000000");
        set_setting("company_tin", "1000123456");
        set_test_clock("2025-01-31T14:05:00");
    }

    // Stores its products anew on each call. The lines come to 7,000, 2,500 and 95,000, which is
    // the subtotal of 104,500 given in build_example.
    std::vector<CartLine> example_cart() {
        auto para = product({.name = "Paracetamol 500mg tabs x100", .price = 3500, .stock = 50});
        ex("UPDATE products SET generic_name = 'Paracetamol', strength = '500 mg' WHERE id = ?", {para});
        auto ors = product({.name = "ORS sachet", .price = 500, .stock = 50});
        auto gluco = product({.name = "Glucometer", .price = 95000, .stock = 5, .vat = 1});
        return {line(para, "Paracetamol 500mg tabs x100", 2, 3500), line(ors, "ORS sachet", 5, 500),
                line(gluco, "Glucometer", 1, 95000, true)};
    }

    std::string example_receipt() { return build_example(example_cart()); }

    // The figures are fixed, not worked out from the cart, so they fit example_cart: 104,500 - 500
    // = 104,000, and 150,000 - 104,000 = 46,000 change. The VAT is 95,000 * 104,000 / 104,500 * 18
    // / 118 = 14,422.19.
    static std::string build_example(const std::vector<CartLine>& cart) {
        return build_receipt_text("S20250131-007", cart, 104500, 14422.19, 104000, 500, "Cash", 150000, 46000,
                                  "Walk-in", "Pharmacist");
    }

    // Text without a newline gives one line, and a newline at the end gives an empty last line.
    static std::vector<std::string> lines_of(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (true) {
            auto end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                return lines;
            start = end + 1;
        }
    }

    static std::string join(const std::vector<std::string>& lines) {
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            out += (i ? "\n" : "") + lines[i];
        return out;
    }
};

}  // namespace tarvelo::testing
