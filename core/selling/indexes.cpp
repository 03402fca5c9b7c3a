#include "selling/indexes.h"

#include "foundation/db.h"

namespace tarvelo {

void ensure_selling_indexes() {
    // A scanned code is compared lower-cased without blanks; the expressions match find_product_by_code's.
    ex("CREATE INDEX IF NOT EXISTS idx_products_code ON products (lower(replace(sku, ' ', '')))");
    ex("CREATE INDEX IF NOT EXISTS idx_products_code_digits "
       "ON products (ltrim(replace(trim(sku, char(32, 9, 10, 11, 12, 13)), ' ', ''), '0'))");
    // Lots of a product, for first-expiry-first-out.
    ex("CREATE INDEX IF NOT EXISTS idx_product_batches_product ON product_batches (product_id)");
    // Today's last reference, without reading years of sales.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_ref ON sales (sale_ref)");
    // Lines and commissions of a sale.
    ex("CREATE INDEX IF NOT EXISTS idx_sale_items_sale ON sale_items (sale_id)");
    // Lines of a product; covering, so revenue per product reads the index and never the lines themselves.
    ex("CREATE INDEX IF NOT EXISTS idx_sale_items_product ON sale_items (product_id, sale_id, line_total)");
    ex("CREATE INDEX IF NOT EXISTS idx_commissions_sale ON commissions (sale_id)");
    // One product's movements, newest first.
    ex("CREATE INDEX IF NOT EXISTS idx_stock_adjustments_product ON stock_adjustments (product_id, id)");
}

}  // namespace tarvelo
