#include "inventory/product_import.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/routing.h"
#include "foundation/trades.h"
#include "inventory/csv.h"
#include "inventory/iso_date.h"
#include "inventory/product_import_detail.h"
#include "selling/call_args.h"
#include "selling/selling_detail.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;

const std::vector<std::vector<std::string>> TEMPLATE_ROWS = {
    {"Sugar 1kg", "Food & Beverages", "kg", "3000", "4000", "50", "5", "6001234567", "no", "Acme Distributors", "",
     "Product", "0"},
    {"Haircut", "Salon services", "each", "0", "3000", "", "", "", "no", "", "", "Service", "10"},
    {"Chicken plate", "Menu", "plate", "0", "12000", "", "", "", "yes", "", "", "Service", "0"},
};

// A pharmacy's owner fills the template in with medicines: the examples show one, a second with its own
// supplier and expiry, and a service, each in a category and unit of the standard lists.
const std::vector<std::vector<std::string>> PHARMACY_TEMPLATE_ROWS = {
    {"Amoxil 500mg caps", "Medicines & Health", "capsule", "250", "400", "200", "50", "6001234567", "no",
     "Acme Distributors", "2027-06-30", "Product", "0"},
    {"Paracetamol 500mg tablets", "Medicines & Health", "tablet", "20", "50", "1000", "100", "", "no", "", "2027-12-31",
     "Product", "0"},
    {"Blood pressure check", "Services", "service", "0", "5000", "", "", "", "no", "", "", "Service", "0"},
};

// ASCII only, as SQLite's lower() does, so the import and the add form agree on what a duplicate name is.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string read_import_file(const fs::path& path) {
    const std::string shown = path.string();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        throw UserError("Could not open " + shown + ": the file does not exist.");
    // A pipe or a device would block or never end; only a plain file is read.
    if (!fs::is_regular_file(status))
        throw UserError("Could not open " + shown + ": it is not a file.");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        throw UserError("Could not open " + shown + ".");
    if (size > IMPORT_MAX_BYTES)
        throw UserError("The file is too large to import (over 64 MB). Split it into smaller files.");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UserError("Could not open " + shown + ".");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        throw UserError("Could not read " + shown + ".");
    return bytes;
}

struct Known {
    std::int64_t id = 0;
    std::string name;
    double cost = 0;
    bool service = false;
};

// What the rows of one transaction did; it joins the result only once the transaction has committed.
struct BatchTally {
    int added = 0, restocked = 0, skipped = 0;
    std::vector<FlaggedProduct> flagged;
};

class Importer {
public:
    Importer(bool restock, std::map<std::string, std::size_t> columns)
        : m_restock(restock),
          m_columns(std::move(columns)),
          m_pharmacy(is_pharmacy()),
          m_local(!is_client()),
          m_default_kind(default_item_kind()) {
        // Names and suppliers are looked up once, not per row: a 5,000-row file against a large catalogue
        // would otherwise scan the products table 5,000 times.
        for (const auto& p : q("SELECT id, name, cost_price, kind FROM products WHERE active = 1 ORDER BY id"))
            m_products.try_emplace(
                ascii_lower(p.text("name")),
                Known{p.integer("id"), p.text("name"), p.num("cost_price"), p.text("kind") == "Service"});
        for (const auto& s : q("SELECT id, name FROM suppliers ORDER BY id"))
            m_suppliers.try_emplace(ascii_lower(s.text("name")), s.integer("id"));
    }

    // Names and suppliers learnt by the rows of one transaction are forgotten again when it rolls back.
    void begin_group() {
        m_group_products.clear();
        m_group_suppliers.clear();
    }
    void undo_group() {
        for (const auto& key : m_group_products)
            m_products.erase(key);
        for (const auto& key : m_group_suppliers)
            m_suppliers.erase(key);
        begin_group();
    }

    void row(const std::vector<std::string>& cells, BatchTally& tally) {
        const std::string name(csv_trim(cell(cells, "name")));
        if (name.empty())
            return;
        const std::string key = ascii_lower(name);
        const auto found = m_products.find(key);
        if (found != m_products.end())
            existing(found->second, cells, tally);
        else
            added(name, key, cells, tally);
    }

private:
    std::string_view cell(const std::vector<std::string>& cells, std::string_view column) const {
        const auto it = m_columns.find(std::string(column));
        if (it == m_columns.end() || it->second >= cells.size())
            return {};
        return cells[it->second];
    }

    double number(const std::vector<std::string>& cells, std::string_view column, double fallback) const {
        return csv_number(cell(cells, column)).value_or(fallback);
    }

