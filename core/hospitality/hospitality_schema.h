#pragma once

namespace tarvelo {

// What open tabs gained after the first versions: the version a till's compare-and-set write tests. Safe on
// every start; a file from an older version gets the column, its tabs starting at version 0.
void ensure_hospitality_columns();

}  // namespace tarvelo
