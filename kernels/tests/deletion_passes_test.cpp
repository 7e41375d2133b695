// SPDX-License-Identifier: MIT
// The conditions of settings with an end deletion and the pass over the lines they reject,
// against the filter applied to each decoded line: the deletions, the kind and the length limit
// drawn at every length around the word sizes, lines in and out of brackets of every length up
// to past two blocks of 64 bytes, with blanks and GBK characters at either end (trail bytes that
// look like the deleted text among them), in every line end, cut at every count of lines.

#include "kernels/deletion_passes.hpp"
#include "list/code_page.hpp"
#include "plan/deletion_conditions.hpp"
#include "rules/filter_line.hpp"
#include "testing/oracle.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

struct Drawn {
    std::string pre, last, kind;
    std::size_t limit = 0;
    bool at_most = true;
};

std::u16string wide(const std::string& text) { return {text.begin(), text.end()}; }

FilterSettings texts(std::u16string_view pre, std::size_t pre_length, std::u16string_view last, std::size_t last_length,
                     std::u16string_view kind, std::size_t kind_length) {
    FilterSettings s;
    s.pre_del = pre;
    s.pre_del_length = pre_length;
    s.last_del = last;
    s.last_del_length = last_length;
    s.domain_kind = kind;
    s.domain_kind_length = kind_length;
    return s;
}

// Settings whose texts are the drawn ones, each captured at its own length.
struct Settings {
    explicit Settings(const Drawn& d) : pre(wide(d.pre)), last(wide(d.last)), kind(wide(d.kind)) {
        filter = texts(pre, pre.size(), last, last.size(), kind, kind.size());
        filter.length_limit = d.limit;
        filter.at_most = d.at_most;
    }
    std::u16string pre, last, kind;
    FilterSettings filter;
};

// Deletions of 0 to 9 bytes (the pass takes up to eight), kinds of every length up to past 64.
template <typename Random>
Drawn draw(Random& random) {
    const std::string alphabet = "[]ab7.-n";
    const auto deletion = [&] {
        const std::size_t length = random() % 3 == 0 ? random() % 10 : random() % 3;
        std::string text = testing::drawn_text(random, length, alphabet);
        if (length == 1) text = random() % 2 == 0 ? "[" : "]";
        return text;
    };
    Drawn d;
    d.pre = random() % 4 == 0 ? "" : deletion();
    d.last = deletion();
    if (d.last.empty()) d.last = "]";
    const std::size_t kind_length = random() % 2 == 0 ? 2 + random() % 3 : testing::text_length(random);
    d.kind = random() % 3 == 0 ? ".cn" : testing::drawn_text(random, kind_length, std::string("cnom.a]"), true);
    d.limit = random() % 3 == 0 ? 0 : 1 + random() % 20;
    d.at_most = random() % 4 != 0;
    return d;
}

// A line around the settings' texts: the front deletion, a name, the kind, the end deletion,
// any of them left out or cut, and now and then blanks or GBK characters at either end or inside.
template <typename Random>
std::string line_for(Random& random, const Drawn& d) {
    const char* const pieces[] = {"a",
                                  "7",
                                  "-",
                                  ".",
                                  "q",
                                  "]",
                                  "[",
                                  "\xB0\xA1",
                                  "\xB0]",
                                  "\xA1\xA1",
                                  "\x81",
                                  " ",
                                  "\xE4\xB8\xAD",
                                  "\xF0\x9F\x98\x80"};
    const std::size_t name_length =
        random() % 2 == 0 ? testing::boundary_lengths[random() % std::size(testing::boundary_lengths)] % 24
                          : random() % 12;
    std::string name;
    while (name.size() < name_length)
        name += random() % 8 == 0 ? pieces[random() % std::size(pieces)] : std::string(1, "abc7qx-"[random() % 7]);
    std::string line;
    if (random() % 4 != 0) line += d.pre;
    line += name;
    if (random() % 6 != 0) line += d.kind;
    if (random() % 4 != 0) line += d.last;
    if (random() % 10 == 0 && !line.empty()) line.resize(random() % line.size());
    if (random() % 12 == 0) line = pieces[random() % std::size(pieces)] + line;
    if (random() % 12 == 0) line += pieces[random() % std::size(pieces)];
    if (random() % 60 == 0) line.clear();
    // Now and then a line of every length to past two blocks of 64 bytes.
    if (random() % 30 == 0) line = d.pre + std::string(random() % 140, 'a') + d.kind + d.last;
    return line;
}

