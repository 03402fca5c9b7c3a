/*
 * Adds the open_tabs version column through _add_col, defaulting to 0.
 */
#include "hospitality/hospitality_schema.h"

#include "foundation/schema.h"

namespace tarvelo {

void ensure_hospitality_columns() {
    _add_col("open_tabs", "version", "INTEGER DEFAULT 0");
}

}  // namespace tarvelo
