/*
 * Reads and writes the product catalogue in the database: stock totals, expiry lines, product and
 * lot lists, and the adding, restocking, editing and hiding of products. The readers query afresh
 * on every call and keep nothing in memory between calls. The writers never set the stock figure
 * directly: add_batch or add_stock changes it, so a count moves together with its lot or movement.
 * Opening stock and restocking become lots in a pharmacy and plain movements in other trades.
 * add_product and update_product do their database checks and writes in one transaction, so a
 * refusal halfway leaves nothing half saved.
 */
#include "inventory/products.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "foundation/trades.h"
#include "foundation/users.h"
#include "inventory/iso_date.h"
#include "printing/text_cells.h"
#include "selling/money.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

// Appended to queries that name the products table p, hence the leading space. A missing category
// counts as empty and sorts first; the id at the end keeps products with the same category and
// name in a fixed order.
const std::string LIST_ORDER = " ORDER BY TRIM(COALESCE(p.category, '')), p.name, p.id";

}  // namespace

// The comma is looked for before parsing, so "1,500" gives nothing whatever parse_number would
// make of it. Infinities and NaN are dropped after parsing, because they would spoil every sum
// they enter.
std::optional<double> plain_number(std::string_view text) {
    const std::string t = trim(text);
    if (t.find(',') != std::string::npos)
        return std::nullopt;
    const auto n = parse_number(t);
    if (!n || !std::isfinite(*n))
        return std::nullopt;
    return n;
}

// Empty text and bad text part ways here: empty returns no value, which clears or omits the
// expiry, while "31/12/2025" throws. What comes back is the trimmed text, so later text
// comparisons meet no stray blanks.
std::optional<std::string> checked_expiry(std::string_view text) {
    const std::string t = trim(text);
    if (t.empty())
        return std::nullopt;
    if (!is_iso_date(t))
        throw UserError(std::string(BAD_EXPIRY_MESSAGE));
    return t;
}

StockFigures stock_figures() {
    // The inner COALESCE reads a missing price or count as 0; the outer one is for a catalogue
    // without active products, where SUM gives NULL. A product with no reorder level and no stock
    // counts as low, since 0 <= 0.
    const auto r =
        q1("SELECT COALESCE(SUM(COALESCE(cost_price, 0) * COALESCE(stock_qty, 0)), 0) AS at_cost, "
           "COALESCE(SUM(COALESCE(selling_price, 0) * COALESCE(stock_qty, 0)), 0) AS at_selling, "
           "COALESCE(SUM(CASE WHEN COALESCE(kind, 'Product') <> 'Service' "
           "AND COALESCE(stock_qty, 0) <= COALESCE(reorder_level, 0) THEN 1 ELSE 0 END), 0) AS low "
           "FROM products WHERE active = 1");
    StockFigures f;
    if (r) {
        f.at_cost = r->num("at_cost");
        f.at_selling = r->num("at_selling");
        f.low_stock = static_cast<int>(r->integer("low"));
    }
    return f;
}

// Days are compared as text, which works because YYYY-MM-DD sorts in calendar order. With today
// 2026-01-10 the horizon is 2026-03-11: 2026-01-09 is expired, 2026-01-10 and 2026-03-11 are
// expiring, and 2026-03-12 is in neither list.
ExpiryLines expiry_lines() {
    const std::string today = today_iso();
    const std::string horizon = add_days(today, EXPIRY_WARN_DAYS);
    ExpiryLines lines;
    for (const auto& p : q("SELECT p.name, p.expiry_date FROM products p "
                           "WHERE p.active = 1 AND TRIM(COALESCE(p.expiry_date, '')) <> ''" +
                           LIST_ORDER)) {
        // Cutting to ten characters drops a time stored after the day, which would otherwise fail
        // the check and push a date on the horizon past it in the comparison.
        const std::string date = trim(p.text("expiry_date")).substr(0, 10);
        if (!is_iso_date(date))
            continue;
        if (date < today)
            lines.expired.push_back({p.text("name"), date});
        else if (date <= horizon)
            lines.expiring.push_back({p.text("name"), date});
    }
    return lines;
}

