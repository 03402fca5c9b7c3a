/*
 * Turns receipt and label text into the byte streams a thermal printer obeys. escpos_payload
 * splits the laid-out text into lines, wraps chosen lines in size and bold commands, and adds the
 * QR code and the barcode as blocks of their own. Printed text passes through cp437_encode, which
 * replaces control characters, so commands and line ends must be appended around its output and
 * not put through it. Commands containing a zero byte carry an explicit length, since a plain C
 * string would stop there. A style stays on until switched off, so each line switches its own off
 * before its CRLF.
 */
#include "printing/escpos.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

#include "foundation/settings.h"
#include "printing/receipt.h"
#include "printing/text_cells.h"

namespace tarvelo {

namespace {

// Code page 437, bytes 0x80 to 0xFF in order, as Unicode code points. Bytes below 0x80 are ASCII; the chart's
// pictures for 0x01-0x1F and 0x7F are left out on purpose, since those bytes are commands to a printer.
constexpr char32_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view BOLD_ON{"\x1B\x45\x01", 3};
constexpr std::string_view BOLD_OFF{"\x1B\x45\x00", 3};
constexpr std::string_view SIZE_DOUBLE{"\x1D\x21\x11", 3};
constexpr std::string_view SIZE_TALL{"\x1D\x21\x01", 3};
constexpr std::string_view SIZE_NORMAL{"\x1D\x21\x00", 3};
constexpr std::string_view CENTRE{"\x1B\x61\x01", 3};

// Goes through an unsigned byte so that 128 to 255 keep their bit pattern where char is signed.
char byte_of(int value) {
    return static_cast<char>(static_cast<std::uint8_t>(value));
}

bool style_is_solid() {
    try {
        return starts_with_ci(trim(get_setting("receipt_style", "")), "solid");
    } catch (const std::exception&) {
        return false;  // a failed read prints the safe ASCII borders
    }
}

// Keeps empty lines: a text ending in a line feed gives a last empty entry, and an empty text
// gives one empty entry.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

// Encodes what follows the colon of the first line starting with "Receipt:", so "Receipt: R-0012"
// gives a barcode of R-0012. An empty reference ends the search without a barcode. An exception
// from the settings read is left to escpos_payload, which catches it.
std::string reference_barcode(const std::vector<std::string>& lines) {
    if (lower_ascii(trim(get_setting("receipt_barcode", "on"))) == "off")
        return "";
    for (const auto& line : lines) {
        const std::string t = trim(line);
        if (t.rfind("Receipt:", 0) != 0)
            continue;
        const std::string ref = trim(std::string_view(t).substr(t.find(':') + 1));
        if (ref.empty())
            return "";
        return _escpos_barcode(ref, 48, false) + std::string(CRLF);
    }
    return "";
}

}  // namespace

std::string cp437_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = next_char(text, i);
        if (cp >= 0x20 && cp <= 0x7E) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        const auto* found = std::find(std::begin(CP437_HIGH), std::end(CP437_HIGH), cp);
        // The table index plus 0x80 is the printer's byte: the pound sign stands at index 0x1C and
        // becomes 0x9C.
        out.push_back(found == std::end(CP437_HIGH) ? '?' : byte_of(0x80 + static_cast<int>(found - CP437_HIGH)));
    }
    return out;
}

// Every byte of a multi-byte UTF-8 character is 0x80 or higher, so such a character vanishes
// whole: "Café" becomes "Caf". ASCII control characters stay.
std::string ascii_only(std::string_view text) {
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x80)
            out.push_back(c);
    return out;
}

