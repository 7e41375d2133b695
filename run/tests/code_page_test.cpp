// SPDX-License-Identifier: MIT
#include "run/code_page.hpp"
#include "filter/tests/guarded_page.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvolen {
namespace {

// Checks the CP936 decoder, the mapping from character index back to byte offset, and the ASCII
// test, which share one view of the bytes. A pair becomes one UTF-16 unit, and a lead byte without
// a valid trail becomes 0xDC00 plus the byte, so 0x81 gives U+DC81. The table tests go through
// this helper, which starts each decode from an empty string. The offset test relies on the same
// character boundaries, and the last test puts the ASCII check at the edge of readable memory.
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

// Leads 0x81 to 0xFE with trails 0x40 to 0xFE, less 0x7F, make 126 * 190 = 23940 pairs.
TEST(CodePage, EveryWellFormedPairIsOneCharacter) {
    std::u16string out;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            // The same string serves every pair, so a size of 1 also shows that decoding replaces
            // the old text instead of appending.
            cp936::decode(std::string_view(bytes, 2), out);
            ASSERT_EQ(out.size(), 1u) << lead << " " << trail;
            // Lone bytes land in this range; a pair decoded into it could not be told from one.
            EXPECT_FALSE(out[0] >= 0xDC00 && out[0] <= 0xDFFF) << lead << " " << trail;
        }
}

TEST(CodePage, ByteOffsetsFollowTheCharacters) {
    const std::string_view bytes =
        "a\xD6\xD0\x81"
        "0\xCE\xC4";  // a 中 <lone 81> 0 文
    ASSERT_EQ(decoded(bytes).size(), 5u);
    // The characters take 1, 2, 1, 1 and 2 bytes; index 5, one past the last, gives the end, 7.
    const std::size_t offsets[] = {0, 1, 3, 4, 5, 7};
    for (std::size_t i = 0; i < std::size(offsets); ++i) EXPECT_EQ(cp936::byte_offset(bytes, i), offsets[i]) << i;
    // An index beyond the end is held to the size.
    EXPECT_EQ(cp936::byte_offset(bytes, 99), bytes.size());
}

TEST(CodePage, AsciiTest) {
    EXPECT_TRUE(cp936::is_ascii(""));
    EXPECT_TRUE(cp936::is_ascii("abcdefghijklmnopqrstuvwxyz.com"));
    EXPECT_FALSE(cp936::is_ascii("abcdefghijklmnop\x80"));
    // The literal is split because "a" would otherwise be read as another hex digit of the escape.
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
            // The filler is not ASCII, so counting one neighbour would turn the answer false.
            EXPECT_TRUE(cp936::is_ascii(page.place(line, gap, '\xB0'))) << size << " " << gap;
            for (std::size_t k = 0; k < size; ++k) {
                line[k] = '\x80';
                // Here the filler is ASCII, so only the byte at k can make the answer false.
                EXPECT_FALSE(cp936::is_ascii(page.place(line, gap, 'a'))) << size << " " << gap << " " << k;
                // Put back so that the next round has a single non-ASCII byte, and each position
                // is tested alone.
                line[k] = 'a';
            }
        }
}

}  // namespace
}  // namespace tarvolen
