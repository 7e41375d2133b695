// SPDX-License-Identifier: MIT
#pragma once
// The line filter for an ASCII line that lies inside a block of 64 readable bytes whose masks
// a walk over lines has at hand: the first ".", the required text's first byte and the digits
// are bits of masks made once for the block's few lines, and every comparison with a text is
// one load of a word. A list line is mostly shorter than 25 bytes, so most lines a walk meets
// are judged here without a loop over their bytes.
//
// It gives the verdict and the range of basic_filter_line for the lines it decides; it leaves
// undecided the lines that begin or end in a space or a tab (or are empty), which trimming
// would change. It serves settings whose texts are ASCII and whose captured lengths are their
// texts' own, which is what a run's settings are until the window edits them (usable()).

#include "bytes/byte_masks.hpp"
#include "rules/filter_line.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tarvolen {

class BlockFilter {
public:
    BlockFilter() = default;
    explicit BlockFilter(const FilterSettings& settings);

    bool usable() const noexcept { return usable_; }

    // The masks of a block that the filter reads: its "." bytes, the required text's first
    // byte, and the digits and "-" bytes when the name's style is tested. Each is made when a
    // line of the block first needs it. Block is a masks::BasicBlock64 of some level.
    template <typename Block>
    class BasicMasks {
    public:
        // The "." bytes and the required text's first byte at once: most lines need them.
        BasicMasks(const Block& block, const BlockFilter& filter) noexcept
            : block_(block),
              dots_(block.equal('.')),
              firsts_(filter.include_.size != 0 ? block.equal(filter.include_.bytes[0]) : 0) {}
        std::uint64_t dots() const noexcept { return dots_; }
        std::uint64_t firsts() const noexcept { return firsts_; }
        std::uint64_t digits() noexcept {
            if (!have_digits_) {
                digits_ = block_.from('0') & ~block_.from('9' + 1);
                have_digits_ = true;
            }
            return digits_;
        }
        std::uint64_t dashes() noexcept {
            if (!have_dashes_) {
                dashes_ = block_.equal('-');
                have_dashes_ = true;
            }
            return dashes_;
        }

    private:
        const Block& block_;
        std::uint64_t dots_, firsts_, digits_ = 0, dashes_ = 0;
        bool have_digits_ = false, have_dashes_ = false;
    };

    using Masks = BasicMasks<masks::Block64>;

    // `passable`: rejected by the kind's bytes at the line's end, or with no front deletion by
    // the length of the name before the kind, as a pass over the lines that fail the kind
    // would reject it too.
    enum class Verdict : std::uint8_t { kept, rejected, passable, undecided };
    struct Result {
        Verdict verdict;
        std::size_t begin, end;  // the cleaned range in the block, when kept
    };

