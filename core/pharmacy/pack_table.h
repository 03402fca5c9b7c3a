#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo {

// Fixed-width text tables that never leave the page: every column stays inside its width, numbers are never
// cut and stand right-aligned, long texts wrap onto further lines of their row (or are shortened with "…").
// Widths are counted in characters, so "·" or "é" take one place.

enum class PackCell {
    Wrap,     // text wrapped at blanks (a word longer than the column is split)
    Shorten,  // text cut with "…" at the end
    Number,   // right-aligned, always whole: the column is as wide as its widest value
};

struct PackColumn {
    std::string title;
    std::size_t width = 0;      // preferred; a text column shrinks towards min_width when the page needs it
    std::size_t min_width = 0;  // never narrower than this or its title (the title's longest word when it wraps)
    PackCell kind = PackCell::Wrap;
};

// The header row, a rule of `page_width` "-", and the rows; columns joined by two blanks, trailing blanks
// dropped. Text columns start at their preferred width (narrower when no value needs it), give way when the
// line would pass the page, and take up spare room for values that would otherwise wrap.
std::vector<std::string> pack_table(const std::vector<PackColumn>& columns,
                                    const std::vector<std::vector<std::string>>& rows, std::size_t page_width);

// The text in lines of at most `width` characters, broken at blanks; a word longer than the width is split.
// Never empty: an empty text gives one empty line.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width);

// The text cut to `width` characters, its last one "…" when anything was cut.
std::string shorten_text(std::string_view text, std::size_t width);

}  // namespace tarvelo