std::string escpos_payload(std::string_view text, const std::optional<std::string>& qr_data, std::optional<int> width) {
    const std::string folded = style_is_solid() ? std::string(text) : receipt_ascii_fold(text);
    const int W = width ? *width : _receipt_width();
    // A negative width is raised to zero first, because converting it to an unsigned type would
    // make it huge.
    const std::size_t w = static_cast<std::size_t>(std::max(W, 0));

    std::vector<std::string> lines = split_lines(folded);
    const std::vector<std::string> all_lines = lines;
    while (!lines.empty() && trim(lines.back()).empty())
        lines.pop_back();  // the paper-feed lines: the cut feeds the paper anyway

    std::optional<std::string> pending_qr;
    if (qr_data)
        pending_qr = _escpos_qr(*qr_data);
    const std::string footer = _FOOT_TXT();

    std::string out(ESCPOS_START);
    bool name_done = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string s = rtrim(lines[i]);
        const std::string t = trim(s);
        // The QR code goes just before the last line that has text, which is why trailing blank
        // lines are removed first. The reset stops the block after the loop from printing it
        // again; that block serves a text with no lines left.
        if (i + 1 == lines.size() && pending_qr) {
            out += *pending_qr;
            out += cp437_encode(center_text(PRODUCT_WEB_ADDRESS, w));
            out += CRLF;
            pending_qr.reset();
        }
        const bool is_total = t.rfind("TOTAL ", 0) == 0;
        // The first line with text that doesn't start with "*" is taken as the shop name, so a
        // reprint notice above it is passed over. A "TOTAL " line is magnified wherever it stands.
        if (!t.empty() && t[0] != '*' && (!name_done || is_total)) {
            name_done = true;
            if (is_total) {
                // Tall doubles the height but not the width, so the line still takes the cells it
                // was laid out in.
                out += SIZE_TALL;
                out += BOLD_ON;
                out += cp437_encode(t);
                out += BOLD_OFF;
                out += SIZE_NORMAL;
            } else if (2 * char_count(t) <= w) {
                // Double size needs two cells per character: at a width of 48, names of up to 24
                // characters are doubled, and longer ones are printed bold at normal size.
                out += SIZE_DOUBLE;
                out += BOLD_ON;
                out += cp437_encode(t);
                out += SIZE_NORMAL;
                out += BOLD_OFF;
            } else {
                out += BOLD_ON;
                out += cp437_encode(pad_right(s, w));
                out += BOLD_OFF;
            }
        } else if (!t.empty() && t == footer) {
            out += BOLD_ON;
            out += cp437_encode(pad_right(s, w));
            out += BOLD_OFF;
        } else {
            // The printer centres each line by itself. Padding gives these lines equal length, so
            // their left edges and columns stay aligned.
            out += cp437_encode(pad_right(s, w));
        }
        out += CRLF;
    }
    if (pending_qr)
        out += *pending_qr;

    try {
        out += reference_barcode(all_lines);
    } catch (const std::exception&) {
        // Without the barcode the receipt is still whole.
    }
    out += CRLF;
    return out;
}

std::string _escpos_barcode(std::string_view data, int height, bool hri) {
    const std::string d = ascii_only(data).substr(0, 30);
    std::string out;
    out += "\x1D\x68";
    out += byte_of(std::clamp(height, 1, 255));
    out += "\x1D\x77\x02";
    out += hri ? std::string_view{"\x1D\x48\x02", 3} : std::string_view{"\x1D\x48\x00", 3};
    out += "\x1D\x6B\x49";
    // The length byte also counts the two characters "{B" that select the code set: a reference of
    // 10 characters sends 12. The cut at 30 keeps it to 32 at most.
    out += byte_of(static_cast<int>(d.size()) + 2);
    out += "\x7B\x42";
    out += d;
    return out;
}

std::string _escpos_qr(std::string_view data, int module) {
    // The store command carries its length in two bytes; anything longer no QR code can hold anyway.
    const std::string d = ascii_only(data).substr(0, 0xFFFF - 3);
    // The length includes the three function bytes sent ahead of the data and goes low byte first:
    // 300 characters make 303, sent as 0x2F then 0x01. The cut above keeps the sum within two
    // bytes.
    const std::size_t stored = d.size() + 3;
    std::string out(CENTRE);
    out += std::string_view{"\x1D\x28\x6B\x04\x00\x31\x41\x32\x00", 9};
    out += std::string_view{"\x1D\x28\x6B\x03\x00\x31\x43", 7};
    out += byte_of(std::clamp(module, 1, 16));
    out += std::string_view{"\x1D\x28\x6B\x03\x00\x31\x45\x30", 8};
    out += std::string_view{"\x1D\x28\x6B", 3};
    out += byte_of(static_cast<int>(stored & 0xFF));
    out += byte_of(static_cast<int>(stored >> 8));
    out += "\x31\x50\x30";
    out += d;
    out += std::string_view{"\x1D\x28\x6B\x03\x00\x31\x51\x30", 8};
    return out;
}

std::string escpos_label(std::string_view name, std::string_view code, std::string_view price_text, int copies) {
    const std::string d = ascii_only(code);
    std::string barcode;
    // Thirteen digits go out as EAN-13, whose command states the fixed length 0x0D. Other codes
    // fall back to Code 128, which cuts them at 30 characters.
    if (d.size() == 13 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        barcode = std::string_view{"\x1D\x68\x50\x1D\x77\x02\x1D\x48\x02\x1D\x6B\x43\x0D", 13};
        barcode += d;
    } else {
        barcode = _escpos_barcode(code);
    }
    std::string label(BOLD_ON);
    label += cp437_encode(take_chars(name, 32));
    label += BOLD_OFF;
    label += CRLF;
    label += barcode;
    label += CRLF;
    label += cp437_encode(price_text);
    label += CRLF;
    label += CRLF;
    label += ESCPOS_CUT;

    std::string out(ESCPOS_START);
    for (int i = 0; i < std::max(copies, 1); ++i)
        out += label;
    return out;
}

}  // namespace tarvelo
