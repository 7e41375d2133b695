// SPDX-License-Identifier: MIT
#include "list/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

// Checks the UTF-8 decoder, which turns each character into exactly one char16_t, so that an index
// into the text can be mapped back to a byte offset. Tables give fixed cases for well-formed and
// invalid input. For random input, random_line joins sound and broken pieces, reference_decode
// works out the expected units and offsets by re-encoding candidate values, and
// expect_matches_reference compares them with decode and byte_offset. Long lines are compared in a
// test of their own.
std::u16string decoded(std::string_view bytes) {
    std::u16string out;
    utf8::decode(bytes, out);
    return out;
}

// The reference: a sequence is well-formed when its value, encoded the one canonical way,
// gives back the same bytes; written from the encoding side so that it shares nothing with the
// decoder's table of ranges.
std::string encode(char32_t cp) {
    // Checks no range itself: for a surrogate or a value above U+10FFFF it would still produce
    // bytes, so the caller has to rule those out first.
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For U+4E2D the top four bits are 4, giving E4, the middle six are 38, giving B8, and the
        // low six are 2D, giving AD.
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// One decoded character: its unit in the text and the offset of its first byte in the line.
struct Character {
    // The code point itself up to U+FFFF, U+FFFF for anything beyond, or DC00 plus the byte for an
    // invalid one.
    char16_t unit;
    std::size_t offset;
};

std::vector<Character> reference_decode(std::string_view bytes) {
    std::vector<Character> out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t cp = 0;
        // Tries lengths 1 to 4 and stops at the first that fits; near the end of the line only
        // lengths that still fit are tried.
        for (std::size_t n = 1; n <= 4 && length == 0 && i + n <= bytes.size(); ++n) {
            // The value the n bytes would carry, whatever their marker bits say.
            char32_t value = n == 1 ? b : b & (0x7Fu >> n);
            // Each further byte adds its low six bits. For E4 B8 AD with n = 3, the lead gives 4,
            // then 138, then 4E2D. With n = 2 the value is 138, which encodes as C4 B8 and so is
            // rejected by the comparison below.
            for (std::size_t k = 1; k < n; ++k) value = value << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
            // Needed besides the round trip, as ED A0 80 and F4 90 80 80 carry D800 and 110000,
            // and encode would give back those very bytes.
            const bool scalar = value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
            // Turns down overlong forms: C0 AF carries 2F, which encodes as a single byte and not
            // as two. Testing `scalar` first keeps encode from being called with values outside
            // its range.
            if (scalar && encode(value) == bytes.substr(i, n)) {
                length = n;
                cp = value;
            }
        }
        if (length == 0) {
            // Only bytes from 80 up get here, since an ASCII byte always fits with length 1. The
            // units DC80 to DCFF are surrogates, so they can't be mistaken for a well-formed
            // character.
            out.push_back({static_cast<char16_t>(0xDC00 + b), i});
            // Moves on by one byte only, so a sequence that starts right after a stray lead is
            // still found: E4 E4 B8 AD gives DCE4 and then 4E2D at offset 1.
            i += 1;
        } else {
            // U+FFFF itself and everything beyond it share one unit, so the text alone can't tell
            // them apart.
            out.push_back({cp > 0xFFFF ? u'\uFFFF' : static_cast<char16_t>(cp), i});
            i += length;
        }
    }
    return out;
}

