/*
 * Checks the CSV layer from raw bytes to single cells: splitting text into rows, refusing bytes
 * that are not UTF-8, writing rows, and parsing numbers and dates. Most tests loop over a table of
 * inputs and expected results and stream the input into the failure message. Reader cases go
 * through read_all, which drains a CsvReader, or read_error, which turns a thrown CsvError into
 * its text. The writer's output is fed back to read_all, so both sides are held to the same
 * quoting.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "inventory/csv.h"
#include "inventory/iso_date.h"

namespace tarvelo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// One cells vector serves all calls of next, so each row is copied out before the following call.
// A CsvError passes through to the caller.
Rows read_all(std::string_view text) {
    CsvReader reader(text);
    Rows rows;
    std::vector<std::string> cells;
    while (reader.next(cells))
        rows.push_back(cells);
    return rows;
}

// An empty result means the whole text was read without a CsvError; the table of broken files uses
// it for the case that stays within bounds.
std::string read_error(std::string_view text) {
    try {
        read_all(text);
    } catch (const CsvError& e) {
        return e.what();
    }
    return "";
}

// A blank line is a row with no cells, while a line holding a pair of quotes is a row with one
// empty cell. A quote opens a quoted cell only as its first character, so a blank before it leaves
// both quotes in the text.
TEST(CsvReader, ReadsQuotedCellsLineEndingsAndBlankLines) {
    struct Case {
        std::string text;
        Rows rows;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},    // no line break after the last row
        {"a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},  // old Mac line ends
        {"\"x, y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\n", {{"x, y", "say \"hi\"", "two\r\nlines"}}},
        {"a,,\n", {{"a", "", ""}}},
        {",\n", {{"", ""}}},
        {"\"\"\n", {{""}}},
        {"a\n\n\r\nb\n", {{"a"}, {}, {}, {"b"}}},
        {"12\" pipe,x\n", {{"12\" pipe", "x"}}},  // a quote inside an unquoted cell is text
        {" \"a\" ,b\n", {{" \"a\" ", "b"}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_all(c.text), c.rows) << c.text;
}

TEST(CsvReader, RowLinesCountBreaksInsideQuotedCells) {
    CsvReader reader("h\n\"a\nb\nc\"\r\nnext\rlast");
    std::vector<std::string> cells;
    std::vector<std::size_t> lines;
    while (reader.next(cells))
        lines.push_back(reader.row_line());
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 5, 6}));
}

TEST(CsvReader, BrokenFilesEndInAMessageNamingTheLine) {
    const std::string long_cell(10001, 'x');
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"name\nok\n\"open,1\nmore\n", "Line 3: a quote mark (\") opens a cell that is never closed."},
        {"name\n\"a\"b,1\n",
         "Line 2: a quote mark (\") is followed by other text in the same cell. Put the whole cell in quotes and "
         "write each quote mark inside it twice."},
        {"name\n" + long_cell + "\n", "Line 2: a cell is longer than 10,000 characters."},
        {"name\n\"" + long_cell + "\"\n", "Line 2: a cell is longer than 10,000 characters."},
        {"name\n\"" + std::string(5000, '"') + "x\"\n", ""},  // 2,500 quotes once undoubled: within bounds
        {"name\n" + std::string(1000, ','), "Line 2 has more than 1,000 cells."},
    };
    // Some inputs run to 10,000 characters, so the failure message shows the first 40.
    for (const auto& c : cases)
        EXPECT_EQ(read_error(c.text), c.error) << c.text.substr(0, 40);
    // The limits themselves are allowed: 999 commas make 1,000 cells, while the 1,000 commas in
    // the table make 1,001.
    EXPECT_EQ(read_all(std::string(10000, 'y')).front().front().size(), 10000u);
    EXPECT_EQ(read_all(std::string(999, ',')).front().size(), 1000u);
}

TEST(CsvText, RefusesWorkbooksUtf16AndBytesThatAreNotUtf8) {
    const std::string save = " Save the file as \"CSV UTF-8\" and import it again.";
    struct Case {
        std::string bytes;
        std::optional<std::string> problem;
    } cases[] = {
        {"name\nCaf\xC3\xA9\n\xF0\x9F\x92\x8A\n", std::nullopt},
        {"\xEF\xBB\xBFname\n", std::nullopt},
        {"name\r\nok\r\nCaf\xE9\n", "Line 3 is not UTF-8 text." + save},  // Windows-1252
        {"name\n\xC0\xAF\n", "Line 2 is not UTF-8 text." + save},         // overlong
        {"\xED\xA0\x80", "Line 1 is not UTF-8 text." + save},             // surrogate
        {"\xF4\x90\x80\x80", "Line 1 is not UTF-8 text." + save},         // above U+10FFFF
        {"a\rb\n\xE2\x82", "Line 3 is not UTF-8 text." + save},           // cut short
        {std::string("name\n\0", 6), "Line 2 is not UTF-8 text." + save},
        {"\xFF\xFEn\0a\0", "The file is saved as UTF-16 text." + save},
        {std::string("PK\x03\x04\x14\0", 6),
         "This is an Excel workbook, not a CSV file. In Excel choose Save As, \"CSV UTF-8 (Comma delimited)\", and "
         "import that file."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csv_text_problem(c.bytes), c.problem) << c.bytes;
    EXPECT_EQ(without_bom("\xEF\xBB\xBFname"), "name");
    EXPECT_EQ(without_bom("name"), "name");
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBack) {
    EXPECT_EQ(csv_row({"a", "b c", "", "x,y", "say \"hi\"", "l1\nl2"}),
              "a,b c,,\"x,y\",\"say \"\"hi\"\"\",\"l1\nl2\"\r\n");
    // A single empty cell needs its quotes: a bare line break would read back as a row with no
    // cells.
    EXPECT_EQ(csv_row({""}), "\"\"\r\n");
    EXPECT_EQ(csv_row({}), "\r\n");
    const std::vector<std::string> row = {"", "\"", ",", "\r", "plain", "\"\"x"};
    EXPECT_EQ(read_all(csv_row(row)), Rows{row});
}

// The whole cell must be a number, so "12abc" is refused rather than read as 12. strtod would
// accept nan, inf and 0x10, which a price or quantity must not be.
TEST(CsvNumber, ReadsPlainNumbersWithThousandsCommas) {
    struct Case {
        std::string cell;
        std::optional<double> value;
    } cases[] = {
        {"1,500", 1500},
        {" 12.5 ", 12.5},
        {"1,234,567.5", 1234567.5},
        {"-3", -3},
        {"+4", 4},
        {"1e3", 1000},
        {".5", 0.5},
        {"0", 0},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"UGX 1,500", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {"+-5", std::nullopt},
        {"++5", std::nullopt},
        {"+", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csv_number(c.cell), c.value) << c.cell;
}

// Century years are leap years only when 400 divides them, hence 2000-02-29 but not 1900-02-29.
// The form is strict as well: "+025" is refused although it would parse as an integer.
TEST(IsoDate, OnlyRealDaysWrittenYearMonthDay) {
    for (const char* good : {"2025-12-31", "2024-02-29", "2000-02-29", "0001-01-01", "9999-12-31"})
        EXPECT_TRUE(is_iso_date(good)) << good;
    for (const char* bad : {"31/12/2025", "2025-13-01", "2025-02-29", "1900-02-29", "2025-04-31", "2025-00-10",
                            "2025-01-00", "0000-01-01", "2025-1-01", "2025-01-01 ", " 2025-01-01",
                            "2025-01-01T00:00:00", "2025/01/01", "20250101", "", "2025-0a-01", "+025-01-01"})
        EXPECT_FALSE(is_iso_date(bad)) << bad;
}

}  // namespace
}  // namespace tarvelo
