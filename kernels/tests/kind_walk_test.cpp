// SPDX-License-Identifier: MIT
// The walk over whole lines that judges the window's kind, name length and style from masks of
// 64 bytes: against the line filter on each line's decoded text, on random spans whose lines
// fall across the masks' edges, at each kernel level the test runs at (TARVOLEN_KERNELS).

#include "kernels/line_passes.hpp"
#include "kernels/tests/walk_takers.hpp"
#include "list/code_page.hpp"
#include "plan/conditions.hpp"
#include "rules/filter_line.hpp"
#include "testing/oracle.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolen {
namespace {

enum class Verdict { rejected, handed_on, kept };

struct Draw {
    std::mt19937_64 random;
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(random() % n); }
    bool chance(unsigned percent) { return random() % 100 < percent; }
};

const std::string kinds[] = {".com",  ".cn",    ".com.cn",  ".c",      ".",   ".website",
                             ".info", ".co.uk", ".abcdefg", ".net.cn", "com", ".cn.com.example"};
const char* const name_pieces[] = {"a", "b", "q",  "z",  "7",        "0",     "9",    "-", "x",
                                   "m", ".", "ab", "12", "\xB0\xA1", "\xB0m", "\x81", " ", "\t"};

// A name of any length, the word-size boundaries drawn often and now and then one longer than
// two of the masks' 64 bytes, of letters, digits, "-" and now and then a GBK pair, a lead byte
// with an ASCII second byte, a "." or a blank.
std::string name(Draw& g) {
    const std::size_t length = g.chance(35)  ? testing::boundary_lengths[g.below(std::size(testing::boundary_lengths))]
                               : g.chance(4) ? 100 + g.below(80)
                                             : g.below(12);
    const std::size_t alphabet = g.chance(60) ? 11 : std::size(name_pieces);
    const bool digits = g.chance(20);
    std::string text;
    while (text.size() < length)
        text += digits ? std::string(1, static_cast<char>('0' + g.below(10))) : name_pieces[g.below(alphabet)];
    return text;
}

// A line: often a name and the kind, else a name and another kind or none; blanks or GBK
// spaces at either end now and then, an empty line now and then.
std::string line(Draw& g, const std::string& kind) {
    if (g.chance(3)) return "";
    std::string text;
    if (g.chance(6)) text += g.chance(50) ? " " : g.chance(50) ? "\t" : "\xA1\xA1";
    text += name(g);
    text += g.chance(60) ? kind : g.chance(70) ? kinds[g.below(std::size(kinds))] : "";
    if (g.chance(6)) text += g.chance(50) ? " " : g.chance(50) ? "\xA1\xA1" : "\xB0";
    return text;
}

using testing::expect_room_and_stops_kept;
using testing::Take;
using testing::Taken;

