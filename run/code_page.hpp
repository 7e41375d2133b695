// SPDX-License-Identifier: MIT
#pragma once
// CP936 as Windows defines it, for both the list and the output. The mapping comes from ICU's
// converter, built once into a table, so decoding a line costs one lookup per character.
//
// A lead byte 0x81..0xFE followed by a trail byte 0x40..0xFE other than 0x7F is one character
// of two bytes; any other byte is one character of one byte. A lead byte without such a trail
// decodes to the lone surrogate U+DC00 + byte, which no text the user can type ever equals.
// CP936 maps every character into the BMP, so each character is exactly one UTF-16 unit.

#include "run/encoding.hpp"
#include "run/utf8.hpp"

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

namespace tarvolen {

// Where the run turns a line that is not all ASCII into the text the filter judges, and a
// range of that text back into the bytes it came from, in the list's code page (the list
// source chooses it: CP936 or UTF-8).
class LineDecoder {
public:
    // The characters of `line`, in a buffer the decoder reuses until the next call.
    std::u16string_view decode(std::string_view line, Encoding encoding = Encoding::cp936) {
        encoding_ = encoding;
        if (encoding == Encoding::utf8) {
            utf8::decode(line, text_);
        } else {
            cp936::decode(line, text_);
        }
        return text_;
    }
    // The bytes of `line`, which was decoded last, that the characters of `part` came from;
    // `part` is a range of the decoded text.
    std::string_view bytes_of(std::string_view line, std::u16string_view part) const noexcept {
        const auto first = static_cast<std::size_t>(part.data() - text_.data());
        if (encoding_ == Encoding::utf8) {
            const std::size_t begin = utf8::byte_offset(line, first);
            return line.substr(begin, utf8::byte_offset(line.substr(begin), part.size()));
        }
        const std::size_t begin = cp936::byte_offset(line, first);
        return line.substr(begin, cp936::byte_offset(line.substr(begin), part.size()));
    }

private:
    Encoding encoding_ = Encoding::cp936;
    std::u16string text_;
};

}  // namespace tarvolen
