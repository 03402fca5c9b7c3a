/*
 * Turns rows of strings into text lines for a page of fixed width. pack_table measures the titles
 * and cells, settles one width per column by shrinking or widening, and only then renders the
 * titles and each row through the same lambda. Cells that wrap go through wrap_text and cells that
 * are cut go through shorten_text, both of which can also be called alone. All lengths come from
 * char_count rather than from byte sizes, so widths and padding stay in the same unit.
 */
#include "pharmacy/pack_table.h"

#include <algorithm>
#include <cstdint>

#include "printing/text_cells.h"

namespace tarvelo {

// Fills each line with as many words as fit, then starts the next. Only ' ' separates words, and a
// run of blanks shrinks to one. With width 5, "aaa bb cccccc" gives "aaa", "bb", "ccccc", "c":
// "aaa bb" would need 6.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width) {
    // A width of 0 would keep the splitting loop below from ever ending, since it would take
    // nothing off the word.
    width = std::max<std::size_t>(width, 1);
    std::vector<std::string> lines;
    std::string line;
    std::size_t line_chars = 0;
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
        line_chars = 0;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos)
            end = text.size();
        std::string word(text.substr(i, end - i));
        i = end;
        std::size_t chars = char_count(word);
        if (line_chars > 0 && line_chars + 1 + chars <= width) {
            line += ' ';
            line += word;
            line_chars += 1 + chars;
            continue;
        }
        if (line_chars > 0)
            flush();
        // Full pieces go out at once; the remaining 1 to `width` characters become the open line,
        // so the next word can still join them.
        while (chars > width) {
            lines.push_back(take_chars(word, width));
            word = drop_chars(word, width);
            chars -= width;
        }
        line = word;
        line_chars = chars;
    }
    // Empty or all-blank text has produced no line yet, so one empty line goes out here.
    if (line_chars > 0 || lines.empty())
        flush();
    return lines;
}

std::string shorten_text(std::string_view text, std::size_t width) {
    if (char_count(text) <= width)
        return std::string(text);
    // Must come before the `width - 1` below, which would wrap around to a huge number for 0.
    if (width == 0)
        return {};
    // Blanks before the cut are dropped, so the result can be shorter than `width`: "ab cdef" at 4
    // becomes "ab…".
    return rtrim(take_chars(text, width - 1)) + "…";
}

std::vector<std::string> pack_table(const std::vector<PackColumn>& columns,
                                    const std::vector<std::vector<std::string>>& rows, std::size_t page_width) {
    const std::size_t n = columns.size();
    std::vector<std::size_t> width(n), floor(n), longest(n);
    for (std::size_t c = 0; c < n; ++c) {
        const std::size_t title = char_count(columns[c].title);
        longest[c] = title;
        for (const auto& row : rows)
            if (c < row.size())
                longest[c] = std::max(longest[c], char_count(row[c]));
        if (columns[c].kind == PackCell::Number) {
            // Width equal to floor leaves no room to give up, so the shrinking passes cannot touch
            // a number column.
            width[c] = floor[c] = longest[c];
        } else {
            // A long title wraps onto a second header line; its longest word sets the floor.
            std::size_t word = 1;
            for (const auto& piece : wrap_text(columns[c].title, 1))
                word = std::max(word, char_count(piece));
            floor[c] = std::max(columns[c].min_width, columns[c].kind == PackCell::Wrap ? word : title);
            // Starts at the preferred width, or less when the content is shorter: preferred 20,
            // longest 12 and floor 8 give 12.
            width[c] = std::max(floor[c], std::min(columns[c].width, longest[c]));
        }
    }
    auto total = [&] {
        // Two blanks stand between neighbouring columns; without the test, n - 1 would wrap around
        // for a table with no columns.
        std::size_t sum = n > 0 ? 2 * (n - 1) : 0;
        for (auto w : width)
            sum += w;
        return sum;
    };
    // Too wide: the text column with the most room above its floor gives up a character at a time. First no
    // column goes below its longest word (a name split mid-word is hard to read), then down to the floors.
    std::vector<std::size_t> soft(n);
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t word = 0;
        if (columns[c].kind == PackCell::Wrap) {
            for (const auto& row : rows)
                if (c < row.size())
                    for (const auto& piece : wrap_text(row[c], SIZE_MAX))
                        for (std::size_t at = 0, end = 0; at < piece.size(); at = end + 1) {
                            end = piece.find(' ', at);
                            if (end == std::string::npos)
                                end = piece.size();
                            word = std::max(word, char_count(std::string_view(piece).substr(at, end - at)));
                        }
        } else if (columns[c].kind == PackCell::Shorten) {
            word = std::min<std::size_t>(longest[c], 6);
        }
        // Held between the floor and the current width, so the first pass never asks a column to
        // grow.
        soft[c] = std::max(floor[c], std::min(word, width[c]));
    }
    // The total is taken anew after each character given up. With widths 20 and 15 and limits 10
    // and 12, the rooms are 10 and 3, so the first column shrinks alone until they are level; on a
    // tie the earlier column gives way.
    for (const auto* limit : {&soft, &floor})
        while (total() > page_width) {
            std::size_t pick = n;
            for (std::size_t c = 0; c < n; ++c)
                if (width[c] > (*limit)[c] && (pick == n || width[c] - (*limit)[c] > width[pick] - (*limit)[pick]))
                    pick = c;
            if (pick == n)
                break;  // only numbers and floors left: a whole number matters more than the margin
            --width[pick];
        }
    // Room to spare: texts that would wrap take it, in column order.
    for (std::size_t c = 0; c < n && total() < page_width; ++c)
        if (columns[c].kind != PackCell::Number && longest[c] > width[c])
            width[c] += std::min(longest[c] - width[c], page_width - total());

    // Reads `width` by reference, so it may only be called once the widths are final. Cells
    // missing from a short row print as blanks, and cells beyond the last column are left out.
    auto render = [&](const std::vector<std::string>& cells) {
        std::vector<std::vector<std::string>> parts(n);
        std::size_t height = 1;
        for (std::size_t c = 0; c < n; ++c) {
            const std::string cell = c < cells.size() ? cells[c] : std::string();
            if (columns[c].kind == PackCell::Wrap)
                parts[c] = wrap_text(cell, width[c]);
            else
                parts[c] = {columns[c].kind == PackCell::Shorten ? shorten_text(cell, width[c]) : cell};
            height = std::max(height, parts[c].size());
        }
        std::vector<std::string> lines;
        for (std::size_t l = 0; l < height; ++l) {
            std::string line;
            for (std::size_t c = 0; c < n; ++c) {
                const std::string piece = l < parts[c].size() ? parts[c][l] : std::string();
                if (c > 0)
                    line += "  ";
                // Columns that have run out of lines are still padded, which keeps the ones to
                // their right in place.
                line += columns[c].kind == PackCell::Number ? pad_left(piece, width[c]) : pad_right(piece, width[c]);
            }
            lines.push_back(rtrim(line));
        }
        return lines;
    };

    std::vector<std::string> titles;
    for (const auto& col : columns)
        titles.push_back(col.title);
    std::vector<std::string> out = render(titles);
    // The rule follows the page width even where whole numbers push the rows past it.
    out.push_back(std::string(page_width, '-'));
    for (const auto& row : rows)
        for (auto& line : render(row))
            out.push_back(std::move(line));
    return out;
}

}  // namespace tarvelo
