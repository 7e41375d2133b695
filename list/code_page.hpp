// SPDX-License-Identifier: MIT
#pragma once
// CP936 as Windows defines it, for both the list and the output. The mapping comes from ICU's
// converter, built once into a table, so decoding a line costs one lookup per character.
//
// A lead byte 0x81..0xFE followed by a trail byte 0x40..0xFE other than 0x7F is one character
// of two bytes; any other byte is one character of one byte. A lead byte without such a trail
// decodes to the lone surrogate U+DC00 + byte, which no text the user can type ever equals.
// CP936 maps every character into the BMP, so each character is exactly one UTF-16 unit.

#include "list/text_encoding.hpp"
#include "list/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Units: each character as one 16-bit value told from its bytes alone, without the table: a
// character of one byte is that byte, one of two bytes is lead << 8 | trail, except the
// ideographic space A1 A1, which is U+3000 as when decoded. Since CP936 gives each character
// one byte sequence, two characters are equal exactly when their units are; ASCII characters
// and U+3000, the only ones the filter tells apart by themselves, keep their values. So the
// filter judges a line's units as it would its text, once the settings' texts are in units.
//
// Writes the units of `bytes` to out[0, n) and where each began to starts[0, n], starts[n]
// being bytes.size(); both must have room for bytes.size() (+ 1) entries. Returns n.
std::size_t units(std::string_view bytes, char16_t* out, std::uint16_t* starts) noexcept;

// For a line of 1 to 63 bytes: the first byte of each character, to out[0, n), and where each
// began, as units() gives them. A character of two bytes, or a byte of 0x80 or more on its own,
// is then one byte of 0x80 or more, which equals no ASCII character: for settings whose texts
// are all ASCII, the filter judges these bytes as it would the line's text, but for the
// ideographic space, which it trims and these bytes do not show; `ideographic_space` tells
// whether the line holds one. Returns n.
std::size_t first_bytes(std::string_view bytes, char* out, std::uint16_t* starts, bool& ideographic_space) noexcept;

// Bit i set where a character of two bytes begins, from the masks of a line's lead bytes
// (0x81..0xFE) and trail bytes (0x40..0xFE but 0x7F), bit i for byte i, none past the line.
// Told at once, without walking the line byte by byte, from what greedy decoding does: a run
// of lead bytes (each also a valid trail) begins with a character, the run's first byte, and
// its bytes pair off from there; a lead byte left at the run's end pairs with the byte after
// it when that is a trail.
constexpr std::uint64_t pairs_of(std::uint64_t lead, std::uint64_t trail) noexcept {
    constexpr std::uint64_t even = 0x5555555555555555u, odd = ~even;
    const std::uint64_t run_starts = lead & ~(lead << 1);
    // Adding a run's first bit carries through the whole run: the runs that begin at an even
    // byte, then the bytes at an even distance from their run's start.
    const std::uint64_t even_runs = ((lead + (run_starts & even)) ^ lead) & lead;
    return ((even_runs & even) | (lead & ~even_runs & odd)) & (trail >> 1);
}

// The units of a text as typed; false when one of its characters could come from more than
// one byte sequence, which the table would show (none can, as ICU maps CP936). A character no
// byte sequence gives becomes 0xFFFF, the unit of no line.
bool to_units(std::u16string_view text, std::u16string& out);

}  // namespace tarvolen::cp936

namespace tarvolen {

// Where the run turns a line that is not all ASCII into the text the filter judges, and a
// range of that text back into the bytes it came from, in the list's code page (the list
// source chooses it: CP936 or UTF-8).
class LineDecoder {
public:
    LineDecoder() = default;
    // What a decoder holds is only the last line's scratch: a copy (a judge for each thread)
    // starts empty rather than taking a copy of a line that may be a gigabyte long.
    LineDecoder(const LineDecoder& other) noexcept : encoding_(other.encoding_) {}
    LineDecoder& operator=(const LineDecoder& other) noexcept {
        encoding_ = other.encoding_;
        std::u16string().swap(text_);
        return *this;
    }

    // Lines up to this many bytes may be judged in units instead of decoded text.
    static constexpr std::size_t unit_line = 1024;

    // The units of `bytes` (at most unit_line of them), in a buffer the decoder reuses until
    // the next call; where each began is kept, so that no range of them is walked again.
    std::u16string_view units(std::string_view bytes) noexcept {
        return {units_, cp936::units(bytes, units_, starts_)};
    }
    // The bytes of `line`, whose units were taken last, that the units of `part` came from.
    std::string_view bytes_of_units(std::string_view line, std::u16string_view part) const noexcept {
        const auto first = static_cast<std::size_t>(part.data() - units_);
        return line.substr(starts_[first], starts_[first + part.size()] - starts_[first]);
    }

    // The first byte of each character of a line of 1 to 63 bytes (see cp936::first_bytes), in a
    // buffer reused until the next call; nothing when the line holds an ideographic space.
    std::optional<std::string_view> first_bytes(std::string_view bytes) noexcept {
        bool space = false;
        const std::size_t n = cp936::first_bytes(bytes, first_bytes_, starts_, space);
        if (space) return std::nullopt;
        return std::string_view(first_bytes_, n);
    }
    // The bytes of `line`, whose first bytes were taken last, that the characters of `part` came from.
    std::string_view bytes_of_first_bytes(std::string_view line, std::string_view part) const noexcept {
        const auto first = static_cast<std::size_t>(part.data() - first_bytes_);
        return line.substr(starts_[first], starts_[first + part.size()] - starts_[first]);
    }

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
    char16_t units_[unit_line];
    std::uint16_t starts_[unit_line + 1];
    char first_bytes_[64];
};

}  // namespace tarvolen
