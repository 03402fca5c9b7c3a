#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// The product codes of the barcode and label window: the bars of a code, the in-store codes it hands out, the
// label stream and the printed code list.

// A code as bars: one entry per module, true for a dark one. EAN-13 for exactly thirteen digits (95 modules,
// the check digit drawn as given), otherwise Code 128 in code set B of the characters from 32 to 126 (others
// dropped; no bars when none is left). `text` is what is printed under the bars.
struct BarcodeBars {
    bool ean13 = false;
    std::string text;
    std::vector<bool> modules;
};
BarcodeBars barcode_bars(std::string_view code);

// Where the guard patterns of an EAN-13 lie (their bars are drawn longer).
bool ean13_guard_module(std::size_t index);

// Goods in the window: active products that are not services, by name then id: id, name, sku, selling_price,
// stock_qty.
std::vector<Row> label_products();

// Gives every active product that is not a service and has no code (or only blanks) its in-store code; the
// number of products given one.
int generate_missing_barcodes();

// The price on a preview and a label: the currency, a blank, the whole price with thousands separators.
std::string label_price_text(const Value& selling_price);

// The printed list: "PRODUCT BARCODES" centred in 42, rules of 42 "=", one line per product with a code (name
// in 26, a blank, the code right-aligned in 15), three empty lines. Rows need name and sku.
std::string barcode_list_text(const std::vector<Row>& products);

// The labels of several products, in the order given, `copies` of each, as one stream: each product gets its
// code first when it has none. Unknown ids are left out.
std::string labels_stream(const std::vector<std::int64_t>& product_ids, int copies);

nlohmann::json generate_missing_barcodes_json(const nlohmann::json& args);

}  // namespace tarvelo
