// SPDX-License-Identifier: MIT
// The block filter judges an ASCII line from the masks of the 64 bytes around it; here lines of
// every length the block holds, at every place in it and between bytes that would change the
// verdict if they counted, against the reference model and the plain filter.

#include "plan/block_filter.hpp"
#include "rules/tests/make_settings.hpp"
#include "rules/tests/reference_filter.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace tarvolen {
namespace {

using testing::make;

std::u16string widen(std::string_view text) { return {text.begin(), text.end()}; }

// Judges `line` placed at `begin` in a block whose other bytes are `noise`.
BlockFilter::Result judge_in_block(const BlockFilter& filter, std::string_view line, std::size_t begin, char noise,
                                   char (&block)[64]) {
    std::memset(block, noise, sizeof block);
    std::memcpy(block + begin, line.data(), line.size());
    const masks::Block64 bytes(block);
    BlockFilter::Masks masks(bytes, filter);
    return filter.judge(block, masks, begin, begin + line.size());
}

TEST(BlockFilter, TableOfLines) {
    struct Case {
        const char* line;
        std::u16string_view pre, last, include, kind;
        std::size_t limit;
        bool at_most;
        NameStyle style;
        BlockFilter::Verdict verdict;
        const char* cleaned;  // when kept
    };
    using V = BlockFilter::Verdict;
    const Case cases[] = {
        {"a7qarn.com.cn", u"", u"", u"7qarn", u".com.cn", 0, true, NameStyle::Any, V::kept, "a7qarn.com.cn"},
        {"7qarn.com.cn", u"", u"", u"7qarn", u".com.cn", 0, true, NameStyle::Any, V::kept, "7qarn.com.cn"},
        // The required text after the first ".", or running past the line's end.
        {"ab.7qarn.com.cn", u"", u"", u"7qarn", u".com.cn", 0, true, NameStyle::Any, V::rejected, ""},
        {"7qar.com.cn", u"", u"", u"7qarn", u".com.cn", 0, true, NameStyle::Any, V::rejected, ""},
        // The kind at the end, but the first "." before it; a line that is only the kind.
        {"a.b.com.cn", u"", u"", u"", u".com.cn", 0, true, NameStyle::Any, V::rejected, ""},
        {".com.cn", u"", u"", u"", u".com.cn", 0, true, NameStyle::Any, V::kept, ".com.cn"},
        {"com.cn", u"", u"", u"", u".com.cn", 0, true, NameStyle::Any, V::passable, ""},
        {"abc.com", u"", u"", u"", u".com.cn", 0, true, NameStyle::Any, V::passable, ""},
        // Deletions, each whole or not at all, and the kind after the end deletion.
        {"[abc.cn]", u"[", u"]", u"", u".cn", 5, true, NameStyle::Any, V::kept, "abc.cn"},
        {"[abcdef.cn]", u"[", u"]", u"", u".cn", 5, true, NameStyle::Any, V::rejected, ""},
        {"[abc.cn", u"[", u"]", u"", u".cn", 5, true, NameStyle::Any, V::kept, "abc.cn"},
        {"[abc.com]", u"[", u"]", u"", u".cn", 0, true, NameStyle::Any, V::passable, ""},
        {"]", u"[", u"]", u"", u"", 0, true, NameStyle::Any, V::kept, ""},
        {"[]", u"[]", u"[]", u"", u"", 0, true, NameStyle::Any, V::kept, ""},
        // Lengths: a line without a "." has the name length -1.
        {"abcd.com", u"", u"", u"", u".com", 4, true, NameStyle::Any, V::kept, "abcd.com"},
        {"abcde.com", u"", u"", u"", u".com", 4, true, NameStyle::Any, V::passable, ""},
        {"ab.cde.com", u"", u"", u"", u".com", 4, true, NameStyle::Any, V::passable, ""},
        {"a.b.com", u"", u"", u"", u".com", 4, true, NameStyle::Any, V::rejected, ""},
        {"abcde", u"", u"", u"", u"", 4, false, NameStyle::Any, V::rejected, ""},
        {"abcde.com", u"", u"", u"", u".com", 5, false, NameStyle::Any, V::kept, "abcde.com"},
        {"abc.com", u"", u"", u"", u".com", 5, false, NameStyle::Any, V::passable, ""},
        {"abc", u"", u"", u"", u"", 2, true, NameStyle::Any, V::kept, "abc"},
        // Styles on the name part alone.
        {"12345.cn", u"", u"", u"", u".cn", 5, false, NameStyle::DigitsOnly, V::kept, "12345.cn"},
        {"1234a.cn", u"", u"", u"", u".cn", 5, false, NameStyle::DigitsOnly, V::rejected, ""},
        {".cn", u"", u"", u"", u".cn", 0, true, NameStyle::DigitsOnly, V::rejected, ""},
        {"12345", u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly, V::rejected, ""},
        {"ab-c.com", u"", u"", u"", u".com", 0, true, NameStyle::LettersOnly, V::rejected, ""},
        {"abc.c-1", u"", u"", u"", u"", 0, true, NameStyle::LettersOnly, V::kept, "abc.c-1"},
        {"ab1", u"", u"", u"", u"", 0, true, NameStyle::LettersOnly, V::kept, "ab1"},
        // What trimming would change is left to the filter.
        {" abc.com", u"", u"", u"", u".com", 0, true, NameStyle::Any, V::undecided, ""},
        {"abc.com\t", u"", u"", u"", u".com", 0, true, NameStyle::Any, V::undecided, ""},
        {"", u"", u"", u"", u"", 0, true, NameStyle::Any, V::undecided, ""},
    };
    for (const Case& c : cases) {
        const FilterSettings s = make(c.pre, c.last, c.include, c.kind, c.limit, c.at_most, c.style);
        const BlockFilter filter(s);
        ASSERT_TRUE(filter.usable());
        for (const std::size_t begin : {std::size_t{0}, std::size_t{9}, 63 - std::strlen(c.line)}) {
            char block[64];
            const BlockFilter::Result r = judge_in_block(filter, c.line, begin, '.', block);
            EXPECT_EQ(r.verdict, c.verdict) << "'" << c.line << "' at " << begin;
            if (r.verdict == V::kept) {
                EXPECT_EQ(std::string_view(block + r.begin, r.end - r.begin), c.cleaned) << "'" << c.line << "'";
            }
        }
    }
}

TEST(BlockFilter, UsableOnlyForAsciiTextsOfTheirCapturedLengths) {
    EXPECT_TRUE(BlockFilter(make(u"[", u"]", u"7qarn", u".cn", 3, true, NameStyle::Any)).usable());
    EXPECT_FALSE(BlockFilter(make(u"", u"", u"中", u".cn", 0, true, NameStyle::Any)).usable());
    EXPECT_FALSE(BlockFilter(make(u"", u"", u"", u".中国", 0, true, NameStyle::Any)).usable());
    FilterSettings edited = make(u"[", u"]", u"", u".cn", 0, true, NameStyle::Any);
    edited.pre_del_length = 2;
    EXPECT_FALSE(BlockFilter(edited).usable());
    edited = make(u"[", u"]", u"", u".cn", 0, true, NameStyle::Any);
    edited.last_del_length = 0;
    EXPECT_FALSE(BlockFilter(edited).usable());
    edited = make(u"[", u"]", u"", u".cn", 0, true, NameStyle::Any);
    edited.domain_kind_length = 4;
    EXPECT_FALSE(BlockFilter(edited).usable());
    EXPECT_FALSE(BlockFilter().usable());
}

// Random lines of every length from 0 to 63, the word-size boundaries drawn as often as the
// rest, at every place the block leaves them, with texts of every length up to past 64:
// every line the block filter decides gets the reference model's verdict and range, and it
// decides every line but those trimming would change and whose end does not reject them.
TEST(BlockFilter, RandomLinesAgreeWithTheReferenceModel) {
    std::mt19937_64 random(23);
    const std::string alphabet = "ab7qarn09.-[] \t";
    const std::string text_alphabet = "ab7qarn09.-[]";
    const std::u16string texts[] = {u"", u"7qarn", u"7", u"a.", u".com", u".cn", u".com.cn", u"[", u"]", u"-", u"."};
    const char noises[] = {'.', '7', '-', '0', ' ', '\x80', 'a', '['};
    std::u16string drawn[4];
    const auto pick = [&](int which) -> std::u16string_view {
        if (random() % 3 == 0) return u"";
        if (random() % 2 == 0) return texts[random() % std::size(texts)];
        drawn[which] = widen(testing::drawn_text(random, testing::text_length(random), text_alphabet, which == 3));
        return drawn[which];
    };
    std::size_t decided = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::u16string_view pre = pick(0), last = pick(1), include = pick(2), kind = pick(3);
        const FilterSettings s = make(pre, last, include, kind, random() % 4 == 0 ? 0 : random() % 12,
                                      random() % 2 == 0, static_cast<NameStyle>(random() % 3));
        const BlockFilter filter(s);
        ASSERT_TRUE(filter.usable());
        std::size_t length = random() % 2 == 0 ? testing::boundary_lengths[random() % 9] : random() % 64;
        if (length > 63) length = 63;
        std::string line;
        for (std::size_t k = 0; k < length; ++k) line += alphabet[random() % alphabet.size()];
        // Now and then a line made of the texts, so that long texts match too.
        if (random() % 3 == 0) {
            std::string made;
            for (const std::u16string_view part : {pre, include, kind, last})
                if (random() % 4 != 0) made += std::string(part.begin(), part.end());
            line = made.substr(0, 63);
            // And half of those one byte off, so that a text misses by its last byte or any other.
            if (random() % 2 == 0 && !line.empty())
                line[random() % line.size()] = text_alphabet[random() % text_alphabet.size()];
        }
        const std::size_t begin = random() % (64 - line.size());
        char block[64];
        const BlockFilter::Result got =
            judge_in_block(filter, line, begin, noises[random() % std::size(noises)], block);
        const bool trimmed =
            line.empty() || line.front() == ' ' || line.front() == '\t' || line.back() == ' ' || line.back() == '\t';
        // Only a line trimming would change is left undecided, unless its end rejects it.
        if (!trimmed) {
            ASSERT_NE(got.verdict, BlockFilter::Verdict::undecided) << "'" << line << "'";
        }
        if (got.verdict == BlockFilter::Verdict::undecided) continue;
        ++decided;
        const reference::Result expected = reference::filter_line(widen(line), s);
        if (trimmed) {
            ASSERT_EQ(got.verdict, BlockFilter::Verdict::passable) << "'" << line << "'";
            ASSERT_FALSE(expected.accepted) << "'" << line << "'";
            continue;
        }
        const AsciiFilterResult plain = basic_filter_line(std::string_view(line), s);
        ASSERT_EQ(got.verdict == BlockFilter::Verdict::kept, expected.accepted) << "'" << line << "'";
        if (got.verdict == BlockFilter::Verdict::passable) {
            // Rejected by the kind's bytes at the cleaned line's end, or with no front deletion
            // by the length of the bytes before the kind, as a pass over lines would.
            ASSERT_FALSE(kind.empty()) << "'" << line << "'";
            const std::size_t n = plain.cleaned.size();
            const bool ends_in_kind = n >= kind.size() && widen(plain.cleaned.substr(n - kind.size())) == kind;
            if (ends_in_kind) {
                ASSERT_TRUE(pre.empty() && s.length_limit != 0) << "'" << line << "'";
                const std::size_t name = n - kind.size();
                ASSERT_TRUE(s.at_most ? name > s.length_limit : name != s.length_limit) << "'" << line << "'";
            }
        }
        if (!expected.accepted) continue;
        ASSERT_EQ(widen(std::string_view(block + got.begin, got.end - got.begin)), expected.cleaned)
            << "'" << line << "'";
        ASSERT_EQ(got.begin - begin, static_cast<std::size_t>(plain.cleaned.data() - line.data()))
            << "'" << line << "'";
    }
    EXPECT_GT(decided, 100000u);
}

}  // namespace
}  // namespace tarvolen
