/*
 * Prints an HTML string to PDF with headless Chromium, reads the PDF's text back with pdftotext,
 * and can render a PDF's first page as a PNG with pdftoppm. Printing starts only when both
 * Chromium and pdftotext are found. A missing program or a failed command returns early with ok
 * still false and the reason in why; ok turns true only after the text has been read.
 */
#include "support/browser_pdf.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "printing/printers.h"

namespace tarvelo::testing {
namespace {

// Name order outranks folder order: /bin/chromium is chosen before /usr/bin/google-chrome. Returns
// an empty string when nothing matches.
std::string find_program(const std::vector<std::string>& names) {
    for (const auto& n : names) {
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
            std::filesystem::path p = std::filesystem::path(dir) / n;
            std::error_code ec;
            // With the error_code overload, a path that can't be examined counts as absent instead
            // of throwing.
            if (std::filesystem::exists(p, ec))
                return p.string();
        }
    }
    return {};
}

std::string chromium() {
    return find_program({"chromium", "chromium-browser", "google-chrome"});
}

}  // namespace

// Writes why only when returning false, and accepts null. Chromium is checked first, so with both
// programs missing only Chromium is named.
bool browser_available(std::string* why) {
    if (chromium().empty()) {
        if (why)
            *why = "Chromium is not installed (Debian package chromium); printable pages not checked";
        return false;
    }
    if (find_program({"pdftotext"}).empty()) {
        if (why)
            *why = "pdftotext is not installed (Debian package poppler-utils); printable pages not checked";
        return false;
    }
    return true;
}

PrintedPage print_html_in_browser(const std::string& html, const std::filesystem::path& folder,
                                  const std::string& name) {
    PrintedPage page;
    if (!browser_available(&page.why))
        return page;
    std::filesystem::create_directories(folder);
    const auto html_path = std::filesystem::absolute(folder / (name + ".html"));
    page.pdf = std::filesystem::absolute(folder / (name + ".pdf"));
    {
        // The inner block closes the stream, so the whole page is on disk before Chromium opens
        // it.
        std::ofstream out(html_path, std::ios::binary);
        out << html;
    }
    const auto profile = std::filesystem::absolute(folder / (name + "-browser-profile"));
    std::filesystem::create_directories(profile);
    // Flags as for a closed network: no sandbox (tests may run as root), no GPU, nothing fetched in the
    // background; `timeout` keeps a wedged browser from outliving the test.
    const RunResult r =
        run_hidden({"timeout", "120", chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                    "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--disable-dev-shm-usage", "--user-data-dir=" + profile.string(), "--no-pdf-header-footer",
                    "--print-to-pdf=" + page.pdf.string(), "file://" + html_path.string()});
    std::error_code ec;
    // Exit code 0 alone is not enough, the PDF must exist too. A run cut off at 120 seconds also
    // lands here, as timeout then exits with 124.
    if (r.code != 0 || !std::filesystem::exists(page.pdf, ec)) {
        page.why = "Chromium could not print the page (exit " + std::to_string(r.code) + "): " + r.err;
        return page;
    }
    const RunResult t = run_hidden({"pdftotext", "-layout", "-enc", "UTF-8", page.pdf.string(), "-"});
    if (t.code != 0) {
        page.why = "pdftotext failed: " + t.err;
        return page;
    }
    page.text = t.out;
    page.ok = true;
    return page;
}

std::filesystem::path first_page_png(const std::filesystem::path& pdf, const std::filesystem::path& png_prefix,
                                     int dpi) {
    const RunResult r = run_hidden(
        {"pdftoppm", "-png", "-r", std::to_string(dpi), "-f", "1", "-l", "1", pdf.string(), png_prefix.string()});
    if (r.code != 0)
        return {};
    // pdftoppm pads the page number to the width of the document's page count: a 5-page PDF gives
    // -1.png, a 12-page one -01.png.
    for (const char* suffix : {"-1.png", "-01.png", "-001.png"}) {
        std::filesystem::path p = png_prefix.string() + suffix;
        std::error_code ec;
        if (std::filesystem::exists(p, ec))
            return p;
    }
    return {};
}

}  // namespace tarvelo::testing
