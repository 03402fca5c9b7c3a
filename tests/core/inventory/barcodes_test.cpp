#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../printing/printers_fixture.h"
#include "connectivity/remote_ops.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "inventory/barcodes.h"
#include "printing/escpos.h"
#include "printing/printers.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

std::string bits(const std::vector<bool>& modules) {
    std::string out;
    for (bool m : modules)
        out += m ? '1' : '0';
    return out;
}

// EAN-13 by the published tables: left digits in the odd (L) or even (G) set as the first digit says, right
// digits in the R set.
TEST(BarcodeBars, Ean13ForThirteenDigitsWithTheParityOfTheFirstDigit) {
    // 5: L G G L L G over 0 1 2 3 4 5; then 6 7 8 9 0 0 in R.
    const std::string want = std::string("101") + "0001101" + "0110011" + "0011011" + "0111101" + "0100011" +
                             "0111001" + "01010" + "1010000" + "1000100" + "1001000" + "1110100" + "1110010" +
                             "1110010" + "101";
    const auto bars = barcode_bars("5012345678900");
    EXPECT_TRUE(bars.ean13);
    EXPECT_EQ(bars.text, "5 012345 678900");
    EXPECT_EQ(bits(bars.modules), want);
    // Blanks are not part of the code.
    EXPECT_EQ(bits(barcode_bars(" 5012345 678900").modules), want);
    // A wrong check digit is drawn as it stands (1 in R), not corrected.
    const auto wrong = barcode_bars("5012345678901");
    EXPECT_EQ(bits(wrong.modules), want.substr(0, 85) + "1100110" + "101");
    // 0: all six left digits in L.
    EXPECT_EQ(bits(barcode_bars("0000000000000").modules).substr(3, 14),
              "0001101"
              "0001101");
}

TEST(BarcodeBars, Code128SetBForEverythingElse) {
    // Start B, A B C - 1 2 3, the check symbol (104 + 33 + 68 + 105 + 52 + 85 + 108 + 133 = 688, mod 103 = 70),
    // the stop pattern: 11 modules a symbol, 13 for the stop.
    const auto bars = barcode_bars("ABC-123");
    EXPECT_FALSE(bars.ean13);
    EXPECT_EQ(bars.text, "ABC-123");
    const std::string b = bits(bars.modules);
    ASSERT_EQ(b.size(), 11u * 9 + 13);
    EXPECT_EQ(b.substr(0, 11), "11010010000");   // start B
    EXPECT_EQ(b.substr(11, 11), "10100011000");  // A (33)
    EXPECT_EQ(b.substr(22, 11), "10001011000");  // B (34)
    EXPECT_EQ(b.substr(99), "1100011101011");    // stop
    // Thirteen characters with a letter are no EAN-13; characters outside 32 to 126 are dropped.
    EXPECT_FALSE(barcode_bars("501234567890A").ean13);
    EXPECT_EQ(barcode_bars("AB\tC\xC3\xA9").text, "ABC");
    EXPECT_EQ(bits(barcode_bars("AB\tC").modules), bits(barcode_bars("ABC").modules));
    EXPECT_TRUE(barcode_bars("\t\n").modules.empty());
    EXPECT_TRUE(barcode_bars("").modules.empty());
}

TEST(BarcodeBars, GuardModulesAreTheThreePatterns) {
    std::string guards;
    for (std::size_t i = 0; i < 95; ++i)
        guards += ean13_guard_module(i) ? 'g' : '.';
    EXPECT_EQ(guards, "ggg" + std::string(42, '.') + "ggggg" + std::string(42, '.') + "ggg");
}

class BarcodeWindowTest : public testing::PrintersTest {
protected:
    std::int64_t put(std::int64_t id, const std::string& name, Value sku, const std::string& kind = "Product",
                     int active = 1, double price = 4500) {
        return *ex(
            "INSERT INTO products (id, name, sku, kind, active, selling_price, stock_qty) "
            "VALUES (?, ?, ?, ?, ?, ?, 3)",
            {id, name, sku, kind, active, price});
    }
    static std::string sku(std::int64_t id) { return q1("SELECT sku FROM products WHERE id = ?", {id})->text("sku"); }
};

