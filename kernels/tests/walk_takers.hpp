// SPDX-License-Identifier: MIT
#pragma once
// A taker for the walks over lines that records what it is handed, and the checks every walk
// owes its callers beyond its verdicts: with room for fewer lines it passes the first ones as
// they were, and a taker that stops it leaves it where it said.

#include "kernels/line_passes.hpp"
#include "testing/oracle.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolen::testing {

struct Taken {
    std::string_view line, terminator;
    bool kept;
};

class Take final : public UndecidedLines {
public:
    Take(std::size_t stop_at, Next how) : stop_at_(stop_at), how_(how) {}
    Next take(std::string_view line, std::string_view terminator, bool kept) override {
        taken.push_back({line, terminator, kept});
        return taken.size() == stop_at_ ? how_ : Next::walk_on;
    }
    std::vector<Taken> taken;

private:
    std::size_t stop_at_;
    Next how_;
};

// What the taker was handed, as the oracle's walk check takes it.
inline std::vector<Handed> handed(const std::vector<Taken>& taken) {
    std::vector<Handed> out;
    for (const Taken& t : taken) out.push_back({t.line, t.kept});
    return out;
}

// The bytes of the first `count` of `lines` in `span`, each with its terminator.
inline std::size_t bytes_of_lines(std::string_view span, const std::vector<std::string>& lines, std::size_t count) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += lines[i].size();
        bytes += span[bytes] == '\r' && bytes + 1 < span.size() && span[bytes + 1] == '\n' ? 2 : 1;
    }
    return bytes;
}

// `walk(max_lines, taker)` walks `span`, which holds `lines`, and handed `all` what it hands on
// with room for every line. With room for `room` lines it passes the first `room` of them; a
// taker that stops it at the `stop_at`-th line handed on (none: 0), after it or before, leaves
// it just after or just before that line.
template <typename Walk>
void expect_room_and_stops_kept(std::string_view span, const std::vector<std::string>& lines,
                                const std::vector<Taken>& all, Walk walk, std::size_t room, std::size_t stop_at,
                                bool after) {
    Take some(0, UndecidedLines::Next::walk_on);
    const Passed part = walk(room, some);
    ASSERT_EQ(part.lines, room);
    const std::size_t bytes = bytes_of_lines(span, lines, room);
    ASSERT_EQ(part.bytes, bytes);
    ASSERT_LE(some.taken.size(), all.size());
    for (std::size_t i = 0; i < some.taken.size(); ++i) ASSERT_EQ(some.taken[i].line.data(), all[i].line.data());
    ASSERT_TRUE(some.taken.size() == all.size() || all[some.taken.size()].line.data() >= span.data() + bytes);

    if (stop_at == 0) return;
    Take stopping(stop_at, after ? UndecidedLines::Next::stop_after : UndecidedLines::Next::stop_before);
    const Passed stopped = walk(lines.size(), stopping);
    ASSERT_EQ(stopping.taken.size(), stop_at);
    const Taken& last = all[stop_at - 1];
    const std::size_t line_at = static_cast<std::size_t>(last.line.data() - span.data());
    ASSERT_EQ(stopped.bytes, after ? line_at + last.line.size() + last.terminator.size() : line_at);
    std::size_t counted = 0;
    for (std::size_t b = 0; b < stopped.bytes; ++counted) {
        b += lines[counted].size();
        b += span[b] == '\r' && b + 1 < span.size() && span[b + 1] == '\n' ? 2 : 1;
    }
    ASSERT_EQ(stopped.lines, counted);
}

}  // namespace tarvolen::testing
