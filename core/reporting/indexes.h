#pragma once

namespace tarvelo {

// The indexes that keep day-end and period figures fast as years of sales pile up. Only
// CREATE INDEX IF NOT EXISTS: safe on every start, never a change to a table.
void ensure_reporting_indexes();

}  // namespace tarvelo
