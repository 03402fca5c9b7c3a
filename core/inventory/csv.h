#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"

namespace tarvelo {

// Bounds on what a CSV file from outside may hold; no product cell comes near them, while a quote left open
// can swallow the rest of a file into one cell.
inline constexpr std::size_t CSV_MAX_CELL = 10000;  // bytes in one cell
inline constexpr std::size_t CSV_MAX_CELLS = 1000;  // cells in one row

// A file that cannot be read as CSV; what() is the message for the user and names the line.
struct CsvError : UserError {
    using UserError::UserError;
};

// Why the bytes are not text this reader takes (a workbook, UTF-16, bytes that are not UTF-8, a NUL), with
// the line where it shows; nothing when they are fine.
std::optional<std::string> csv_text_problem(std::string_view bytes);

// The bytes without a leading UTF-8 byte-order mark.
std::string_view without_bom(std::string_view bytes);

// Reads RFC 4180 CSV row by row: comma-separated, cells in double quotes may hold commas, line breaks and
// doubled quotes; rows end with CR LF, LF or a lone CR, the last one may have no line break. A quote inside
// a cell that does not start with one is an ordinary character. A blank line is a row without cells.
// Throws CsvError for a quoted cell never closed, text after a closing quote, or a row or cell over the bounds.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : m_text(text) {}

    // The next row into cells; false when the text is used up.
    bool next(std::vector<std::string>& cells);
    // The line, counted from 1, where the row last read starts.
    std::size_t row_line() const { return m_row_line; }

private:
    void read_quoted(std::string& cell);
    void read_plain(std::string& cell);

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::size_t m_row_line = 0;
};

// One row as this system writes CSV, CR LF at the end. A cell is quoted only when it holds a comma, a quote
// or a line break, and a row of one empty cell is written "" so that it is not read back as a blank line.
std::string csv_row(const std::vector<std::string>& cells);

// A number cell: thousands commas removed, blanks trimmed, read as a decimal number ("1,500" is 1500,
// "-2.5e3" is -2500). Nothing for an empty cell, for other text, and for infinities and NaN.
std::optional<double> csv_number(std::string_view cell);

// The cell without ASCII white space at either end.
std::string_view csv_trim(std::string_view cell);

}  // namespace tarvelo
