// SPDX-License-Identifier: MIT
#pragma once
// Conditions on a line's bytes for settings that delete a text from a line's end (and maybe one
// from its front) and ask for a domain kind: every line the filter accepts then meets them, so a
// pass may reject a line that fails them without judging it. The kind cannot be read at the
// bytes' end as it can without an end deletion, but only there or just before the deleted text.
//
// They rest on the property of the code page that LineConditions states: an ASCII character is
// its own byte, and a character of two bytes or more ending in a byte below 0x80 is none that
// trimming takes.

#include "rules/filter_line.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarvolen {

class DeletionConditions {
public:
    DeletionConditions() = default;
    explicit DeletionConditions(const FilterSettings& settings);

    // Settings with an end deletion and a kind, whose texts (the deletions of at most eight
    // bytes) are ASCII without a line end, the end deletion and the kind not ending in a blank,
    // and whose captured lengths are their texts' own.
    bool usable() const noexcept { return usable_; }

    std::string_view kind() const noexcept { return kind_; }
    std::string_view end_text() const noexcept { return last_; }
    // The kind, and the kind followed by the end text, as words of their bytes (the first the
    // lowest), when the two together are at most eight bytes; 0 otherwise.
    std::uint64_t kind_word() const noexcept { return kind_word_; }
    std::uint64_t both_word() const noexcept { return both_word_; }

    // The kind test keeps a line whose cleaned text E ends in the kind K. The end deletion takes its
    // text S from the line or nothing, and the front deletion and trimming never reach a line's
    // last byte unless that is one trimming takes (a blank or a byte of 0x80 or more): so the
    // line's bytes end in K S when S was taken, in K when not.
    //
    // It also puts E's first "." where K begins, so the length test counts the name as |E| - |K|;
    // E is the line less at most the two deletions' texts. For a line of ASCII bytes that does
    // not begin in a blank (nothing trimmed, one character a byte) of n bytes, that is from
    // n - |P| - |S| - |K| to n - |K|: a line of fewer than length_min() or more than length_max()
    // bytes fails the length (no limit: none).
    //
    // A line that holds a byte of 0x80 or more but begins and ends in neither that nor a blank
    // loses nothing to trimming either, and its deletions are the same bytes; its name then has
    // at least n - |P| - |S| - |K| bytes, and so more than the limit's characters when those are
    // more than the limit times the most bytes a character of the list's code page takes (two
    // in CP936, four in UTF-8): such a line of more than length_max_wide() bytes fails too.
    bool length_test() const noexcept { return length_test_; }
    std::size_t length_min() const noexcept { return length_min_; }
    std::size_t length_max() const noexcept { return length_max_; }
    std::size_t length_max_wide(std::size_t character_bytes) const noexcept {
        return length_limit_ * character_bytes + texts_;
    }

    // Whether the bytes of the line (without its terminator) show that the filter rejects it;
    // `character_bytes`: the most bytes a character of the list takes, or 0 for unknown.
    bool fails(std::string_view line, std::size_t character_bytes = 0) const noexcept {
        const std::size_t n = line.size();
        if (n > 0 && trimmable(line[n - 1])) return false;
        const std::size_t k = kind_.size(), s = last_.size();
        const bool in_kind = (n >= k + s && std::memcmp(line.data() + n - k - s, kind_.data(), k) == 0 &&
                              std::memcmp(line.data() + n - s, last_.data(), s) == 0) ||
                             (n >= k && std::memcmp(line.data() + n - k, kind_.data(), k) == 0);
        if (!in_kind) return true;
        if (!length_test_ || trimmable(line[0]) || (n >= length_min_ && n <= length_max_)) return false;
        // A character takes at least one byte, whatever the code page.
        for (const char c : line)
            if (static_cast<unsigned char>(c) >= 0x80)
                return n < length_min_ || (character_bytes > 0 && n > length_max_wide(character_bytes));
        return true;
    }

private:
    static bool trimmable(char c) noexcept { return c == ' ' || c == '\t' || static_cast<unsigned char>(c) >= 0x80; }

    bool usable_ = false;
    std::string kind_, last_;
    std::uint64_t kind_word_ = 0, both_word_ = 0;
    bool length_test_ = false;
    std::size_t length_min_ = 0, length_max_ = 0;
    std::size_t length_limit_ = 0, texts_ = 0;  // the limit, and |P| + |S| + |K|
};

}  // namespace tarvolen
