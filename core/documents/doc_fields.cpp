/*
 * Small helpers shared by the document modules: a date check that hands back the trimmed text or
 * throws, the joining of printed lines into one text, and the reading of an id from a forwarded
 * answer.
 */
#include "documents/doc_fields.h"

#include "foundation/errors.h"
#include "foundation/text.h"
#include "inventory/iso_date.h"
#include "printing/receipt.h"
#include "selling/cart.h"

namespace tarvelo {

std::string require_real_date(std::string_view typed, std::string_view field) {
    std::string day = trim(typed);
    if (!is_iso_date(day))
        throw UserError("The " + std::string(field) +
                        " must be a real date written YYYY-MM-DD (for example 2026-12-31).");
    return day;
}

std::string document_text(std::vector<std::string> lines) {
    for (int i = 0; i < 5; ++i)
        lines.emplace_back(" ");
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The line feed goes between lines only, so before styling the text ends in the last
        // spacer's space.
        if (i > 0)
            text.push_back('\n');
        text += lines[i];
    }
    return _apply_style(text);
}

std::int64_t json_id(const nlohmann::json& v) {
    return static_cast<std::int64_t>(json_number(v).value_or(0.0));
}

}  // namespace tarvelo