std::vector<std::string> product_categories() {
    std::vector<std::string> out;
    for (const auto& r : q("SELECT DISTINCT TRIM(category) AS c FROM products "
                           "WHERE active = 1 AND TRIM(COALESCE(category, '')) <> '' ORDER BY c"))
        out.push_back(r.text("c"));
    return out;
}

// The stored category is trimmed in the query but the argument is not, so callers pass a trimmed
// name, such as one from product_categories. The left join keeps products without a supplier, with
// an empty supplier_name.
std::vector<Row> product_list(const std::string& category) {
    const std::string select =
        "SELECT p.id, p.name, p.category, s.name AS supplier_name, p.selling_price, p.cost_price, p.stock_qty, "
        "p.unit, p.reorder_level, p.kind FROM products p LEFT JOIN suppliers s ON s.id = p.supplier_id "
        "WHERE p.active = 1";
    if (category.empty())
        return q(select + LIST_ORDER);
    return q(select + " AND TRIM(p.category) = ?" + LIST_ORDER, {category});
}

bool is_low_stock(const Row& product) {
    return product.num("stock_qty") <= product.num("reorder_level");
}

std::vector<std::pair<std::optional<std::int64_t>, std::string>> supplier_choices() {
    std::vector<std::pair<std::optional<std::int64_t>, std::string>> out;
    out.emplace_back(std::nullopt, std::string(NO_SUPPLIER));
    for (const auto& s : q("SELECT id, name FROM suppliers ORDER BY name, id"))
        out.emplace_back(s.integer("id"), s.text("name"));
    return out;
}

std::optional<Row> get_product(std::int64_t id) {
    return q1("SELECT * FROM products WHERE id = ?", {id});
}

// The name and expiry are checked before the transaction opens; the checks that depend on other
// products run inside it. The row is inserted first because the lot or movement needs its id.
std::int64_t add_product(const NewProduct& p) {
    const std::string name = trim(p.name);
    if (name.empty())
        throw UserError("Enter a product name.");
    const std::string sku = trim(p.sku);
    const auto expiry = checked_expiry(p.expiry_date);
    const bool service = p.kind == "Service";
    // A negative opening quantity would leave a count that no movement explains.
    const double qty = service || !(p.stock_qty > 0) ? 0.0 : p.stock_qty;
    // Without opening stock there is no lot to create, so a pharmacy product with quantity 0 is
    // stored as a bare row and its batch number and expiry stay on the product only.
    const bool through_lot = is_pharmacy() && qty > 0;
    // A pack size of 0 would mean a pack that holds nothing, so it is stored as 1.
    const double pack = p.pack_size == 0 ? 1.0 : p.pack_size;
    std::int64_t id = 0;
    in_transaction([&] {
        // Only active products are compared, so the name of a deactivated one can be used again.
        // The check shares the transaction with the insert, so both work on the same state.
        if (q1("SELECT 1 FROM products WHERE active = 1 AND LOWER(name) = LOWER(?)", {name}))
            throw UserError("A product named '" + name + "' already exists.");
        // Blank codes are left out on both sides: any number of products may have no barcode.
        if (!sku.empty() && q1("SELECT 1 FROM products WHERE active = 1 AND TRIM(COALESCE(sku, '')) <> '' "
                               "AND LOWER(TRIM(sku)) = LOWER(?)",
                               {sku}))
            throw UserError("SKU/Barcode '" + sku + "' is already in use.");
        // Values are bound by position, so a new column needs its name, its question mark and its
        // value at the same place in all three lists.
        id =
            *ex("INSERT INTO products (sku, name, category, unit, cost_price, selling_price, stock_qty, "
                "reorder_level, vat_applicable, notes, batch_no, expiry_date, supplier_id, kind, commission_pct, "
                "generic_name, brand_name, strength, formulation, nda_reg_no, drug_class, cold_chain, pack_size, "
                "sell_unit, photo_b64) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?)",
                {sku,
                 name,
                 p.category,
                 p.unit.empty() ? std::string("pcs") : p.unit,
                 p.cost_price,
                 p.selling_price,
                 0.0,  // opening stock arrives below, with its lot or movement
                 p.reorder_level,
                 p.vat_applicable ? 1 : 0,
                 p.notes,
                 p.batch_no,
                 expiry,
                 p.supplier_id,
                 p.kind,
                 p.commission_pct,
                 p.generic_name,
                 p.brand_name,
                 p.strength,
                 p.formulation,
                 p.nda_reg_no,
                 p.drug_class.empty() ? std::string("OTC") : p.drug_class,
                 p.cold_chain ? 1 : 0,
                 pack,
                 p.sell_unit,
                 p.photo_b64});
        // The row was stored with a count of 0, so an opening quantity of 12 is added once and
        // ends at 12. Storing 12 in the row as well would count it twice.
        if (through_lot)
            add_batch(id, qty, p.batch_no.empty() ? std::string("OPENING") : p.batch_no, expiry, p.cost_price,
                      p.supplier_id, "Opening stock");
        else if (qty > 0)  // the count rises with its movement, as every other stock change does
            add_stock(id, qty, "Opening Stock", "Opening balance");
    });
    return id;
}

