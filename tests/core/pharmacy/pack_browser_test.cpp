#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/pharmacy/pharmacy_fixture.h"
#include "pharmacy/inspection_pack.h"
#include "pharmacy/lots.h"
#include "support/browser_pdf.h"

namespace tarvelo::testing {
namespace {

// pdftotext lays text out by the glyphs' places and may print two blanks as one: runs of blanks count as one.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' '))
            out.push_back(c);
    return out;
}

// The inspection pack as a real browser prints it on A4: the PDF's text holds the register's figures, the
// lots and the signature lines, every line of the pack whole on the page. With TARVELO_SHOT_DIR set, the
// first page is also kept there as a picture for a person to look at.
class PrintedPack : public RegisterShopTest {
protected:
    void SetUp() override {
        RegisterShopTest::SetUp();
        std::string why;
        if (!browser_available(&why))
            GTEST_SKIP() << why;
        set_setting("company_name", "Kato Family Pharmacy · Mbale Café Road");
        set_setting("company_address", "Plot 12 Market Street, Mbale");
        set_setting("company_phone", "0700 000000");
        set_setting("company_reg_no", "PSU/2025/0142");
        set_setting("company_tin", "1000123456");
        const auto insulin = medicine("Insulin glargine 100IU/ml pen", "POM", 45000, true, "pen");
        lot(insulin, 6, "INS-3", std::string("2025-02-20"), 30000, "2025-01-25");
        const auto old = lot(m_amox, 12, "AMX-0", std::string("2025-01-29"), 150, "2025-01-05");
        write_off_lot(old, "sarah");
    }
};

TEST_F(PrintedPack, ThePrintedPageHoldsTheRegisterAndLots) {
    std::string html = inspection_pack_html("2025-01-01", "2025-01-31");
    // The page's own print script would make a headless browser print on its own and drop the PDF.
    const std::string script = "<script>window.onload=function(){window.print();};</script>";
    const auto at = html.find(script);
    ASSERT_NE(at, std::string::npos);
    html.erase(at, script.size());
    const PrintedPage page = print_html_in_browser(html, m_dir / "printed", "inspection-pack");
    ASSERT_TRUE(page.ok) << page.why;
    if (const char* shots = std::getenv("TARVELO_SHOT_DIR"); shots && *shots) {
        std::filesystem::create_directories(shots);
        first_page_png(page.pdf, std::filesystem::path(shots) / "inspection-pack", 80);
    }
    const std::string t = squeezed(page.text);
    for (const char* piece : {
             "PHARMACY INSPECTION PACK",
             "Kato Family Pharmacy · Mbale Café Road",
             "Licence/Reg no: PSU/2025/0142   TIN: 1000123456",
             "2025-01-10  S20250110-001  Amoxicillin      2  AMX-1      Dr. Okello /   sarah",
             "2025-01-20  S20250120-001  Morphine         2  MOR-8;     Dr. Nambi /    peter",
             "(3 dispensing entries in period)",
             "NOTE: 1 entry is missing a prescriber name - complete before inspection.",
             "Insulin glargine 100IU/ml pen  INS-3  2025-02-20    6    20  <=30d",
             "value expiring within 30 days: UGX 180,000",
             "Amoxicillin 500mg caps   12  Lot #6 written off",
             "Superintendent pharmacist: ______________________  Signature: ____________",
         })
        EXPECT_NE(t.find(squeezed(piece)), std::string::npos) << piece << "\n" << page.text;
}

}  // namespace
}  // namespace tarvelo::testing
