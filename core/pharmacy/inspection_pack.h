#pragma once

#include <string>

namespace tarvelo {

// Everything a drug inspector asks for in one document: the dispensing register of prescription-only and
// controlled medicines, batch and expiry status, write-offs, goods received, purchase orders, cold-chain items
// and staff, with signature lines.

inline constexpr std::size_t PACK_WIDTH = 78;

// The pack as plain text, PACK_WIDTH characters wide, lines joined by line feeds. Days are "YYYY-MM-DD" (only
// the first ten characters count); an empty first day means 30 days before today, an empty last day today.
// Throws UserError when a day given is not a real day or the first comes after the last: a mistyped day would
// otherwise give an inspector a pack that quietly leaves out the period.
std::string inspection_pack_text(const std::string& first = "", const std::string& last = "");

// The same text on a printable UTF-8 page, in a monospace font, for the browser to print on A4.
std::string inspection_pack_html(const std::string& first = "", const std::string& last = "");

}  // namespace tarvelo
