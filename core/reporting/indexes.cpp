#include "reporting/indexes.h"

#include <string>

#include "foundation/db.h"

namespace tarvelo {

void ensure_reporting_indexes() {
    // Every day figure, and the days of a period outside its whole months, read the sales of a range of days.
    // Covering: the sums, the method classes, the people and the mobile-money groups come from the index alone.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_period ON sales (sale_date, voided, payment_method, total, discount, "
       "commission, served_by, staff, momo_ref, momo_provider)");
    // Sale movements of a range of days: the cost of goods outside whole months, the movements list.
    ex("CREATE INDEX IF NOT EXISTS idx_stock_adjustments_type_date "
       "ON stock_adjustments (adj_type, adj_date, product_id, qty, notes)");
    // The movements of one sale by their note, for the sums when that sale is voided.
    ex("CREATE INDEX IF NOT EXISTS idx_stock_adjustments_notes ON stock_adjustments (notes)");
    // Mobile-money groups: only the sales that carry a mobile-money reference, a fraction of all.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_momo_ref ON sales (sale_date, momo_provider, total, voided, momo_ref) "
       "WHERE COALESCE(voided, 0) = 0 AND COALESCE(momo_ref, '') <> ''");
    // Open credit sales for the debtors book: a handful among years of sales.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_credit ON sales (sale_date, id) WHERE status = 'Credit'");
    // The agency report and the stewardship tab read a period of days of logs that grow with every sale.
    ex("CREATE INDEX IF NOT EXISTS idx_float_txns_date ON float_txns (txn_date)");
    ex("CREATE INDEX IF NOT EXISTS idx_steward_log_ts ON steward_log (ts)");
    // Best sellers and the voided sales' goods now come from the sums (reporting/summaries): these indexes only
    // cost every sale its writes.
    for (const char* old :
         {"idx_sale_items_name", "idx_sales_voided_id", "idx_sales_voided_ref", "idx_stock_adjustments_note"})
        ex("DROP INDEX IF EXISTS " + std::string(old));
}

}  // namespace tarvelo
