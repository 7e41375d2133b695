// SPDX-License-Identifier: MIT
// The ASCII line filter reads a short line with wide loads that may reach past it; here lines
// end right before an unreadable page and are surrounded by bytes that would change the
// verdict if they counted.

#include "rules/filter_line.hpp"
#include "rules/tests/make_settings.hpp"
#include "testing/guarded_page.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarvolen {
namespace {

using testing::GuardedPage;

using testing::make;

TEST(WideLoads, LinesAtThePageEndAgreeWithThePlainFilter) {
    GuardedPage page;
    std::mt19937_64 random(5);
    const std::string_view alphabet = "ab7qarn09.-. \t";
    const std::u16string_view texts[] = {u"", u"7qarn", u"7", u"a.", u".com", u".cn", u" ", u"-"};
    const char noises[] = {' ', '.', '7', '-', '0', '\t', '\x80'};
    // Half the time a text of any length up to past 64 instead of one of the short ones.
    const std::u16string text_alphabet = u"ab7qarn09.-";
    std::u16string drawn[4];
    const auto pick = [&](int which) -> std::u16string_view {
        if (random() % 2 == 0) return texts[random() % 8];
        drawn[which] = testing::drawn_text(random, testing::text_length(random), text_alphabet, which == 3);
        return drawn[which];
    };
    for (int i = 0; i < 100000; ++i) {
        std::string line;
        for (std::size_t k = random() % 40; k > 0; --k) line += alphabet[random() % alphabet.size()];
        const std::u16string_view pre = pick(0), last = pick(1), include = pick(2), kind = pick(3);
        // Now and then a line that ends in the kind, so that a long kind can match.
        if (random() % 4 == 0)
            line = std::string(line.substr(0, line.size() / 2)) + std::string(kind.begin(), kind.end());
        const FilterSettings s =
            make(pre, last, include, kind, random() % 8, random() % 2 == 0, static_cast<NameStyle>(random() % 3));
        const std::string_view placed = page.place(line, random() % 3 == 0 ? 0 : random() % 40, noises[random() % 7]);
        const AsciiFilterResult expected = basic_filter_line(std::string_view(line), s);
        const AsciiFilterResult got = filter_line(placed, s);
        ASSERT_EQ(got.accepted, expected.accepted) << "'" << line << "'";
        ASSERT_EQ(got.cleaned.data() - placed.data(), expected.cleaned.data() - line.data()) << "'" << line << "'";
        ASSERT_EQ(got.cleaned.size(), expected.cleaned.size()) << "'" << line << "'";
    }
}

}  // namespace
}  // namespace tarvolen
