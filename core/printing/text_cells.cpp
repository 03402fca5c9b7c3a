/*
 * Decodes UTF-8 one character at a time and builds the measuring, cutting, padding and
 * upper-casing of printed text on that decoder. next_char alone judges the bytes, so counts, cuts
 * and padding agree with each other even on malformed input. Cutting turns a character count into
 * a byte offset first, which keeps a multi-byte character whole. No function keeps state between
 * calls; next_char moves only the index its caller passes in.
 */
#include "printing/text_cells.h"

#include <algorithm>

namespace tarvelo {

// Needs i < text.size(), as the lead byte is read unchecked. i moves by at least one byte, so the
// callers' loops end. For "─" (E2 94 80) cp goes 0x2, 0x94, 0x2500 and i moves by 3.
char32_t next_char(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + extra >= text.size()) {  // cut short by the end of the text
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        // A broken sequence costs only its lead byte, so E2 41 reads as U+FFFD and then "A".
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // min refuses overlong forms: C0 80 would otherwise decode to 0. Surrogate halves and values
    // beyond Unicode are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n)
        next_char(text, i);
    return n;
}

namespace {

// Stops at the end of the text, so the result is at most text.size() and substr in take_chars and
// drop_chars cannot throw.
std::size_t byte_offset(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k)
        next_char(text, i);
    return i;
}

}  // namespace

std::string take_chars(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, byte_offset(text, n)));
}

std::string drop_chars(std::string_view text, std::size_t n) {
    return std::string(text.substr(byte_offset(text, n)));
}

std::string pad_right(std::string_view text, std::size_t width) {
    const std::size_t n = char_count(text);
    std::string out(text);
    if (n < width)
        out.append(width - n, ' ');
    return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
    const std::size_t n = char_count(text);
    std::string out = n < width ? std::string(width - n, ' ') : std::string();
    out.append(text);
    return out;
}

std::string center_text(std::string_view text, std::size_t width) {
    const std::size_t n = char_count(text);
    if (n >= width)
        return std::string(text);
    const std::size_t spare = width - n;
    // "ab" in 5 leaves 3 spare: 2 left, 1 right. "abc" in 6 also leaves 3: 1 left, 2 right.
    const std::size_t left = spare / 2 + (spare & width & 1);
    std::string out(left, ' ');
    out.append(text);
    out.append(spare - left, ' ');
    return out;
}

bool is_blank_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string rtrim(std::string_view text) {
    std::size_t e = text.size();
    while (e > 0 && is_blank_char(text[e - 1]))
        --e;
    return std::string(text.substr(0, e));
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    return lower_ascii(text.substr(0, prefix.size())) == prefix;
}

std::string upper_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        char32_t c = next_char(text, i);
        // These small letters lie 0x20 above their capitals; 0xF7 is the division sign, and ÿ has
        // its capital far off at U+0178.
        if (c >= U'a' && c <= U'z')
            c -= 0x20;
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
            c -= 0x20;
        else if (c == 0xFF)
            c = 0x178;
        else {
            out.append(text.substr(at, i - at));  // as it came, invalid bytes included
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // É (0xC9) becomes C3 89.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace tarvelo
