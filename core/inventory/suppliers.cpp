/*
 * Lists, adds and deletes rows of the suppliers table, comparing names trimmed and without regard
 * to ASCII case when one is added.
 */
#include "inventory/suppliers.h"

#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/text.h"

namespace tarvelo {

std::vector<Row> supplier_rows() {
    return q("SELECT id, name, contact_person, phone, email, supplies FROM suppliers ORDER BY name, id");
}

std::int64_t add_supplier(const NewSupplier& s) {
    const std::string name = trim(s.name);
    if (name.empty())
        throw UserError("Enter a supplier name.");
    // Lives outside the lambda, which captures by reference, so the new row's id is still there to
    // return after the transaction.
    std::int64_t id = 0;
    in_transaction([&] {
        // lower() folds ASCII only, as the rest of the program compares names.
        if (q1("SELECT id FROM suppliers WHERE lower(trim(name)) = lower(?)", {name}))
            throw UserError("A supplier named '" + name + "' already exists.");
        id =
            *ex("INSERT INTO suppliers (name, contact_person, phone, email, supplies, notes) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                {name, s.contact_person, s.phone, s.email, s.supplies, s.notes});
    });
    return id;
}

// An id that no row has matches nothing and leaves the table as it was.
void delete_supplier(std::int64_t id) {
    ex("DELETE FROM suppliers WHERE id = ?", {id});
}

}  // namespace tarvelo
