#pragma once

#include "foundation/text.h"

#include <string>
#include <string_view>

namespace tarvelo {

// Receipt lines are measured in characters, not bytes: a box-drawing character or an accented name is one
// cell on the paper. Texts are UTF-8; a byte that starts no valid sequence counts as one character.

// Reads the character at byte offset i and moves i past it; an invalid byte reads as U+FFFD.
char32_t next_char(std::string_view text, std::size_t& i);
std::size_t char_count(std::string_view text);
// The first n characters.
std::string take_chars(std::string_view text, std::size_t n);
// Everything after the first n characters.
std::string drop_chars(std::string_view text, std::size_t n);

// Filled with spaces to `width` characters; a longer text stays whole.
std::string pad_right(std::string_view text, std::size_t width);
std::string pad_left(std::string_view text, std::size_t width);
// Centred in `width`: of the spare spaces, half go left and the rest right, with the odd one on the left
// when the width is odd too. A text of `width` characters or more stays whole.
std::string center_text(std::string_view text, std::size_t width);

bool is_blank_char(char c);
std::string rtrim(std::string_view text);
std::string lower_ascii(std::string_view text);
// Upper case for ASCII and the accented Latin letters (é -> É); other characters stay as they are.
std::string upper_text(std::string_view text);
bool starts_with_ci(std::string_view text, std::string_view prefix);  // prefix given in lower case

}  // namespace tarvelo
