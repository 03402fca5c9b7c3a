#include "reporting/summaries.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "foundation/db.h"

namespace tarvelo {
namespace {

std::string replaced(std::string text, std::string_view mark, std::string_view with) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + with.size()))
        text.replace(at, mark.size(), with);
    return text;
}

// A day written YYYY-MM-DD with a day of the month from 01 to 31: its month holds it between "-01" and "-31".
std::string well_formed_day(std::string_view day) {
    return replaced("(@ GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND substr(@, 9, 2) BETWEEN '01' AND '31')",
                    "@", day);
}

// A key column of a sum: null kept apart from every stored value (the empty blob is no text and no number).
std::string key(std::string_view value) {
    return "COALESCE(" + std::string(value) + ", x'')";
}

// What a product row of the sums gains. `values` lists the bucket and the day of the lines (monthly table only),
// the product id, the name, then lines, qty, revenue, moves, sold_qty; `rest` is the FROM/WHERE part of the SELECT.
struct ProductDelta {
    std::string bucket, product_id, name, lines, qty, revenue, moves, sold_qty, day, rest;
};

constexpr std::string_view PRODUCT_UPSERT =
    "DO UPDATE SET lines = lines + excluded.lines, "
    "qty = CASE WHEN lines + excluded.lines = 0 THEN 0 ELSE qty + excluded.qty END, "
    "revenue = CASE WHEN lines + excluded.lines = 0 THEN 0 ELSE revenue + excluded.revenue END, "
    "moves = moves + excluded.moves, "
    "sold_qty = CASE WHEN moves + excluded.moves = 0 THEN 0 ELSE sold_qty + excluded.sold_qty END";

// A month's last day of a product's lines, while it is known: a line taken away on that day leaves it unknown (null)
// until the row is empty again, and a reader then looks at the rows of that month.
constexpr std::string_view LAST_DAY_UPSERT =
    ", last_day = CASE WHEN excluded.lines = 0 THEN last_day WHEN lines + excluded.lines <= 0 THEN NULL "
    "WHEN excluded.lines > 0 THEN CASE WHEN lines <= 0 THEN excluded.last_day "
    "WHEN last_day IS NULL OR excluded.last_day IS NULL THEN NULL ELSE MAX(last_day, excluded.last_day) END "
    "WHEN excluded.last_day < last_day THEN last_day ELSE NULL END";

// The same change to the monthly and the all-time rows.
std::string product_deltas(const ProductDelta& d) {
    const std::string values = d.product_id + ", " + d.name + ", " + d.lines + ", " + d.qty + ", " + d.revenue + ", " +
                               d.moves + ", " + d.sold_qty;
    return "INSERT INTO product_sales_by_month (bucket, last_day, product_id, product_name, lines, qty, revenue, "
           "moves, sold_qty) SELECT " +
           d.bucket + ", " + d.day + ", " + values + " " + d.rest + " ON CONFLICT (bucket, product_id, product_name) " +
           std::string(PRODUCT_UPSERT) + std::string(LAST_DAY_UPSERT) +
           "; INSERT INTO product_sales (product_id, product_name, lines, qty, revenue, moves, sold_qty) SELECT " +
           values + " " + d.rest + " ON CONFLICT (product_id, product_name) " + std::string(PRODUCT_UPSERT) + ";";
}

std::string sign_of(int sign) {
    return sign > 0 ? "1" : "-1";
}

// A sale (NEW or OLD) in or out of the sales sums.
std::string sale_delta(std::string_view row, int sign) {
    const std::string r(row);
    const std::string s = sign_of(sign);
    return "INSERT INTO sales_by_month (bucket, payment_method, voided, sales, total, discount, vat) VALUES (" +
           month_bucket_sql(r + ".sale_date") + ", " + key(r + ".payment_method") + ", " + key(r + ".voided") + ", " +
           s + ", " + s + " * COALESCE(" + r + ".total, 0), " + s + " * COALESCE(" + r + ".discount, 0), " + s +
           " * COALESCE(" + r +
           ".vat, 0)) ON CONFLICT (bucket, payment_method, voided) DO UPDATE SET "
           "sales = sales + excluded.sales, "
           "total = CASE WHEN sales + excluded.sales = 0 THEN 0 ELSE total + excluded.total END, "
           "discount = CASE WHEN sales + excluded.sales = 0 THEN 0 ELSE discount + excluded.discount END, "
           "vat = CASE WHEN sales + excluded.sales = 0 THEN 0 ELSE vat + excluded.vat END;";
}

