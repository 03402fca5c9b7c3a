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
    // Today's last reference, a receipt by its reference, the voided sales behind a movement's note.
    ex("CREATE INDEX IF NOT EXISTS idx_sales_ref ON sales (sale_ref)");
    // Lines of a sale (receipt, void, the sums), and a run of sales' lines read without the lines themselves.
    ex("CREATE INDEX IF NOT EXISTS idx_sale_items_lines ON sale_items (sale_id, product_name, qty, line_total)");
    ex("CREATE INDEX IF NOT EXISTS idx_commissions_sale ON commissions (sale_id)");
    // One product's movements, newest first.
    ex("CREATE INDEX IF NOT EXISTS idx_stock_adjustments_product ON stock_adjustments (product_id, id)");
    // Revenue per product now comes from the sums (reporting/summaries); these only cost every sale a write.
    ex("DROP INDEX IF EXISTS idx_sale_items_product");
    ex("DROP INDEX IF EXISTS idx_sale_items_sale");
}

}  // namespace tarvelo
