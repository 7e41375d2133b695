// SPDX-License-Identifier: MIT
#pragma once
// Passes over whole lines: pure functions over a span of lines with their terminators, as the
// list reader's whole_lines() gives them, that tell how many of the first lines, and how many
// bytes, may be passed over (or, for the every-test-off filter, taken as they stand) without
// handing each line to the filter. No file, no window, no state.
//
// A span of whole lines begins at a line's start and ends right after a terminator; inside it
// every CR and LF belongs to a terminator: LF, CR LF, or a lone CR (one as the span's last
// byte stands alone). A pass reads nothing outside its span.

#include "filter/byte_masks.hpp"
#include "filter/conditions.hpp"

#include <bit>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvolen {

// What a pass did: the first `lines` whole lines of its span, `bytes` with their terminators.
struct Passed {
    std::uint64_t lines = 0;
    std::size_t bytes = 0;
};

// Where `needle` first starts in `bytes`, or bytes.size() when it does not occur; an empty
// needle starts at 0.
std::size_t find_bytes(std::string_view bytes, std::string_view needle) noexcept;

// The whole lines, at most max_lines, whose terminator ends before byte `stop` of the span:
// with `stop` where the required text's bytes first start, the lines that lack them.
Passed lines_ending_before(std::string_view lines, std::size_t stop, std::uint64_t max_lines) noexcept;

// The first whole lines, at most max_lines, that the conditions' kind and name limit reject
// (conditions.kind() not empty): the lines up to the first one of which fails_kind() does not
// say so.
Passed lines_failing_kind(std::string_view lines, const LineConditions& conditions, std::uint64_t max_lines) noexcept;

// The first whole lines, at most max_lines, that the every-test-off filter writes back as they
// stand: all bytes ASCII, not beginning or ending in a space or a tab, each ended by
// `terminator`, the one the output gives every line.
Passed plain_lines(std::string_view lines, std::string_view terminator, std::uint64_t max_lines) noexcept;

// The lines of a span of whole lines one at a time, each without its terminator, for the
// passes that judge each line on its own. Terminators are found 64 bytes at a time.
class SpanLines {
public:
    explicit SpanLines(std::string_view lines) noexcept : data_(lines.data()), size_(lines.size()) {}

    // The next line, or false at the span's end.
    bool next(std::string_view& line) noexcept {
        if (begin_ >= size_) return false;
        const std::size_t stop = terminator_from(begin_);
        if (stop >= size_) return false;  // no terminator: not a whole line
        line = std::string_view(data_ + begin_, stop - begin_);
        begin_ = stop + (data_[stop] == '\r' && stop + 1 < size_ && data_[stop + 1] == '\n' ? 2 : 1);
        return true;
    }
    // The bytes of the lines handed out, terminators included.
    std::size_t bytes() const noexcept { return begin_; }

private:
    std::size_t terminator_from(std::size_t from) noexcept {
        if (from - chunk_ >= 64) load(from);
        std::uint64_t bits = terminators_ & (~std::uint64_t{0} << (from - chunk_));
        while (bits == 0) {
            if (chunk_ + 64 >= size_) return size_;
            load(chunk_ + 64);
            bits = terminators_;
        }
        return chunk_ + static_cast<std::size_t>(std::countr_zero(bits));
    }
    void load(std::size_t at) noexcept {
        chunk_ = at;
        const std::size_t n = size_ - at < 64 ? size_ - at : 64;
        terminators_ = masks::equal_bits(data_ + at, n, '\r', '\n');
    }

    const char* data_;
    std::size_t size_;
    std::size_t begin_ = 0;
    std::size_t chunk_ = static_cast<std::size_t>(-1) / 2;  // far from any line, so that the first line loads
    std::uint64_t terminators_ = 0;
};

// The first whole lines, at most max_lines, that conditions.rejects() rejects, judged one by
// one: the lines up to the first one it does not reject.
template <typename Conditions>
Passed lines_rejected(std::string_view lines, const Conditions& conditions, std::uint64_t max_lines) noexcept {
    SpanLines walk(lines);
    Passed passed;
    std::string_view line;
    while (passed.lines < max_lines && walk.next(line) && conditions.rejects(line)) {
        ++passed.lines;
        passed.bytes = walk.bytes();
    }
    return passed;
}

}  // namespace tarvolen
