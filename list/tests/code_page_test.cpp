// SPDX-License-Identifier: MIT
#include "list/code_page.hpp"
#include "testing/guarded_page.hpp"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

std::u16string decoded(std::string_view bytes) {
    std::u16string out;
    cp936::decode(bytes, out);
    return out;
}

TEST(CodePage, DecodesAsWindowsDefinesCp936) {
    const struct {
        const char* name;
        std::string_view bytes;
        std::u16string text;
    } rows[] = {
        {"ascii", "abc.com", u"abc.com"},
        {"ideographs", "\xD6\xD0\xCE\xC4.cn", u"中文.cn"},
        {"euro sign", "\x80", u"\u20AC"},
        {"0xFF", "\xFF", u"\uF8F5"},
        {"user-defined area", "\xAA\xA1", u"\uE000"},
        {"four-byte-free GB18030 pair", "\x81\x40", u"\u4E02"},
        {"ideographic space", "\xA1\xA1", u"\u3000"},
        {"full-width digit", "\xA3\xB1", u"\uFF11"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decoded(row.bytes), row.text);
    }
}

// A lead byte without a trail is one character of its own, and the next byte is read afresh.
TEST(CodePage, LoneLeadBytesStandAlone) {
    const struct {
        const char* name;
        std::string_view bytes;
        std::u16string text;
    } rows[] = {
        {"at the end", "a\x81", u"a\xDC81"},
        {"before a digit",
         "\x81"
         "0.com",
         u"\xDC81"
         u"0.com"},
        {"before 0x7F", "\x81\x7F", u"\xDC81\x7F"},
        {"before 0xFF", "\xFE\xFF", u"\xDCFE\uF8F5"},
        {"before a dot", "\xB0.cn", u"\xDCB0.cn"},
        {"a lead is a trail too", "\x81\x81\x40", u"\u4E96@"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decoded(row.bytes), row.text);
    }
}

TEST(CodePage, EveryWellFormedPairIsOneCharacter) {
    std::u16string out;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            cp936::decode(std::string_view(bytes, 2), out);
            ASSERT_EQ(out.size(), 1u) << lead << " " << trail;
            EXPECT_FALSE(out[0] >= 0xDC00 && out[0] <= 0xDFFF) << lead << " " << trail;
        }
}

// ICU's windows-936 converter, asked now, one sequence at a time: the character it decodes the
// bytes to, or nothing when it stops at them.
std::optional<char16_t> icu_character(UConverter* cnv, std::string_view bytes) {
    ucnv_reset(cnv);
    const char* at = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 c = ucnv_getNextUChar(cnv, &at, bytes.data() + bytes.size(), &status);
    if (U_FAILURE(status) || at != bytes.data() + bytes.size() || c > 0xFFFF) return std::nullopt;
    return static_cast<char16_t>(c);
}

// The tables were taken from ICU when the program was built: every byte and every well-formed
// pair decodes as ICU's converter decodes it at this moment.
TEST(CodePage, DecodesEveryByteAndPairAsIcu) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open("windows-936", &status), ucnv_close);
    ASSERT_TRUE(U_SUCCESS(status));
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (unsigned b = 0; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        const bool lead = b >= 0x81 && b <= 0xFE;
        const std::optional<char16_t> icu = lead ? std::nullopt : icu_character(cnv.get(), std::string_view(&byte, 1));
        EXPECT_EQ(decoded(std::string_view(&byte, 1)), std::u16string(1, icu.value_or(0xDC00 + b))) << b;
    }
    std::size_t mapped = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::optional<char16_t> icu = icu_character(cnv.get(), std::string_view(bytes, 2));
            mapped += icu.has_value();
            ASSERT_EQ(decoded(std::string_view(bytes, 2)), std::u16string(1, icu.value_or(u'\uFFFD')))
                << lead << " " << trail;
        }
    // CP936 maps all but a few of its 23,940 pairs.
    EXPECT_GT(mapped, 21000u);
}

TEST(CodePage, ByteOffsetsFollowTheCharacters) {
    const std::string_view bytes =
        "a\xD6\xD0\x81"
        "0\xCE\xC4";  // a 中 <lone 81> 0 文
    ASSERT_EQ(decoded(bytes).size(), 5u);
    const std::size_t offsets[] = {0, 1, 3, 4, 5, 7};
    for (std::size_t i = 0; i < std::size(offsets); ++i) EXPECT_EQ(cp936::byte_offset(bytes, i), offsets[i]) << i;
    EXPECT_EQ(cp936::byte_offset(bytes, 99), bytes.size());
}

TEST(CodePage, AsciiTest) {
    EXPECT_TRUE(cp936::is_ascii(""));
    EXPECT_TRUE(cp936::is_ascii("abcdefghijklmnopqrstuvwxyz.com"));
    EXPECT_FALSE(cp936::is_ascii("abcdefghijklmnop\x80"));
    EXPECT_FALSE(
        cp936::is_ascii("\xFF"
                        "abcdefghijklmnop"));
    EXPECT_FALSE(cp936::is_ascii("abcdefgh\xA1"));
}

