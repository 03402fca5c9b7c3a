#include "inventory/barcodes.h"

#include <zint.h>

#include <memory>
#include <mutex>

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "printing/escpos.h"
#include "printing/text_cells.h"
#include "selling/money.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// The modules of zint's first (only) row for a linear symbology; nothing when zint refuses the data.
std::vector<bool> zint_row(int symbology, const std::string& data) {
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol || data.empty())
        return {};
    symbol->symbology = symbology;
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size())) >= ZINT_ERROR)
        return {};
    std::vector<bool> out(static_cast<std::size_t>(symbol->width));
    for (int x = 0; x < symbol->width; ++x)
        out[static_cast<std::size_t>(x)] = (symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1;
    return out;
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

// The right-hand (R) patterns of EAN-13 digits, for drawing a check digit that is not the computed one.
constexpr const char* EAN_RIGHT[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                       "1001110", "1010000", "1000100", "1001000", "1110100"};

// Serialises the window's writes of codes on one till; across tills the transaction of each code keeps them apart.
std::mutex g_generate_mutex;

}  // namespace

BarcodeBars barcode_bars(std::string_view raw) {
    std::string code;
    for (char c : raw)
        if (c != ' ')
            code.push_back(c);
    BarcodeBars bars;
    if (code.size() == 13 && all_digits(code)) {
        bars.ean13 = true;
        bars.text = code.substr(0, 1) + " " + code.substr(1, 6) + " " + code.substr(7, 6);
        // zint adds the check digit to twelve; a stored code with another one is still drawn as it stands.
        bars.modules = zint_row(BARCODE_EANX, code.substr(0, 12));
        if (bars.modules.size() == 95 && code[12] != ean13_check_digit(code.substr(0, 12))[0]) {
            const char* pattern = EAN_RIGHT[code[12] - '0'];
            for (std::size_t i = 0; i < 7; ++i)
                bars.modules[85 + i] = pattern[i] == '1';
        }
        return bars;
    }
    std::string data;
    for (char c : code)
        if (c >= 32 && c <= 126)
            data.push_back(c);
    bars.text = data;
    bars.modules = zint_row(BARCODE_CODE128B, data);
    return bars;
}

bool ean13_guard_module(std::size_t i) {
    return i < 3 || (i >= 45 && i < 50) || (i >= 92 && i < 95);
}

std::vector<Row> label_products() {
    return q(
        "SELECT id, name, sku, selling_price, stock_qty FROM products "
        "WHERE active = 1 AND COALESCE(NULLIF(kind, ''), 'Product') <> 'Service' ORDER BY name, id");
}

int generate_missing_barcodes() {
    if (is_client())
        return call_main_till("generate_missing_barcodes", nlohmann::json::array()).get<int>();
    std::lock_guard guard(g_generate_mutex);
    int made = 0;
    std::lock_guard lock(db_write_lock());
    in_transaction([&] {
        for (const auto& r : q("SELECT id FROM products WHERE active = 1 AND "
                               "COALESCE(NULLIF(kind, ''), 'Product') <> 'Service' AND "
                               "trim(COALESCE(sku, ''), char(32, 9, 10, 11, 12, 13)) = '' ORDER BY id")) {
            // A code of blanks alone is no code: clear it so the product gets its in-store one.
            ex("UPDATE products SET sku = '' WHERE id = ?", {r["id"]});
            ensure_product_barcode(r.integer("id"));
            ++made;
        }
    });
    return made;
}

std::string label_price_text(const Value& price) {
    // A price that is empty or not a number shows as 0.
    return money(price);
}

std::string barcode_list_text(const std::vector<Row>& products) {
    const std::string rule(42, '=');
    std::string out = center_text("PRODUCT BARCODES", 42) + "\n" + rule + "\n";
    for (const auto& p : products) {
        const std::string code = trim(p.text("sku"));
        if (code.empty())
            continue;
        out += pad_right(take_chars(p.text("name"), 26), 26) + " " + pad_left(code, 15) + "\n";
    }
    out += rule + "\n\n\n\n";
    return out;
}

std::string labels_stream(const std::vector<std::int64_t>& ids, int copies) {
    std::string stream;
    for (auto id : ids) {
        auto p = q1("SELECT name, selling_price FROM products WHERE id = ?", {id});
        if (!p)
            continue;
        const std::string code = ensure_product_barcode(id);
        stream += escpos_label(p->text("name"), code, label_price_text((*p)["selling_price"]), copies);
    }
    return stream;
}

nlohmann::json generate_missing_barcodes_json(const nlohmann::json&) {
    return generate_missing_barcodes();
}

}  // namespace tarvelo