// Each row has one unit per character, even beyond the BMP, where UTF-16 would use a surrogate
// pair.
TEST(Utf8, DecodesWellFormedSequencesAsCodePoints) {
    const struct {
        const char* name;
        std::string_view bytes;
        std::u16string text;
    } rows[] = {
        {"ascii", "abc.com", u"abc.com"},
        {"ideographs", "\xE4\xB8\xAD\xE5\x9B\xBD.cn", u"中国.cn"},
        {"two-byte", "caf\xC3\xA9", u"caf\u00E9"},
        {"full-width", "\xEF\xBC\x91\xEF\xBC\x8E", u"\uFF11\uFF0E"},
        {"ideographic space", "\xE3\x80\x80", u"\u3000"},
        {"byte-order mark as text", "\xEF\xBB\xBF", u"\uFEFF"},
        {"beyond the BMP is one unit", "a\xF0\x9F\x98\x80z", u"a\uFFFFz"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\uFFFF"},
        {"U+FFFF itself", "\xEF\xBF\xBF", u"\uFFFF"},
        {"NUL", std::string_view("\0", 1), std::u16string(1, u'\0')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decoded(row.bytes), row.text);
    }
}

// Each byte that starts no well-formed sequence is one character of its own, as an invalid
// CP936 byte is, and decoding goes on with the next byte.
TEST(Utf8, InvalidBytesStandAloneOneCharacterEach) {
    // In the GBK row, D6 is followed by D0, which is no continuation byte, so it stands alone; D0
    // B9 then form U+0439, and FA stands alone again.
    const struct {
        const char* name;
        std::string_view bytes;
        std::u16string text;
    } rows[] = {
        {"lone continuation", "a\x80z", u"a\xDC80z"},
        {"cut before a dot", "\xE4\xB8.cn", u"\xDCE4\xDCB8.cn"},
        {"cut at the end", "a\xE4", u"a\xDCE4"},
        {"overlong two-byte", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"F5 and up", "\xF5\xFF", u"\xDCF5\xDCFF"},
        {"a lead then a new sequence", "\xE4\xE4\xB8\xAD", u"\xDCE4中"},
        {"GBK bytes, two of them UTF-8 by chance", "\xD6\xD0\xB9\xFA", u"\xDCD6\u0439\xDCFA"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decoded(row.bytes), row.text);
    }
}

// Pieces to build random lines from: well-formed sequences of every length and the usual ways
// to break them.
std::string random_line(std::mt19937_64& rng, std::size_t pieces) {
    // Pieces can also join into something new: E4 B8 followed by the lone 80 is the well-formed
    // U+4E00. Expected results therefore have to come from the whole line, not from its pieces.
    static const std::vector<std::string> parts = {
        "a",
        "7",
        ".",
        "-",
        " ",
        "\t",
        "\xE4\xB8\xAD",
        "\xE3\x80\x80",
        "\xEF\xBC\x91",
        "\xC3\xA9",
        "\xF0\x9F\x98\x80",
        "\xE4\xB8",
        "\x80",
        "\xBF",
        "\xC0",
        "\xC1\x81",
        "\xE0\x9F\x80",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xF8",
        "\xFF",
        "\xD6\xD0",
        "\xF0\x9F",
        "\xEF\xBB\xBF",
    };
    std::string out;
    for (std::size_t i = 0; i < pieces; ++i) out += parts[rng() % parts.size()];
    return out;
}

void expect_matches_reference(std::string_view line) {
    const std::vector<Character> expected = reference_decode(line);
    const std::u16string text = decoded(line);
    // Stops on a different count, since the loop indexes both by the same i.
    ASSERT_EQ(text.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(text[i], expected[i].unit) << "character " << i;
        ASSERT_EQ(utf8::byte_offset(line, i), expected[i].offset) << "character " << i;
    }
    // The index just past the last character maps to the end of the line, and so does an index
    // further out.
    EXPECT_EQ(utf8::byte_offset(line, expected.size()), line.size());
    EXPECT_EQ(utf8::byte_offset(line, expected.size() + 5), line.size());
}

TEST(Utf8, DecodeAndOffsetsAgreeWithTheReferenceOnRandomLines) {
    std::mt19937_64 rng(20240611);
    // Counts of pieces, not bytes. They lie close around 8, 16, 32 and 64, and as a piece has one
    // to four bytes, the byte lengths spread wider.
    const std::size_t lengths[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};
    for (const std::size_t pieces : lengths)
        for (int round = 0; round < 200; ++round) {
            const std::string line = random_line(rng, pieces);
            SCOPED_TRACE(::testing::PrintToString(line));
            // A failure inside returns only from the helper, so later rounds still run; the trace
            // tells which line it was.
            expect_matches_reference(line);
        }
}

// Past 64 KiB a line is counted before it is decoded; the result is the same.
TEST(Utf8, LongLinesDecodeAsShortOnesDo) {
    std::mt19937_64 rng(7);
    for (const std::size_t pieces : {40000, 90000}) {
        const std::string line = random_line(rng, static_cast<std::size_t>(pieces));
        // Makes sure the lines really are past the limit: pieces average about two bytes, so
        // 40,000 of them give roughly 78,000 bytes.
        ASSERT_GT(line.size(), std::size_t{1} << 16);
        const std::vector<Character> expected = reference_decode(line);
        const std::u16string text = decoded(line);
        ASSERT_EQ(text.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(text[i], expected[i].unit) << i;
        // One offset from the middle is compared here; the short lines have every offset compared.
        EXPECT_EQ(utf8::byte_offset(line, expected.size() / 2), expected[expected.size() / 2].offset);
    }
}

TEST(Utf8, ByteOrderMark) {
    // The literal is split after the mark because the "abc" that follows would be read as more
    // digits of the hex escape.
    EXPECT_TRUE(
        utf8::starts_with_bom("\xEF\xBB\xBF"
                              "abc.com"));
    EXPECT_TRUE(utf8::starts_with_bom("\xEF\xBB\xBF"));
    EXPECT_FALSE(utf8::starts_with_bom("\xEF\xBB"));
    // The mark counts only at the very start.
    EXPECT_FALSE(utf8::starts_with_bom("a\xEF\xBB\xBF"));
    EXPECT_FALSE(utf8::starts_with_bom(""));
}

}  // namespace
}  // namespace tarvolen
