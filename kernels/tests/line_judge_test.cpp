// SPDX-License-Identifier: MIT
// The line judge over spans of whole lines, against the filter applied line by line: lines of
// every length around the word sizes and the 64-byte blocks, every line end, kept whole one
// after the other (which the judge writes as one stretch) or cleaned, or judged on the slow
// road (spaces at an end, GBK bytes, lines longer than a block), cut at every count of lines;
// and one judge given chunk after chunk, as a worker of a run on threads is, keeping what it
// learnt of which road pays while its settings stay and learning it afresh when they change.

#include "kernels/line_judge.hpp"
#include "list/code_page.hpp"
#include "rules/filter_line.hpp"
#include "testing/oracle.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

struct Line {
    std::string text, terminator;
};

struct Settings {
    std::u16string pre, last, include, kind;
    std::size_t limit = 0;
    bool at_most = true;
    NameStyle style = NameStyle::Any;
};

// The oracle's rules for the settings, views into them.
testing::Rules rules_of(const Settings& s) {
    return testing::Rules::of_window({.pre_del = s.pre,
                                      .pre_del_length = s.pre.size(),
                                      .last_del = s.last,
                                      .last_del_length = s.last.size(),
                                      .include_str = s.include,
                                      .domain_kind = s.kind,
                                      .domain_kind_length = s.kind.size(),
                                      .length_limit = s.limit,
                                      .at_most = s.at_most,
                                      .style = s.style});
}

// A name of `length` bytes: letters and digits, now and then a "-", a ".", a space or a GBK character
// (one whose trail byte is A1, one whose trail byte is a letter, the ideographic space A1 A1).
// Most names of a GBK list are mostly GBK characters.
template <typename Random>
std::string name(Random& random, std::size_t length, bool odd, bool gbk) {
    const std::string alphabet = "abcdefgh7qarn0123456789-.";
    const char* const characters[] = {"\xB0\xA1", "\xD6\xD0", "\x81q", "\xA1\xA1", "\xA1\xB0"};
    std::string text;
    while (text.size() < length) {
        if ((odd && random() % 16 == 0) || (gbk && random() % 2 == 0)) {
            text += random() % 3 == 0 ? " " : characters[random() % std::size(characters)];
        } else {
            text += alphabet[random() % alphabet.size()];
        }
    }
    return text;
}

