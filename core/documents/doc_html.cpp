/*
 * Holds what the printable HTML documents have in common: escaping for values, one style element,
 * and the writing of a finished page to disk. A page builder escapes its data, places the style in
 * the head and ends up with one string; saving takes that string and returns the path of the file
 * it wrote.
 */
#include "documents/doc_html.h"

#include <fstream>
#include <stdexcept>

#include "foundation/paths.h"

namespace tarvelo {

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Each input character is handled once and the output is never scanned again, so the
        // ampersand that begins an entity is not itself escaped. The bytes of a multi-byte UTF-8
        // character fall to the default and pass unchanged.
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string _doc_css() {
    return "<style>"
           "body{font-family:'Helvetica Neue',Arial,sans-serif;font-size:12px;color:#000;margin:0;padding:24px;"
           "background:#fff}"
           ".doc{max-width:640px;margin:0 auto;border:1.5px solid #000}"
           ".title{font-weight:bold;text-align:center;font-size:14px;padding:8px;border-bottom:1.5px solid #000}"
           ".sec{font-weight:bold;text-align:center;background:#f2f2f2;border-top:1px solid #000;"
           "border-bottom:1px solid #000;padding:3px}"
           "table{width:100%;border-collapse:collapse}"
           "td,th{border:0.5px solid #000;padding:3px 6px;vertical-align:top;text-align:left}"
           ".k{width:32%;font-weight:normal}"
           ".num{text-align:right}"
           ".end{font-weight:bold;text-align:center;padding:8px;border-top:1.5px solid #000}"
           ".sig td{height:52px}"
           "@media print{body{padding:0}.noprint{display:none}}"
           "</style>";
}

std::filesystem::path documents_dir() {
    return data_dir() / "documents";
}

std::filesystem::path save_document_html(const std::string& html_text, const std::string& name) {
    const std::filesystem::path folder = documents_dir();
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (safe_file_name(name) + ".html");
    // Binary mode stops Windows from turning line feeds into CR LF.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << html_text;
    // Closing flushes the buffer, so a full disk shows in the stream state tested next instead of
    // passing unnoticed in the destructor.
    out.close();
    if (!out)
        throw std::runtime_error("Could not write the document " + path.string());
    return path;
}

}  // namespace tarvelo