// The test is written as "not above 0" so that NaN, which fails every comparison, also does
// nothing.
void restock_product(std::int64_t id, double qty) {
    if (!(qty > 0))
        return;
    if (is_pharmacy())
        add_batch(id, qty, "", std::nullopt, 0.0, std::nullopt, "Restock");
    else
        add_stock(id, qty, "Purchase / Receiving", "Restock");
}

// Unlike restock_product, this refuses a bad quantity instead of ignoring it, and it creates a lot
// in every trade. A cost that is not finite is stored as 0 and does not stop the delivery.
void receive_stock(std::int64_t id, double qty, std::string_view batch_no, std::string_view expiry_date,
                   double cost_price) {
    if (!(qty > 0) || !std::isfinite(qty))
        throw UserError("Enter the quantity received.");
    const auto expiry = checked_expiry(expiry_date);
    add_batch(id, qty, trim(batch_no), expiry, std::isfinite(cost_price) ? cost_price : 0.0, std::nullopt,
              "Stock received");
}

// Lots holding no more than STOCK_DUST count as used up, so rounding remainders do not show. An
// empty expiry is read as '9999' for sorting only, which puts it after ordinary dates; lots with
// the same expiry follow by id.
std::vector<Row> product_lots(std::int64_t id) {
    return q(
        "SELECT id, batch_no, qty_remaining, expiry_date, received_date FROM product_batches "
        "WHERE product_id = ? AND qty_remaining > ? "
        "ORDER BY COALESCE(NULLIF(TRIM(expiry_date), ''), '9999'), id",
        {id, STOCK_DUST});
}

// The heading goes through the same line helper as the rows, so a changed width moves both. Batch
// numbers are cut to 14 characters because a longer one would push the other columns out of line.
std::string lots_text(const std::string& product_name, const std::vector<Row>& lots) {
    auto or_dash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
    auto line = [](const std::string& batch, const std::string& remaining, const std::string& expiry,
                   const std::string& received) {
        return pad_right(batch, 14) + " " + pad_left(remaining, 10) + "   " + pad_right(expiry, 12) + " " + received;
    };
    std::string text = product_name + " - stock lots (oldest expiry first, sold first):\n\n";
    text += line("BATCH", "REMAINING", "EXPIRY", "RECEIVED") + "\n";
    text += std::string(52, '-');
    for (const auto& lot : lots) {
        // Appended piece by piece: GCC 12 at -O3 mistakes "\n" + temporary for an overlapping copy (-Wrestrict).
        text += '\n';
        text += line(take_chars(or_dash(lot.text("batch_no")), 14), shortest_number(lot.num("qty_remaining")),
                     or_dash(lot.text("expiry_date")), or_dash(lot.text("received_date")));
    }
    return text;
}

// The row stays readable through get_product, while its name and code become free for a new
// product, since add_product compares with active rows only.
void deactivate_product(std::int64_t id) {
    ex("UPDATE products SET active = 0 WHERE id = ?", {id});
}

