/*
 * Checks, reads and writes CSV text. csv_text_problem looks at the raw bytes and returns a message
 * when they are not UTF-8, while CsvReader::next splits text into rows, handing each cell to
 * read_quoted or read_plain. These three share m_pos, the next unread byte, and m_line, the
 * current line, so each helper must stop on a comma, a line break or the end. Malformed rows throw
 * CsvError with a line number. csv_row writes rows in the form the reader takes back.
 */
#include "inventory/csv.h"

#include <charconv>
#include <cmath>

namespace tarvelo {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view SAVE_AS_UTF8 = "Save the file as \"CSV UTF-8\" and import it again.";

bool is_break(char c) {
    return c == '\r' || c == '\n';
}

// Line breaks in text: CR LF, LF and a lone CR each count once.
std::size_t count_breaks(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair is passed over and its LF counted, so "a\r\nb\rc" has 2 breaks.
        if (text[i] == '\n')
            ++n;
        else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            ++n;
    }
    return n;
}

std::string line_text(std::size_t line) {
    return "Line " + std::to_string(line);
}

// The offset of the first byte that does not belong to well-formed UTF-8 (overlong forms, surrogates and
// code points above U+10FFFF included), or of the first NUL; the size when there is none.
std::size_t first_bad_byte(std::string_view s) {
    // Plain char may be signed, and bytes from 0x80 up would then fail the range tests below.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c == 0)
            return i;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // Some lead bytes narrow this range: the minimum after E0 and F0 shuts out overlong forms,
        // the maximum after ED shuts out surrogates, and the maximum after F4 ends at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        // The length test must come first, because it keeps the reads of the following bytes
        // inside the text. A character cut off at the end is reported at its lead byte.
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (std::size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return i;
        i += len;
    }
    return n;
}

}  // namespace

std::string_view without_bom(std::string_view bytes) {
    if (bytes.substr(0, UTF8_BOM.size()) == UTF8_BOM)
        bytes.remove_prefix(UTF8_BOM.size());
    return bytes;
}

std::optional<std::string> csv_text_problem(std::string_view bytes) {
    // The format tests come before the UTF-8 check so that the message can say what kind of file
    // it is, not just name a line.
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        return std::string(
            "This is an Excel workbook, not a CSV file. In Excel choose Save As, \"CSV UTF-8 (Comma delimited)\", "
            "and import that file.");
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        return std::string("The file is saved as UTF-16 text. ") + std::string(SAVE_AS_UTF8);
    const std::size_t bad = first_bad_byte(bytes);
    if (bad == bytes.size())
        return std::nullopt;
    return line_text(count_breaks(bytes.substr(0, bad)) + 1) + " is not UTF-8 text. " + std::string(SAVE_AS_UTF8);
}

void CsvReader::read_quoted(std::string& cell) {
    // m_line moves on with the breaks inside the cell, and an unclosed quote runs to the end of
    // the text, so errors name the line where the cell opened.
    const std::size_t start_line = m_line;
    ++m_pos;  // the opening quote
    while (true) {
        const std::size_t quote = m_text.find('"', m_pos);
        if (quote == std::string_view::npos)
            throw CsvError(line_text(start_line) + ": a quote mark (\") opens a cell that is never closed.");
        const std::string_view piece = m_text.substr(m_pos, quote - m_pos);
        if (cell.size() + piece.size() > CSV_MAX_CELL)
            throw CsvError(line_text(start_line) + ": a cell is longer than 10,000 characters.");
        cell.append(piece);
        m_line += count_breaks(piece);
        // A doubled quote stands for one and the cell goes on: "a ""b""" reads as a "b".
        if (quote + 1 < m_text.size() && m_text[quote + 1] == '"') {
            if (cell.size() + 1 > CSV_MAX_CELL)
                throw CsvError(line_text(start_line) + ": a cell is longer than 10,000 characters.");
            cell.push_back('"');
            m_pos = quote + 2;
            continue;
        }
        m_pos = quote + 1;
        break;
    }
    if (m_pos < m_text.size() && m_text[m_pos] != ',' && !is_break(m_text[m_pos]))
        throw CsvError(line_text(m_line) +
                       ": a quote mark (\") is followed by other text in the same cell. Put the whole cell in quotes "
                       "and write each quote mark inside it twice.");
}

// A quote mark after the first character is ordinary text here, so 5" pipe stays as it is. At a
// comma, a break or the end the cell is empty and m_pos does not move.
void CsvReader::read_plain(std::string& cell) {
    std::size_t end = m_pos;
    while (end < m_text.size() && m_text[end] != ',' && !is_break(m_text[end]))
        ++end;
    if (end - m_pos > CSV_MAX_CELL)
        throw CsvError(line_text(m_line) + ": a cell is longer than 10,000 characters.");
    cell.assign(m_text.substr(m_pos, end - m_pos));
    m_pos = end;
}

bool CsvReader::next(std::vector<std::string>& cells) {
    cells.clear();
    if (m_pos >= m_text.size())
        return false;
    m_row_line = m_line;
    // A blank line returns true with no cells, which sets it apart from the end of the text, where
    // the result is false.
    if (!is_break(m_text[m_pos])) {
        while (true) {
            if (cells.size() == CSV_MAX_CELLS)
                throw CsvError(line_text(m_row_line) + " has more than 1,000 cells.");
            std::string& cell = cells.emplace_back();
            if (m_pos < m_text.size() && m_text[m_pos] == '"')
                read_quoted(cell);
            else
                read_plain(cell);
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                // A comma always leads to another cell, so "a," gives two cells, the second empty,
                // even at the end of the text.
                ++m_pos;
                continue;
            }
            break;
        }
    }
    // At a line break or the end of the text.
    if (m_pos < m_text.size()) {
        if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
    }
    return true;
}

std::string csv_row(const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        const std::string& cell = cells[i];
        // A lone empty cell is written as a pair of quotes, because a blank line would be read
        // back as a row without cells.
        const bool quote = cell.find_first_of(",\"\r\n") != std::string::npos || (cells.size() == 1 && cell.empty());
        if (!quote) {
            out += cell;
            continue;
        }
        out.push_back('"');
        for (char c : cell) {
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out += "\r\n";
    return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view csv_trim(std::string_view cell) {
    constexpr std::string_view ws = " \t\n\r\f\v";
    const auto first = cell.find_first_not_of(ws);
    if (first == std::string_view::npos)
        return {};
    return cell.substr(first, cell.find_last_not_of(ws) - first + 1);
}

std::optional<double> csv_number(std::string_view cell) {
    std::string text;
    text.reserve(cell.size());
    // Commas are dropped as thousands separators, so "1,234.50" reads as 1234.5.
    for (char c : cell)
        if (c != ',')
            text.push_back(c);
    std::string_view s = csv_trim(text);
    if (s.empty())
        return std::nullopt;
    // from_chars accepts a leading minus but no plus. After one plus is removed a second sign is
    // refused, so "+-5" does not become -5.
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '+' || s.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // The whole cell must be used up, so "12 kg" is no number. from_chars also accepts "inf" and
    // "nan", which the last test turns away.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace tarvelo