TEST_F(BarcodeWindowTest, GenerateGivesInStoreCodesOnlyToGoodsWithoutOne) {
    put(42, "Forty-two", nullptr);
    put(43, "Blank", "   ");
    put(44, "Coded", "ABC-123");
    put(45, "Haircut", nullptr, "Service");
    put(46, "Retired", nullptr, "Product", 0);
    put(47, "No kind", "", "");
    EXPECT_EQ(generate_missing_barcodes(), 3);
    EXPECT_EQ(sku(42), "2000000000428");
    EXPECT_EQ(sku(43), "2000000000435");
    EXPECT_EQ(sku(44), "ABC-123");
    EXPECT_EQ(sku(45), "");
    EXPECT_EQ(sku(46), "");
    EXPECT_EQ(sku(47), "2000000000473");
    EXPECT_EQ(generate_missing_barcodes(), 0);
    // The window lists goods only, by name.
    std::vector<std::string> names;
    for (const auto& r : label_products())
        names.push_back(r.text("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"Blank", "Coded", "Forty-two", "No kind"}));
}

// A code typed in by hand can be the very code a product would be generated; the product must get another.
TEST_F(BarcodeWindowTest, GenerateNeverRepeatsACodeAnotherProductCarries) {
    put(7, "Scanned in", "2000000000428");
    put(8, "Zero-padded", "02100000000425");
    put(42, "Forty-two", nullptr);
    EXPECT_EQ(ensure_product_barcode(42), "2200000000422");
    EXPECT_EQ(find_product_by_code("2200000000422")->integer("id"), 42);
    EXPECT_EQ(find_product_by_code("2000000000428")->integer("id"), 7);
    EXPECT_THROW(ensure_product_barcode(999), UserError);
}

// One till generates while another links, by hand, the very codes the generated ones would be: whichever comes
// first keeps its code, and no code ends on two products.
TEST_F(BarcodeWindowTest, GeneratingWhileCodesAreLinkedByHandNeverSharesACode) {
    for (int id = 1; id <= 40; ++id) {
        put(id, "P" + std::to_string(id), nullptr);
        put(100 + id, "S" + std::to_string(id), nullptr, "Service");
    }
    std::atomic<bool> go{false};
    std::thread generating([&] {
        while (!go) {
        }
        generate_missing_barcodes();
    });
    std::thread linking([&] {
        while (!go) {
        }
        for (int id = 40; id >= 1; --id) {
            char d12[16];
            std::snprintf(d12, sizeof d12, "2%011d", id);
            link_barcode(100 + id, std::string(d12) + ean13_check_digit(d12));
        }
    });
    go = true;
    generating.join();
    linking.join();
    EXPECT_EQ(q1("SELECT COUNT(*) AS n FROM products WHERE kind = 'Product' AND sku <> ''")->integer("n"), 40);
    const auto shared = q("SELECT sku FROM products WHERE sku <> '' GROUP BY sku HAVING COUNT(*) > 1");
    EXPECT_TRUE(shared.empty()) << shared.front().text("sku");
}

TEST_F(BarcodeWindowTest, CodeListLeavesOutProductsWithoutACode) {
    put(1, "Paracetamol 500mg tablets x 100 blister", "5012345678900");
    put(2, "No code", "  ");
    put(3, "Cough syrup", "ABC-123");
    const std::string want = std::string(13, ' ') + "PRODUCT BARCODES" + std::string(13, ' ') + "\n" +
                             std::string(42, '=') + "\n" + "Paracetamol 500mg tablets " + std::string(3, ' ') +
                             "5012345678900\n" + "Cough syrup" + std::string(24, ' ') + "ABC-123\n" +
                             std::string(42, '=') + "\n\n\n\n";
    auto rows = label_products();
    // As listed: by name.
    std::swap(rows[0], rows[2]);
    EXPECT_EQ(barcode_list_text(rows), want);
    EXPECT_EQ(label_price_text(Value(4500.0)), "UGX 4,500");
    EXPECT_EQ(label_price_text(Value("")), "UGX 0");
    set_setting("currency", "KES");
    EXPECT_EQ(label_price_text(Value(1234567.6)), "KES 1,234,568");
}

// The labels of two products, one of them without a code yet, reach a serial label printer byte for byte.
TEST_F(BarcodeWindowTest, LabelsPrintedToASerialPrinterGiveTheExpectedBytes) {
    put(5, "Panadol", "6001234567890", "Product", 1, 3500);
    put(42, "Gauze", nullptr, "Product", 1, 1200);
    testing::FakeSerialPrinter printer;
    set_setting("receipt_printer", printer.slave + " - Bluetooth receipt printer");
    const std::string stream = labels_stream({42, 5, 77}, 2);
    const auto label = [](const std::string& name, const std::string& barcode, const std::string& price) {
        return "\x1B\x45\x01" + name + std::string("\x1B\x45\x00", 3) + "\r\n" + barcode + "\r\n" + price + "\r\n\r\n" +
               std::string("\x1D\x56\x42\x00", 4);
    };
    const std::string ean = std::string("\x1D\x68\x50\x1D\x77\x02\x1D\x48\x02\x1D\x6B\x43\x0D");
    const std::string start = std::string("\x1B\x40\x1C\x2E\x1B\x74\x00\x1B\x61\x01", 10);
    const std::string gauze = label("Gauze", ean + "2000000000428", "UGX 1,200");
    const std::string panadol = label("Panadol", ean + "6001234567890", "UGX 3,500");
    EXPECT_EQ(stream, start + gauze + gauze + start + panadol + panadol);
    EXPECT_EQ(sku(42), "2000000000428");  // made before printing, kept whatever the printer says

    auto job = std::async(std::launch::async, [&] { return _print_raw_payload(stream); });
    EXPECT_EQ(printer.read_bytes(stream.size()), stream);
    const auto r = job.get();
    EXPECT_TRUE(r.ok) << r.info;
    EXPECT_EQ(r.info, printer.slave);
}

TEST_F(BarcodeWindowTest, TheMainTillServesCodesAsRemoteCalls) {
    put(42, "Forty-two", nullptr);
    put(43, "Forty-three", nullptr);
    const auto* one = find_remote_op("ensure_product_barcode");
    const auto* all = find_remote_op("generate_missing_barcodes");
    ASSERT_TRUE(one && all);
    EXPECT_EQ((*one)(nlohmann::json::array({42})), "2000000000428");
    EXPECT_EQ((*all)(nlohmann::json()), 1);
    EXPECT_EQ(sku(43), "2000000000435");
    EXPECT_THROW((*one)(nlohmann::json::array()), UserError);
}

}  // namespace
}  // namespace tarvelo
