/*
 * Compares the byte streams for ESC/POS printers with expected ones, both written as spaced hex so
 * that a mismatch can be read. The receipt tests need the database fixture, because the footer,
 * the box style and the barcode switch come from the settings. The encoding, barcode and label
 * tests call their functions directly. Expected streams are put together from the common opening
 * S0, literal command bytes and the hex of the visible text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "printing/escpos.h"
#include "printing/receipt.h"
#include "printing/text_cells.h"
#include "printing_fixture.h"

namespace tarvelo {
namespace {

using testing::ReceiptTest;

// Two digits for each byte and a space only between bytes, so "AB" becomes "41 42". Each byte thus
// takes three characters, which the position checks below rely on.
std::string hex(std::string_view bytes) {
    std::string out;
    char buf[4];
    // Must be unsigned: where char is signed, a byte such as 82 would be widened to a negative
    // number and print with leading Fs.
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}

// The hex of a text line as sent: its ASCII bytes.
std::string hex_text(std::string_view text) {
    return hex(text);
}

// Empty parts are passed over, as they would otherwise leave a double space that no real stream
// contains.
std::string join_hex(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts)
        if (!p.empty())
            out += (out.empty() ? "" : " ") + p;
    return out;
}

// The opening of both receipts and labels: reset, leave the double-byte character mode, select
// code page 437 and centre the lines.
const std::string S0 = "1B 40 1C 2E 1B 74 00 1B 61 01";

using EscposTest = ReceiptTest;

// Checks the start, the total, the end and two lines between them, not the whole stream; the next
// test does that for a small text.
TEST_F(EscposTest, WorkedExampleKatoPharmacy) {
    set_setting("company_name", "Kato Pharmacy");
    const std::string stream = hex(escpos_payload(example_receipt()));

    // The name is sent in double width and height, without filling. Its 13 characters take 26 of
    // the 32 columns, so centring is left to the printer.
    const std::string start =
        "1B 40 1C 2E 1B 74 00 1B 61 01 "
        "1D 21 11 1B 45 01 4B 61 74 6F 20 50 68 61 72 6D 61 63 79 1D 21 00 1B 45 00 0D 0A "
        "20 20 50 6C 6F 74 20 31 32 20 4D 61 72 6B 65 74 20 53 74 72 65 65 74 2C 20 4D 62 61 6C 65 20 20 0D 0A";
    // The total is doubled in height only, so it keeps its normal width. The order in which bold
    // and size are switched off is the reverse of that for the name, and the comparison pins it.
    const std::string total =
        "1D 21 01 1B 45 01 54 4F 54 41 4C 20 55 47 58 20 31 30 34 2C 30 30 30 1B 45 00 1D 21 00 0D 0A";
    // The length byte 0F is 15: the two characters "{B" that choose the code set, plus the 13 of
    // the receipt number.
    const std::string end =
        "20 20 20 20 54 61 72 76 65 6C 6F 20 42 75 73 69 6E 65 73 73 20 4D 61 6E 61 67 65 72 20 20 20 20 0D 0A "
        "1D 68 30 1D 77 02 1D 48 00 1D 6B 49 0F 7B 42 53 32 30 32 35 30 31 33 31 2D 30 30 37 0D 0A "
        "0D 0A";
    EXPECT_EQ(stream.substr(0, start.size()), start);
    EXPECT_NE(stream.find(total), std::string::npos);
    // Guards the subtraction below, which would wrap round to a huge position if the stream were
    // shorter.
    ASSERT_GE(stream.size(), end.size());
    EXPECT_EQ(stream.substr(stream.size() - end.size()), end);
    // Fancy style on a thermal printer: ASCII borders, and every line but the magnified ones filled to 32.
    EXPECT_NE(stream.find(hex_text("| ITEM      QTY  PRICE  AMOUNT |") + " 0D 0A"), std::string::npos);
    EXPECT_NE(stream.find("1B 45 01 " + hex_text("  Thank you for your business!  ") + " 1B 45 00 0D 0A"),
              std::string::npos);
}

TEST_F(EscposTest, WholeStreamOfASmallText) {
    // The footer line is recognised by comparing it with this setting, so it has to be set before
    // the text is encoded.
    set_setting("receipt_footer", "Thanks");
    // The blank lines at the end are dropped, while the one in the middle is kept and filled. The
    // note in the first line is not taken for the shop's name, so the name is " Shop", which is
    // sent without its leading space.
    const std::string text = "*** REPRINT ***\n Shop\n  addr\nReceipt: S1\n\nTOTAL UGX 5\nThanks\n \n ";
    const std::string expected = join_hex({
        S0,
        hex_text("*** REPRINT ***") + " 0D 0A",                                       // longer than W: sent whole
        "1D 21 11 1B 45 01 " + hex_text("Shop") + " 1D 21 00 1B 45 00 0D 0A",         // the name
        hex_text("  addr      ") + " 0D 0A",                                          // filled to W
        hex_text("Receipt: S1 ") + " 0D 0A",                                          //
        hex_text("            ") + " 0D 0A",                                          // an empty line too
        "1D 21 01 1B 45 01 " + hex_text("TOTAL UGX 5") + " 1B 45 00 1D 21 00 0D 0A",  //
        "1B 45 01 " + hex_text("Thanks      ") + " 1B 45 00 0D 0A",                   // the footer
        "1D 68 30 1D 77 02 1D 48 00 1D 6B 49 04 7B 42 53 31 0D 0A",                   // reference barcode
        "0D 0A",
    });
    EXPECT_EQ(hex(escpos_payload(text, std::nullopt, 12)), expected);
}

TEST_F(EscposTest, QrBlockGoesBeforeTheLastLineWithTheWebAddress) {
    set_setting("receipt_footer", "Thanks");
    // The "é" of the data is left out, so only 41 42 is sent. The length 05 counts the three bytes
    // 31 50 30 and these two.
    const std::string qr =
        "1B 61 01 1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 04 1D 28 6B 03 00 31 45 30 "
        "1D 28 6B 05 00 31 50 30 41 42 1D 28 6B 03 00 31 51 30";
    // The code and the web address both go in ahead of the footer. The address has 15 characters,
    // so at width 20 it gets two spaces on the left and three on the right.
    EXPECT_EQ(hex(escpos_payload("Shop\nThanks\n\n",
                                 std::string("A\xC3\xA9"
                                             "B"),
                                 20)),
              join_hex({S0, "1D 21 11 1B 45 01 " + hex_text("Shop") + " 1D 21 00 1B 45 00 0D 0A", qr,
                        hex_text("  www.tarvelo.com   ") + " 0D 0A",
                        "1B 45 01 " + hex_text("Thanks              ") + " 1B 45 00 0D 0A", "0D 0A"}));
    // Nothing to print but the QR code.
    EXPECT_EQ(hex(escpos_payload(" \n", std::string("AB"), 20)), join_hex({S0, qr, "0D 0A"}));
    // Character 57 is byte 19 counted from zero, the size of the code's modules; it is 04 in the
    // streams above and 06 when asked for.
    EXPECT_EQ(hex(_escpos_qr("AB", 6)).substr(57, 2), "06");
}

// Only the solid style sends the line characters of code page 437; the others and an unset style
// fall back to ASCII. The last case shows that leading spaces, capitals and further words do not
// hinder recognition.
TEST_F(EscposTest, BoxCharactersByStyle) {
    struct Case {
        std::optional<std::string> style;
        std::string line_hex;
    } cases[] = {
        {std::nullopt, hex_text("-|++++++++=")},
        {"fancy", hex_text("-|++++++++=")},
        {"plain", hex_text("-|++++++++=")},
        {"solid", "C4 B3 DA BF C0 D9 C3 B4 C6 B5 CD"},
        {"  SOLID lines", "C4 B3 DA BF C0 D9 C3 B4 C6 B5 CD"},
    };
    for (const auto& c : cases) {
        if (c.style)
            set_setting("receipt_style", *c.style);
        else
            ex("DELETE FROM settings WHERE key = 'receipt_style'");
        // The width equals the 11 box characters, so no filling follows them and the line can be
        // compared between its two line ends.
        const std::string stream = hex(escpos_payload("Shop\n─│┌┐└┘├┤╞╡═", std::nullopt, 11));
        EXPECT_NE(stream.find("0D 0A " + c.line_hex + " 0D 0A"), std::string::npos) << c.style.value_or("unset");
    }
}

// Double width halves the room: 16 characters need exactly 32 columns, but 17 would need 34 and
// are sent in bold at normal size, filled to the width. Blank lines and a note in asterisks do not
// use up the magnified place.
TEST_F(EscposTest, WhichLineIsMagnified) {
    struct Case {
        std::string what;
        std::string text;
        std::string first_lines;  // after S0
    } cases[] = {
        {"16 characters at W 32", "ABCDEFGHIJKLMNOP\nx",
         "1D 21 11 1B 45 01 " + hex_text("ABCDEFGHIJKLMNOP") + " 1D 21 00 1B 45 00 0D 0A"},
        {"17 characters at W 32", "ABCDEFGHIJKLMNOPQ\nx",
         "1B 45 01 " + hex_text("ABCDEFGHIJKLMNOPQ               ") + " 1B 45 00 0D 0A"},
        {"a note first", "\n*** REPRINT ***\n  Shop  \nx",
         hex_text(std::string(32, ' ')) + " 0D 0A " + hex_text("*** REPRINT ***                 ") + " 0D 0A " +
             "1D 21 11 1B 45 01 " + hex_text("Shop") + " 1D 21 00 1B 45 00 0D 0A"},
        {"only the first line", "Shop\nBranch\nx",
         "1D 21 11 1B 45 01 " + hex_text("Shop") + " 1D 21 00 1B 45 00 0D 0A " +
             hex_text("Branch                          ") + " 0D 0A"},
    };
    // The extra 1 is the space between S0 and the first line.
    for (const auto& c : cases)
        EXPECT_EQ(hex(escpos_payload(c.text, std::nullopt, 32)).substr(0, S0.size() + 1 + c.first_lines.size()),
                  S0 + " " + c.first_lines)
            << c.what;
}

// Each total line is enlarged, not just the first, and loses its outer spaces. "TOTALS" shows that
// the word must be complete.
TEST_F(EscposTest, EveryTotalLineIsDoubleHeight) {
    const std::string stream =
        hex(escpos_payload("Shop\nTOTAL UGX 1\nx\n    TOTAL UGX 2   \nTOTALS", std::nullopt, 32));
    EXPECT_NE(stream.find("1D 21 01 1B 45 01 " + hex_text("TOTAL UGX 1") + " 1B 45 00 1D 21 00 0D 0A"),
              std::string::npos);
    EXPECT_NE(stream.find("1D 21 01 1B 45 01 " + hex_text("TOTAL UGX 2") + " 1B 45 00 1D 21 00 0D 0A"),
              std::string::npos);
    EXPECT_NE(stream.find("0D 0A " + hex_text("TOTALS                          ") + " 0D 0A"), std::string::npos);
}

TEST_F(EscposTest, FooterIsBoldOnlyWhenItMatchesTheSetting) {
    set_setting("receipt_footer", "Thank you for your business, come again soon!");  // 46 characters
    // The cut line is no longer equal to the whole setting, so it must be sent without bold.
    std::string cut = take_chars("Thank you for your business, come again soon!", 32);
    std::string stream = hex(escpos_payload("Shop\n" + cut, std::nullopt, 32));
    EXPECT_NE(stream.find("0D 0A " + hex_text(cut) + " 0D 0A"), std::string::npos);
    EXPECT_EQ(stream.find("1B 45 01 " + hex_text(cut)), std::string::npos);

    // With no setting stored, a line "Thank you!" still counts as the footer, whatever spaces
    // surround it.
    ex("DELETE FROM settings WHERE key = 'receipt_footer'");
    stream = hex(escpos_payload("Shop\n  Thank you!  ", std::nullopt, 14));
    EXPECT_NE(stream.find("1B 45 01 " + hex_text("  Thank you!  ") + " 1B 45 00 0D 0A"), std::string::npos);
}

// The barcode is printed unless the setting is "off", in any letter case and with spaces around
// it; an unset value or "yes" leaves it on. Without a barcode the stream ends with the text line
// itself.
TEST_F(EscposTest, ReferenceBarcodeCases) {
    const std::string code_s1 = "1D 68 30 1D 77 02 1D 48 00 1D 6B 49 04 7B 42 53 31 0D 0A 0D 0A";
    struct Case {
        std::optional<std::string> setting;
        std::string text;
        std::string tail;  // the stream's last bytes
    } cases[] = {
        {std::nullopt, "Shop\nReceipt: S1", code_s1},
        {"on", "Shop\nReceipt: S1\nReceipt: S2", code_s1},  // only the first counts
        {"yes", "Shop\n  Receipt:   S1  ", code_s1},
        {"OFF", "Shop\nReceipt: S1", hex_text("Receipt: S1") + " 0D 0A 0D 0A"},
        {" off ", "Shop\nReceipt: S1", hex_text("Receipt: S1") + " 0D 0A 0D 0A"},
        {"on", "Shop\nReceipt no. S1", hex_text("Receipt no. S1") + " 0D 0A 0D 0A"},
        {"on", "Shop\nReceipt:  ", hex_text("Receipt:") + " 0D 0A 0D 0A"},
    };
    for (const auto& c : cases) {
        // Nothing removes the setting between cases, so the unset case has to stay the first.
        if (c.setting)
            set_setting("receipt_barcode", *c.setting);
        // At width 8 the receipt lines are not filled: "Receipt: S1" is longer, and "Receipt:"
        // without its trailing spaces fits exactly. The expected tails can therefore be written
        // without padding.
        const std::string stream = hex(escpos_payload(c.text, std::nullopt, 8));
        ASSERT_GE(stream.size(), c.tail.size());
        EXPECT_EQ(stream.substr(stream.size() - c.tail.size()), c.tail) << c.text;
    }
}

// A character that the code page lacks becomes one question mark, however many bytes it has: the
// emoji takes four bytes and gives a single 3F. In broken UTF-8 each bad byte gives its own, and
// the good letter after it survives.
TEST(EscposText, CodePage437WithQuestionMarks) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Caf\xC3\xA9 \xC3\xB1 \xC2\xA3\xC2\xB0", "43 61 66 82 20 A4 20 9C F8"},
        {"\xE2\x98\x95 \xF0\x9F\x98\x80 \xE2\x82\xAC", "3F 20 3F 20 3F"},  // coffee, emoji, euro: none in 437
        {"a\x1B"
         "p\x1D"
         "V\t\x7F"
         "b",
         "61 3F 70 3F 56 3F 3F 62"},  // no printer command gets through
        {"\xE2\x94\x80\xE2\x96\x88\xCE\xB1\xC3\x9F\xC2\xA0", "C4 DB E0 E1 FF"},
        {"x\xFF\xC3y", "78 3F 3F 79"},  // broken UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(cp437_encode(c.text)), c.bytes) << c.text;
}

TEST(EscposBarcode, Code128) {
    // The defaults are height 64 (hex 40) and the number printed below the bars.
    EXPECT_EQ(hex(_escpos_barcode("S20250131-007")),
              "1D 68 40 1D 77 02 1D 48 02 1D 6B 49 0F 7B 42 53 32 30 32 35 30 31 33 31 2D 30 30 37");
    // Height 48 is hex 30, and false suppresses the printed number. The accented letter cannot be
    // coded and is dropped before counting, so the length is 2 + 2 = 4.
    EXPECT_EQ(hex(_escpos_barcode("A\xC3\xA9"
                                  "B",
                                  48, false)),
              "1D 68 30 1D 77 02 1D 48 00 1D 6B 49 04 7B 42 41 42");
    // Longer than 30: cut before the length byte is worked out.
    const std::string long_data(35, '7');
    // Of the 35 digits 30 remain, and with "{B" the length is 32, hex 20. Counting before the cut
    // would promise the printer more bytes than follow.
    EXPECT_EQ(hex(_escpos_barcode(long_data)),
              "1D 68 40 1D 77 02 1D 48 02 1D 6B 49 20 7B 42 " + hex_text(std::string(30, '7')));
}

// A code of 13 digits is printed as EAN-13; 12 digits, or 13 characters with letters among them,
// go out as Code 128. The name is cut at 32 characters, not bytes: "Crème " takes 6 and leaves
// room for 26 of the 30 x.
TEST(EscposLabel, Cases) {
    // Each label ends with its own paper cut, so that copies come out separately.
    const std::string tail = "0D 0A " + hex_text("UGX 4,500") + " 0D 0A 0D 0A 1D 56 42 00";
    struct Case {
        std::string name, code;
        int copies;
        std::string label;
        // How many labels must come out; it differs from copies where that is 0 or negative, as
        // one label is still printed then.
        int times;
    } cases[] = {
        {"Panadol", "6001234567890", 1,
         "1B 45 01 " + hex_text("Panadol") + " 1B 45 00 0D 0A 1D 68 50 1D 77 02 1D 48 02 1D 6B 43 0D " +
             hex_text("6001234567890") + " " + tail,
         1},
        {"Panadol", "600123456789", 1,
         "1B 45 01 " + hex_text("Panadol") + " 1B 45 00 0D 0A 1D 68 40 1D 77 02 1D 48 02 1D 6B 49 0E 7B 42 " +
             hex_text("600123456789") + " " + tail,
         1},
        {"Panadol", "TRV00012ABCDE", 2,
         "1B 45 01 " + hex_text("Panadol") + " 1B 45 00 0D 0A 1D 68 40 1D 77 02 1D 48 02 1D 6B 49 0F 7B 42 " +
             hex_text("TRV00012ABCDE") + " " + tail,
         2},
        {"Amoxicillin 500mg capsules x 100 (blister)", "1", 0,
         "1B 45 01 " + hex_text("Amoxicillin 500mg capsules x 100") + " 1B 45 00 0D 0A " +
             "1D 68 40 1D 77 02 1D 48 02 1D 6B 49 03 7B 42 31 " + tail,
         1},
        {"Cr\xC3\xA8me " + std::string(30, 'x'), "1", -4,
         "1B 45 01 43 72 8A 6D 65 20 " + hex_text(std::string(26, 'x')) + " 1B 45 00 0D 0A " +
             "1D 68 40 1D 77 02 1D 48 02 1D 6B 49 03 7B 42 31 " + tail,
         1},
    };
    for (const auto& c : cases) {
        // The opening is sent once, and the copies follow it without another reset.
        std::string expected = S0;
        for (int i = 0; i < c.times; ++i)
            expected += " " + c.label;
        EXPECT_EQ(hex(escpos_label(c.name, c.code, "UGX 4,500", c.copies)), expected) << c.code;
    }
}

}  // namespace
}  // namespace tarvelo
