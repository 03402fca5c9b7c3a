#include "connectivity/remote_ops.h"

#include <map>
#include <mutex>

#include "documents/customers.h"
#include "documents/expenses.h"
#include "documents/invoices.h"
#include "documents/purchase_orders.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "foundation/users.h"
#include "inventory/product_import.h"
#include "reporting/dayend.h"
#include "selling/sales.h"
#include "selling/stock.h"

namespace tarvelo {
namespace {

// One line per operation; each area adds its own as it is built.
std::map<std::string, RemoteOp, std::less<>> builtin_ops() {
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
        {"set_setting",
         [](const nlohmann::json& a) {
             set_setting(arg_text(a, 0), Value::from_json(a.size() > 1 ? nlohmann::ordered_json(a[1]) : nullptr));
             return nlohmann::json();
         }},
        {"log_audit",
         [](const nlohmann::json& a) {
             log_audit(arg_text(a, 0), arg_text(a, 1), arg_text(a, 2));
             return nlohmann::json();
         }},
    };
}

std::mutex g_ops_mutex;
std::map<std::string, RemoteOp, std::less<>>& ops() {
    static std::map<std::string, RemoteOp, std::less<>> table = builtin_ops();
    return table;
}

const nlohmann::json* arg(const nlohmann::json& args, std::size_t i) {
    if (!args.is_array() || i >= args.size() || args[i].is_null())
        return nullptr;
    return &args[i];
}

}  // namespace

void register_remote_op(std::string name, RemoteOp op) {
    std::lock_guard lock(g_ops_mutex);
    ops().insert_or_assign(std::move(name), std::move(op));
}

const RemoteOp* find_remote_op(std::string_view name) {
    std::lock_guard lock(g_ops_mutex);
    auto it = ops().find(name);
    return it == ops().end() ? nullptr : &it->second;
}

std::string arg_text(const nlohmann::json& args, std::size_t i, std::string_view fallback) {
    const auto* a = arg(args, i);
    if (!a)
        return std::string(fallback);
    if (a->is_string())
        return a->get<std::string>();
    return Value::from_json(nlohmann::ordered_json(*a)).text();
}

double arg_num(const nlohmann::json& args, std::size_t i, double fallback) {
    const auto* a = arg(args, i);
    if (!a)
        return fallback;
    if (a->is_number())
        return a->get<double>();
    if (a->is_string())
        if (auto n = parse_number(a->get<std::string>()))
            return *n;
    throw UserError("bad request");
}

}  // namespace tarvelo
