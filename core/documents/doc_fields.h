#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <string_view>

namespace tarvelo {

// A date a person typed on a document form, trimmed; refused with a message naming the field (UserError)
// unless it is a real calendar day written YYYY-MM-DD. Documents are sorted, filtered by period and printed
// by this text, so 31/12/2025 or 2025-02-30 must never be stored.
std::string require_real_date(std::string_view typed, std::string_view field);

// A 42-column document (invoice, purchase order) as printers and messages take it: the lines, five lines of one
// space so the paper clears the cutter, joined by line feeds and folded to plain characters when the receipt
// style asks for it.
std::string document_text(std::vector<std::string> lines);

// The id the main till answered a forwarded create with (0 when it answered none).
std::int64_t json_id(const nlohmann::json& v);

}  // namespace tarvelo
