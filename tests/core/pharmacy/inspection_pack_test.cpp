/*
 * Checks the pharmacy inspection pack as plain text and as a printable page, with its figures
 * worked out by hand. The fixture fills a shop on a fixed test clock, and the tests ask for the
 * pack of January 2025 and compare it line by line, or look for pieces in it with the small text
 * helpers. Tests on the shop fixture start from that stock, while those on the plain pharmacy
 * fixture bring their own data or none. Dates, days left and the "Generated" time come from the
 * test clock, so a test that moves the clock or adds a lot changes the expected text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/pharmacy/pharmacy_fixture.h"
#include "foundation/errors.h"
#include "pharmacy/inspection_pack.h"
#include "pharmacy/lots.h"
#include "printing/text_cells.h"

namespace tarvelo::testing {
namespace {

// Splits at line feeds. Empty lines in the middle stay as empty strings, but a line feed at the
// very end adds no further element, so a comparison of these lines can't tell whether the text
// ends with one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The register shop, plus what the other sections show: an expired lot written off, a jar broken, an ORS lot
// expiring today, a fridge item, two purchase orders and the staff.
class InspectionPackTest : public RegisterShopTest {
protected:
    // The base shop must be there first, because the steps below use its products m_amox and
    // m_para. The clock is moved twice to date the write-offs and then set to 2025-01-31 10:00,
    // the moment at which the tests make their packs.
    void SetUp() override {
        RegisterShopTest::SetUp();
        set_setting("company_address", "Plot 12 Market Street, Mbale");
        set_setting("company_phone", "0700 000000");
        set_setting("company_reg_no", "PSU/2025/0142");
        set_setting("company_tin", "1000123456");
        // The insulin is marked with true and shows up in the cold-chain section with its unit
        // "pen". The ORS has neither and stays out of that section.
        const auto insulin = medicine("Insulin glargine 100IU/ml pen", "POM", 45000, true, "pen");
        const auto ors = medicine("ORS sachets", "OTC");
        lot(insulin, 6, "INS-3", std::string("2025-02-20"), 30000, "2025-01-25");
        lot(ors, 40, "ORS-5", std::string("2025-01-31"), 200, "2025-01-20");
        // The expected pack calls this one "Lot #7", so a lot created before it, here or in the
        // base shop, shifts that number and breaks the comparison.
        const auto old = lot(m_amox, 12, "AMX-0", std::string("2025-01-29"), 150, "2025-01-05");
        // A write-off takes its date from the clock. It is set to 30 January, the day after the
        // lot expired, and section 3 must list the write-off under that day.
        set_test_clock("2025-01-30T17:00:00");
        write_off_lot(old, "sarah");
        set_test_clock("2025-01-22T12:00:00");
        // Takes three units off the count without naming a lot. Section 3 still lists it because
        // of the movement type, with the note given here instead of a lot number.
        add_stock(m_para, -3, "Damaged / Write-off", "Broken jar");
        set_test_clock("2025-01-31T10:00:00");
        // One order lies inside January and one on 30 December, so section 5 must show the first,
        // count 1 and leave out the second.
        ex("INSERT INTO purchase_orders (number, supplier_name, po_date, total, status) VALUES "
           "('PO-20250128-001', 'Quality Chemicals Ltd', '2025-01-28', 1234567, 'Open'), "
           "('PO-20241230-001', 'Abacus Pharma', '2024-12-30', 50000, 'Received')");
        // One active and one inactive user, so both words of the staff section are seen. The
        // inactive one must still be listed.
        ex("INSERT INTO users (username, password_hash, full_name, role, active) VALUES "
           "('sarah', 'x', 'Sarah Nakato', 'Cashier', 1), ('peter', 'x', 'Peter Okot', 'Manager', 0)");
    }
};

// Every line as an inspector reads it, figures counted by hand: the register leaves out the OTC and the voided
// sale and the sale of December; the value at risk is 40 x 200 (ORS, expiring today) + 6 x 30,000 (insulin,
// 20 days); both write-offs show their quantities without sign.
TEST_F(InspectionPackTest, TheWholePackLineByLine) {
    // Titles are centred in 78 characters, and long cells wrap inside their own column, so one
    // entry can take several lines. The morphine sale drew on two lots, shown as "MOR-8;" above
    // "MOR-9" beside a name that takes three lines. The last January sale has no prescriber: it is
    // still listed and counted among the 3 entries, and it causes the NOTE. Days run from the
    // clock's date, so 2025-06-30 is 28 + 31 + 30 + 31 + 30 = 150 days away. Paracetamol has no
    // expiry date and comes last with its Days cell empty.
    const std::vector<std::string> expected = {
        "                           PHARMACY INSPECTION PACK                           ",
        "                             Kato Family Pharmacy                             ",
        "                  Plot 12 Market Street, Mbale · 0700 000000                  ",
        "               Licence/Reg no: PSU/2025/0142   TIN: 1000123456                ",
        "      Period: 2025-01-01 to 2025-01-31   ·   Generated: 2025-01-31 10:00      ",
        "Produced by Tarvelo Business Manager v3.4",
        "",
        "==============================================================================",
        "         1. PRESCRIPTION-ONLY & CONTROLLED-DRUGS DISPENSING REGISTER          ",
        "==============================================================================",
        "Date        Receipt        Medicine       Qty  Batch      Prescriber /   By",
        "                                                          Rx no.",
        "------------------------------------------------------------------------------",
        "2025-01-10  S20250110-001  Amoxicillin      2  AMX-1      Dr. Okello /   sarah",
        "                           500mg caps                     RX-101",
        "2025-01-20  S20250120-001  Morphine         2  MOR-8;     Dr. Nambi /    peter",
        "                           sulphate            MOR-9      CD-7",
        "                           10mg/ml",
        "2025-01-31  S20250131-001  Amoxicillin      3  AMX-1                     sarah",
        "                           500mg caps",
        "(3 dispensing entries in period)",
        "NOTE: 1 entry is missing a prescriber name - complete before inspection.",
        "",
        "==============================================================================",
        "                   2. BATCH & EXPIRY STATUS (CURRENT STOCK)                   ",
        "==============================================================================",
        "Medicine                       Batch  Expiry      Qty  Days  Status",
        "------------------------------------------------------------------------------",
        "ORS sachets                    ORS-5  2025-01-31   40     0  <=30d",
        "Insulin glargine 100IU/ml pen  INS-3  2025-02-20    6    20  <=30d",
        "Morphine sulphate 10mg/ml      MOR-9  2025-06-30    8   150  OK",
        "Amoxicillin 500mg caps         AMX-1  2026-01-31   43   365  OK",
        "Paracetamol 500mg                                  99        no date",
        "(5 active lots · value expiring within 30 days: UGX 188,000)",
        "",
        "==============================================================================",
        "                  3. EXPIRED / DAMAGED WRITE-OFFS IN PERIOD                   ",
        "==============================================================================",
        "Date        Medicine                Qty  Notes",
        "------------------------------------------------------------------------------",
        "2025-01-22  Paracetamol 500mg         3  Broken jar",
        "2025-01-30  Amoxicillin 500mg caps   12  Lot #7 written off",
        "(2 write-offs in period)",
        "",
        "==============================================================================",
        "                    4. STOCK RECEIVED IN PERIOD (GOODS-IN)                    ",
        "==============================================================================",
        "Date        Medicine                       Batch  Expiry      Qty",
        "------------------------------------------------------------------------------",
        "2025-01-05  Amoxicillin 500mg caps         AMX-0  2025-01-29   12",
        "2025-01-20  ORS sachets                    ORS-5  2025-01-31   40",
        "2025-01-25  Insulin glargine 100IU/ml pen  INS-3  2025-02-20    6",
        "(3 receipts in period)",
        "",
        "==============================================================================",
        "                         5. PURCHASE ORDERS IN PERIOD                         ",
        "==============================================================================",
        "PO number        Supplier               Date                Total  Status",
        "------------------------------------------------------------------------------",
        "PO-20250128-001  Quality Chemicals Ltd  2025-01-28  UGX 1,234,567  Open",
        "(1 purchase orders in period)",
        "",
        "==============================================================================",
        "                 6. COLD-CHAIN ITEMS (REQUIRE FRIDGE STORAGE)                 ",
        "==============================================================================",
        "  Insulin glargine 100IU/ml pen            6 pen in stock",
        "",
        "==============================================================================",
        "                           7. STAFF & SYSTEM USERS                            ",
        "==============================================================================",
        "  Administrator                      Admin      Active",
        "  Sarah Nakato                       Cashier    Active",
        "  Peter Okot                         Manager    Inactive",
        "",
        "------------------------------------------------------------------------------",
        "Superintendent pharmacist: ______________________  Signature: ____________",
        "Inspector name: __________________________________  Date: _______________",
    };
    // Comparing the whole vectors also fixes the number and order of the lines, so an added or
    // missing line fails as well as a changed one.
    EXPECT_EQ(lines_of(inspection_pack_text("2025-01-01", "2025-01-31")), expected);
}

// A plain search over the whole text, line feeds included. A piece that starts and ends with "\n"
// therefore has to fill a complete line.
bool holds(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// Drops spaces only. With them gone it no longer matters whether two words were parted by a blank
// or by a wrap: "Amoxicillin" above "500mg caps" and "Amoxicillin 500mg caps" on one line both
// give "Amoxicillin500mgcaps".
std::string without_blanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ')
            out.push_back(c);
    return out;
}

// True when the text stands whole in a table cell read down its column: a first piece somewhere, then the
// pieces below it at the same place on the continuation lines, put together without blanks.
bool reads_whole(const std::vector<std::string>& lines, const std::string& cell) {
    // The pieces are compared without blanks too, so both sides must go through the same helper.
    const std::string target = without_blanks(cell);
    // Reads one line of a cell, from the given place up to the next two blanks in a row, which
    // part the columns; a single blank belongs to the text. A cell that is empty on this line
    // gives an empty piece. The place must not lie beyond the end of the line, or substr throws;
    // both loops below keep to that.
    auto piece_at = [](const std::string& l, std::size_t at) {
        const auto end = l.find("  ", at);
        return without_blanks(l.substr(at, end == std::string::npos ? std::string::npos : end - at));
    };
    // Each byte of each line is tried as the top left corner of the cell, so the caller needn't
    // know which section or column holds the text.
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t at = 0; at < lines[i].size(); ++at) {
            // A start must be at the beginning of the line or after a blank, and its piece must be
            // the beginning of the wanted text (rfind at position 0 tests for a prefix). The empty
            // piece is a prefix of anything, so it is ruled out separately.
            if ((at > 0 && lines[i][at - 1] != ' ') || target.rfind(piece_at(lines[i], at), 0) != 0 ||
                piece_at(lines[i], at).empty())
                continue;
            // Grows line by line at the same column. In the register, "Amoxicillin" at column 27
            // followed by "500mg caps" below it gives "Amoxicillin500mgcaps", which equals the
            // target, and the search ends with true.
            std::string got;
            // A line that ends before the column has nothing of this cell, and the walk down stops
            // there.
            for (std::size_t j = i; j < lines.size() && lines[j].size() > at; ++j) {
                if (j > i && at > 0 && lines[j][0] != ' ')
                    break;  // the next row (a cell of the first column ends where the text stops matching)
                got += piece_at(lines[j], at);
                // Compared after each piece, so text further down in the same column can't spoil a
                // cell that is already complete.
                if (got == target)
                    return true;
                // Once the collected text is no longer a beginning of the target, further lines
                // can't repair it, and the next start is tried.
                if (target.rfind(got, 0) != 0)
                    break;
            }
        }
    return false;
}

// Each case makes one field long or one figure large; the pack must keep every line inside 78 characters and
// show each figure whole and each word of a long name unbroken.
TEST_F(InspectionPackTest, LongNamesAndLargeFiguresStayInsideThePageAndWhole) {
    // One change to the shop and what the pack must then show. The two lists differ in strictness:
    // a figure or fixed piece must be found as it stands, a text may be spread over the lines of
    // its cell.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> whole;  // figures: on one line, never cut
        std::vector<std::string> cells;  // texts: whole when read down their column, maybe wrapped
    };
    // The cases run one after another on the same shop, and what one adds is still there for the
    // next. A new case must therefore not disturb the figures expected further down, such as the
    // value at risk.
    const std::vector<Case> cases = {
        {"a long medicine name dispensed in a large quantity",
         [this] {
             const auto p = medicine("Amoxicillin-clavulanate 625mg film-coated tablets (Augmentin) x14", "POM");
             // After the sale of 1,234,567 the lot holds 2,000,000 - 1,234,567 = 765,433, the
             // stock figure expected below. It expires at the end of 2026, so it adds nothing to
             // the value at risk checked in the next case.
             lot(p, 2000000, "AUG-2025-000123", std::string("2026-12-31"), 1, "2025-01-02");
             sell(p, "Amoxicillin-clavulanate 625mg film-coated tablets (Augmentin) x14", 1234567,
                  "Dr. Bartholomew Ssekandi-Wamala", "UCG/2025/RX/000123456", "administrator", "2025-01-03");
         },
         {"1234567", "765433"},
         {"Amoxicillin-clavulanate 625mg film-coated tablets (Augmentin) x14",
          "Dr. Bartholomew Ssekandi-Wamala / UCG/2025/RX/000123456", "AUG-2025-000123"}},
        {"a costly lot close to expiry",
         // 987,654 x 999,999 at risk, beside the ORS and the insulin of the shop (188,000).
         [this] {
             const auto p = medicine("Human albumin 20% 100ml infusion bottle, cold-chain", "POM", 1, true, "bottle");
             // The expiry is one day after the clock's date, inside the 30 days. The product is
             // 987,653,012,346, and with the 188,000 of the shop the total is 987,653,200,346.
             lot(p, 987654, "ALB-1", std::string("2025-02-01"), 999999, "2025-01-02");
         },
         {"UGX 987,653,200,346", "987654 bottle in stock"},
         {"Human albumin 20% 100ml infusion bottle, cold-chain"}},
        {"a purchase order of hundreds of billions",
         [] {
             // The total needs more than 32 bits, so this also shows that the sum isn't cut down
             // on its way from the database to the page.
             ex("INSERT INTO purchase_orders (number, supplier_name, po_date, total, status) VALUES "
                "('PO-20250130-017', 'Joint Medical Store (JMS) Kampala, Nsambya Road - wholesale', '2025-01-30', "
                "987654321098, 'Received')");
         },
         {"UGX 987,654,321,098", "PO-20250130-017", "Received"},
         {"Joint Medical Store (JMS) Kampala, Nsambya Road - wholesale"}},
        {"a write-off of a million and a half units with a long note",
         [] {
             // Written straight into the table with product_id 0, so the name on the page has to
             // come from the movement row itself. The quantity is stored as -1500000 and must
             // appear without its sign.
             ex("INSERT INTO stock_adjustments (product_id, product_name, adj_date, adj_type, qty, notes, created_at) "
                "VALUES (0, 'Oral rehydration salts sachets, low osmolarity, orange', '2025-01-29', "
                "'Damaged / Write-off', -1500000, 'Warehouse roof leaked during the heavy rains of January', "
                "'2025-01-29T12:00:00')");
         },
         {"1500000"},
         {"Oral rehydration salts sachets, low osmolarity, orange",
          "Warehouse roof leaked during the heavy rains of January"}},
        {"long business and staff names",
         [] {
             // The name is too long for one line and must be centred over two. The expected piece
             // carries the line feeds and the blanks on both sides, so it checks the wrap and the
             // centring together.
             set_setting("company_name",
                         "Kato Family Pharmacy and Drug Shop - Mbale Central Market Branch, Plot 12 "
                         "Republic Street");
             // The full name has 50 characters, more than its column holds. It is not cut or
             // wrapped but pushes the role to the right, with one blank between them.
             ex("INSERT INTO users (username, password_hash, full_name, role, active) VALUES ('bart', 'x', "
                "'Bartholomew Ssekandi-Wamala Mukasa Kiwanuka Junior', 'Manager', 1)");
         },
         {"Bartholomew Ssekandi-Wamala Mukasa Kiwanuka Junior Manager    Active",
          "  Kato Family Pharmacy and Drug Shop - Mbale Central Market Branch, Plot 12   \n"
          "                               Republic Street                                \n"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string text = inspection_pack_text("2025-01-01", "2025-01-31");
        // Width is counted in characters, not bytes: the "·" of the pack takes two bytes in UTF-8,
        // and a byte count would report such lines as too long.
        for (const auto& line : lines_of(text))
            EXPECT_LE(char_count(line), PACK_WIDTH) << line;
        for (const auto& piece : c.whole)
            EXPECT_TRUE(holds(text, piece)) << piece << "\n" << text;
        for (const auto& cell : c.cells)
            EXPECT_TRUE(reads_whole(lines_of(text), cell)) << cell << "\n" << text;
    }
}

TEST_F(InspectionPackTest, ANumberStandsRightAlignedAtTheEndOfItsColumn) {
    const auto lines = lines_of(inspection_pack_text("2025-01-01", "2025-01-31"));
    // Section 2: the quantities end where the header's "Qty" ends.
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        // The wide gap between "Medicine" and "Batch" belongs to section 2. The register and the
        // goods-in table also have both words, but their lines start with "Date".
        return l.rfind("Medicine                       Batch", 0) == 0;
    });
    // The lines below read through this iterator and the places after it, so the test has to stop
    // here if the header wasn't found.
    ASSERT_NE(header, lines.end());
    // One place past the "y". The name column takes 29 characters and 2 blanks, the batch 5 and 2,
    // the expiry 10 and 2, so "Qty" starts at 50 and the end is 53.
    const std::size_t end = header->find("Qty") + 3;
    // The iterator is used as an index: header[1] is the dashed rule, header[2] the ORS row with
    // 40 and header[3] the insulin row with 6. The order follows from the expiry dates, soonest
    // first.
    EXPECT_EQ(header[2].substr(end - 2, 2), "40");
    EXPECT_EQ(header[3].substr(end - 1, 1), "6");
    // The blank before the 6 shows that a shorter number is filled up on the left.
    EXPECT_EQ(header[3].substr(end - 2, 2), " 6");
}

// Makes three sales per case, of which none, one or two lack a prescriber, and checks the wording
// for one and for several. With none missing there must be no NOTE line.
TEST_F(PharmacyTest, TheNoteCountsEntriesWithoutAPrescriber) {
    const struct {
        int without;
        const char* note;
    } cases[] = {
        {0, nullptr},
        {1, "NOTE: 1 entry is missing a prescriber name - complete before inspection."},
        {2, "NOTE: 2 entries are missing a prescriber name - complete before inspection."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.without);
        // Sales of the case before would be counted again, so they are removed, the items ahead of
        // the sales they belong to. Products and lots stay, which is why the medicine below gets
        // the case number in its name.
        ex("DELETE FROM sale_items");
        ex("DELETE FROM sales");
        const auto p = medicine("Ciprofloxacin 500mg " + std::to_string(c.without), "POM");
        lot(p, 10, "C1", std::string("2026-01-01"), 100);
        // With 0 the three names are all filled in; with 1 the last is empty; with 2 the middle
        // one is a single blank as well. A name made only of blanks thus counts as missing.
        const char* prescribers[] = {"Dr. Okello", c.without >= 2 ? " " : "Dr. Nambi", c.without >= 1 ? "" : "Dr. Ayo"};
        for (const char* who : prescribers)
            sell(p, "Ciprofloxacin 500mg", 1, who, "RX", "sarah", "2025-01-20");
        const auto lines = lines_of(inspection_pack_text("2025-01-01", "2025-01-31"));
        // The total stays 3 in each case: an entry without a prescriber is reported in the note
        // but not dropped from the register.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "(3 dispensing entries in period)"), lines.end());
        const auto note =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("NOTE:", 0) == 0; });
        if (c.note) {
            // Must come before the next line, which reads the line found.
            ASSERT_NE(note, lines.end());
            EXPECT_EQ(*note, c.note);
        } else {
            EXPECT_EQ(note, lines.end());
        }
    }
}

// Called without dates, the pack runs from 2025-01-01 to the clock's day, 2025-01-31. Sections
// without rows still print their closing line with a zero, and the cold-chain section says "(none
// flagged)" instead.
TEST_F(PharmacyTest, AnEmptyPharmacyStillPrintsEverySectionWithItsCount) {
    const std::string text = inspection_pack_text();
    for (const char* piece :
         {"Period: 2025-01-01 to 2025-01-31   ·   Generated: 2025-01-31 10:00", "\n(0 dispensing entries in period)\n",
          "\n(0 active lots · value expiring within 30 days: UGX 0)\n", "\n(0 write-offs in period)\n",
          "\n(0 receipts in period)\n", "\n(0 purchase orders in period)\n", "\n  (none flagged)\n"})
        EXPECT_TRUE(holds(text, piece)) << piece << "\n" << text;
    EXPECT_FALSE(holds(text, "NOTE:"));
}

// An empty date takes its default, blanks around a date are dropped, and what follows the first
// ten characters is ignored. A period of a single day is allowed. A date without leading zeros, in
// another order or not in the calendar is refused, with a message that says whether From or To is
// meant.
TEST_F(PharmacyTest, ThePeriodMustBeRealDaysInOrder) {
    const struct {
        const char* first;
        const char* last;
        const char* heading;  // nullptr: refused
        const char* error;
    } cases[] = {
        {"", "", "Period: 2025-01-01 to 2025-01-31", nullptr},
        {"2025-01-10T08:00:00", "2025-01-20 whatever", "Period: 2025-01-10 to 2025-01-20", nullptr},
        {" 2024-12-01 ", "", "Period: 2024-12-01 to 2025-01-31", nullptr},
        {"2025-01-31", "2025-01-31", "Period: 2025-01-31 to 2025-01-31", nullptr},
        {"2025-1-1", "", nullptr, "The From date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
        {"", "31/01/2025", nullptr, "The To date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
        {"2025-02-30", "", nullptr, "The From date must be a real date written YYYY-MM-DD, for example 2025-03-31."},
        {"2025-01-20", "2025-01-10", nullptr, "The From date (2025-01-20) is after the To date (2025-01-10)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.last);
        try {
            const std::string text = inspection_pack_text(c.first, c.last);
            // A refused period throws in the line above, so getting here with no heading means
            // that a bad period was accepted.
            ASSERT_NE(c.heading, nullptr) << "made a pack";
            EXPECT_TRUE(holds(text, c.heading)) << text.substr(0, 500);
            // The page wraps the same text in its head and tail, and escaping only makes it
            // longer, so it must be the larger of the two.
            EXPECT_EQ(inspection_pack_html(c.first, c.last).size() > text.size(), true);
        } catch (const UserError& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
            // The page must refuse the same periods as the text, and not print an empty or
            // shortened pack.
            EXPECT_THROW(inspection_pack_html(c.first, c.last), UserError);
        }
    }
}

TEST_F(PharmacyTest, ThePrintablePageHoldsThePackEscapedInAMonospaceFont) {
    set_setting("company_name", "Kato & Sons <Pharmacy>");
    const std::string text = inspection_pack_text("2025-01-01", "2025-01-31");
    const std::string html = inspection_pack_html("2025-01-01", "2025-01-31");
    // Compared letter for letter. The monospace font and white-space:pre-wrap matter most: the
    // columns are made with blanks and line feeds, which a browser would otherwise fold together.
    const std::string head =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pharmacy Inspection Pack</title><style>"
        "body{font-family:Menlo,Consolas,monospace;font-size:11px;margin:28px;white-space:pre-wrap;"
        "overflow-wrap:anywhere;color:#000;background:#fff}"
        "@page{size:A4;margin:12mm}@media print{body{margin:0}}</style></head><body>";
    const std::string tail = "<script>window.onload=function(){window.print();};</script></body></html>";
    // Both ends are asserted before the body is cut out by their lengths. The head is longer than
    // the tail, so once it matches, the subtraction for the tail can't go below zero.
    ASSERT_EQ(html.substr(0, head.size()), head);
    ASSERT_EQ(html.substr(html.size() - tail.size()), tail);
    const std::string body = html.substr(head.size(), html.size() - head.size() - tail.size());
    EXPECT_TRUE(holds(body, "Kato &amp; Sons &lt;Pharmacy&gt;"));
    EXPECT_FALSE(holds(body, "<Pharmacy>"));
    EXPECT_TRUE(holds(body, "\n(0 dispensing entries in period)\n"));
    // The same number of line feeds shows that the page neither adds nor loses a line of the pack.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), std::count(text.begin(), text.end(), '\n'));
}

}  // namespace
}  // namespace tarvelo::testing
