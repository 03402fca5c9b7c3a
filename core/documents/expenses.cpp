/*
 * Records business expenses and reads them back as a list and a grand total. A new expense is
 * checked, dated, rounded and given its VAT, then stored with subtotal, VAT and total in separate
 * columns, so reading does not work the tax out again. On a client till, adding and deleting
 * travel to the main till as a positional array, which the _json functions unpack in the same
 * order.
 */
#include "documents/expenses.h"

#include <cmath>

#include "documents/doc_fields.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "selling/call_args.h"
#include "selling/doc_totals.h"

namespace tarvelo {

std::int64_t add_expense(const NewExpense& e) {
    if (is_client())
        return json_id(call_main_till("add_expense", nlohmann::json::array({e.expense_date, e.category, e.vendor,
                                                                            e.description, e.amount, e.input_vat})));
    // Written as "not greater than zero" so that NaN, which fails the comparison, is refused too;
    // isfinite then stops infinity.
    if (!(e.amount > 0) || !std::isfinite(e.amount))
        throw UserError("Enter an amount.");
    const std::string day = trim(e.expense_date).empty() ? today_iso() : require_real_date(e.expense_date, "date");
    // Rounding comes first, so VAT is worked out on the same subtotal that is stored.
    const double subtotal = round2(e.amount);
    const VatTotal vt = apply_vat(subtotal, e.input_vat);
    return *ex(
        "INSERT INTO expenses (expense_date, category, vendor, description, subtotal, vat, total) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {day, e.category, trim(e.vendor), trim(e.description), subtotal, vt.vat, vt.total});
}

void delete_expense(std::int64_t id) {
    if (is_client()) {
        call_main_till("delete_expense", nlohmann::json::array({id}));
        return;
    }
    ex("DELETE FROM expenses WHERE id = ?", {id});
}

std::vector<Row> list_expenses() {
    // Missing text becomes '' and missing money 0; the factor 1.0 makes a whole-number amount come
    // back as a real.
    return q(
        "SELECT id, COALESCE(expense_date, '') AS expense_date, COALESCE(category, '') AS category, "
        "COALESCE(vendor, '') AS vendor, COALESCE(description, '') AS description, "
        "COALESCE(subtotal, 0) * 1.0 AS subtotal, COALESCE(vat, 0) * 1.0 AS vat, "
        "COALESCE(total, 0) * 1.0 AS total FROM expenses ORDER BY id DESC");
}

double expenses_total() {
    // A SUM without GROUP BY yields one row even from an empty table, so the result is used
    // untested; the outer COALESCE turns the NULL sum of no rows into 0.
    return q1("SELECT COALESCE(SUM(COALESCE(total, 0)), 0) * 1.0 AS t FROM expenses")->num("t");
}

nlohmann::json add_expense_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "add_expense");
    call_args::require_count(args, 5, "add_expense");
    NewExpense e;
    e.expense_date = call_args::text(args, 0);
    e.category = call_args::text(args, 1);
    e.vendor = call_args::text(args, 2);
    e.description = call_args::text(args, 3);
    e.amount = call_args::number(args, 4);
    e.input_vat = call_args::number(args, 5) != 0;
    return add_expense(e);
}

nlohmann::json delete_expense_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "delete_expense");
    call_args::require_count(args, 1, "delete_expense");
    if (auto id = call_args::id(args, 0))
        delete_expense(*id);
    return nullptr;
}

}  // namespace tarvelo
