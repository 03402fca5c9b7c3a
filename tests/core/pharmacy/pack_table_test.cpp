/*
 * Checks how plain-text tables are laid out on a page of fixed width, counted in characters.
 * Wrapping and shortening are tried alone first, then as they show up in the columns of printed
 * tables. Expected lines are compared whole, so the gaps between columns, the rule under the
 * headings and the absence of trailing blanks are fixed too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pharmacy/pack_table.h"
#include "printing/text_cells.h"

namespace tarvelo::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(PackText, WrapBreaksAtBlanksAndSplitsWordsLongerThanTheColumn) {
    struct Case {
        const char* text;
        std::size_t width;
        Lines lines;
    };
    // At width 10 the eleven letters of Amoxicillin are cut after the tenth, and the leftover n
    // shares its line with 500mg. Empty text gives one empty line, not an empty list.
    const Case cases[] = {
        {"", 5, {""}},
        {"Amoxicillin", 20, {"Amoxicillin"}},
        {"Amoxicillin 500mg caps", 11, {"Amoxicillin", "500mg caps"}},
        {"Amoxicillin 500mg caps", 10, {"Amoxicilli", "n 500mg", "caps"}},
        {"  Dr.   Okello  ", 10, {"Dr. Okello"}},
        {"ABCDEFGHIJKL", 5, {"ABCDE", "FGHIJ", "KL"}},
        {"Crème à l'eau", 6, {"Crème", "à", "l'eau"}},  // counted in characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap_text(c.text, c.width), c.lines) << c.text << " in " << c.width;
}

TEST(PackText, ShortenEndsWithAnEllipsisOnlyWhenSomethingWasCut) {
    EXPECT_EQ(shorten_text("sarah", 5), "sarah");
    // The ellipsis takes one of the six places, which leaves five letters.
    EXPECT_EQ(shorten_text("administrator", 6), "admin…");
    EXPECT_EQ(shorten_text("ab cdef", 4), "ab…");  // no blank left before the ellipsis
    EXPECT_EQ(char_count(shorten_text("Nakato Sarah", 5)), 5u);
}

TEST(PackTable, TextColumnsNarrowToTheirWidestValueWhenThePageHasRoom) {
    // Name narrows from 10 to the 7 of Panadol; with a gap of 2 and a quantity of 4 a row takes 13
    // of the 20 places, while the rule still spans the page.
    const Lines lines = pack_table({{"Name", 10, 4, PackCell::Wrap}, {"Qty", 4, 0, PackCell::Number}},
                                   {{"Panadol", "12"}, {"ORS", "1500"}}, 20);
    EXPECT_EQ(lines, (Lines{
                         "Name      Qty",
                         "--------------------",
                         "Panadol    12",
                         "ORS      1500",
                     }));
}

TEST(PackTable, ANameWiderThanItsColumnTakesSpareRoomFirstThenWraps) {
    const Lines lines = pack_table({{"Medicine", 8, 8, PackCell::Wrap}, {"Total", 5, 0, PackCell::Number}},
                                   {{"Amoxicillin 500mg caps", "UGX 1,234,567"}}, 30);
    // The total needs 13 places and the gap 2, which leaves 15 of 30: Amoxicillin fits, but adding
    // 500mg would need 17.
    EXPECT_EQ(lines, (Lines{
                         "Medicine                 Total",
                         "------------------------------",
                         "Amoxicillin      UGX 1,234,567",
                         "500mg caps",
                     }));
}

TEST(PackTable, ATooWideTableShrinksItsTextColumnsNeverItsNumbers) {
    // The values want 10 + 29 + 7 + 13 + 3 x 2 = 65 places on a page of 40: the name gives way down to its
    // longest word, the user name to six places, the quantity not at all.
    const Lines lines = pack_table({{"Date", 10, 10, PackCell::Wrap},
                                    {"Medicine", 30, 8, PackCell::Wrap},
                                    {"Qty", 2, 0, PackCell::Number},
                                    {"By", 20, 4, PackCell::Shorten}},
                                   {{"2025-01-31", "Ceftriaxone 1g injection vial", "1234567", "administrator"}}, 40);
    // The widths end at 10 + 11 + 7 + 6, and with 6 for the gaps that is exactly 40.
    EXPECT_EQ(lines, (Lines{
                         "Date        Medicine         Qty  By",
                         "----------------------------------------",
                         "2025-01-31  Ceftriaxone  1234567  admin…",
                         "            1g",
                         "            injection",
                         "            vial",
                     }));
}

TEST(PackTable, NumbersStayWholeEvenWhenNothingElseCanGiveWay) {
    const Lines lines = pack_table({{"Code", 6, 6, PackCell::Wrap}, {"Total", 0, 0, PackCell::Number}},
                                   {{"PO-1", "UGX 999,999,999,999"}}, 20);
    // Index 2 is the first row after the headings and the rule. It runs to 6 + 2 + 19 = 27 places,
    // past the page's 20.
    EXPECT_EQ(lines[2], "PO-1    UGX 999,999,999,999");
}

}  // namespace
}  // namespace tarvelo::testing
