#pragma once

namespace tarvelo {

// Indexes the pharmacy's registers read by; created with the schema, kept by every later start.
void ensure_pharmacy_indexes();

}  // namespace tarvelo
