// SPDX-License-Identifier: MIT
#include "kernels/cp936_filter.hpp"

#include "list/code_page.hpp"
#include "testing/guarded_page.hpp"
#include "testing/oracle.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

// Whether trimming takes the first or the last character of the decoded line.
bool trimmed_at_an_end(std::string_view line) {
    std::u16string text;
    cp936::decode(line, text);
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u3000'; };
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

// Checks the byte form against the decoded line; true when it judged the line.
bool agrees(std::string_view line, const FilterSettings& s, const std::string& round) {
    const std::optional<AsciiFilterResult> r = cp936::filter_bytes(line, cp936::ByteSettings(s));
    const testing::Rules rules = testing::Rules::of_window(s);
    const testing::Verdict e = testing::plain_verdict(rules, line);
    const bool trimmed = trimmed_at_an_end(line);
    const std::string trace = testing::escaped(line) + " under " + testing::describe(rules) + ", " + round;
    const bool judgeable = !line.empty() && line.size() < 64 && !trimmed && s.pre_del_length == s.pre_del.size() &&
                           s.last_del_length == s.last_del.size() && s.domain_kind_length == s.domain_kind.size();
    EXPECT_EQ(r.has_value(), judgeable) << trace;
    const cp936::ByteSettings bytes(s);
    if (bytes.lean() && !line.empty() && line.size() < 64) {
        // The lean verdict, from the bits a walk over the lines has, agrees where it is given,
        // and is withheld only for a blank or an A1 A1 at an end.
        std::uint64_t dots = 0, firsts = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '.') dots |= std::uint64_t{1} << i;
            if (!s.include_str.empty() && line[i] == static_cast<char>(s.include_str[0]))
                firsts |= std::uint64_t{1} << i;
        }
        const std::optional<bool> lean = cp936::lean_verdict(line, dots, firsts, bytes);
        const auto a1 = [&](std::size_t i) { return line[i] == '\xA1' && line[i + 1] == '\xA1'; };
        const bool ends_looked_at = trimmed || (line.size() >= 2 && (a1(0) || a1(line.size() - 2)));
        EXPECT_EQ(lean.has_value(), !ends_looked_at) << "lean, " << trace;
        if (lean) {
            EXPECT_EQ(*lean, e.kept) << "lean, " << trace;
            EXPECT_EQ(e.begin, 0u) << "lean, " << trace;
            EXPECT_EQ(e.size, line.size()) << "lean, " << trace;
        }
    }
    if (!r) return false;
    // The cleaned range is told even for a line that fails.
    const auto begin = static_cast<std::size_t>(r->cleaned.data() - line.data());
    EXPECT_EQ(testing::describe(testing::Verdict{r->accepted, begin, r->cleaned.size()}), testing::describe(e))
        << trace;
    return true;
}