    // The expiry as stored: empty, or a real YYYY-MM-DD day. Lots are sold and found expired by comparing
    // this text, so anything else is left out and the row flagged.
    std::optional<std::string> expiry(const std::vector<std::string>& cells, bool& unreadable) const {
        const std::string_view text = csv_trim(cell(cells, "expiry_date"));
        unreadable = false;
        if (text.empty())
            return std::nullopt;
        if (is_iso_date(text))
            return std::string(text);
        unreadable = true;
        return std::nullopt;
    }

    void existing(const Known& product, const std::vector<std::string>& cells, BatchTally& tally) {
        // A service keeps no stock, so a quantity on its row is not a delivery.
        const double qty = number(cells, "stock_qty", 0);
        if (!m_restock || product.service || !(qty > 0)) {
            ++tally.skipped;
            return;
        }
        std::string batch(csv_trim(cell(cells, "batch_no")));
        if (batch.empty())
            batch = "CSV " + today_iso();
        bool unreadable = false;
        const auto exp = expiry(cells, unreadable);
        double cost = number(cells, "cost_price", 0);
        if (cost <= 0)
            cost = product.cost;
        receive(product.id, qty, batch, exp, cost, std::nullopt, "CSV restock");
        ++tally.restocked;
        if (unreadable)
            tally.flagged.push_back({product.id, product.name, {"unreadable expiry date"}});
    }

    // On the till that holds the file the group's transaction already keeps a lot with its product, so the steps
    // run without a savepoint of their own; a client till sends the whole operation to the main till.
    void receive(std::int64_t id, double qty, const std::string& batch, const std::optional<std::string>& expiry,
                 double cost, std::optional<std::int64_t> supplier, const std::string& notes) {
        if (m_local)
            selling_detail::add_batch_steps(id, qty, batch, expiry, cost, supplier, notes);
        else
            add_batch(id, qty, batch, expiry, cost, supplier, notes);
    }

    std::optional<std::int64_t> supplier_id(const std::string& supplier) {
        if (supplier.empty())
            return std::nullopt;
        const std::string key = ascii_lower(supplier);
        const auto it = m_suppliers.find(key);
        if (it != m_suppliers.end())
            return it->second;
        const std::int64_t id = *ex("INSERT INTO suppliers (name) VALUES (?)", {supplier});
        m_suppliers.emplace(key, id);
        m_group_suppliers.push_back(key);
        return id;
    }

    void added(const std::string& name, const std::string& key, const std::vector<std::string>& cells,
               BatchTally& tally) {
        const std::string category(csv_trim(cell(cells, "category")));
        std::string unit(csv_trim(cell(cells, "unit")));
        if (unit.empty())
            unit = "pcs";
        const double cost = number(cells, "cost_price", 0);
        const double price = number(cells, "selling_price", 0);
        const double qty = number(cells, "stock_qty", 0);
        double reorder = number(cells, "reorder_level", 5);
        if (reorder == 0)
            reorder = 5;
        const std::string sku(csv_trim(cell(cells, "sku")));
        const std::string vat_text = ascii_lower(csv_trim(cell(cells, "vat")));
        const bool vat = vat_text == "yes" || vat_text == "y" || vat_text == "1" || vat_text == "true";
        const std::string kind_text = ascii_lower(csv_trim(cell(cells, "kind")));
        const std::string kind = kind_text == "product"   ? "Product"
                                 : kind_text == "service" ? "Service"
                                                          : m_default_kind;
        const bool service = kind == "Service";
        const double commission = number(cells, "commission", 0);
        bool unreadable = false;
        const auto exp = expiry(cells, unreadable);
        const auto supplier = supplier_id(std::string(csv_trim(cell(cells, "supplier"))));

        const std::int64_t id =
            *ex("INSERT INTO products (sku, name, category, unit, cost_price, selling_price, stock_qty, "
                "reorder_level, vat_applicable, supplier_id, expiry_date, kind, commission_pct, active) "
                "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, 1)",
                {sku, name, category, unit, cost, price, reorder, vat ? 1 : 0, supplier, exp, kind, commission});
        if (!service && qty > 0) {
            if (m_pharmacy)
                receive(id, qty, "OPENING", exp, cost, supplier, "Opening (CSV import)");
            else if (m_local)
                selling_detail::add_stock_steps(id, qty, "Opening Stock", "CSV import");
            else
                add_stock(id, qty, "Opening Stock", "CSV import");
        }
        ++tally.added;
        m_products.emplace(key, Known{id, name, cost, service});
        m_group_products.push_back(key);

        std::vector<std::string> issues;
        if (price <= 0)
            issues.emplace_back("missing selling price");
        if (cost <= 0 && !service)
            issues.emplace_back("missing cost price");
        if (category.empty())
            issues.emplace_back("no category");
        else if (!one_of(INVENTORY_CATEGORIES, category))
            issues.emplace_back("non-standard category");
        if (!service && !one_of(UNITS, unit))
            issues.emplace_back("non-standard unit");
        if (unreadable)
            issues.emplace_back("unreadable expiry date");
        if (!issues.empty())
            tally.flagged.push_back({id, name, std::move(issues)});
    }