// Every line of a sale (NEW or OLD), counted while the sale is not voided.
std::string lines_of_sale(std::string_view row, int sign) {
    const std::string r(row);
    const std::string s = sign_of(sign);
    return product_deltas({month_bucket_sql(r + ".sale_date"), key("si.product_id"), key("si.product_name"), s,
                           s + " * COALESCE(si.qty, 0)", s + " * COALESCE(si.line_total, 0)", "0", "0",
                           r + ".sale_date",
                           "FROM sale_items si WHERE si.sale_id = " + r + ".id AND COALESCE(" + r + ".voided, 0) = 0"});
}

// One line (NEW or OLD), counted while its sale exists and is not voided.
std::string one_line(std::string_view row, int sign) {
    const std::string r(row);
    const std::string s = sign_of(sign);
    return product_deltas({month_bucket_sql("s.sale_date"), key(r + ".product_id"), key(r + ".product_name"), s,
                           s + " * COALESCE(" + r + ".qty, 0)", s + " * COALESCE(" + r + ".line_total, 0)", "0", "0",
                           "s.sale_date", "FROM sales s WHERE s.id = " + r + ".sale_id AND COALESCE(s.voided, 0) = 0"});
}

// One stock movement (NEW or OLD): a sale's movement of a product counts for the cost of goods unless its note
// names a voided sale.
std::string one_move(std::string_view row, int sign) {
    const std::string r(row);
    const std::string s = sign_of(sign);
    return product_deltas({month_bucket_sql(r + ".adj_date"), r + ".product_id", key(r + ".product_name"), "0", "0",
                           "0", s, s + " * COALESCE(" + r + ".qty, 0)", "NULL",
                           "WHERE " + r + ".adj_type = 'Sale' AND " + r +
                               ".product_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM voided_sale_notes v WHERE v.note "
                               "= " +
                               r + ".notes)"});
}

// After a change to a sale's reference or voided flag: the movements noted "Sale <ref>" leave the cost of goods
// when a sale with that reference is now voided, and come back when none is any more.
std::string note_of_ref(std::string_view ref) {
    const std::string note = "'Sale ' || " + std::string(ref);
    const std::string now = "EXISTS (SELECT 1 FROM sales WHERE voided = 1 AND sale_ref = " + std::string(ref) + ")";
    const std::string was = "EXISTS (SELECT 1 FROM voided_sale_notes WHERE note = " + note + ")";
    auto moves = [&](int sign, const std::string& when) {
        const std::string s = sign_of(sign);
        return product_deltas({month_bucket_sql("sa.adj_date"), "sa.product_id", key("sa.product_name"), "0", "0", "0",
                               s, s + " * COALESCE(sa.qty, 0)", "NULL",
                               "FROM stock_adjustments sa WHERE sa.notes = " + note +
                                   " AND sa.adj_type = 'Sale' AND sa.product_id IS NOT NULL AND " + when});
    };
    return moves(-1, now + " AND NOT " + was) + " INSERT INTO voided_sale_notes (note) SELECT " + note + " WHERE " +
           now + " AND NOT " + was + "; " + moves(1, was + " AND NOT " + now) +
           " DELETE FROM voided_sale_notes WHERE note = " + note + " AND NOT " + now + ";";
}

struct Object {
    std::string type, name, sql;
};