std::u16string widened(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Settings whose texts are ASCII, and the pieces lines are made of: the texts themselves, parts
// of them, pairs whose trail bytes are letters or digits-like bytes of the texts, lone lead
// bytes before a ".", a digit or the end, the ideographic space and its halves, bytes no trail
// is, blanks.
struct Round {
    std::string pre_del, last_del, include, kind;
    FilterSettings settings;
    std::vector<std::string> pieces;
};

template <typename Random>
std::string ascii_text(Random& random, std::size_t length, bool kind) {
    static const std::string alphabet = "abcmn7qr0-.@~ ";
    return testing::drawn_text(random, length, alphabet, kind);
}

template <typename Random>
std::size_t short_or_any(Random& random) {
    return random() % 3 == 0 ? testing::text_length(random) : 1 + random() % 7;
}

template <typename Random>
void draw(Random& random, Round& round, std::u16string (&texts)[4]) {
    const auto maybe = [&](bool kind) {
        return random() % 3 == 0 ? std::string() : ascii_text(random, short_or_any(random), kind);
    };
    round.pre_del = random() % 3 == 0 ? maybe(false) : "";
    round.last_del = random() % 3 == 0 ? maybe(false) : "";
    round.include = maybe(false);
    round.kind = maybe(true);
    texts[0] = widened(round.pre_del);
    texts[1] = widened(round.last_del);
    texts[2] = widened(round.include);
    texts[3] = widened(round.kind);
    FilterSettings& s = round.settings;
    s = FilterSettings{.pre_del = texts[0],
                       .pre_del_length = texts[0].size(),
                       .last_del = texts[1],
                       .last_del_length = texts[1].size(),
                       .include_str = texts[2],
                       .domain_kind = texts[3],
                       .domain_kind_length = texts[3].size(),
                       .length_limit = random() % 2 == 0 ? 0 : random() % 12,
                       .at_most = random() % 2 == 0,
                       .style = random() % 2 == 0 ? NameStyle::Any : static_cast<NameStyle>(random() % 3)};
    // Now and then a captured length that differs from its text, as after an edit mid-run.
    if (random() % 16 == 0) s.domain_kind_length += 1;
    if (random() % 16 == 0) s.pre_del_length = random() % 4;
    round.pieces = {"a",
                    "m",
                    "7",
                    "0",
                    ".",
                    "-",
                    " ",
                    "\t",
                    "\xD6\xD0",
                    "\xCE\xC4",
                    "\xB0m",
                    "\xB0@",
                    "\x81\x7E",
                    "\x81",
                    "\xFE",
                    "\xA1\xA1",
                    "\xA1",
                    "\x80",
                    "\xFF",
                    "\x7F",
                    "\xB0.",
                    "\xB0"
                    "7",
                    "\x81\x81",
                    "\xB0\xA1",
                    ".cn",
                    ".com",
                    "\xD6\xD0\xB0"};
    for (const std::string* text : {&round.pre_del, &round.last_del, &round.include, &round.kind})
        if (!text->empty()) {
            round.pieces.push_back(*text);
            round.pieces.push_back(*text);
            round.pieces.push_back(text->substr(0, 1 + random() % text->size()));
        }
}

template <typename Random>
std::size_t line_length(Random& random) {
    // Every length up to 65, the word-size boundaries as often as the rest.
    return random() % 2 == 0 ? testing::boundary_lengths[random() % std::size(testing::boundary_lengths)]
                             : random() % 66;
}

template <typename Random>
std::string draw_line(Random& random, const Round& round, std::size_t size) {
    std::string line;
    // Half the lines are made to pass more often: the pre-deletion first, the kind and the
    // last deletion at the end.
    const bool shaped = random() % 2 == 0;
    if (shaped) line += round.pre_del;
    std::string tail = shaped ? round.kind + round.last_del : "";
    while (line.size() + tail.size() < size) line += round.pieces[random() % round.pieces.size()];
    if (shaped && random() % 2 == 0) line.insert(random() % (line.size() + 1), round.include);
    line += tail;
    if (random() % 4 != 0 && line.size() > size) line.resize(size);
    return line;
}

TEST(Cp936Filter, AgreesWithTheDecodedLine) {
    std::mt19937 random(12);
    std::size_t judged = 0, accepted = 0, lines = 0, lean = 0;
    std::vector<std::size_t> judged_at(64, 0);
    for (int r = 0; r < 4000; ++r) {
        Round round;
        std::u16string texts[4];
        draw(random, round, texts);
        for (int i = 0; i < 60; ++i) {
            const std::string line = draw_line(random, round, line_length(random));
            const std::string trace = "round " + std::to_string(r);
            ++lines;
            if (agrees(line, round.settings, trace)) {
                ++judged;
                if (cp936::ByteSettings(round.settings).lean()) ++lean;
                ++judged_at[line.size()];
                if (cp936::filter_bytes(line, cp936::ByteSettings(round.settings))->accepted) ++accepted;
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    // The byte form judged most lines, some of them accepted, at every length it takes, in
    // both its forms.
    EXPECT_GT(judged, lines / 2);
    EXPECT_GT(accepted, judged / 20);
    EXPECT_GT(lean, judged / 10);
    EXPECT_LT(lean, judged - judged / 10);
    for (std::size_t n = 1; n < 64; ++n) EXPECT_GT(judged_at[n], 0u) << n;
}

TEST(Cp936Filter, RulesOnCharactersNotBytes) {
    const FilterSettings base{};
    const struct {
        const char* name;
        std::string_view line;
        std::u16string include, kind;
        std::size_t limit;
        bool at_most;
        NameStyle style;
        bool accepted;
    } rows[] = {
        // A pair counts as one character of the name.
        {"two pairs are a name of 2", "\xD6\xD0\xCE\xC4.cn", u"", u".cn", 2, false, NameStyle::Any, true},
        {"not of 4", "\xD6\xD0\xCE\xC4.cn", u"", u".cn", 4, false, NameStyle::Any, false},
        {"a lone lead is one character", "\x81.cn", u"", u".cn", 1, false, NameStyle::Any, true},
        // A trail byte that is a letter is part of its pair, not a letter of the line.
        {"trail m is no m", "\xB0mn.cn", u"mn", u".cn", 0, true, NameStyle::Any, false},
        {"but the m after it is", "\xB0mmn.cn", u"mn", u".cn", 0, true, NameStyle::Any, true},
        {"a kind whose first byte is a trail", "a\xB0.cn", u"", u"0.cn", 0, true, NameStyle::Any, false},
        {"the kind's dot must be the first", "a.b.cn", u"", u".cn", 0, true, NameStyle::Any, false},
        // Pairs are neither digits nor hyphens nor dots.
        {"digits only with a pair", "12\xD6\xD0.cn", u"", u".cn", 0, true, NameStyle::DigitsOnly, false},
        {"digits only", "12.cn", u"", u".cn", 0, true, NameStyle::DigitsOnly, true},
        {"letters only with a pair", "a\xD6\xD0.cn", u"", u".cn", 0, true, NameStyle::LettersOnly, true},
        {"letters only with a pair and a digit",
         "\xD6\xD0"
         "1.cn",
         u"", u".cn", 0, true, NameStyle::LettersOnly, false},
        {"the required text before the first dot",
         "\xD6\xD0"
         "7qarn.cn",
         u"7qarn", u".cn", 0, true, NameStyle::Any, true},
        {"not after it", "\xD6\xD0.7qarn.cn", u"7qarn", u"", 0, true, NameStyle::Any, false},
        {"nor into what the end deletion takes",
         "\xD6\xD0"
         "a.cn]",
         u"a.cn]", u"", 0, true, NameStyle::Any, false},
        {"which leaves the text there",
         "\xD6\xD0"
         "a.cn]]",
         u"a.cn]", u"", 0, true, NameStyle::Any, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FilterSettings s = base;
        s.last_del = u"]";
        s.last_del_length = 1;
        s.include_str = row.include;
        s.domain_kind = row.kind;
        s.domain_kind_length = row.kind.size();
        s.length_limit = row.limit;
        s.at_most = row.at_most;
        s.style = row.style;
        const std::optional<AsciiFilterResult> r = cp936::filter_bytes(row.line, cp936::ByteSettings(s));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->accepted, row.accepted);
        EXPECT_EQ(r->accepted, testing::plain_verdict(testing::Rules::of_window(s), row.line).kept);
    }
}

// Only a line that trimming leaves whole at both ends is judged on its bytes; the ideographic
// space is a pair A1 A1, and an A1 A1 that straddles two characters is none.
TEST(Cp936Filter, LeavesLinesThatTrimmingCutsToTheOtherForms) {
    FilterSettings s;
    s.domain_kind = u".cn";
    s.domain_kind_length = 3;
    const struct {
        const char* name;
        std::string_view line;
        bool judged;
    } rows[] = {
        {"a space first", " a.cn", false},
        {"a tab last", "a.cn\t", false},
        {"an ideographic space first",
         "\xA1\xA1"
         "a.cn",
         false},
        {"an ideographic space last", "a.cn\xA1\xA1", false},
        {"A1 A1 after a lead, ending a pair and a lone A1", "a.cn\xB0\xA1\xA1", true},
        {"A1 A1 after a pair", "a.cn\xB0\xB0\xA1\xA1", false},
        {"a lone A1 last", "a.cn\xA1", true},
        {"A1 before ASCII",
         "\xA1"
         "a.cn",
         true},
        {"blanks inside", "a \xA1\xA1\tb.cn", true},
        {"one blank", " ", false},
        {"one byte", "a", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cp936::filter_bytes(row.line, cp936::ByteSettings(s)).has_value(), row.judged);
        agrees(row.line, s, row.name);
    }
}

// Settings whose texts are not all ASCII, or whose captured lengths are not their texts',
// leave every line to the other forms.
TEST(Cp936Filter, TakesOnlySettingsThatBytesTell) {
    const auto settings = [](std::u16string_view pre_del, std::size_t pre_del_length, std::u16string_view last_del,
                             std::size_t last_del_length, std::u16string_view include, std::u16string_view kind,
                             std::size_t kind_length) {
        return FilterSettings{.pre_del = pre_del,
                              .pre_del_length = pre_del_length,
                              .last_del = last_del,
                              .last_del_length = last_del_length,
                              .include_str = include,
                              .domain_kind = kind,
                              .domain_kind_length = kind_length};
    };
    const struct {
        const char* name;
        FilterSettings settings;
        bool usable;
    } rows[] = {
        {"ASCII texts", settings(u"[", 1, u"]", 1, u"ab", u".cn", 3), true},
        {"no texts", settings(u"", 0, u"", 0, u"", u"", 0), true},
        {"a Chinese front deletion", settings(u"\u4E2D", 1, u"", 0, u"", u".cn", 3), false},
        {"a Chinese end deletion", settings(u"", 0, u"\u4E2D", 1, u"", u".cn", 3), false},
        {"a Chinese required text", settings(u"", 0, u"", 0, u"\u4E2D", u".cn", 3), false},
        {"a Chinese kind", settings(u"", 0, u"", 0, u"", u".\u4E2D", 2), false},
        {"a front deletion edited", settings(u"[[", 1, u"", 0, u"", u".cn", 3), false},
        {"an end deletion edited", settings(u"", 0, u"]", 2, u"", u".cn", 3), false},
        {"a kind edited", settings(u"", 0, u"", 0, u"", u".cn", 4), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const cp936::ByteSettings bytes(row.settings);
        EXPECT_EQ(bytes.usable(), row.usable);
        EXPECT_EQ(cp936::filter_bytes("[\xD6\xD0"
                                      "ab.cn]",
                                      bytes)
                      .has_value(),
                  row.usable);
    }
}

// Loads from the line's start may reach past it: a line right before an unreadable page is
// judged as the same line elsewhere.
TEST(WideLoads, Cp936FilterSeesOnlyTheLine) {
    testing::GuardedPage page;
    FilterSettings s;
    s.include_str = u"7q";
    s.domain_kind = u".cn";
    s.domain_kind_length = 3;
    s.style = NameStyle::LettersOnly;
    for (std::size_t size = 1; size < 64; ++size)
        for (const std::size_t gap : {0, 1, 2, 7, 31, 32, 33}) {
            std::string line;
            for (std::size_t i = 0; line.size() + 3 < size; ++i) line += i % 4 == 3 ? "7q" : "\xB0";
            line.resize(size > 3 ? size - 3 : 0);
            line += std::string(".cn").substr(0, size - line.size());
            const std::string trace = std::to_string(size) + " bytes, " + std::to_string(gap) + " after";
            for (const char noise : {'\xA1', '.', '7'}) {
                const std::string_view placed = page.place(line, gap, noise);
                agrees(placed, s, trace);
                const std::optional<AsciiFilterResult> here = cp936::filter_bytes(placed, cp936::ByteSettings(s));
                const std::optional<AsciiFilterResult> there = cp936::filter_bytes(line, cp936::ByteSettings(s));
                ASSERT_EQ(here.has_value(), there.has_value()) << trace;
                if (here) {
                    EXPECT_EQ(here->accepted, there->accepted) << trace;
                }
            }
        }
}

}  // namespace
}  // namespace tarvolen
