#pragma once

#include <cstddef>
#include <filesystem>

#include "inventory/product_import.h"

namespace tarvelo::import_detail {

// Rows stored per transaction. Large enough that 5,000 products open in well under a second, small enough
// that a sale on another till waits only a moment for the database.
inline constexpr std::size_t IMPORT_BATCH_ROWS = 250;

// The import with another group size: 1 is the baseline of one commit per row that the benchmark compares
// against; tests use small groups to put a failure in the middle of one.
ImportResult import_products_from_csv_batched(const std::filesystem::path& path, bool restock,
                                              const ImportProgress& progress, std::size_t batch_rows);

}  // namespace tarvelo::import_detail
