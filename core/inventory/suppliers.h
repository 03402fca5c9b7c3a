#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/value.h"

namespace tarvelo {

// The supplier list that product forms, the import and purchase orders choose from.

struct NewSupplier {
    std::string name, contact_person, phone, email, supplies, notes;
};

// Every supplier by name: id, name, contact_person, phone, email, supplies.
std::vector<Row> supplier_rows();

// Stores a supplier under its trimmed name, the other fields as typed. Throws UserError "Enter a supplier
// name." for a blank name and "A supplier named '%s' already exists." when one has that name ignoring case; the
// check and the insert are one transaction, so two tills cannot both add the same name.
std::int64_t add_supplier(const NewSupplier& supplier);

// Removes the supplier row; products, lots and orders that name it keep their reference and show no name.
void delete_supplier(std::int64_t id);

}  // namespace tarvelo