const std::vector<Object>& objects() {
    static const std::vector<Object> all = [] {
        std::vector<Object> o;
        auto table = [&](const char* name, const std::string& body) {
            o.push_back({"table", name, "CREATE TABLE " + std::string(name) + " (" + body + ") WITHOUT ROWID"});
        };
        const std::string product_sums =
            "lines INTEGER NOT NULL DEFAULT 0, qty REAL NOT NULL DEFAULT 0, revenue REAL NOT NULL DEFAULT 0, "
            "moves INTEGER NOT NULL DEFAULT 0, sold_qty REAL NOT NULL DEFAULT 0";
        table("sales_by_month",
              "bucket NOT NULL, payment_method NOT NULL, voided NOT NULL, sales INTEGER NOT NULL DEFAULT 0, "
              "total REAL NOT NULL DEFAULT 0, discount REAL NOT NULL DEFAULT 0, vat REAL NOT NULL DEFAULT 0, "
              "PRIMARY KEY (bucket, payment_method, voided)");
        table("product_sales_by_month", "bucket NOT NULL, product_id NOT NULL, product_name NOT NULL, " + product_sums +
                                            ", last_day, PRIMARY KEY (bucket, product_id, product_name)");
        table("product_sales", "product_id NOT NULL, product_name NOT NULL, " + product_sums +
                                   ", PRIMARY KEY (product_id, product_name)");
        table("voided_sale_notes", "note TEXT PRIMARY KEY");
        // A product's months, latest first: when it last sold, however long ago, without reading other products.
        o.push_back({"index", "sums_product_months",
                     "CREATE INDEX sums_product_months ON product_sales_by_month (product_id, bucket)"});

        auto trigger = [&](const char* name, const std::string& event, const std::string& body) {
            o.push_back(
                {"trigger", name, "CREATE TRIGGER " + std::string(name) + " " + event + " BEGIN " + body + " END"});
        };
        trigger("sums_sale_insert", "AFTER INSERT ON sales",
                sale_delta("NEW", 1) + " " + lines_of_sale("NEW", 1) + " " + note_of_ref("NEW.sale_ref"));
        trigger("sums_sale_delete", "AFTER DELETE ON sales",
                sale_delta("OLD", -1) + " " + lines_of_sale("OLD", -1) + " " + note_of_ref("OLD.sale_ref"));
        trigger("sums_sale_figures",
                "AFTER UPDATE OF sale_date, payment_method, voided, total, discount, vat ON sales "
                "WHEN OLD.sale_date IS NOT NEW.sale_date OR OLD.payment_method IS NOT NEW.payment_method "
                "OR OLD.voided IS NOT NEW.voided OR OLD.total IS NOT NEW.total OR OLD.discount IS NOT NEW.discount "
                "OR OLD.vat IS NOT NEW.vat",
                sale_delta("OLD", -1) + " " + sale_delta("NEW", 1));
        trigger("sums_sale_lines",
                "AFTER UPDATE OF id, sale_date, voided ON sales WHEN OLD.id IS NOT NEW.id "
                "OR OLD.sale_date IS NOT NEW.sale_date OR OLD.voided IS NOT NEW.voided",
                lines_of_sale("OLD", -1) + " " + lines_of_sale("NEW", 1));
        trigger("sums_sale_notes",
                "AFTER UPDATE OF voided, sale_ref ON sales WHEN OLD.voided IS NOT NEW.voided "
                "OR OLD.sale_ref IS NOT NEW.sale_ref",
                note_of_ref("OLD.sale_ref") + " " + note_of_ref("NEW.sale_ref"));
        trigger("sums_line_insert", "AFTER INSERT ON sale_items", one_line("NEW", 1));
        trigger("sums_line_delete", "AFTER DELETE ON sale_items", one_line("OLD", -1));
        trigger("sums_line_update",
                "AFTER UPDATE OF sale_id, product_id, product_name, qty, line_total ON sale_items "
                "WHEN OLD.sale_id IS NOT NEW.sale_id OR OLD.product_id IS NOT NEW.product_id "
                "OR OLD.product_name IS NOT NEW.product_name OR OLD.qty IS NOT NEW.qty "
                "OR OLD.line_total IS NOT NEW.line_total",
                one_line("OLD", -1) + " " + one_line("NEW", 1));
        trigger("sums_move_insert", "AFTER INSERT ON stock_adjustments WHEN NEW.adj_type = 'Sale'", one_move("NEW", 1));
        trigger("sums_move_delete", "AFTER DELETE ON stock_adjustments WHEN OLD.adj_type = 'Sale'",
                one_move("OLD", -1));
        trigger("sums_move_update",
                "AFTER UPDATE OF adj_type, adj_date, product_id, product_name, qty, notes ON stock_adjustments "
                "WHEN OLD.adj_type = 'Sale' OR NEW.adj_type = 'Sale'",
                one_move("OLD", -1) + " " + one_move("NEW", 1));
        return o;
    }();
    return all;
}