    bool m_restock;
    std::map<std::string, std::size_t> m_columns;
    bool m_pharmacy;
    bool m_local;
    std::string m_default_kind;
    std::unordered_map<std::string, Known> m_products;
    std::unordered_map<std::string, std::int64_t> m_suppliers;
    std::vector<std::string> m_group_products, m_group_suppliers;
};

void join(ImportResult& result, BatchTally& tally) {
    result.added += tally.added;
    result.restocked += tally.restocked;
    result.skipped += tally.skipped;
    for (auto& f : tally.flagged)
        result.flagged.push_back(std::move(f));
    tally = BatchTally{};
}

// True for a row that the import counts towards its progress: blank lines are not rows of the file.
bool is_data_row(const std::vector<std::string>& cells) {
    return !cells.empty();
}

// The first `stored` rows of a group that rolled back, in a transaction of their own; none when that fails too.
void store_again(Importer& importer, const std::vector<std::vector<std::string>>& group, std::size_t& stored,
                 BatchTally& tally) {
    importer.undo_group();
    tally = BatchTally{};
    try {
        in_transaction([&] {
            for (std::size_t i = 0; i < stored; ++i)
                importer.row(group[i], tally);
        });
    } catch (const std::exception&) {
        importer.undo_group();
        tally = BatchTally{};
        stored = 0;
    }
}

}  // namespace

ImportResult import_detail::import_products_from_csv_batched(const fs::path& path, bool restock,
                                                             const ImportProgress& progress, std::size_t batch_rows) {
    ImportResult result;
    std::string bytes;
    std::map<std::string, std::size_t> columns;
    std::size_t total = 0;
    std::string_view text;
    try {
        bytes = read_import_file(path);
        if (auto problem = csv_text_problem(bytes))
            throw UserError(*problem);
        text = without_bom(bytes);

        // The whole file is read once before anything is written: a file broken at row 3,000 imports nothing,
        // so importing it again after the fix cannot top up the first rows twice.
        CsvReader check(text);
        std::vector<std::string> cells;
        bool header = false;
        while (check.next(cells)) {
            if (!header) {
                if (!is_data_row(cells))
                    continue;
                header = true;
                for (std::size_t i = 0; i < cells.size(); ++i)
                    columns[ascii_lower(csv_trim(cells[i]))] = i;  // a repeated name: the later column counts
                continue;
            }
            if (is_data_row(cells))
                ++total;
        }
    } catch (const UserError& e) {
        result.errors.emplace_back(e.what());
        return result;
    }
    if (!columns.count("name")) {
        result.errors.emplace_back("The file has no 'name' column. Use the template.");
        return result;
    }

    std::size_t done = 0;
    try {
        Importer importer(restock, std::move(columns));
        CsvReader reader(text);
        std::vector<std::string> cells;
        while (reader.next(cells) && !is_data_row(cells)) {
        }  // the header
        if (progress)
            progress(0, total);
        const std::size_t max_rows = std::max<std::size_t>(batch_rows, 1);
        const bool local = !is_client();
        bool more = true;
        std::vector<std::vector<std::string>> group;  // kept to store its first rows again after a failure
        while (more) {
            group.clear();
            BatchTally tally;
            std::optional<std::string> row_error;
            std::size_t stored = 0;  // rows of the group written without a failure
            {
                std::lock_guard lock(db_write_lock());
                importer.begin_group();
                try {
                    in_transaction([&] {
                        const auto started = steady_now();
                        while (group.size() < max_rows && steady_now() - started < IMPORT_GROUP_TIME) {
                            if (!reader.next(cells)) {
                                more = false;
                                break;
                            }
                            if (!is_data_row(cells))
                                continue;
                            group.push_back(std::move(cells));
                            importer.row(group.back(), tally);
                            ++stored;
                        }
                    });
                } catch (const std::exception& e) {
                    row_error = e.what();
                    more = false;
                    // On a client till each statement went to the main till on its own: the rows before the failing
                    // one are stored already and stay. Here the whole group rolled back: those rows are stored
                    // again, as they would have been one at a time, and the import stops there.
                    if (local)
                        store_again(importer, group, stored, tally);
                }
            }
            done += stored;
            join(result, tally);
            if (row_error) {
                result.errors.push_back(*row_error);
                break;
            }
            if (progress)
                progress(std::min(done, total), total);
        }
    } catch (const std::exception& e) {
        result.errors.emplace_back(e.what());
    }
    return result;
}