// The stored row is read inside the transaction, so every "did it change" test below compares with
// the current values and not with those the dialog showed.
void update_product(std::int64_t id, const ProductEdit& e, const std::string& username) {
    in_transaction([&] {
        const auto old = get_product(id);
        if (!old)
            throw UserError("That product no longer exists.");
        // Only changed columns are written; the names below are fixed here, the values always bound.
        std::string sets;
        Params params;
        // Text and values grow together, which keeps each question mark matched to its value.
        // Changing name and unit gives "name = ?, unit = ?" with two values, and the id follows as
        // the third.
        auto set = [&](std::string_view column, Value value) {
            sets += (sets.empty() ? "" : ", ") + std::string(column) + " = ?";
            params.push_back(std::move(value));
        };
        std::string name = old->text("name");
        // The local name is replaced too, so a price change saved in the same edit is audited
        // under the new name.
        if (e.name && !trim(*e.name).empty() && trim(*e.name) != name) {
            name = trim(*e.name);
            set("name", name);
        }
        if (e.sku) {
            // Checked only when it changed, as on adding: a scan rings up one product, so a code typed here that
            // another product carries would leave this one unreachable by its barcode.
            const std::string sku = trim(*e.sku);
            // The last condition lets through a code that differs from the stored one only in
            // letter case: "abc" can become "ABC" even if another product already carries it.
            if (!sku.empty() && sku != trim(old->text("sku")) &&
                q1("SELECT 1 FROM products WHERE id <> ? AND active = 1 AND TRIM(COALESCE(sku, '')) <> '' "
                   "AND LOWER(TRIM(sku)) = LOWER(?) AND LOWER(?) <> LOWER(TRIM(COALESCE(?, '')))",
                   {id, sku, sku, old->text("sku")}))
                throw UserError("SKU/Barcode '" + sku + "' is already in use.");
            set("sku", *e.sku);
        }
        if (e.category)
            set("category", *e.category);
        if (e.unit)
            set("unit", trim(*e.unit).empty() ? std::string("pcs") : *e.unit);
        if (e.cost_price)
            set("cost_price", *e.cost_price);
        if (e.selling_price) {
            const double old_price = old->num("selling_price");
            // The audit entry is part of the transaction, so it disappears if a later step throws.
            // A move from 10 to 10.0005 is still saved, but without an entry.
            if (std::fabs(*e.selling_price - old_price) > 0.001)
                log_audit(username, "Price change", name + ": " + money(old_price) + " -> " + money(*e.selling_price));
            set("selling_price", *e.selling_price);
        }
        if (e.reorder_level)
            set("reorder_level", *e.reorder_level);
        // An empty supplier_id means "no supplier" here, so the flag is what tells clearing it
        // from leaving it alone; the photo below works the same way.
        if (e.supplier_changed)
            set("supplier_id", e.supplier_id);
        // The expiry is checked only when it changed: an unreadable date stored long ago must not block a save.
        if (e.expiry_date && trim(*e.expiry_date) != trim(old->text("expiry_date")))
            set("expiry_date", checked_expiry(*e.expiry_date));
        if (e.photo_changed)
            set("photo_b64", e.photo_b64);
        if (!sets.empty()) {
            // The id must come last, because its question mark follows all the SET columns. An
            // edit of the count alone leaves sets empty and skips this statement.
            params.emplace_back(id);
            ex("UPDATE products SET " + sets + " WHERE id = ?", params);
        }
        // The typed count is set against the count as it is now, with its movement, so a sale made since the
        // dialog opened is neither undone nor left out of the ledger.
        if (e.stock_qty) {
            // If the dialog opened at 10, a sale left 8 and the person typed 12, the movement is
            // +4 and the count ends at 12.
            const double now_qty = old->num("stock_qty");
            if (*e.stock_qty != now_qty)
                add_stock(id, *e.stock_qty - now_qty, "Correction", "Product edit");
        }
    });
}

}  // namespace tarvelo
