// SPDX-License-Identifier: MIT
#pragma once
// CP936 as Windows defines it, for both the list and the output. The mapping comes from ICU's
// converter, built once into a table, so decoding a line costs one lookup per character.
//
// A lead byte 0x81..0xFE followed by a trail byte 0x40..0xFE other than 0x7F is one character
// of two bytes; any other byte is one character of one byte. A lead byte without such a trail
// decodes to the lone surrogate U+DC00 + byte, which no text the user can type ever equals.
// CP936 maps every character into the BMP, so each character is exactly one UTF-16 unit.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvolen::cp936 {

// Whether every byte is below 0x80: such a line is its own text, one character per byte.
bool is_ascii(std::string_view bytes) noexcept;

// Replaces `out` with the characters of `bytes`; reuses out's storage.
void decode(std::string_view bytes, std::u16string& out);

// The byte offset at which character number `index` (0-based) of `bytes` begins;
// bytes.size() when index is the number of characters.
std::size_t byte_offset(std::string_view bytes, std::size_t index) noexcept;

}  // namespace tarvolen::cp936