// The sums as the rows give them; run on empty tables, before the triggers exist.
std::vector<std::string> fill_sql() {
    const std::string product_columns = "lines, qty, revenue, moves, sold_qty";
    auto lines = [&](bool monthly) {
        const std::string bucket = monthly ? month_bucket_sql("s.sale_date") + ", MAX(s.sale_date), " : "";
        return std::string("INSERT INTO ") +
               (monthly ? "product_sales_by_month (bucket, last_day, " : "product_sales (") +
               "product_id, product_name, " + product_columns + ") SELECT " + bucket + key("si.product_id") + ", " +
               key("si.product_name") +
               ", COUNT(*), SUM(COALESCE(si.qty, 0)), SUM(COALESCE(si.line_total, 0)), 0, 0 "
               "FROM sale_items si JOIN sales s ON s.id = si.sale_id WHERE COALESCE(s.voided, 0) = 0 "
               "GROUP BY " +
               (monthly ? "1, 3, 4" : "1, 2");
    };
    auto moves = [&](bool monthly) {
        const std::string bucket = monthly ? month_bucket_sql("sa.adj_date") + ", " : "";
        return std::string("INSERT INTO ") + (monthly ? "product_sales_by_month (bucket, " : "product_sales (") +
               "product_id, product_name, " + product_columns + ") SELECT " + bucket + "sa.product_id, " +
               key("sa.product_name") +
               ", 0, 0, 0, COUNT(*), SUM(COALESCE(sa.qty, 0)) FROM stock_adjustments sa "
               "WHERE sa.adj_type = 'Sale' AND sa.product_id IS NOT NULL "
               "AND NOT EXISTS (SELECT 1 FROM voided_sale_notes v WHERE v.note = sa.notes) GROUP BY " +
               (monthly ? "1, 2, 3 ON CONFLICT (bucket, product_id, product_name)"
                        : "1, 2 ON CONFLICT (product_id, product_name)") +
               " DO UPDATE SET moves = moves + excluded.moves, sold_qty = sold_qty + excluded.sold_qty";
    };
    return {
        "INSERT INTO sales_by_month (bucket, payment_method, voided, sales, total, discount, vat) SELECT " +
            month_bucket_sql("sale_date") + ", " + key("payment_method") + ", " + key("voided") +
            ", COUNT(*), SUM(COALESCE(total, 0)), SUM(COALESCE(discount, 0)), SUM(COALESCE(vat, 0)) FROM sales "
            "GROUP BY 1, 2, 3",
        "INSERT OR IGNORE INTO voided_sale_notes (note) SELECT 'Sale ' || sale_ref FROM sales "
        "WHERE voided = 1 AND sale_ref IS NOT NULL",
        lines(true),
        lines(false),
        moves(true),
        moves(false),
    };
}

bool summaries_current() {
    std::map<std::string, std::string> stored;
    for (const auto& r : q("SELECT name, sql FROM sqlite_master WHERE type IN ('table', 'trigger', 'index') "
                           "AND (name LIKE 'sums\\_%' ESCAPE '\\' OR name IN ('sales_by_month', "
                           "'product_sales_by_month', 'product_sales', 'voided_sale_notes'))"))
        stored[r.text("name")] = r.text("sql");
    if (stored.size() != objects().size())
        return false;
    return std::all_of(objects().begin(), objects().end(), [&](const Object& o) {
        auto it = stored.find(o.name);
        return it != stored.end() && it->second == o.sql;
    });
}

