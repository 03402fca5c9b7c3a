#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvelo {

// The printable A4 documents (invoices, purchase orders, the inspection pack) are plain HTML pages that the
// system's web browser prints.

// Text from data made safe inside an HTML element or a quoted attribute: & < > " ' are written as entities.
std::string html_escape(std::string_view text);

// The style element shared by the printable documents.
std::string _doc_css();

// The documents folder inside the data folder.
std::filesystem::path documents_dir();

// Writes the page as UTF-8 to documents/<name>.html (created when missing), replacing a file of that name, and
// returns the full path. The name never leads out of the folder: "/" and other characters no file name may
// hold become "-".
std::filesystem::path save_document_html(const std::string& html_text, const std::string& name);

}  // namespace tarvelo
