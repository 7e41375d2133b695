// SPDX-License-Identifier: MIT
#pragma once
// Conditions on a line's bytes that every line the filter accepts meets, derived from the
// settings in this one place, each with the rule of filter_line that implies it. A line that
// fails one is rejected whatever else it holds, so the run may pass over it without decoding
// or judging it; of a line that meets them all they say nothing.
//
// They hold for a list whose code page is ASCII-compatible in the way CP936 and UTF-8 are: a
// character below 0x80 is always the single byte of that value, and a character of two bytes
// or more is none that the filter trims, unless it ends in a byte of 0x80 or more (CP936's
// ideographic space is A1 A1; a trail byte below 0x80 is never part of a space).

#include "bytes/byte_masks.hpp"
#include "rules/filter_line.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvolen {

class LineConditions {
public:
    LineConditions() = default;
    explicit LineConditions(const FilterSettings& settings);

    // The required text's bytes; empty when it is empty or not ASCII. The filter rejects a line
    // whose cleaned text lacks the required text; the cleaned text is a range of the line's
    // characters, and an ASCII character is its own byte, so bytes that lack these lack it.
    std::string_view required() const noexcept { return required_; }

    // The domain kind's bytes; empty unless it is ASCII, its captured length is its own and no
    // end deletion is set. The kind test rejects a line whose cleaned text does not end in it;
    // with no end deletion the cleaned text ends where the bytes end, unless trimming took
    // their end, which then is a space, a tab or a byte of 0x80 or more.
    std::string_view kind() const noexcept { return kind_; }

    // The name's length limit for a line whose bytes end in the kind (0: none); none with a
    // front deletion, which could shorten the name. A line of ASCII bytes that neither begins
    // nor ends in a space or a tab is its own cleaned text, so its name is the bytes before
    // the kind, and the length test rejects it when their number fails the limit.
    std::size_t name_limit() const noexcept { return name_limit_; }
    bool at_most() const noexcept { return at_most_; }

    // Every test and both deletions off: trimming alone cleans, so a line of ASCII bytes that
    // neither begins nor ends in a space or a tab is accepted and written as it stands.
    bool copies_all() const noexcept { return copies_all_; }

    // The name's style, for a line whose bytes do not begin in what trimming could take; Any
    // with a front deletion, which could take part of the name. The name part is then the bytes
    // before the first ".", and the bytes below 0x40 ("0" to "9", "-", ".", blanks) are always
    // characters of their own, never the second byte of a pair: a digit or a "-" byte there
    // fails letters only, any other byte, or no byte at all, fails digits only.
    NameStyle name_style() const noexcept { return name_style_; }
    // No front deletion: the cleaned line's first "." is the bytes' first "." (trimming never
    // takes one), where the kind must begin.
    bool front_kept() const noexcept { return front_kept_; }

    // Whether a line that meets the kind, the name limit and the style is kept as it stands,
    // when it neither begins nor ends in what trimming could take and its name is ASCII: no
    // deletion, no required text, and a kind to test.
    bool exact() const noexcept { return exact_; }

    // Whether the bytes show that the line lacks the required text.
    bool lacks_required(std::string_view line) const noexcept {
        return !required_.empty() && line.find(required_) == std::string_view::npos;
    }

    // Whether the bytes show that the line fails the domain kind, or the length once it ends
    // in the kind.
    bool fails_kind(std::string_view line) const noexcept {
        const std::size_t n = line.size();
        if (kind_.empty() || n == 0) return false;
        const auto last = static_cast<unsigned char>(line[n - 1]);
        if (last >= 0x80 || last == ' ' || last == '\t') return false;
        const std::size_t k = kind_.size();
        if (n < k) return true;
        if (little_endian && k <= 8 && n >= 8) {
            // The line's last eight bytes as a word, its last k moved down to the low end (a
            // shift of 0 to 56 bits), against the kind in the low bytes.
            std::uint64_t tail = 0;
            std::memcpy(&tail, line.data() + n - 8, 8);
            if ((tail >> (64 - 8 * k)) != kind_word_) return true;
        } else if (std::memcmp(line.data() + n - k, kind_.data(), k) != 0) {
            return true;
        }
        if (name_limit_ == 0) return false;
        const std::size_t name = n - k;
        if (at_most_ ? name <= name_limit_ : name == name_limit_) return false;
        const auto first = static_cast<unsigned char>(line[0]);
        return first != ' ' && first != '\t' && masks::ascii_bytes(line.data(), name);
    }

    // The quick rejection of one line from its bytes alone.
    bool rejects(std::string_view line) const noexcept { return fails_kind(line) || lacks_required(line); }

private:
    static constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

    std::string required_, kind_;
    std::uint64_t kind_word_ = 0;  // a kind of up to eight bytes, in the low bytes of a word
    std::size_t name_limit_ = 0;
    bool at_most_ = true;
    bool copies_all_ = false;
    NameStyle name_style_ = NameStyle::Any;
    bool front_kept_ = true;
    bool exact_ = false;
};

class Criteria;