// Whether the filter keeps the line read in a code page whose characters take at most
// `character_bytes` bytes: CP936 for 2, UTF-8 for 4, either for 0 (not known).
bool kept(const std::string& line, const FilterSettings& s, std::size_t character_bytes) {
    using testing::plain_verdict, testing::Rules;
    if (character_bytes != 4 && plain_verdict(Rules::of_window(s, Encoding::cp936), line).kept) return true;
    return character_bytes != 2 && plain_verdict(Rules::of_window(s, Encoding::utf8), line).kept;
}

constexpr std::size_t character_bytes_drawn[] = {0, 2, 4};

TEST(DeletionConditions, RejectOnlyLinesTheFilterRejects) {
    std::mt19937_64 random(71);
    std::uint64_t rejected = 0, usable = 0;
    for (int round = 0; round < 3000; ++round) {
        const Drawn d = draw(random);
        const Settings s(d);
        const DeletionConditions conditions(s.filter);
        EXPECT_EQ(conditions.usable(), d.pre.size() <= 8 && d.last.size() <= 8);
        if (!conditions.usable()) continue;
        ++usable;
        for (int i = 0; i < 40; ++i) {
            const std::string line = line_for(random, d);
            const std::size_t character_bytes = character_bytes_drawn[random() % 3];
            if (!conditions.fails(line, character_bytes)) continue;
            ++rejected;
            ASSERT_FALSE(kept(line, s.filter, character_bytes))
                << "round " << round << ": [" << line << "] pre [" << d.pre << "] last [" << d.last << "] kind ["
                << d.kind << "] limit " << d.limit << (d.at_most ? " at most" : " exactly") << ", characters of "
                << character_bytes << " bytes";
        }
    }
    // Most drawn lines fail the kind or the length: the conditions have to say so.
    EXPECT_GT(rejected, usable * 10);
}

TEST(DeletionConditions, NotUsableWithoutAnEndDeletionOrAKindOrWithTextsTheBytesCannotTell) {
    const struct {
        const char* name;
        std::u16string pre, last, kind;
        std::size_t pre_length, last_length, kind_length;
    } rows[] = {
        {"no end deletion", u"[", u"", u".cn", 1, 0, 3},
        {"no kind", u"[", u"]", u"", 1, 1, 0},
        {"an end deletion of nine bytes", u"", u"123456789", u".cn", 0, 9, 3},
        {"a front deletion of nine bytes", u"123456789", u"]", u".cn", 9, 1, 3},
        {"a GBK end deletion", u"", u"中", u".cn", 0, 1, 3},
        {"a line end in the kind", u"", u"]", u".c\n", 0, 1, 3},
        {"an end deletion ending in a space", u"", u"] ", u".cn", 0, 2, 3},
        {"a kind ending in a tab", u"", u"]", u".cn\t", 0, 1, 4},
        {"an end deletion edited since its length was captured", u"", u"]]", u".cn", 0, 1, 3},
        {"a kind edited since its length was captured", u"", u"]", u".cn", 0, 1, 4},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(
            DeletionConditions(texts(row.pre, row.pre_length, row.last, row.last_length, row.kind, row.kind_length))
                .usable())
            << row.name;
    }
    EXPECT_TRUE(DeletionConditions(texts(u"12345678", 8, u"abcdefgh", 8, u".cn", 3)).usable());
}

