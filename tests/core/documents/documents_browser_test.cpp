#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/documents/documents_fixture.h"
#include "documents/purchase_orders.h"
#include "foundation/settings.h"
#include "support/browser_pdf.h"

namespace tarvelo::testing {
namespace {

// The A4 pages as a shop owner's browser prints them: the PDF's text must hold the figures and the words.
// With TARVELO_SHOT_DIR set, the first page of each is also kept there as a picture for a person to look at.
class PrintedDocuments : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        std::string why;
        if (!browser_available(&why))
            GTEST_SKIP() << why;
        set_setting("company_address", "Plot 12 Market Street, Mbale");
        set_setting("company_phone", "0700 000000");
        set_setting("company_email", "kato.pharmacy@example.ug");
        set_setting("company_tin", "1000123456");
    }

    // The page's own script opens the print dialog as it loads; a headless browser takes that as a print
    // of its own and drops the PDF, so it is left out here (the page tests check it is there).
    PrintedPage print(std::string html, const std::string& name) {
        const std::string script = "<script>window.onload=function(){window.print();};</script>";
        const auto at = html.find(script);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            html.erase(at, script.size());
        PrintedPage page = print_html_in_browser(html, m_dir / "printed", name);
        if (page.ok)
            if (const char* shots = std::getenv("TARVELO_SHOT_DIR"); shots && *shots) {
                std::filesystem::create_directories(shots);
                first_page_png(page.pdf, std::filesystem::path(shots) / name, 80);
            }
        return page;
    }

    static bool holds(const std::string& text, const std::string& piece) {
        return text.find(piece) != std::string::npos;
    }
};

TEST_F(PrintedDocuments, AnInvoiceShowsItsTotalsBalanceAndAmountInWords) {
    const auto id = create_invoice(invoice("INV-202501311005", 2033898.31, true, "Supply of café tables, Ø 80 cm"));
    record_invoice_payment(id, 400000, "Bank Transfer", "", "sarah");
    const PrintedPage page = print(*invoice_html(id), "invoice");
    ASSERT_TRUE(page.ok) << page.why;
    const std::string& t = page.text;
    for (const char* piece :
         {"INVOICE / TAX INVOICE", "Section A: Seller's Details", "Kato Family Pharmacy", "Section C: Buyer's Details",
          "Acme Traders", "INV-202501311005", "Supply of café tables, Ø 80 cm", "A: Standard (18%)", "2,033,898",
          "366,102", "2,400,000", "400,000", "2,000,000", "*** END OF INVOICE ***"})
        EXPECT_TRUE(holds(t, piece)) << piece << "\n" << t;
    // Words may be broken over lines by the page width; compare them with the line breaks taken out.
    std::string flat;
    for (char c : t)
        flat.push_back(c == '\n' ? ' ' : c);
    std::string squeezed;
    for (char c : flat)
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' '))
            squeezed.push_back(c);
    EXPECT_TRUE(holds(squeezed, "Two million four hundred thousand shillings only.")) << t;
}

TEST_F(PrintedDocuments, APurchaseOrderShowsItsLinesVatAndTotal) {
    NewPurchaseOrder o;
    o.supplier_name = "Quality Chemicals Ltd";
    o.items = {{"Paracetamol 500mg x1000", 10, "box", 25000}, {"Examination gloves (M)", 2.5, "", 1000}};
    o.delivery_point = "Main shop, Mbale";
    o.validity_date = "2025-02-28";
    o.prepared_by = "Sarah Nakato";
    o.approved_by = "Dr. Kato";
    const auto id = create_purchase_order(o).first;
    const PrintedPage page = print(*po_html(id), "purchase-order");
    ASSERT_TRUE(page.ok) << page.why;
    for (const char* piece :
         {"PURCHASE ORDER", "PO-20250131-001", "Quality Chemicals Ltd", "Paracetamol 500mg x1000", "25,000.00",
          "250,000.00", "2.5", "pcs", "2,500.00", "252,500.00", "45,450.00", "297,950.00", "Total UGX", "Sarah Nakato",
          "Dr. Kato", "Main shop, Mbale", "*** END OF PURCHASE ORDER PO-20250131-001 ***"})
        EXPECT_TRUE(holds(page.text, piece)) << piece << "\n" << page.text;
}

}  // namespace
}  // namespace tarvelo::testing