// The same for the batch command's criteria, derived with them in batch_conditions(). Each
// condition is stated where it is derived; they rest on the same property of the code page,
// which also makes the "." character exactly the byte 0x2E and a byte of 0x80 or more always
// part of a character above U+007F.
class BatchConditions {
public:
    BatchConditions() = default;

    // The bytes of the longest required text a block pass can look for exactly (empty for none).
    std::string_view required() const noexcept { return needle_; }
    // Whether any condition can reject a line.
    bool any() const noexcept { return any_; }
    // The quick rejection of one line from its bytes alone.
    bool rejects(std::string_view line) const noexcept;

    // What a pass that judges lines from the masks of their bytes needs. The name tests hold
    // for a line that begins in nothing trimming could take: its name part is then its bytes
    // before the first "." (or it has none, when no "." is left after the end deletion).
    bool name_tests() const noexcept { return name_tests_; }
    bool needs_dot() const noexcept { return needs_dot_; }
    // The name's length, for an ASCII name part: at most length_max() in the window's form, or
    // from length_min() to length_max().
    bool length_test() const noexcept { return length_test_; }
    bool at_most() const noexcept { return at_most_; }
    std::size_t length_min() const noexcept { return length_min_; }
    std::size_t length_max() const noexcept { return length_max_; }
    // Whether a name part holding a byte of 0x80 or more is rejected.
    bool high_forbidden() const noexcept { return high_forbidden_; }
    // ASCII bytes that reject a line when its name part is ASCII, as ranges [first, last].
    const std::vector<std::pair<char, char>>& forbidden_ranges() const noexcept { return ranges_; }
    bool forbidden(unsigned char byte) const noexcept { return byte < 0x80 && forbidden_[byte]; }
    const bool* forbidden_table() const noexcept { return forbidden_.data(); }
    // With no front deletion, trimming alone can take from a line's front, and never a ".":
    // the cleaned line's first "." is the bytes' first ".".
    bool front_kept() const noexcept { return front_kept_; }
    // The kinds, one of which the part from the first "." on is; for a line whose bytes are its
    // cleaned text, exactly its bytes from the first "." on. With fold, letters in lower case
    // stand for both cases.
    const std::vector<std::string>& kinds() const noexcept { return kinds_; }
    bool fold() const noexcept { return fold_; }
    // Whether the name tests reject the ASCII name part `name` on its bytes; exclusions aside.
    bool name_fails(std::string_view name) const noexcept {
        if (length_test_ &&
            (at_most_ ? name.size() > length_max_ : name.size() < length_min_ || name.size() > length_max_))
            return true;
        for (const char c : name)
            if (forbidden(static_cast<unsigned char>(c))) return true;
        return fails_shape(name);
    }
    // Whether the ASCII name part `name` breaks the shape: a position unlike its group's first,
    // or two groups alike.
    bool fails_shape(std::string_view name) const noexcept {
        if (shape_groups_.empty()) return false;
        if (name.size() != shape_groups_.size()) return true;
        const auto key = [&](std::size_t i) {
            const auto b = static_cast<unsigned char>(name[i]);
            return fold_ ? detail::fold_ascii(b) : b;
        };
        for (std::size_t i = 0; i < name.size(); ++i)
            if (key(i) != key(shape_firsts_[shape_groups_[i]])) return true;
        for (std::size_t g = 0; g < shape_firsts_.size(); ++g)
            for (std::size_t h = g + 1; h < shape_firsts_.size(); ++h)
                if (key(shape_firsts_[g]) == key(shape_firsts_[h])) return true;
        return false;
    }
    bool has_shape() const noexcept { return !shape_groups_.empty(); }
    // Whether meeting the conditions is keeping the line, for a line they judge whole: one
    // that nothing is deleted from or trimmed at either end, whose name part is ASCII. Then
    // the criteria are only the kinds, the length and the per-character tests.
    bool exact() const noexcept { return exact_; }
    // Whether `suffix` (bytes from the first ".", ASCII) is one of the kinds.
    bool is_kind(std::string_view suffix) const noexcept;

private:
    friend BatchConditions batch_conditions(const FilterSettings& cleaning, const Criteria& criteria);

    bool lacks_required(std::string_view line) const noexcept;
    bool fails_kinds(std::string_view line) const noexcept;
    bool fails_name(std::string_view line) const noexcept;
    bool holds(std::string_view bytes, std::string_view text) const noexcept;

    bool fold_ = false;
    bool any_ = false;
    bool needs_dot_ = false;
    std::string needle_;
    std::vector<std::string> required_;
    std::vector<std::string> kinds_;
    bool name_tests_ = false;
    bool front_kept_ = false;
    bool exact_ = false;
    bool length_test_ = false;
    bool at_most_ = false;  // the window's form, which a line without a "." passes
    std::size_t length_min_ = 0;
    std::size_t length_max_ = 0;
    bool high_forbidden_ = false;
    std::array<bool, 128> forbidden_{};
    std::vector<std::pair<char, char>> ranges_;
    std::vector<std::string> excluded_;
    std::vector<std::uint8_t> shape_groups_, shape_firsts_;
};

}  // namespace tarvolen
