// SPDX-License-Identifier: MIT
#pragma once
// A short CP936 line judged on its bytes, for settings whose texts are all ASCII: every test
// of the filter is then told from masks of the line's bytes, where each character begins and
// which characters are single ASCII bytes, without decoding the line or copying it. A
// character of two bytes, or a byte of 0x80 or more on its own, is none of the texts'
// characters, no digit, no "-" and no "."; the only blank among them is the ideographic space
// A1 A1. A trail byte is 0x40 or more, so a byte below 0x40 (the "." and "-", the digits, a
// space or a tab) is always a character of its own.

#include "filter/filter_line.hpp"

#include <cstdint>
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
};

// The verdict filter_line gives the decoded text of `line` (1 to 63 bytes), with the cleaned
// range as bytes of the line, for usable settings. Nothing when trimming would take a
// character from either end, which the caller judges by another form. Reads 64 bytes from the
// line's start where its page allows, or a copy.
std::optional<AsciiFilterResult> filter_bytes(std::string_view line, const ByteSettings& settings) noexcept;

}  // namespace tarvolen::cp936