// The last day each of these products sold, all of their lines being dated before the days read from the rows: the
// latest of its odd day texts and of the last day of its latest month (read from that month's rows when a line taken
// away left it unknown). One statement for them all, the ids passed as one JSON array: a few queries per product
// took most of a second on a catalogue where thousands had not sold lately.
std::map<std::int64_t, std::optional<std::string>> last_days_in_sums(const std::vector<std::int64_t>& products) {
    std::map<std::int64_t, std::optional<std::string>> out;
    if (products.empty())
        return out;
    std::string ids = "[";
    for (std::size_t i = 0; i < products.size(); ++i)
        ids += (i ? "," : "") + std::to_string(products[i]);
    ids += "]";
    // Each name the product was sold under has a row of its own in a month.
    for (const auto& r : q("WITH latest AS (SELECT j.value AS pid, "
                           "(SELECT MAX(bucket) FROM product_sales_by_month WHERE product_id = j.value "
                           "AND bucket < 'D' AND lines > 0) AS bucket, "
                           "(SELECT MAX(substr(bucket, 2)) FROM product_sales_by_month WHERE product_id = j.value "
                           "AND bucket >= 'D' AND typeof(bucket) = 'text' AND lines > 0) AS odd "
                           "FROM json_each(?) j) "
                           "SELECT l.pid AS pid, l.bucket AS bucket, l.odd AS odd, COUNT(m.product_id) AS n, "
                           "COUNT(m.last_day) AS known, MAX(m.last_day) AS day FROM latest l "
                           "LEFT JOIN product_sales_by_month m ON m.bucket = l.bucket AND m.product_id = l.pid "
                           "AND m.lines > 0 GROUP BY l.pid",
                           {ids})) {
        const std::int64_t product = r.integer("pid");
        std::optional<std::string> last;
        if (!r["odd"].is_null())
            last = r.text("odd");
        if (!r["bucket"].is_null()) {
            const std::string bucket = r.text("bucket");
            std::string day = r.text("day");
            if (r.integer("known") < r.integer("n"))
                day = q1("SELECT MAX(s.sale_date) AS day FROM sales s CROSS JOIN sale_items si ON si.sale_id = s.id "
                         "WHERE s.sale_date BETWEEN ? AND ? AND " +
                             well_formed_day("s.sale_date") + " AND COALESCE(s.voided, 0) = 0 AND si.product_id = ?",
                         {bucket + "-01", bucket + "-31", product})
                          ->text("day");
            if (!last || day > *last)
                last = day;
        }
        out[product] = last;
    }
    return out;
}

}  // namespace

std::map<std::int64_t, ProductSales> product_sales_since(const std::string& since) {
    std::map<std::int64_t, ProductSales> out;
    // Every line dated `since` or later in text order, however odd its day, lies in this range of the day index.
    // CROSS JOIN keeps the sales outside: left to itself SQLite reads every line ever and looks each sale up.
    for (const auto& r : q("SELECT si.product_id AS pid, COUNT(*) AS n, COALESCE(SUM(si.qty), 0) AS qty, "
                           "MIN(s.sale_date) AS first_day, MAX(s.sale_date) AS last_day "
                           "FROM sales s CROSS JOIN sale_items si ON si.sale_id = s.id "
                           "WHERE s.sale_date >= ? AND COALESCE(s.voided, 0) = 0 "
                           "AND typeof(si.product_id) = 'integer' GROUP BY si.product_id",
                           {since})) {
        ProductSales& p = out[r.integer("pid")];
        p.lines_since = r.integer("n");
        p.qty_since = r.num("qty");
        p.first_since = r.text("first_day");
        p.last_sale = r.text("last_day");
    }
    // The lines dated before: all of a product's lines but those and the undated ones.
    std::vector<std::int64_t> unknown_last;
    for (const auto& r : q("SELECT product_id AS pid, SUM(lines) AS n, (SELECT COALESCE(SUM(m.lines), 0) "
                           "FROM product_sales_by_month m WHERE m.bucket = x'' AND m.product_id = a.product_id) "
                           "AS undated FROM product_sales a WHERE typeof(product_id) = 'integer' "
                           "GROUP BY product_id")) {
        const std::int64_t pid = r.integer("pid");
        const std::int64_t before = r.integer("n") - r.integer("undated");
        if (auto it = out.find(pid); it != out.end()) {
            it->second.sold_before = before > it->second.lines_since;
        } else if (before > 0) {
            out[pid].sold_before = true;
            unknown_last.push_back(pid);
        }
    }
    for (auto& [pid, last] : last_days_in_sums(unknown_last))
        out[pid].last_sale = std::move(last);
    return out;
}

std::string month_bucket_sql(std::string_view day) {
    const std::string d(day);
    return "CASE WHEN " + well_formed_day(d) + " THEN substr(" + d + ", 1, 7) WHEN " + d +
           " IS NULL THEN x'' ELSE 'D' || " + d + " END";
}