// The walk rejects only lines the filter rejects and calls kept only lines the filter keeps as
// they stand; on an ASCII line that neither begins nor ends in a blank it says what the filter
// says, whenever its settings test nothing else. Lines stand anywhere in the span, across the
// edges of its 64-byte masks; room for fewer lines, and a taker that stops the walk, leave it
// where they say.
TEST(KindWalk, TellsEachLineWhatTheFilterTellsIt) {
    Draw g{std::mt19937_64(4242)};
    std::uint64_t verdicts[3] = {};
    int usable = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string kind = kinds[g.below(std::size(kinds))];
        const std::u16string kind16(kind.begin(), kind.end());
        const std::u16string pre = g.chance(15) ? u"ab" : u"", include = g.chance(15) ? u"q" : u"";
        FilterSettings s;
        s.pre_del = pre;
        s.pre_del_length = pre.size();
        s.include_str = include;
        s.domain_kind = kind16;
        s.domain_kind_length = kind16.size();
        if (g.chance(70))
            s.length_limit = g.chance(40) ? testing::boundary_lengths[g.below(std::size(testing::boundary_lengths))]
                                          : 1 + g.below(8);
        s.at_most = g.chance(50);
        s.style = static_cast<NameStyle>(g.below(3));
        const testing::Rules rules = testing::Rules::of_window(s);
        const LineConditions conditions(s);
        const KindWalk walk(conditions);
        const bool should_be_usable = kind[0] == '.' && kind.size() <= 8 && conditions.name_limit() < 64;
        ASSERT_EQ(walk.usable(), should_be_usable) << kind << " " << s.length_limit;
        if (!walk.usable()) continue;
        ++usable;
        // Exact verdicts on plain lines, when the walk's tests are the only ones.
        const bool told = pre.empty() && include.empty();

        std::vector<std::string> lines;
        std::string span;
        for (std::size_t n = 1 + g.below(50); n > 0; --n) {
            lines.push_back(line(g, kind));
            const bool after_cr = span.ends_with('\r');
            span += lines.back();
            const char* const ends[] = {"\n", "\r\n", "\r"};
            span += after_cr && lines.back().empty() ? "\r\n" : ends[g.below(3)];
        }
        {
            SCOPED_TRACE(std::string("kind ") + kind + " length " + std::to_string(s.length_limit) +
                         (s.at_most ? " at most" : " exactly") + " style " + std::to_string(static_cast<int>(s.style)) +
                         (pre.empty() ? "" : " pre ab") + (include.empty() ? "" : " include q"));
            Take all(0, UndecidedLines::Next::walk_on);
            const Passed walked = walk.walk(span, lines.size(), all);
            ASSERT_EQ(walked.lines, lines.size());
            ASSERT_EQ(walked.bytes, span.size());
            std::size_t next = 0, at = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string& text = lines[i];
                const std::size_t stop = at + text.size();
                const std::size_t end =
                    stop + (span[stop] == '\r' && stop + 1 < span.size() && span[stop + 1] == '\n' ? 2 : 1);
                Verdict got = Verdict::rejected;
                if (next < all.taken.size() && all.taken[next].line.data() == span.data() + at) {
                    const Taken& t = all.taken[next++];
                    ASSERT_EQ(t.line.size(), text.size()) << "line " << i;
                    ASSERT_EQ(t.terminator, std::string_view(span).substr(stop, end - stop));
                    got = t.kept ? Verdict::kept : Verdict::handed_on;
                }
                ++verdicts[static_cast<int>(got)];
                if (got == Verdict::rejected) {
                    ASSERT_EQ(testing::passed_over_disagreement(rules, text), "") << "line " << i;
                }
                if (got == Verdict::kept) {
                    ASSERT_EQ(testing::kept_whole_disagreement(rules, text), "") << "line " << i;
                }
                const bool plain = !text.empty() && cp936::is_ascii(text) && text.front() != ' ' &&
                                   text.front() != '\t' && text.back() != ' ' && text.back() != '\t';
                if (told && plain) {
                    ASSERT_EQ(got, testing::plain_verdict(rules, text).kept ? Verdict::kept : Verdict::rejected)
                        << "line " << i << " '" << text << "'";
                }
                at = end;
            }
            ASSERT_EQ(next, all.taken.size());

            // Room for fewer lines, and a taker that stops the walk.
            const std::size_t room = 1 + g.below(lines.size());
            const std::size_t stop_at = all.taken.empty() ? 0 : 1 + g.below(all.taken.size());
            const bool after = stop_at > 0 && g.chance(50);
            expect_room_and_stops_kept(
                span, lines, all.taken,
                [&](std::uint64_t max_lines, UndecidedLines& taker) { return walk.walk(span, max_lines, taker); }, room,
                stop_at, after);
        }
        if (::testing::Test::HasFailure()) return;
    }
    // Meaningful only when each verdict comes often.
    EXPECT_GT(usable, 1000);
    for (const std::uint64_t n : verdicts) EXPECT_GT(n, 2500u);
    std::printf("kind walk verdicts: %llu rejected, %llu handed on, %llu kept\n",
                static_cast<unsigned long long>(verdicts[0]), static_cast<unsigned long long>(verdicts[1]),
                static_cast<unsigned long long>(verdicts[2]));
}

}  // namespace
}  // namespace tarvolen
