#include "pharmacy/indexes.h"

#include "foundation/db.h"

namespace tarvelo {

void ensure_pharmacy_indexes() {
    // The write-offs of a period: a handful among a year's sale movements. The condition is written exactly
    // as the inspection pack asks it, so the pack finds them here instead of reading every movement.
    ex("CREATE INDEX IF NOT EXISTS idx_stock_adjustments_write_offs ON stock_adjustments (adj_date, id) "
       "WHERE LOWER(adj_type) LIKE '%write-off%'");
}

}  // namespace tarvelo
