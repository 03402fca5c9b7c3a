/*
 * Connects operation names to the handlers that carry them out, each taking its arguments as a
 * positional JSON array. The table is filled with the built-in operations on first use, and
 * register_remote_op can then add to it or replace an entry. One mutex guards registration and
 * lookup, but find_remote_op returns a pointer after releasing it, so a handler does not run under
 * this lock. arg_text and arg_num turn loosely typed arguments into the values handlers need,
 * giving a default for an absent or null one.
 */
#include "connectivity/remote_ops.h"

#include <map>
#include <mutex>

#include "agency/float_commission.h"
#include "agency/float_ledger.h"
#include "connectivity/efris.h"
#include "documents/customers.h"
#include "documents/expenses.h"
#include "documents/invoices.h"
#include "documents/purchase_orders.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "hospitality/kitchen.h"
#include "hospitality/rooms.h"
#include "hospitality/tabs.h"
#include "inventory/barcodes.h"
#include "inventory/product_import.h"
#include "inventory/stock_take.h"
#include "pharmacy/lots.h"
#include "reporting/dayend.h"
#include "selling/sales.h"
#include "selling/stock.h"
#include "tax/payroll_runs.h"
#include "tax/staff.h"
#include "tax/tax_list.h"

namespace tarvelo {
namespace {

// One line per operation; each area adds its own as it is built.
std::map<std::string, RemoteOp, std::less<>> builtin_ops() {
    // The text is the name a lookup must match exactly, and it must be unique here: of two entries
    // with the same name, the map keeps only one. Most handlers unpack their own arguments, while
    // the two lambdas at the end adapt plain functions that take typed values.
    return {
        {"complete_sale", complete_sale_json},
        {"add_stock", add_stock_json},
        {"add_batch", add_batch_json},
        {"deduct_stock", deduct_stock_json},
        {"import_products_from_csv", import_products_from_csv_json},
        {"void_sale", void_sale_json},
        {"record_cashup", record_cashup_json},
        {"record_debt_payment", record_debt_payment_json},
        {"add_customer", add_customer_json},
        {"delete_customer", delete_customer_json},
        {"create_invoice", create_invoice_json},
        {"record_invoice_payment", record_invoice_payment_json},
        {"create_purchase_order", create_purchase_order_json},
        {"set_po_status", set_po_status_json},
        {"add_expense", add_expense_json},
        {"delete_expense", delete_expense_json},
        // The agent's float ledger: every write, so each runs whole under the main till's lock.
        {"cash_account_id", cash_account_id_json},
        {"add_float_account", add_float_account_json},
        {"rename_float_account", rename_float_account_json},
        {"remove_float_account", remove_float_account_json},
        {"record_float_txn", record_float_txn_json},
        {"transfer_float", transfer_float_json},
        {"day_close_float", day_close_float_json},
        {"set_opening_cash", set_opening_cash_json},
        {"correct_float_balance", correct_float_balance_json},
        {"seed_commission_bands", seed_commission_bands_json},
        {"add_commission_band", add_commission_band_json},
        {"delete_commission_band", delete_commission_band_json},
        // Taxes and payroll.
        {"add_tax", add_tax_json},
        {"update_tax", update_tax_json},
        {"delete_tax", delete_tax_json},
        {"set_tax_profile", set_tax_profile_json},
        {"apply_default_taxes", apply_default_taxes_json},
        {"apply_country_preset", apply_country_preset_json},
        {"add_employee", add_employee_json},
        {"toggle_employee", toggle_employee_json},
        {"delete_employee", delete_employee_json},
        {"save_payroll_run", save_payroll_run_json},
        {"delete_payroll_period", delete_payroll_period_json},
        // Stock counts, corrections and in-store codes: each checks and writes under the main till's lock.
        {"apply_stock_take", apply_stock_take_json},
        {"adjust_stock", adjust_stock_json},
        {"ensure_product_barcode", ensure_product_barcode_json},
        {"generate_missing_barcodes", generate_missing_barcodes_json},
        // The fiscal queue: exported and submitted by the main till alone, so one sale leaves once.
        {"efris_queue_rows", efris_queue_rows_json},
        {"efris_queue_id", efris_queue_id_json},
        {"efris_stats", efris_stats_json},
        {"efris_export_json", efris_export_json_json},
        {"efris_submit_start", efris_submit_start_json},
        {"efris_submit_result", efris_submit_result_json},
        {"efris_mark_fiscalised", efris_mark_fiscalised_json},
        {"write_off_lot", write_off_lot_json},
        // Tabs, the kitchen and rooms: every till of a restaurant or hotel works on one set of them.
        {"open_tab", open_tab_json},
        {"update_tab", update_tab_json},
        {"delete_tab", delete_tab_json},
        {"settle_tab", settle_tab_json},
        {"pay_loaded_tab", pay_loaded_tab_json},
        {"send_to_kitchen", send_to_kitchen_json},
        {"kitchen_board", kitchen_board_json},
        {"tabs_ready", tabs_ready_json},
        {"kitchen_advance", kitchen_advance_json},
        {"add_room", add_room_json},
        {"set_room_status", set_room_status_json},
        {"check_in", check_in_json},
        {"free_room", free_room_json},
        {"set_setting",
         [](const nlohmann::json& a) {
             // A missing value and an explicit null both reach the setting as null, since the size
             // is checked before the second element is read. The setting has no result to report,
             // so the answer is JSON null.
             set_setting(arg_text(a, 0), Value::from_json(a.size() > 1 ? nlohmann::ordered_json(a[1]) : nullptr));
             return nlohmann::json();
         }},
        {"log_audit",
         [](const nlohmann::json& a) {
             // Absent arguments arrive as empty text, so a short argument list still writes an
             // entry.
             log_audit(arg_text(a, 0), arg_text(a, 1), arg_text(a, 2));
             return nlohmann::json();
         }},
    };
}

// Must be held around every use of ops(), because the map may be changed by a registration while
// another thread searches it.
std::mutex g_ops_mutex;
std::map<std::string, RemoteOp, std::less<>>& ops() {
    // Built at the first call rather than at program start, so a registration made during start-up
    // of another source file finds the built-in entries already there and is not overwritten by
    // them later.
    static std::map<std::string, RemoteOp, std::less<>> table = builtin_ops();
    return table;
}

// Gives null for an index past the end, a null element, or arguments that are not an array, so the
// readers below treat all three as "not given". The pointer refers into args and lasts only as
// long as args does.
const nlohmann::json* arg(const nlohmann::json& args, std::size_t i) {
    if (!args.is_array() || i >= args.size() || args[i].is_null())
        return nullptr;
    return &args[i];
}

}  // namespace

void register_remote_op(std::string name, RemoteOp op) {
    std::lock_guard lock(g_ops_mutex);
    // A name already in the table gets the new handler, built-in ones included. The assignment
    // reuses the existing entry, so a pointer handed out earlier then leads to the new handler.
    // Replace a name only while no call through it is running.
    ops().insert_or_assign(std::move(name), std::move(op));
}

const RemoteOp* find_remote_op(std::string_view name) {
    std::lock_guard lock(g_ops_mutex);
    // The map's transparent comparison lets a string_view be looked up without making a string
    // from it.
    auto it = ops().find(name);
    // The pointer stays valid after the lock is released: map entries do not move when others are
    // added, and nothing here removes one. An unknown name gives null, which the caller must
    // check.
    return it == ops().end() ? nullptr : &it->second;
}

std::string arg_text(const nlohmann::json& args, std::size_t i, std::string_view fallback) {
    const auto* a = arg(args, i);
    if (!a)
        return std::string(fallback);
    if (a->is_string())
        return a->get<std::string>();
    // Anything other than text, such as a number or a boolean, goes through Value and comes back
    // in its text form.
    return Value::from_json(nlohmann::ordered_json(*a)).text();
}

// Only an absent or null argument gets the default; one that is present but unusable is an error.
// With [null, true], index 0 and index 2 give the fallback and index 1 throws.
double arg_num(const nlohmann::json& args, std::size_t i, double fallback) {
    const auto* a = arg(args, i);
    if (!a)
        return fallback;
    if (a->is_number())
        return a->get<double>();
    // Numbers sent as text are accepted when they parse. Text that does not parse falls through to
    // the throw instead of quietly becoming the default.
    if (a->is_string())
        if (auto n = parse_number(a->get<std::string>()))
            return *n;
    throw UserError("bad request");
}

}  // namespace tarvelo
