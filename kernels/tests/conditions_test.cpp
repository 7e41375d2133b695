// SPDX-License-Identifier: MIT
// The conditions on bytes that the fast roads rest on, against the filter itself on CP936 bytes:
// whatever the quick rejection or a pass over whole lines passes over, the decoded filter
// rejects too, and what the every-test-off pass takes it writes back as it stands.

#include "plan/conditions.hpp"
#include "kernels/line_passes.hpp"
#include "list/code_page.hpp"
#include "rules/filter_line.hpp"
#include "testing/oracle.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolen {
namespace {

struct Verdict {
    bool accepted;
    bool whole;  // the cleaned line is the line itself
};

Verdict judge(std::string_view line, const FilterSettings& settings) {
    const testing::Verdict v = testing::plain_verdict(testing::Rules::of_window(settings), line);
    return {v.kept, v.kept_whole(line)};
}

// Lines of CP936 bytes: ASCII pieces, two-byte characters whose second byte is ASCII, the
// ideographic space, lone lead bytes, spaces and tabs at either end; some built around the
// drawn texts so that they meet the conditions.
std::string random_line(std::mt19937_64& random, const std::string& around) {
    static const char* const pieces[] = {"a",  "7",        "-",        ".",     "com",      ".cn",  "q",    " ",
                                         "\t", "\xA1\xA1", "\xB0\x61", "\x81m", "\xD6\xD0", "\x81", "\xFF", "e"};
    std::string line;
    for (std::size_t n = random() % 12; n > 0; --n) line += pieces[random() % std::size(pieces)];
    if (!around.empty() && random() % 2 == 0) line += around;
    if (random() % 6 == 0) line += pieces[random() % std::size(pieces)];
    if (random() % 8 == 0) line.insert(0, pieces[random() % std::size(pieces)]);
    return line;
}

TEST(Conditions, PassOverOnlyWhatTheFilterRejects) {
    std::mt19937_64 random(20261223);
    const std::string alphabet = "a7q.-mcon";
    std::uint64_t rejected = 0, passed = 0, taken = 0;
    for (int round = 0; round < 4000; ++round) {
        const auto text = [&](bool kind) {
            if (random() % 3 == 0) return std::string();
            return testing::drawn_text(random, random() % 2 == 0 ? 1 + random() % 6 : testing::text_length(random),
                                       alphabet, kind);
        };
        // Every fifth round every test off, for the pass that takes lines as they stand.
        const bool all_off = round % 5 == 0;
        const std::string pre = !all_off && random() % 3 == 0 ? text(false) : "",
                          last = !all_off && random() % 4 == 0 ? text(false) : "", include = all_off ? "" : text(false),
                          kind = all_off ? "" : text(true);
        const std::u16string pre16(pre.begin(), pre.end()), last16(last.begin(), last.end()),
            include16(include.begin(), include.end()), kind16(kind.begin(), kind.end());
        const FilterSettings settings{.pre_del = pre16,
                                      .pre_del_length = pre16.size(),
                                      .last_del = last16,
                                      .last_del_length = last16.size(),
                                      .include_str = include16,
                                      .domain_kind = kind16,
                                      .domain_kind_length = kind16.size(),
                                      .length_limit = !all_off && random() % 3 == 0 ? random() % 8 : 0,
                                      .at_most = random() % 2 == 0,
                                      .style = all_off ? NameStyle::Any : static_cast<NameStyle>(random() % 3)};
        const LineConditions conditions(settings);
        const std::string around = pre + (random() % 2 == 0 ? "ab" : "1") + include + kind + last;

        // A span of whole lines, each ended by the same terminator or by any.
        const char* const terminators[] = {"\n", "\r\n", "\r"};
        const std::string main = terminators[random() % 3];
        std::string lines;
        std::vector<std::string> each;
        std::vector<Verdict> verdicts;
        for (std::size_t n = 1 + random() % 40; n > 0; --n) {
            each.push_back(random_line(random, around));
            verdicts.push_back(judge(each.back(), settings));
            const bool rejects = conditions.rejects(each.back());
            ASSERT_FALSE(rejects && verdicts.back().accepted)
                << "the quick rejection rejects '" << each.back() << "', which the filter keeps";
            rejected += rejects ? 1 : 0;
            std::string_view terminator = random() % 10 == 0 ? terminators[random() % 3] : main.c_str();
            // An empty line after a lone CR must not make a CRLF of it.
            if (each.back().empty() && !lines.empty() && lines.back() == '\r' && terminator[0] == '\n')
                terminator = "\r";
            lines += each.back();
            lines += terminator;
        }
        // A line's own terminator, as it stands in the span.
        std::vector<std::size_t> ends;
        for (std::size_t at = 0, i = 0; i < each.size(); ++i) {
            at += each[i].size();
            at += lines.compare(at, 2, "\r\n") == 0 ? 2 : 1;
            ends.push_back(at);
        }
        // Each pass from every line's start: the lines it passes over, counted from line `first`.
        for (std::size_t first = 0; first < each.size(); ++first) {
            const std::size_t from = first == 0 ? 0 : ends[first - 1];
            const std::string_view span = std::string_view(lines).substr(from);
            const auto check = [&](const Passed& pass, const char* what, bool take) {
                ASSERT_LE(first + pass.lines, each.size()) << what;
                ASSERT_EQ(pass.bytes, pass.lines == 0 ? 0 : ends[first + pass.lines - 1] - from) << what;
                for (std::size_t i = first; i < first + pass.lines; ++i) {
                    if (take) {
                        ASSERT_TRUE(verdicts[i].whole) << what << ": '" << each[i] << "' is not written as it stands";
                        ASSERT_EQ(lines.substr(ends[i] - main.size(), main.size()), main) << what;
                    } else {
                        ASSERT_FALSE(verdicts[i].accepted) << what << ": '" << each[i] << "' is kept by the filter";
                    }
                }
            };
            const std::uint64_t room = random() % 3 == 0 ? 1 + random() % 5 : ~std::uint64_t{0};
            if (!conditions.required().empty()) {
                const Passed pass = lines_ending_before(span, find_bytes(span, conditions.required()), room);
                check(pass, "without the required text", false);
                passed += pass.lines;
            }
            if (!conditions.kind().empty()) {
                const Passed pass = lines_failing_kind(span, conditions, room);
                check(pass, "failing the kind", false);
                passed += pass.lines;
            }
            if (conditions.copies_all()) {
                const Passed pass = plain_lines(span, main, room);
                check(pass, "as they stand", true);
                taken += pass.lines;
            }
            if (::testing::Test::HasFatalFailure()) return;
        }
        EXPECT_EQ(conditions.required().empty(), include.empty()) << "an ASCII required text is a condition";
        EXPECT_EQ(conditions.kind().empty(), kind.empty() || !last.empty())
            << "an ASCII kind without an end deletion is a condition";
    }
    // The conditions did pass over lines, and not only a few.
    EXPECT_GT(rejected, 10000u);
    EXPECT_GT(passed, 10000u);
    EXPECT_GT(taken, 1000u);
}

// What the conditions say nothing of: a kind or a required text outside ASCII, a kind whose
// captured length is not its own (the box changed during a run), a kind with an end deletion,
// and a name limit with a front deletion.
TEST(Conditions, NoneWhereTheBytesSayNothing) {
    FilterSettings s;
    s.include_str = u"中";
    s.domain_kind = u".中国";
    s.domain_kind_length = 3;
    EXPECT_TRUE(LineConditions(s).required().empty());
    EXPECT_TRUE(LineConditions(s).kind().empty());

    s.include_str = u"ab";
    s.domain_kind = u".com";
    s.domain_kind_length = 7;
    EXPECT_EQ(LineConditions(s).required(), "ab");
    EXPECT_TRUE(LineConditions(s).kind().empty());

    s.domain_kind_length = 4;
    s.last_del = u"/";
    s.last_del_length = 1;
    EXPECT_TRUE(LineConditions(s).kind().empty());

    s.last_del_length = 0;
    s.length_limit = 5;
    EXPECT_EQ(LineConditions(s).kind(), ".com");
    EXPECT_EQ(LineConditions(s).name_limit(), 5u);
    s.pre_del = u"x";
    s.pre_del_length = 1;
    EXPECT_EQ(LineConditions(s).name_limit(), 0u);
    EXPECT_FALSE(LineConditions(s).copies_all());
    EXPECT_TRUE(LineConditions(FilterSettings{}).copies_all());
}

// The quick rejection on lines spelled out: a kind of every length up to past 64, the eight
// bytes of a word among them, with lines that end in it, that end in a part of it, that end
// in what trimming takes away, and that are too short for it.
TEST(Conditions, KindOfEveryLength) {
    for (std::size_t k = 1; k <= testing::longest_text; ++k) {
        std::string kind = ".";
        while (kind.size() < k) kind += "websiteabcdefghij"[kind.size() % 17];
        const std::u16string kind16(kind.begin(), kind.end());
        FilterSettings s;
        s.domain_kind = kind16;
        s.domain_kind_length = k;
        const LineConditions conditions(s);
        SCOPED_TRACE("kind of " + std::to_string(k) + " bytes");
        EXPECT_FALSE(conditions.rejects("abc" + kind));
        EXPECT_FALSE(conditions.rejects(kind));
        EXPECT_FALSE(conditions.rejects("abc" + kind + " "));
        EXPECT_FALSE(conditions.rejects("abc" + kind + "\xA1\xA1"));
        EXPECT_FALSE(conditions.rejects(""));
        EXPECT_TRUE(conditions.rejects("abc" + kind + "x"));
        EXPECT_TRUE(conditions.rejects(kind.substr(0, k - 1) + "#"));
        if (k > 1) {
            EXPECT_TRUE(conditions.rejects(kind.substr(1)));
            EXPECT_TRUE(conditions.rejects("abcdefghijkl" + kind.substr(0, k - 1) + "#"));
        }
    }
}

}  // namespace
}  // namespace tarvolen
