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
    // Sale movements by their note: the movements of the few voided sales, whose goods left the cost of goods.
    ex("CREATE INDEX IF NOT EXISTS idx_stock_adjustments_note "
       "ON stock_adjustments (notes, adj_type, adj_date, product_id, qty)");
    // The few voided sales, whose goods leave the cost of goods.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_voided_ref ON sales (sale_ref) WHERE voided = 1");
    // Best sellers of all time: every line in name order, grouped as it is read.
    ex("CREATE INDEX IF NOT EXISTS idx_sale_items_name ON sale_items (product_name, sale_id, qty, line_total)");
    // The ids of the few voided sales, whose lines leave the best sellers.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_voided_id ON sales (id) WHERE voided <> 0");
    // Mobile-money groups: only the sales that carry a mobile-money reference, a fraction of all.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_momo_ref ON sales (sale_date, momo_provider, total, voided, momo_ref) "
       "WHERE COALESCE(voided, 0) = 0 AND COALESCE(momo_ref, '') <> ''");
    // Open credit sales for the debtors book: a handful among years of sales.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_credit ON sales (sale_date, id) WHERE status = 'Credit'");
}

}  // namespace tarvelo