    // The line [begin, end) of `block` (64 readable bytes; end at most 63), all of whose bytes
    // are below 0x80, judged with the block's masks `m`.
    template <typename Masks>
    [[gnu::always_inline]] Result judge(const char* block, Masks& m, std::size_t begin,
                                        std::size_t end) const noexcept {
        if (begin == end || blank(block[end - 1])) return {Verdict::undecided, begin, end};
        // The line's last eight bytes as one word, its last byte the highest (zeros below a
        // line start within eight bytes of the block's): the end deletion and the kind are
        // compared with it.
        std::uint64_t tail = tail_word(block, end);
        // Without an end deletion the kind's bytes end where the line's do: most lines of most
        // lists are told by that alone.
        if (last_.size == 0 && kind_.size != 0 && (end - begin < kind_.size || !kind_.ends(block, end, tail)))
            return {Verdict::passable, begin, end};
        if (blank(block[begin])) return {Verdict::undecided, begin, end};
        // The deletions: each takes its whole text from its end of the line or nothing.
        if (deletes_) {
            if (pre_.size != 0 && end - begin >= pre_.size &&
                (pre_.size == 1 ? block[begin] == pre_.bytes[0] : pre_.at(block, begin)))
                begin += pre_.size;
            if (last_.size != 0) {
                if (end - begin >= last_.size && last_.ends(block, end, tail)) {
                    end -= last_.size;
                    tail = tail_word(block, end);
                }
                if (kind_.size != 0 && (end - begin < kind_.size || !kind_.ends(block, end, tail)))
                    return {Verdict::passable, begin, end};
            }
        }
        const std::size_t len = end - begin;
        const std::uint64_t dots = m.dots() & masks::bit_range(begin, end);
        const bool has_dot = dots != 0;
        const std::size_t dot = has_dot ? static_cast<std::size_t>(std::countr_zero(dots)) : end;  // in the block
        // The kind: the line ends in it (told above), and its first "." is where the kind
        // begins; a line shorter than the kind has no "." there. With no front deletion the
        // bytes before the kind are the name a pass over the lines that fail the kind counts.
        if (kind_.size != 0 && (len < kind_.size || dot != end - kind_.size))
            return {pre_.size == 0 && fails_length(static_cast<std::int64_t>(end - kind_.size - begin))
                        ? Verdict::passable
                        : Verdict::rejected,
                    begin, end};
        // The length of the name (-1 without a "."), before the required text: a line passes
        // every test or is rejected, and told in this order a line rejected later is one such
        // a pass keeps.
        if (fails_length(has_dot ? static_cast<std::int64_t>(dot - begin) : -1))
            return {kind_.size != 0 && pre_.size == 0 ? Verdict::passable : Verdict::rejected, begin, end};
        // The required text: it starts before the first "." and fits in the line.
        if (include_.size != 0) {
            if (!has_dot || len < include_.size) return {Verdict::rejected, begin, end};
            const std::size_t last_start = end - include_.size;
            const std::size_t stop = dot <= last_start ? dot : last_start + 1;
            bool found = false;
            for (std::uint64_t at = m.firsts() & masks::bit_range(begin, stop); at != 0 && !found; at &= at - 1)
                found = include_.at(block, static_cast<std::size_t>(std::countr_zero(at)));
            if (!found) return {Verdict::rejected, begin, end};
        }
        // The style, on the name: the bytes before the first "." (none without one).
        const std::uint64_t name = has_dot ? masks::bit_range(begin, dot) : 0;
        if (style_ == NameStyle::DigitsOnly && (name == 0 || (~m.digits() & name) != 0))
            return {Verdict::rejected, begin, end};
        if (style_ == NameStyle::LettersOnly && ((m.digits() | m.dashes()) & name) != 0)
            return {Verdict::rejected, begin, end};
        return {Verdict::kept, begin, end};
    }

private:
    bool fails_length(std::int64_t name_length) const noexcept {
        if (limit_ == 0) return false;
        const auto limit = static_cast<std::int64_t>(limit_);
        return at_most_ ? name_length > limit : name_length != limit;
    }

    static constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    // The eight bytes of a block of 64 before `end`, the last of them the word's highest; for
    // an end below 8 the block's first bytes, moved up, zeros below them.
    static std::uint64_t tail_word(const char* block, std::size_t end) noexcept {
        std::uint64_t w;
        std::memcpy(&w, block + (end >= 8 ? end - 8 : 0), 8);
        return end >= 8 ? w : end == 0 ? 0 : w << (8 * (8 - end));
    }
    static bool blank(char c) noexcept {
        // One test of a bit for the two bytes below 64 that trimming takes.
        const auto b = static_cast<unsigned char>(c);
        return b < 64 && ((std::uint64_t{1} << b) & ((std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t'))) != 0;
    }

    // A text's bytes, and for one of up to eight bytes the same as a word with its mask. A line
    // in a block is at most 63 bytes, so a longer text is never compared and only its size is
    // kept; the filter copies as a plain object, for a walk to hold it where its stores to
    // bytes cannot touch it.
    struct Text {
        char bytes[64] = {};
        std::size_t size = 0;
        std::uint64_t word = 0, mask = 0;

        void set(const std::string& text) noexcept {
            size = text.size();
            std::memcpy(bytes, text.data(), size < sizeof bytes ? size : sizeof bytes);
            word = 0;
            mask = 0;
            if (size <= 8) {
                std::memcpy(&word, bytes, size);
                mask = size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
            }
        }
        // Whether the text ends at `end` in a block of 64 bytes (size at most end), whose eight
        // bytes up to there are `tail` as tail_word() gives them.
        bool ends(const char* block, std::size_t end, std::uint64_t tail) const noexcept {
            if (little_endian && size <= 8) return (tail >> (64 - 8 * size)) == word;
            return at(block, end - size);
        }
        // Whether the text stands at `at` in a block of 64 bytes, where at + size is at most 64.
        bool at(const char* block, std::size_t at) const noexcept {
            if (little_endian && size <= 8) {
                // One load of eight bytes within the block, moved down so that `at` is its low byte.
                const std::size_t from = at < 56 ? at : 56;
                std::uint64_t w;
                std::memcpy(&w, block + from, 8);
                return ((w >> (8 * (at - from))) & mask) == word;
            }
            return std::memcmp(block + at, bytes, size) == 0;
        }
    };

    bool usable_ = false;
    bool deletes_ = false;
    Text pre_, last_, include_, kind_;
    std::size_t limit_ = 0;
    bool at_most_ = true;
    NameStyle style_ = NameStyle::Any;
};

}  // namespace tarvolen