std::string sold_cost_sql(const MonthSplit* period, Params& params) {
    if (!period)
        return "COALESCE((SELECT SUM(m.sold_qty * pr.cost_price) FROM product_sales m "
               "JOIN products pr ON pr.id = m.product_id), 0)";
    std::string sql =
        "COALESCE((SELECT SUM(m.sold_qty * pr.cost_price) FROM product_sales_by_month m "
        "JOIN products pr ON pr.id = m.product_id WHERE " +
        period->buckets("m.bucket", params) + "), 0)";
    for (const auto& e : period->edges()) {
        params.insert(params.end(), {e.from, e.to});
        sql +=
            " + COALESCE((SELECT SUM(sa.qty * pr.cost_price) FROM stock_adjustments sa "
            "JOIN products pr ON pr.id = sa.product_id WHERE sa.adj_type = 'Sale' AND sa.adj_date BETWEEN ? AND ? "
            "AND " +
            period->outside_buckets("sa.adj_date", params) +
            " AND NOT EXISTS (SELECT 1 FROM voided_sale_notes v WHERE v.note = sa.notes)), 0)";
    }
    return sql;
}

std::string unvoided_sales_sum_sql(const MonthSplit* period, std::string_view column, Params& params) {
    const std::string c(column);
    if (!period)
        return "COALESCE((SELECT SUM(" + c + ") FROM sales_by_month WHERE voided = 0), 0)";
    std::string sql = "COALESCE((SELECT SUM(" + c + ") FROM sales_by_month WHERE voided = 0 AND " +
                      period->buckets("bucket", params) + "), 0)";
    for (const auto& e : period->edges()) {
        params.insert(params.end(), {e.from, e.to});
        sql += " + COALESCE((SELECT SUM(" + c + ") FROM sales WHERE voided = 0 AND sale_date BETWEEN ? AND ? AND " +
               period->outside_buckets("sale_date", params) + "), 0)";
    }
    return sql;
}

std::vector<std::string> sales_summary_drop_sql() {
    std::vector<std::string> out;
    // Triggers first: a table dropped under a trigger would leave the trigger pointing nowhere.
    for (const auto& o : objects())
        if (o.type == "trigger")
            out.push_back("DROP TRIGGER IF EXISTS " + o.name);
    for (const auto& o : objects())
        if (o.type == "table")
            out.push_back("DROP TABLE IF EXISTS " + o.name);
    return out;
}

std::vector<std::string> sales_summary_build_sql() {
    std::vector<std::string> out;
    for (const auto& o : objects())
        if (o.type == "table")
            out.push_back(o.sql);
    for (auto& f : fill_sql())
        out.push_back(std::move(f));
    for (const auto* type : {"index", "trigger"})  // the index made once over the filled table
        for (const auto& o : objects())
            if (o.type == type)
                out.push_back(o.sql);
    return out;
}

void ensure_sales_summaries() {
    if (summaries_current())
        return;
    // Together: the sums are never seen half filled, nor without the triggers that keep them.
    in_transaction([] {
        for (const auto& sql : sales_summary_drop_sql())
            ex(sql);
        for (const auto& sql : sales_summary_build_sql())
            ex(sql);
    });
}

MonthSplit::MonthSplit(std::string start, std::string end)
    : m_start(std::move(start)),
      m_end(std::move(end)),
      m_start_month(m_start.substr(0, std::min<std::size_t>(7, m_start.size()))),
      m_end_month(m_end.substr(0, std::min<std::size_t>(7, m_end.size()))) {}

std::string MonthSplit::buckets(std::string_view column, Params& params) const {
    const std::string c(column);
    // A month counts when all of it lies in the period; month buckets begin with a digit, odd day texts with "D".
    params.insert(params.end(), {m_start_month, m_end_month, m_start, m_end, m_start, m_end});
    return "((" + c + " BETWEEN ? AND ? AND " + c + " < 'D' AND " + c + " || '-01' >= ? AND " + c +
           " || '-31' <= ?) OR " + c + " BETWEEN 'D' || ? AND 'D' || ?)";
}

std::vector<MonthSplit::Range> MonthSplit::edges() const {
    const Range first{m_start, std::min(m_end, m_start_month + "-31")};
    const Range last{std::max(m_start, m_end_month + "-01"), m_end};
    if (m_start > m_end)
        return {};
    if (last.from <= first.to)
        return {Range{m_start, m_end}};
    return {first, last};
}

std::string MonthSplit::outside_buckets(std::string_view column, Params& params) const {
    const std::string c(column);
    params.insert(params.end(), {m_start, m_end});
    return well_formed_day(c) + " AND NOT (substr(" + c + ", 1, 7) || '-01' >= ? AND substr(" + c +
           ", 1, 7) || '-31' <= ?)";
}

}  // namespace tarvelo
