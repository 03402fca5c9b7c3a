#include <gtest/gtest.h>

#include <random>

#include "support/browser_pdf.h"

namespace tarvelo::testing {
namespace {

// The printable pages of the shop (reports, invoices, the inspection pack) are checked through this browser
// run; where Chromium is installed it must really print, or every such check would silently test nothing.
TEST(BrowserPrint, PrintsAccentsAndFiguresOfAUtf8Page) {
    std::string why;
    if (!browser_available(&why))
        GTEST_SKIP() << why;
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() / ("tarvelo-browser-" + std::to_string(rd()));
    const auto page = print_html_in_browser(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
        "<h1>Kampala Café</h1><p>Total UGX 1,234,567</p></body></html>",
        dir);
    ASSERT_TRUE(page.ok) << page.why;
    EXPECT_NE(page.text.find("Kampala Café"), std::string::npos) << page.text;
    EXPECT_NE(page.text.find("UGX 1,234,567"), std::string::npos) << page.text;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvelo::testing