// The pass passes over exactly the first lines the conditions reject, at most max_lines, and
// ends where the next line begins; its span lies in a block of exactly its size, so that a read
// past it is caught in the sanitized build.
TEST(LinesFailingDeletedKind, PassesOverTheLinesTheConditionsReject) {
    std::mt19937_64 random(72);
    const char* const terminators[] = {"\n", "\r\n", "\r"};
    std::uint64_t passed_total = 0;
    std::size_t longest = 0;
    for (int round = 0; round < 1500; ++round) {
        const Drawn d = draw(random);
        const Settings s(d);
        const DeletionConditions conditions(s.filter);
        if (!conditions.usable()) continue;
        // Mostly lines the conditions reject, as in a list of which the filter keeps few.
        std::vector<std::string> lines;
        std::string span;
        const std::string usual = terminators[random() % 3];
        for (int i = 0, n = 1 + static_cast<int>(random() % 120); i < n; ++i) {
            std::string line = line_for(random, d);
            if (random() % 3 != 0) {
                // A name over the limit, now and then of two- or four-byte characters.
                std::string name(d.limit + 1 + random() % 30, 'a');
                if (random() % 4 == 0)
                    for (std::size_t c = 0; c + 1 < name.size(); c += 2 + random() % 3) name[c] = '\xB0';
                if (random() % 8 == 0) name = "\xE4\xB8\xAD" + name + "\xF0\x9F\x98\x80";
                line = d.pre + name + d.kind + d.last;
            }
            const std::string terminator = random() % 8 == 0 ? terminators[random() % 3] : usual;
            // A CR ending a line followed by an empty line ended in LF reads as one CR LF.
            if (!span.empty() && span.back() == '\r' && terminator == "\n" && line.empty()) continue;
            lines.push_back(line);
            span += line + terminator;
        }
        const auto block = std::make_unique<char[]>(span.size());
        std::copy(span.begin(), span.end(), block.get());
        const std::string_view whole(block.get(), span.size());

        const std::uint64_t max_lines = random() % 4 == 0 ? 1 + random() % (lines.size() + 1) : ~std::uint64_t{0};
        const std::size_t character_bytes = character_bytes_drawn[random() % 3];
        // What the pass should find: the lines up to the first the conditions do not reject.
        std::uint64_t want = 0;
        std::size_t want_bytes = 0;
        for (const std::string& line : lines) {
            if (want == max_lines || !conditions.fails(line, character_bytes)) break;
            ASSERT_FALSE(kept(line, s.filter, character_bytes)) << "round " << round << ": [" << line << "]";
            ++want;
            want_bytes = span.find_first_of("\r\n", want_bytes + line.size());
            want_bytes +=
                span[want_bytes] == '\r' && want_bytes + 1 < span.size() && span[want_bytes + 1] == '\n' ? 2 : 1;
        }
        const Passed got = lines_failing_deleted_kind(whole, conditions, max_lines, character_bytes);
        ASSERT_EQ(got.lines, want) << "round " << round << " pre [" << d.pre << "] last [" << d.last << "] kind ["
                                   << d.kind << "] limit " << d.limit;
        ASSERT_EQ(got.bytes, want_bytes) << "round " << round;

        // From every line start, the rest of the span alone.
        std::size_t from = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::uint64_t rest = 0;
            for (std::size_t j = i; j < lines.size() && conditions.fails(lines[j], character_bytes); ++j) ++rest;
            const Passed p =
                lines_failing_deleted_kind(whole.substr(from), conditions, ~std::uint64_t{0}, character_bytes);
            ASSERT_EQ(p.lines, rest) << "round " << round << ", from line " << i;
            passed_total += p.lines;
            longest = std::max<std::size_t>(longest, p.bytes);
            from = span.find_first_of("\r\n", from + lines[i].size());
            from += span[from] == '\r' && from + 1 < span.size() && span[from + 1] == '\n' ? 2 : 1;
        }
    }
    // Not a pass that stops at once: many lines passed over, across many blocks of 64 bytes.
    EXPECT_GT(passed_total, 100000u);
    EXPECT_GT(longest, 64u * 20);
}

}  // namespace
}  // namespace tarvolen