TEST(LineJudge, SpansAgreeWithTheFilterLineByLine) {
    std::mt19937_64 random(41);
    const Settings settings_drawn[] = {
        {u"", u"", u"", u".cn"},
        {u"", u"", u"7qarn", u".com.cn"},
        {u"[", u"]", u"", u".cn", 5, true},
        {u"", u"", u"", u".com", 4, true, NameStyle::LettersOnly},
        {u"", u"", u"", u".cn", 5, false, NameStyle::DigitsOnly},
        {u"", u"", u"", u""},
        {u"", u"", u"", u".abcdefgh"},  // a kind of eight bytes: one whole word
        {u"", u"", u"7q", u""},
        {u"", u"", u"7", u".cn"},
        // Texts longer than a word.
        {u"", u"", u"7qarn-abc0", u".abcdefghi"},
    };
    const char* const terminators[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 1500; ++round) {
        const Settings& s = settings_drawn[random() % std::size(settings_drawn)];
        const std::string kind(s.kind.begin(), s.kind.end());
        const std::string include(s.include.begin(), s.include.end());
        // Most lines of a round end in one terminator, as in a real list; the output's is that
        // one or the other.
        const std::string usual = terminators[random() % 3];
        const std::string output_terminator = random() % 4 == 0 ? terminators[random() % 3] : usual;
        const bool odd = random() % 2 == 0;
        const bool gbk = random() % 3 == 0;
        std::vector<Line> lines;
        std::string span;
        for (int i = 0, n = 1 + static_cast<int>(random() % 300); i < n; ++i) {
            // Names of every length up to past two blocks, the boundaries as often as the rest.
            const std::size_t length =
                random() % 2 == 0 ? testing::boundary_lengths[random() % 12] : static_cast<std::size_t>(random() % 140);
            std::string text = name(random, length, odd, gbk);
            if (random() % 3 != 0 && !include.empty()) text.insert(random() % (text.size() + 1), include);
            if (random() % 8 != 0) text += kind;
            if (s.pre == u"[" && random() % 4 != 0) text = "[" + text + "]";
            if (odd && random() % 10 == 0) {
                const char* const blanks[] = {" ", "\t", "\xA1\xA1", " \t"};
                const std::string blank = blanks[random() % std::size(blanks)];
                text = random() % 3 == 0 ? blank + text : random() % 2 == 0 ? text + blank : blank + text + blank;
            }
            const std::string terminator = random() % 8 == 0 ? terminators[random() % 3] : usual;
            lines.push_back({text, terminator});
            span += text + terminator;
        }
        // The lines as a reader splits them: a CR ending a line followed by an empty line ended
        // in LF reads as one CR LF.
        std::vector<Line> read;
        {
            std::size_t from = 0;
            for (std::size_t i = 0; i < span.size(); ++i) {
                if (span[i] != '\r' && span[i] != '\n') continue;
                const std::size_t end = i;
                if (span[i] == '\r' && i + 1 < span.size() && span[i + 1] == '\n') ++i;
                read.push_back({span.substr(from, end - from), span.substr(end, i + 1 - end)});
                from = i + 1;
            }
        }
        LineSettings settings(s.pre.size(), s.last.size(), s.kind.size());
        settings.set(s.pre, s.last, s.include, s.kind, s.limit, s.at_most, s.style);
        const testing::Rules rules = rules_of(s);
        const std::string expected = testing::plain_output(rules, span, output_terminator);

        // The whole span at once.
        LineJudge judge(settings);
        LineBlock block;
        const Passed all = judge.judge(span, 0, ~std::uint64_t{0}, output_terminator, block);
        ASSERT_EQ(all.lines, read.size()) << "round " << round;
        ASSERT_EQ(all.bytes, span.size()) << "round " << round;
        ASSERT_EQ(testing::output_disagreement(rules, span, block.bytes(), output_terminator), "") << "round " << round;
        std::uint64_t kept = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (expected.compare(i, output_terminator.size(), output_terminator) == 0) {
                ++kept;
                i += output_terminator.size() - 1;
            }
        ASSERT_EQ(block.lines(), kept) << "round " << round;

        // Cut after any count of lines, then the rest by the same judge.
        const std::size_t cut = random() % (read.size() + 1);
        LineJudge cut_judge(settings);
        LineBlock first, rest;
        const Passed head = cut_judge.judge(span, 0, cut, output_terminator, first);
        ASSERT_EQ(head.lines, cut) << "round " << round;
        std::size_t head_bytes = 0;
        for (std::size_t i = 0; i < cut; ++i) head_bytes += read[i].text.size() + read[i].terminator.size();
        ASSERT_EQ(head.bytes, head_bytes) << "round " << round;
        ASSERT_EQ(testing::output_disagreement(rules, std::string_view(span).substr(0, head_bytes), first.bytes(),
                                               output_terminator),
                  "")
            << "round " << round;
        const Passed tail = cut_judge.judge(std::string_view(span).substr(head.bytes), head.bytes, ~std::uint64_t{0},
                                            output_terminator, rest);
        ASSERT_EQ(head.lines + tail.lines, read.size()) << "round " << round;
        ASSERT_EQ(std::string(first.bytes()) + std::string(rest.bytes()), expected) << "round " << round;
    }
}

// Runs of lines the kind rejects between runs it keeps, the shape that has a judge learn to
// start block passes, or to stop trying them; names mostly GBK now and then.
template <typename Random>
std::string runs_of_lines(Random& random, std::size_t lines, const std::string& terminator) {
    std::string span;
    bool kept = false;
    for (std::size_t i = 0; i < lines;) {
        const bool gbk = random() % 3 == 0;
        for (std::size_t n = 1 + random() % (kept ? 20 : 400); n > 0 && i < lines; --n, ++i) {
            std::string text = name(random, 1 + random() % 30, random() % 8 == 0, gbk);
            if (random() % 4 != 0) text.insert(random() % (text.size() + 1), "7qarn");
            span += text + (kept ? ".com.cn" : random() % 2 == 0 ? ".com" : ".net") + terminator;
        }
        kept = !kept;
    }
    return span;
}

// The span's whole lines cut into chunks of about `bytes` bytes each, at line ends.
std::vector<std::string_view> chunks_of(std::string_view span, std::size_t bytes) {
    std::vector<std::string_view> chunks;
    while (!span.empty()) {
        std::size_t end = span.find('\n', std::min(bytes, span.size() - 1));
        end = end == std::string_view::npos ? span.size() : end + 1;
        chunks.push_back(span.substr(0, end));
        span.remove_prefix(end);
    }
    return chunks;
}