// The ASCII test reads a short line with wide loads that may reach past it: lines end right
// before an unreadable page, amid bytes that would change the answer if they counted.
TEST(WideLoads, AsciiTestSeesOnlyTheLine) {
    testing::GuardedPage page;
    for (std::size_t size = 0; size <= 40; ++size)
        for (std::size_t gap = 0; gap < 40; ++gap) {
            std::string line(size, 'a');
            EXPECT_TRUE(cp936::is_ascii(page.place(line, gap, '\xB0'))) << size << " " << gap;
            for (std::size_t k = 0; k < size; ++k) {
                line[k] = '\x80';
                EXPECT_FALSE(cp936::is_ascii(page.place(line, gap, 'a'))) << size << " " << gap << " " << k;
                line[k] = 'a';
            }
        }
}

struct Units {
    std::u16string units;
    std::vector<std::uint16_t> starts;
};

Units units_of(std::string_view bytes) {
    Units u;
    u.units.resize(bytes.size());
    u.starts.resize(bytes.size() + 1);
    u.units.resize(cp936::units(bytes, u.units.data(), u.starts.data()));
    u.starts.resize(u.units.size() + 1);
    return u;
}

// Random lines of every length around the 64 bytes the short form decides at once, of lead
// and trail bytes in runs of every parity, lone leads, 0x7F, 0x80, 0xFF and the ideographic
// space: their units are the units of their decoded characters, one for each, each beginning
// where the character does.
TEST(CodePageUnits, AreTheUnitsOfTheDecodedCharacters) {
    std::mt19937 random(3);
    const char* const pieces[] = {"a",    "7",    ".",    " ",    "\x81", "\xFE", "\xA1\xA1", "\xD6\xD0",
                                  "\x40", "\x7E", "\x7F", "\x80", "\xFF", "\xB0", "\xB0m",    "\x81\x81"};
    std::u16string text, expected;
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const std::size_t size = random() % 3 == 0 ? 56 + random() % 16 : random() % 90;
        while (line.size() < size) line += pieces[random() % std::size(pieces)];
        if (random() % 2 == 0) line.resize(size);
        const Units u = units_of(line);
        cp936::decode(line, text);
        ASSERT_TRUE(cp936::to_units(text, expected));
        ASSERT_EQ(u.units, expected) << "round " << round << ", " << line.size() << " bytes";
        for (std::size_t i = 0; i <= text.size(); ++i)
            ASSERT_EQ(u.starts[i], cp936::byte_offset(line, i)) << "round " << round << ", character " << i;
    }
}

// The first byte of each character, where each began, and whether one is the ideographic space.
TEST(CodePageUnits, FirstBytesAreWhereTheCharactersBegin) {
    std::mt19937 random(4);
    const char* const pieces[] = {"a",    "7",    ".",    " ",    "\x81", "\xFE", "\xA1\xA1", "\xD6\xD0",
                                  "\x40", "\x7F", "\x80", "\xFF", "\xB0", "\xA1", "\xB0m",    "\x81\x81"};
    char first[64];
    std::uint16_t starts[64];
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const std::size_t size = 1 + random() % 63;
        while (line.size() < size) line += pieces[random() % std::size(pieces)];
        line.resize(size);
        bool space = false;
        const std::size_t n = cp936::first_bytes(line, first, starts, space);
        const Units u = units_of(line);
        ASSERT_EQ(n, u.units.size()) << "round " << round;
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(starts[i], u.starts[i]);
            EXPECT_EQ(first[i], line[u.starts[i]]);
        }
        EXPECT_EQ(starts[n], line.size());
        EXPECT_EQ(space, u.units.find(u'\u3000') != std::u16string::npos) << "round " << round;
    }
}

TEST(CodePageUnits, KeepAsciiAndTheIdeographicSpaceAndTellEveryCharacterApart) {
    EXPECT_EQ(units_of("ab.7 -\t").units, u"ab.7 -\t");
    EXPECT_EQ(units_of("\xA1\xA1"
                       "a\xA1\xA1")
                  .units,
              u"\u3000a\u3000");
    EXPECT_EQ(units_of("\xD6\xD0\x81"
                       "0")
                  .units,
              std::u16string({0xD6D0, 0x81, u'0'}));
    // Each unit is one character's: no two characters share one.
    std::u16string all, character, unit;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                cp936::decode(std::string_view(bytes, 2), character);
                ASSERT_TRUE(cp936::to_units(character, unit));
                ASSERT_EQ(unit, units_of(std::string_view(bytes, 2)).units);
                all += unit;
            }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // A character that no byte sequence gives has a unit no line has.
    ASSERT_TRUE(cp936::to_units(u"\U0001F600", unit));
    EXPECT_EQ(unit, std::u16string(2, u'\uFFFF'));
}

// The short form loads 64 bytes from the line's start: a line right before an unreadable page
// amid lead bytes gets the same units.
TEST(WideLoads, UnitsSeeOnlyTheLine) {
    testing::GuardedPage page;
    for (std::size_t size = 0; size <= 70; ++size)
        for (const std::size_t gap : {0, 1, 2, 7, 63, 64}) {
            std::string line;
            for (std::size_t i = 0; i < size; ++i) line += i % 3 == 2 ? 'a' : '\xB0';
            const Units expected = units_of(line);
            const Units placed = units_of(page.place(line, gap, '\xA1'));
            EXPECT_EQ(placed.units, expected.units) << size << " " << gap;
            EXPECT_EQ(placed.starts, expected.starts) << size << " " << gap;
        }
}

}  // namespace
}  // namespace tarvolen
