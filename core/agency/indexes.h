#pragma once

namespace tarvelo {

// What keeps the agent's ledger whole and quick, made on every start: one active cash drawer and one active
// line per name (case ignored) whichever till adds them, the day's transactions read from an index, and the
// commission of all time kept as one sum.
void ensure_agency_indexes();

}  // namespace tarvelo
