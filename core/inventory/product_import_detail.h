#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "inventory/product_import.h"

namespace tarvelo::import_detail {

// Rows are stored a group per transaction: a group ends after this many rows or after a fifth of a second,
// whichever comes first, so a large file needs few commits and a sale on another till waits only a moment.
inline constexpr std::size_t IMPORT_BATCH_ROWS = 5000;
inline constexpr std::chrono::milliseconds IMPORT_GROUP_TIME{200};

// The import with another largest group: tests use small groups to put a failure in the middle of one.
ImportResult import_products_from_csv_batched(const std::filesystem::path& path, bool restock,
                                              const ImportProgress& progress, std::size_t batch_rows);

}  // namespace tarvelo::import_detail