TEST(LineJudge, KeepsWhatItLearntUntilTheSettingsChange) {
    std::mt19937_64 random(43);
    const std::string span = runs_of_lines(random, 20000, "\n");
    const std::vector<std::string_view> chunks = chunks_of(span, 4096);
    ASSERT_GT(chunks.size(), 8u);
    const Settings start{u"", u"", u"7qarn", u".com.cn"}, other{u"", u"", u"", u".cn"};
    LineSettings settings(0, 0, start.kind.size());
    settings.set(start.pre, start.last, start.include, start.kind, start.limit, start.at_most, start.style);
    LineJudge judge(settings);
    // The chunks up to one after which the judge holds more than it started with, a few in.
    const auto learnt_nothing = [&judge] { return judge.learnt().lines == 0 && judge.learnt().limit == 1; };
    std::size_t i = 0;
    for (; i < chunks.size() && (i < 4 || learnt_nothing()); ++i) {
        SCOPED_TRACE("chunk " + std::to_string(i));
        const LineJudge::Streak before = judge.learnt();
        judge.use(settings);
        EXPECT_EQ(judge.learnt().lines, before.lines);
        EXPECT_EQ(judge.learnt().limit, before.limit);
        LineBlock block;
        judge.judge(chunks[i], static_cast<std::uint64_t>(chunks[i].data() - span.data()), ~std::uint64_t{0}, "\n",
                    block);
        ASSERT_EQ(testing::output_disagreement(rules_of(start), chunks[i], block.bytes(), "\n"), "");
    }
    // Otherwise the list would not show what the judge keeps, nor that a change forgets it.
    ASSERT_FALSE(learnt_nothing());
    const LineJudge::Streak learnt = judge.learnt();
    judge.use(settings);
    EXPECT_EQ(judge.learnt().lines, learnt.lines);
    EXPECT_EQ(judge.learnt().limit, learnt.limit);
    settings.set(other.pre, other.last, other.include, other.kind, other.limit, other.at_most, other.style);
    judge.use(settings);
    EXPECT_EQ(judge.learnt().lines, 0u);
    EXPECT_EQ(judge.learnt().limit, 1u);
}

// A worker's judge given chunks in turn, by settings that change now and then, in place or to
// other settings and back: each chunk's output is the oracle's by the settings it was given.
TEST(LineJudge, ChunksAfterAChangeOfSettingsAgreeWithTheFilter) {
    std::mt19937_64 random(47);
    const Settings drawn[] = {
        {u"", u"", u"7qarn", u".com.cn"}, {u"", u"", u"", u".cn"}, {u"", u"", u"", u".com", 4, true},
        {u"", u"", u"7q", u""},           {u"", u"", u"", u""},    {u"[", u"]", u"", u".cn", 5, true},
    };
    const auto set = [](LineSettings& settings, const Settings& s) {
        settings.set(s.pre, s.last, s.include, s.kind, s.limit, s.at_most, s.style);
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string terminator = random() % 2 == 0 ? "\n" : "\r\n";
        const std::string span = runs_of_lines(random, 3000 + random() % 3000, terminator);
        const std::vector<std::string_view> chunks = chunks_of(span, 64 + random() % 3000);
        // Two settings alive at once, as the chunks on either side of a turn have; the lengths
        // captured are the first's, as a run's are those at its start.
        Settings held[2] = {drawn[random() % std::size(drawn)], drawn[random() % std::size(drawn)]};
        const std::size_t pre_length = held[0].pre.size(), last_length = held[0].last.size(),
                          kind_length = held[0].kind.size();
        LineSettings a(pre_length, last_length, kind_length), b(pre_length, last_length, kind_length);
        set(a, held[0]);
        set(b, held[1]);
        LineSettings* const objects[2] = {&a, &b};
        LineJudge judge(a);
        judge.set_encoding(Encoding::cp936);
        std::size_t now = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            SCOPED_TRACE("chunk " + std::to_string(i));
            if (random() % 6 == 0) {
                now = 1 - now;
            } else if (random() % 10 == 0) {
                held[now] = drawn[random() % std::size(drawn)];
                set(*objects[now], held[now]);
            }
            judge.use(*objects[now]);
            LineBlock block;
            const Passed passed = judge.judge(chunks[i], static_cast<std::uint64_t>(chunks[i].data() - span.data()),
                                              ~std::uint64_t{0}, terminator, block);
            ASSERT_EQ(passed.bytes, chunks[i].size());
            const Settings& s = held[now];
            const testing::Rules rules = testing::Rules::of_window({.pre_del = s.pre,
                                                                    .pre_del_length = pre_length,
                                                                    .last_del = s.last,
                                                                    .last_del_length = last_length,
                                                                    .include_str = s.include,
                                                                    .domain_kind = s.kind,
                                                                    .domain_kind_length = kind_length,
                                                                    .length_limit = s.limit,
                                                                    .at_most = s.at_most,
                                                                    .style = s.style});
            ASSERT_EQ(testing::output_disagreement(rules, chunks[i], block.bytes(), terminator), "");
        }
    }
}

}  // namespace
}  // namespace tarvolen
