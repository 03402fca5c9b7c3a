#pragma once

#include <filesystem>
#include <string>

namespace tarvelo::testing {

// What a real browser prints of a page: the page is printed to PDF by headless Chromium and the PDF's text
// read back by pdftotext (layout kept), so a test checks the figures a shop owner's printer would show.
struct PrintedPage {
    bool ok = false;
    std::string text;           // the PDF's text, pages separated by form feeds
    std::filesystem::path pdf;  // kept in the folder given, for pdftoppm or a person to look at
    std::string why;            // when not ok: why not (missing browser, failed print)
};

// Prints html (written as <folder>/<name>.html) to <folder>/<name>.pdf. Tests skip with `why` when
// Chromium or pdftotext is not installed; any other failure is a failure.
PrintedPage print_html_in_browser(const std::string& html, const std::filesystem::path& folder,
                                  const std::string& name = "page");
bool browser_available(std::string* why = nullptr);

// Renders the first page of a PDF to <png_prefix>-1.png (pdftoppm), for looking at; returns the PNG's path
// or an empty path when it could not be made.
std::filesystem::path first_page_png(const std::filesystem::path& pdf, const std::filesystem::path& png_prefix,
                                     int dpi = 60);

}  // namespace tarvelo::testing
