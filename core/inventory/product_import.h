#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelo {

// The columns of the product import file, in the template's order.
inline constexpr std::array<std::string_view, 13> PRODUCT_CSV_HEADER = {
    "name", "category", "unit",     "cost_price",  "selling_price", "stock_qty", "reorder_level",
    "sku",  "vat",      "supplier", "expiry_date", "kind",          "commission"};

// The spreadsheet template with drop-down menus, when one is shipped beside the program.
inline constexpr std::string_view PRODUCT_TEMPLATE_XLSX = "Tarvelo - Product Import Template.xlsx";

// Larger files are refused before they are read: a till must not spend minutes or its memory on a wrong pick.
inline constexpr std::uintmax_t IMPORT_MAX_BYTES = 64ull * 1024 * 1024;

// An imported product that needs a look: a missing price, a category or unit off the lists, a bad expiry.
struct FlaggedProduct {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> issues;
};

struct ImportResult {
    int added = 0;      // new products
    int restocked = 0;  // existing products topped up
    int skipped = 0;    // existing products left alone
    std::vector<std::string> errors;
    std::vector<FlaggedProduct> flagged;
};

// Told after each group of rows is stored: data rows done so far and in the whole file. A callback that
// throws stops the import like any failure, its message going to errors (a window's cancel button).
using ImportProgress = std::function<void(std::size_t done, std::size_t total)>;

// Writes the CSV template (UTF-8 without byte-order mark, CR LF rows: the header and three examples of the
// business's trade: medicines in a pharmacy) and returns the path. Throws UserError when the file cannot be
// written.
std::filesystem::path write_product_csv_template(const std::filesystem::path& path);

// The spreadsheet template in the program's folder or, failing that, the current folder; nothing when
// neither has one.
std::optional<std::filesystem::path> product_template_path();

// Creates products from a CSV file with a header row. Bad values never stop a row: it is imported with
// defaults and flagged. With restock on, a row naming an existing product adds its quantity as a new lot.
// The file is checked whole before anything is written, so a file that cannot be read (not UTF-8, a quote
// left open) imports nothing; a failure while writing stops the import and keeps the rows before it.
ImportResult import_products_from_csv(const std::filesystem::path& path, bool restock = false,
                                      const ImportProgress& progress = {});

// The one message the window and tarvelo-admin show after an import.
std::string import_summary(const ImportResult& result);

// The result as it travels between tills: [added, restocked, skipped, [errors], [{id, name, issues}]].
nlohmann::json import_result_to_json(const ImportResult& result);
ImportResult import_result_from_json(const nlohmann::json& array);

// The main till's side of a forwarded import: arguments [path, restock (false)], the result as above.
nlohmann::json import_products_from_csv_json(const nlohmann::json& args);

}  // namespace tarvelo
