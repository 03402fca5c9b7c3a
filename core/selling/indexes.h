#pragma once

namespace tarvelo {

// The indexes that keep scans, sales and the quick-sell list fast as the catalogue and the years of sales
// grow. Only CREATE INDEX IF NOT EXISTS: safe on every start, never a change to a table.
void ensure_selling_indexes();

}  // namespace tarvelo
