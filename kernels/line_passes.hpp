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

#include "plan/conditions.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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

// Takes each line a walk over whole lines cannot reject from the masks of its bytes.
class UndecidedLines {
public:
    enum class Next { walk_on, stop_before, stop_after };
    virtual ~UndecidedLines() = default;
    // The line, without its terminator, and the terminator; stop_before leaves the line out
    // of the walk, stop_after ends the walk with it. `kept`: the masks found that the line is
    // kept as it stands (the conditions are exact(), and the line is one they judge whole).
    virtual Next take(std::string_view line, std::string_view terminator, bool kept) = 0;
};

// Walks the first whole lines, at most max_lines, deciding most of them from masks of 64 bytes
// at a time: the lines the batch command's conditions reject are passed over, every other line
// goes to `undecided` in its turn. Returns the lines walked.
Passed walk_lines(std::string_view lines, const BatchConditions& conditions, std::uint64_t max_lines,
                  UndecidedLines& undecided);

// The window's tests a walk over whole lines judges from the masks of 64 bytes at a time, read
// once from the conditions: the kind (one of one to eight bytes that begins with "."), the
// name's length limit and its style. Not usable() for other conditions.
class KindWalk {
public:
    KindWalk() noexcept;
    explicit KindWalk(const LineConditions& conditions);
    KindWalk(KindWalk&&) noexcept;
    KindWalk& operator=(KindWalk&&) noexcept;
    ~KindWalk();

    bool usable() const noexcept { return tests_ != nullptr; }

    // Walks the first whole lines, at most max_lines: the lines the tests reject are passed
    // over, every other line goes to `undecided` in its turn, `kept` when the masks found it
    // kept as it stands (see LineConditions::exact()). Returns the lines walked.
    Passed walk(std::string_view lines, std::uint64_t max_lines, UndecidedLines& undecided) const;

    struct Tests;

private:
    std::unique_ptr<const Tests> tests_;
};

// The first whole lines, at most max_lines, that the batch command's conditions reject: the
// walk, stopped at the first line that conditions.rejects() does not reject either.
Passed lines_rejected(std::string_view lines, const BatchConditions& conditions, std::uint64_t max_lines) noexcept;

// Where the required text's bytes next stand in a stretch of whole lines that begins `at`
// bytes into the list. Kept from one search to the next as offsets into the list, so that
// the short stretches between turns do not search the same bytes again and again.
class NeedleSearch {
public:
    // The index in `lines` where `needle` first starts, or lines.size() for nowhere.
    std::size_t find(std::string_view lines, std::uint64_t at, std::string_view needle);

private:
    // Nothing of needle_ starts in [from_, hit_), and it starts at hit_ when found_.
    std::string needle_;
    std::uint64_t from_ = 0, hit_ = 0;
    bool found_ = false;
};

}  // namespace tarvolen