ImportResult import_products_from_csv(const fs::path& path, bool restock, const ImportProgress& progress) {
    return import_detail::import_products_from_csv_batched(path, restock, progress, import_detail::IMPORT_BATCH_ROWS);
}

fs::path write_product_csv_template(const fs::path& path) {
    std::string bytes = csv_row(std::vector<std::string>(PRODUCT_CSV_HEADER.begin(), PRODUCT_CSV_HEADER.end()));
    for (const auto& row : is_pharmacy() ? PHARMACY_TEMPLATE_ROWS : TEMPLATE_ROWS)
        bytes += csv_row(row);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw UserError("Could not save the template to " + path.string() + ".");
    return path;
}

std::optional<fs::path> product_template_path() {
    // The logic layer is built into the program, so its folder and the program's are the same.
    std::vector<fs::path> folders = {app_dir()};
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (!ec)
        folders.push_back(here);
    for (const auto& folder : folders) {
        const fs::path candidate = folder / std::string(PRODUCT_TEMPLATE_XLSX);
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

std::string import_summary(const ImportResult& r) {
    std::string text = "Imported " + std::to_string(r.added) + " new product(s); restocked " +
                       std::to_string(r.restocked) + "; skipped " + std::to_string(r.skipped) + ".";
    if (!r.errors.empty()) {
        text += "\n\nProblem: ";
        for (std::size_t i = 0; i < r.errors.size() && i < 3; ++i)
            text += (i ? "; " : "") + r.errors[i];
    }
    if (!r.flagged.empty()) {
        text += "\n\n" + std::to_string(r.flagged.size()) +
                " item(s) imported but need a quick check (open Inventory to correct):";
        for (std::size_t i = 0; i < r.flagged.size() && i < 12; ++i) {
            text += "\n\u2022 " + r.flagged[i].name + " - ";
            for (std::size_t k = 0; k < r.flagged[i].issues.size(); ++k)
                text += (k ? ", " : "") + r.flagged[i].issues[k];
        }
        if (r.flagged.size() > 12)
            text += "\n\u2026and " + std::to_string(r.flagged.size() - 12) + " more.";
    }
    return text;
}

nlohmann::json import_result_to_json(const ImportResult& r) {
    nlohmann::json flagged = nlohmann::json::array();
    for (const auto& f : r.flagged)
        flagged.push_back({{"id", f.id}, {"name", f.name}, {"issues", f.issues}});
    return nlohmann::json::array({r.added, r.restocked, r.skipped, r.errors, flagged});
}

ImportResult import_result_from_json(const nlohmann::json& array) {
    ImportResult r;
    if (!array.is_array() || array.size() < 5)
        return r;
    auto count = [](const nlohmann::json& v) { return v.is_number() ? v.get<int>() : 0; };
    r.added = count(array[0]);
    r.restocked = count(array[1]);
    r.skipped = count(array[2]);
    if (array[3].is_array())
        for (const auto& e : array[3])
            r.errors.push_back(e.is_string() ? e.get<std::string>() : e.dump());
    if (array[4].is_array())
        for (const auto& f : array[4]) {
            if (!f.is_object())
                continue;
            FlaggedProduct p;
            if (f.contains("id") && f["id"].is_number_integer())
                p.id = f["id"].get<std::int64_t>();
            if (f.contains("name") && f["name"].is_string())
                p.name = f["name"].get<std::string>();
            if (f.contains("issues") && f["issues"].is_array())
                for (const auto& i : f["issues"])
                    if (i.is_string())
                        p.issues.push_back(i.get<std::string>());
            r.flagged.push_back(std::move(p));
        }
    return r;
}

nlohmann::json import_products_from_csv_json(const nlohmann::json& args) {
    const auto& list = call_args::list(args, "import_products_from_csv");
    call_args::require_count(list, 1, "import_products_from_csv");
    bool restock = false;
    if (call_args::given(list, 1)) {
        const auto& v = list[1];
        restock = v.is_boolean() ? v.get<bool>() : call_args::number(list, 1, 0) != 0;
    }
    return import_result_to_json(import_products_from_csv(call_args::text(list, 0), restock));
}

}  // namespace tarvelo
