#include "reporting/indexes.h"

#include "foundation/db.h"

namespace tarvelo {

void ensure_reporting_indexes() {
    // Every day and period figure reads the sales of a range of days. Covering: the sums, the method classes,
    // the people and the mobile-money groups come from the index alone, never from the wide sales rows.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_period ON sales (sale_date, voided, payment_method, total, discount, "
       "commission, served_by, staff, momo_ref, momo_provider)");
    // The lines of a period's sales for best sellers and units per person, without reading the lines themselves.
    ex("CREATE INDEX IF NOT EXISTS idx_sale_items_lines ON sale_items (sale_id, product_name, qty, line_total)");
    // Sale movements of a period for the cost of goods.
    ex("CREATE INDEX IF NOT EXISTS idx_stock_adjustments_type_date "
       "ON stock_adjustments (adj_type, adj_date, product_id, qty, notes)");
    // The few voided sales, whose goods leave the cost of goods.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_voided_ref ON sales (sale_ref) WHERE voided = 1");
    // Open credit sales for the debtors book: a handful among years of sales.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_credit ON sales (sale_date, id) WHERE status = 'Credit'");
}

}  // namespace tarvelo
