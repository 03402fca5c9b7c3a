/*
 * Keeps the business's list of taxes and works the list out for a period. Reads go straight to the
 * database, while add_tax, update_tax and delete_tax first ask whether this is a network client
 * and, if so, send the call to the main till. There the matching _json function unpacks the
 * arguments and calls the same function again, which this time writes the row. tax_overview joins
 * the list to the calculations of the tax engine.
 */
#include "tax/tax_list.h"

#include <cmath>

#include "documents/doc_fields.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "selling/call_args.h"
#include "selling/money.h"
#include "tax/presets.h"
#include "tax/taxes.h"

namespace tarvelo {

namespace {

double finite_or_zero(double x) {
    return std::isfinite(x) ? x : 0.0;
}

// The order is a contract with tax_from_args, which reads by position. A field added or moved here
// must change there too, or values land in the wrong columns.
nlohmann::json tax_args(const TaxEntry& t) {
    return nlohmann::json::array({t.id, t.name, t.calc, t.rate, t.amount, t.period, t.notes});
}

// An id that cannot be read becomes 0. That does no harm when adding, where the id is not used.
TaxEntry tax_from_args(const nlohmann::json& args) {
    TaxEntry t;
    t.id = call_args::id(args, 0).value_or(0);
    t.name = call_args::text(args, 1);
    t.calc = call_args::text(args, 2);
    t.rate = call_args::number(args, 3);
    t.amount = call_args::number(args, 4);
    t.period = call_args::text(args, 5);
    t.notes = call_args::text(args, 6);
    return t;
}

// The name as stored, refused when nothing is left of it.
std::string tax_name(const std::string& typed) {
    std::string name = trim(typed);
    if (name.empty())
        throw UserError("Enter a tax name.");
    return name;
}

}  // namespace

std::vector<TaxEntry> list_taxes() {
    std::vector<TaxEntry> out;
    // Nulls become empty text or 0, and multiplying by 1.0 makes a rate stored as a whole number
    // come back as a real one.
    for (const auto& r : q("SELECT id, name, COALESCE(calc, '') AS calc, COALESCE(rate, 0) * 1.0 AS rate, "
                           "COALESCE(amount, 0) * 1.0 AS amount, COALESCE(period, '') AS period, "
                           "COALESCE(notes, '') AS notes FROM taxes ORDER BY name, id")) {
        TaxEntry t;
        t.id = r.integer("id");
        t.name = r.text("name");
        t.calc = r.text("calc");
        t.rate = r.num("rate");
        t.amount = r.num("amount");
        t.period = r.text("period");
        t.notes = r.text("notes");
        out.push_back(std::move(t));
    }
    return out;
}

// Figures, profile and turnover are passed to each line, so the taxes are judged on the same basis
// and a long list costs no further reads of them.
TaxOverview tax_overview(const std::optional<std::string>& start, const std::optional<std::string>& end) {
    TaxOverview v;
    v.figures = tax_figures(start, end);
    const TaxProfile profile = tax_profile();
    const double turnover = annual_turnover();
    for (auto& t : list_taxes()) {
        TaxLine line;
        line.due = compute_tax(t.calc, t.rate, t.amount, v.figures);
        line.status = tax_status(t.name, t.calc, line.due, v.figures, profile, turnover);
        // A VAT reclaim is negative and lowers the total: VAT of -50,000 beside PAYE of 80,000
        // gives 30,000. Taxes outside the three groups count in the total alone.
        if (line.status.applies) {
            // A tax that does not apply adds nothing anywhere, whatever its amount works out to.
            v.total += line.due;
            if (t.calc == "vat_net")
                v.vat += line.due;
            else if (t.calc == "paye" || t.calc == "nssf")
                v.payroll += line.due;
            else if (t.calc == "net")
                v.income += line.due;
        }
        // Moved only now, because the code above still reads the entry's fields.
        line.tax = std::move(t);
        v.lines.push_back(std::move(line));
    }
    return v;
}

std::int64_t add_tax(const TaxEntry& t) {
    if (is_client())
        return json_id(call_main_till("add_tax", tax_args(t)));
    // tax_name runs while the values are being gathered, so an empty name throws before anything
    // is written. The entry's own id is ignored, and an empty period is stored as "Annual".
    return *ex("INSERT INTO taxes (name, calc, rate, amount, period, notes) VALUES (?, ?, ?, ?, ?, ?)",
               {tax_name(t.name), t.calc, finite_or_zero(t.rate), finite_or_zero(t.amount),
                t.period.empty() ? std::string("Annual") : t.period, trim(t.notes)});
}

void update_tax(const TaxEntry& t) {
    if (is_client()) {
        call_main_till("update_tax", tax_args(t));
        return;
    }
    // Every column is overwritten, so the caller must pass the whole entry and not just the
    // changed fields.
    ex("UPDATE taxes SET name = ?, calc = ?, rate = ?, amount = ?, period = ?, notes = ? WHERE id = ?",
       {tax_name(t.name), t.calc, finite_or_zero(t.rate), finite_or_zero(t.amount),
        t.period.empty() ? std::string("Annual") : t.period, trim(t.notes), t.id});
}

void delete_tax(std::int64_t id) {
    if (is_client()) {
        call_main_till("delete_tax", nlohmann::json::array({id}));
        return;
    }
    ex("DELETE FROM taxes WHERE id = ?", {id});
}

// An unknown code is returned unchanged, so a row written elsewhere still shows something in the
// list.
std::string tax_calc_label(std::string_view calc) {
    auto it = TAX_CALC_LABELS.find(calc);
    return std::string(it == TAX_CALC_LABELS.end() ? calc : it->second);
}

std::optional<std::string> tax_calc_code(std::string_view label) {
    auto it = TAX_CALC_CODES.find(label);
    if (it == TAX_CALC_CODES.end())
        return std::nullopt;
    return std::string(it->second);
}

// Shows the inputs compute_tax uses for the code: none for the automatic ones, the amount for
// fixed and manual, both for custom, and the rate for the rest.
std::string tax_rate_text(const TaxEntry& t) {
    if (t.calc == "vat_net" || t.calc == "paye" || t.calc == "nssf")
        return "auto";
    if (t.calc == "fixed" || t.calc == "manual")
        return money(t.amount);
    if (t.calc == "custom")
        return shortest_number(t.rate) + "% of " + money(t.amount);
    return shortest_number(t.rate) + "%";
}

nlohmann::json add_tax_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "add_tax");
    // Position 0 holds the id even for a new tax, so the name is the second argument.
    call_args::require_count(args, 2, "add_tax");
    return add_tax(tax_from_args(args));
}

nlohmann::json update_tax_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "update_tax");
    call_args::require_count(args, 2, "update_tax");
    update_tax(tax_from_args(args));
    return nullptr;
}

nlohmann::json delete_tax_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "delete_tax");
    call_args::require_count(args, 1, "delete_tax");
    // Without an id nothing is deleted, and the reply is the same null.
    if (auto id = call_args::id(args, 0))
        delete_tax(*id);
    return nullptr;
}

nlohmann::json set_tax_profile_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "set_tax_profile");
    call_args::require_count(args, 2, "set_tax_profile");
    set_tax_profile(call_args::text(args, 0), call_args::text(args, 1));
    return nullptr;
}

// The added count comes first; apply_default_taxes on the client reads the pair back in this
// order.
nlohmann::json apply_default_taxes_json(const nlohmann::json&) {
    const auto [added, updated] = apply_default_taxes();
    return nlohmann::json::array({added, updated});
}

nlohmann::json apply_country_preset_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "apply_country_preset");
    call_args::require_count(args, 1, "apply_country_preset");
    apply_country_preset(call_args::text(args, 0));
    return nullptr;
}

}  // namespace tarvelo
