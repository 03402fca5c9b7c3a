/*
 * Keeps the list of customers in one table and looks a customer up by name. On a client till,
 * adding and deleting are forwarded to the main till as a positional JSON array and nothing is
 * written locally. The two _json functions unpack such an array in the same order and call the
 * ordinary function, so sender and unpacker must change together. The two reading functions have
 * no such branch.
 */
#include "documents/customers.h"

#include <cmath>
#include <mutex>

#include "documents/doc_fields.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/routing.h"
#include "foundation/text.h"
#include "foundation/trades.h"
#include "selling/call_args.h"

namespace tarvelo {

std::int64_t add_customer(const NewCustomer& c) {
    if (is_client())
        return json_id(call_main_till(
            "add_customer", nlohmann::json::array({c.name, c.customer_type, c.phone, c.email, c.tin, c.credit_limit})));
    const std::string name = trim(c.name);
    if (name.empty())
        throw UserError("Enter a customer name.");
    // The isfinite test keeps an infinity or NaN out of the credit limit: such a figure is stored
    // as 0, like text that is no number.
    const auto limit = parse_number(c.credit_limit);
    const double credit_limit = limit && std::isfinite(*limit) ? *limit : 0.0;
    const std::string type = c.customer_type.empty() ? std::string(CUSTOMER_TYPES.front()) : c.customer_type;

    // The name test and the insert under one lock: two tills saving the same new customer store it once.
    std::lock_guard lock(db_write_lock());
    std::int64_t id = 0;
    in_transaction([&] {
        // The stored name is trimmed in SQL and the typed one was trimmed above, so "Corner Shop "
        // and "corner shop" clash.
        if (q1("SELECT 1 FROM customers WHERE lower(trim(name)) = lower(?)", {name}))
            throw UserError("A customer named '" + name + "' already exists.");
        id =
            *ex("INSERT INTO customers (name, email, phone, tin, customer_type, credit_limit) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {name, c.email, c.phone, c.tin, type, credit_limit});
    });
    return id;
}

void delete_customer(std::int64_t id) {
    if (is_client()) {
        call_main_till("delete_customer", nlohmann::json::array({id}));
        return;
    }
    ex("DELETE FROM customers WHERE id = ?", {id});
}

std::vector<Row> list_customers() {
    return q(
        "SELECT id, name, COALESCE(customer_type, '') AS customer_type, COALESCE(phone, '') AS phone, "
        "COALESCE(email, '') AS email, COALESCE(tin, '') AS tin, COALESCE(credit_limit, 0) AS credit_limit "
        "FROM customers ORDER BY name, id");
}

// Compares the stored text as it stands, without the trimming and lower-casing of add_customer's
// test. Should several rows share the name, the lowest id wins, so the answer stays the same from
// call to call.
std::optional<Row> customer_named(std::string_view name) {
    return q1(
        "SELECT id, name, COALESCE(phone, '') AS phone, COALESCE(email, '') AS email, COALESCE(tin, '') AS tin "
        "FROM customers WHERE name = ? ORDER BY id LIMIT 1",
        {name});
}

nlohmann::json add_customer_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "add_customer");
    call_args::require_count(args, 1, "add_customer");
    NewCustomer c;
    c.name = call_args::text(args, 0);
    c.customer_type = call_args::text(args, 1);
    c.phone = call_args::text(args, 2);
    c.email = call_args::text(args, 3);
    c.tin = call_args::text(args, 4);
    c.credit_limit = call_args::text(args, 5);
    return add_customer(c);
}

nlohmann::json delete_customer_json(const nlohmann::json& raw) {
    const auto& args = call_args::list(raw, "delete_customer");
    call_args::require_count(args, 1, "delete_customer");
    // An argument that yields no id deletes nothing; the answer is null either way.
    if (auto id = call_args::id(args, 0))
        delete_customer(*id);
    return nullptr;
}

}  // namespace tarvelo
