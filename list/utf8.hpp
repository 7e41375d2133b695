// SPDX-License-Identifier: MIT
#pragma once
// UTF-8 for a list that is chosen to be read as UTF-8, with the same shape as cp936: one
// UTF-16 unit per character, and the byte offset of each character, so that the output can
// write the original bytes of the range the filter kept.
//
// A character is a code point. A well-formed sequence (no overlong form, no surrogate, nothing
// above U+10FFFF) of 1 to 4 bytes is one character; any other byte is one character of one
// byte, decoded to the lone surrogate U+DC00 + byte exactly as an invalid CP936 byte is, so it
// equals no character the user can type. A code point beyond the BMP would need two units; it
// decodes to the one noncharacter U+FFFF instead, which keeps lengths counting code points and
// matches no typed text.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvolen::utf8 {

// The byte-order mark; it is not part of the first line, and an output starts with it when
// its list did.
inline constexpr std::string_view bom = "\xEF\xBB\xBF";

inline bool starts_with_bom(std::string_view bytes) noexcept { return bytes.substr(0, bom.size()) == bom; }

// The length of the well-formed sequence at the start of `bytes`, 0 when its first byte
// starts none (bytes must not be empty); `code_point` receives its value.
std::size_t sequence_at(std::string_view bytes, char32_t& code_point) noexcept;

// Replaces `out` with the characters of `bytes`; reuses out's storage.
void decode(std::string_view bytes, std::u16string& out);

// The byte offset at which character number `index` (0-based) of `bytes` begins;
// bytes.size() when index is the number of characters.
std::size_t byte_offset(std::string_view bytes, std::size_t index) noexcept;

}  // namespace tarvolen::utf8
