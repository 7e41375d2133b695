// SPDX-License-Identifier: MIT
#pragma once
// A short CP936 line judged on its bytes, for settings whose texts are all ASCII: every test
// of the filter is then told from masks of the line's bytes, where each character begins and
// which characters are single ASCII bytes, without decoding the line or copying it. A
// character of two bytes, or a byte of 0x80 or more on its own, is none of the texts'
// characters, no digit, no "-" and no "."; the only blank among them is the ideographic space
// A1 A1. A trail byte is 0x40 or more, so a byte below 0x40 (the "." and "-", the digits, a
// space or a tab) is always a character of its own.

#include "rules/filter_line.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolen::cp936 {

// Settings as filter_bytes takes them, their texts in bytes; made once for many lines. The
// texts `settings` views must outlive it.
class ByteSettings {
public:
    // A text of up to eight bytes as a word, as a load of the bytes gives it, and the mask of
    // its bytes in such a word.
    struct Word {
        std::uint64_t bytes = 0, mask = 0;
    };

    ByteSettings() = default;
    explicit ByteSettings(const FilterSettings& settings);

    // Whether lines can be judged on their bytes: every text ASCII, every captured length its
    // text's. While a text differs from its captured length (an edit during a run), the filter
    // compares a text of another length than it counts, which bytes do not tell.
    bool usable() const noexcept { return usable_; }

    // Whether only the required text and the kind are asked for, with nothing deleted, and the
    // required text begins in a byte below 0x40 (a digit, a "-" or a "."), which no trail byte is.
    bool lean() const noexcept { return lean_; }

    const FilterSettings& settings() const noexcept { return settings_; }
    std::string_view include() const noexcept { return include_; }
    std::string_view kind() const noexcept { return kind_; }
    Word include_word() const noexcept { return include_word_; }
    Word kind_word() const noexcept { return kind_word_; }

private:
    FilterSettings settings_;
    std::string include_, kind_;
    Word include_word_, kind_word_;
    bool usable_ = false;
    bool lean_ = false;
};

// For lean settings, the verdict filter_bytes gives a line of 1 to 63 bytes, from the bits of
// where its "." bytes and the required text's first bytes stand (bit i for byte i, none past
// the line): the line is then its own cleaned text. Nothing when an end of the line needs the
// closer look filter_bytes takes (a space or a tab, or A1 A1, which may be the ideographic
// space). Reads only the line.
inline std::optional<bool> lean_verdict(std::string_view line, std::uint64_t dots, std::uint64_t firsts,
                                        const ByteSettings& settings) noexcept;

// The verdict filter_line gives the decoded text of `line` (1 to 63 bytes), with the cleaned
// range as bytes of the line, for usable settings. Nothing when trimming would take a
// character from either end, which the caller judges by another form. Reads 64 bytes from the
// line's start where its page allows, or a copy.
std::optional<AsciiFilterResult> filter_bytes(std::string_view line, const ByteSettings& settings) noexcept;

namespace lean {

// The bytes at either end of a line that lean_verdict looks at more closely: a space, a tab,
// and A1, which may begin or end the ideographic space.
inline constexpr auto at_an_end = [] {
    std::array<std::uint8_t, 256> table{};
    table[' '] = table['\t'] = table[0xA1] = 1;
    return table;
}();

// Whether the bytes of `line` from `at` on are `text`, which fits within the line.
inline bool holds_at(std::string_view line, std::size_t at, std::string_view text, ByteSettings::Word word) noexcept {
    if (text.size() <= 8 && at + 8 <= line.size()) {
        std::uint64_t bytes;
        std::memcpy(&bytes, line.data() + at, 8);
        return ((bytes ^ word.bytes) & word.mask) == 0;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
        if (line[at + i] != text[i]) return false;
    return true;
}

// Whether `line` ends in `text`, its last text.size() bytes.
inline bool ends_in(std::string_view line, std::string_view text, ByteSettings::Word word) noexcept {
    const std::size_t n = line.size(), k = text.size();
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && k <= 8 && n >= 8) {
        // The last eight bytes as a word, its last k moved down to the low end.
        std::uint64_t tail;
        std::memcpy(&tail, line.data() + n - 8, 8);
        return tail >> (64 - 8 * k) == word.bytes;
    }
    return holds_at(line, n - k, text, word);
}

}  // namespace lean

inline std::optional<bool> lean_verdict(std::string_view line, std::uint64_t dots, std::uint64_t firsts,
                                        const ByteSettings& settings) noexcept {
    const std::size_t n = line.size();
    const char front = line.front(), back = line.back();
    // Few lines begin or end in a byte that asks for a closer look: one test of both first.
    if ((lean::at_an_end[static_cast<unsigned char>(front)] | lean::at_an_end[static_cast<unsigned char>(back)]) != 0) {
        if (front == ' ' || front == '\t' || back == ' ' || back == '\t') return std::nullopt;
        if (n >= 2 && ((front == '\xA1' && line[1] == '\xA1') || (back == '\xA1' && line[n - 2] == '\xA1')))
            return std::nullopt;
    }
    // Both bytes are below 0x40, so each stands for a character of its own (see judge_lean).
    const bool has_dot = dots != 0;
    const std::size_t dot = has_dot ? static_cast<std::size_t>(std::countr_zero(dots)) : n;
    if (const std::string_view include = settings.include(); !include.empty()) {
        bool found = false;
        const std::uint64_t candidates = has_dot ? firsts & ((std::uint64_t{1} << dot) - 1) : 0;
        for (std::uint64_t at = candidates; at != 0 && !found; at &= at - 1) {
            const auto q = static_cast<std::size_t>(std::countr_zero(at));
            found = q + include.size() <= n && lean::holds_at(line, q, include, settings.include_word());
        }
        if (!found) return false;
    }
    const std::string_view kind = settings.kind();
    return kind.empty() || (has_dot && dot + kind.size() == n && lean::ends_in(line, kind, settings.kind_word()));
}

}  // namespace tarvolen::cp936
