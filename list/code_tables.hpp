// SPDX-License-Identifier: MIT
#pragma once
// What ICU's converters say of GBK and Big5 bytes, taken from ICU when the program is built
// (make_code_tables.cpp writes them into a source file), so that a run decodes and judges lists
// without ICU's converters: neither the library nor its data is loaded or touched for them.

#include <array>
#include <cstdint>

namespace tarvolen::cp936 {

// What CP936 (ICU's windows-936) decodes each byte and each pair of bytes to. A lead byte alone,
// and a byte no sequence holds, is 0xDC00 + the byte; a well-formed pair that ICU leaves
// unmapped is U+FFFD, still one character. Entries of no well-formed pair are 0.
struct Table {
    std::array<char16_t, 256> single{};
    std::array<char16_t, 65536> pair{};  // index: lead << 8 | trail
};
extern const Table decoding_table;

}  // namespace tarvolen::cp936

namespace tarvolen {

// The characters in common use, bit c % 64 of word c / 64 for the character c: those of GB2312
// (its symbol rows A1..A9 and hanzi rows B0..F7) and Big5's level one of frequent hanzi
// (A440..C67E), so that a list in traditional characters counts as common as one in simplified.
extern const std::array<std::uint64_t, 1024> common_character_bits;

}  // namespace tarvolen
