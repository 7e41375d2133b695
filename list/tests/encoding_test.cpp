// SPDX-License-Identifier: MIT
#include "list/encoding.hpp"

#include "list/code_page.hpp"
#include "list/code_tables.hpp"
#include "list/utf8.hpp"
#include "testing/files.hpp"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::utf8_of;

std::u16string cp936_text(std::string_view bytes) {
    std::u16string out;
    cp936::decode(bytes, out);
    return out;
}

const char* name(Encoding e) { return e == Encoding::utf8 ? "UTF-8" : "CP936"; }

// Whether the bytes are well-formed UTF-8, and every character beyond ASCII one that rule 2 accepts.
bool utf8_of_plausible_characters(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = utf8::sequence_at(bytes.substr(i), cp);
        if (n == 0 || (cp >= 0x80 && !plausible_in_list(cp))) return false;
        i += n;
    }
    return true;
}

bool well_formed_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = utf8::sequence_at(bytes.substr(i), cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The characters in common use were taken from ICU's converters when the program was built:
// exactly those that GB2312's symbol and hanzi rows and Big5's level one decode to now, outside
// the private-use area.
TEST(CommonCharacters, AreThoseOfGb2312AndBig5LevelOne) {
    std::vector<bool> expected(65536);
    const auto add = [&](const char* converter, unsigned lead_from, unsigned lead_to, unsigned trail_from,
                         unsigned trail_to) {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<UConverter, decltype(&ucnv_close)> cnv(ucnv_open(converter, &status), ucnv_close);
        ASSERT_TRUE(U_SUCCESS(status)) << converter;
        ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        for (unsigned lead = lead_from; lead <= lead_to; ++lead)
            for (unsigned trail = trail_from; trail <= trail_to; ++trail) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const char* at = bytes;
                UErrorCode s = U_ZERO_ERROR;
                ucnv_reset(cnv.get());
                const UChar32 c = ucnv_getNextUChar(cnv.get(), &at, bytes + 2, &s);
                if (U_SUCCESS(s) && at == bytes + 2 && c <= 0xFFFF && !(c >= 0xE000 && c <= 0xF8FF))
                    expected[static_cast<std::size_t>(c)] = true;
            }
    };
    add("windows-936", 0xA1, 0xA9, 0xA1, 0xFE);
    add("windows-936", 0xB0, 0xF7, 0xA1, 0xFE);
    add("windows-950", 0xA4, 0xC5, 0x40, 0x7E);
    add("windows-950", 0xA4, 0xC5, 0xA1, 0xFE);
    add("windows-950", 0xC6, 0xC6, 0x40, 0x7E);
    std::size_t count = 0;
    for (std::size_t c = 0; c < expected.size(); ++c) {
        const bool common = (common_character_bits[c / 64] >> (c % 64) & 1) != 0;
        ASSERT_EQ(common, expected[c]) << std::hex << c;
        count += common;
    }
    // GB2312's 6,763 hanzi and 682 symbols, and Big5's 5,401 frequent hanzi, many shared.
    EXPECT_GT(count, 7000u);
    EXPECT_TRUE(expected[0x4E2D] && expected[0x570B]);  // 中, and 國 of Big5 only
    EXPECT_FALSE(expected[0x4E02]);                     // 丂, GBK's extension beyond GB2312
}

TEST(ChooseEncoding, Cases) {
    const struct {
        const char* name;
        std::string sample;
        Encoding expected;
    } rows[] = {
        {"empty", "", Encoding::cp936},
        {"ASCII only", "abc.com\r\n123.cn\r\n", Encoding::cp936},
        {"byte-order mark, ASCII after it",
         "\xEF\xBB\xBF"
         "abc.com\n",
         Encoding::utf8},
        {"byte-order mark, GBK after it", "\xEF\xBB\xBF\xD6\xD0\xCE\xC4.cn\n", Encoding::utf8},
        {"byte-order mark, invalid bytes after it", "\xEF\xBB\xBF\xFF\xFE.cn\n", Encoding::utf8},
        {"UTF-8 name", "abc.com\n" + utf8_of(u"中国.cn\n"), Encoding::utf8},
        {"UTF-8 with CRLF", utf8_of(u"中国.cn\r\n网络.com\r\n"), Encoding::utf8},
        {"UTF-8 one ideograph", utf8_of(u"中.cn\n"), Encoding::utf8},
        {"UTF-8 full-width and CJK punctuation", utf8_of(u"ＡＢＣ。cn\n"), Encoding::utf8},
        {"UTF-8 kana", utf8_of(u"カタカナ.jp\n"), Encoding::utf8},
        {"UTF-8 traditional", utf8_of(u"臺灣.tw\n"), Encoding::utf8},
        // What rule 2 refuses: too easily made by GBK bytes.
        {"UTF-8 Latin", utf8_of(u"café.com\n"), Encoding::cp936},
        {"UTF-8 Cyrillic", utf8_of(u"пример.рф\n"), Encoding::cp936},
        {"UTF-8 beyond the BMP", "\xF0\x9F\x98\x80.ws\n", Encoding::cp936},
        {"UTF-8 private use", utf8_of(u"\uE000.cn\n"), Encoding::cp936},
        {"UTF-8 and one invalid byte", utf8_of(u"中国.cn\n") + "\xFF.cn\n", Encoding::cp936},
        {"GBK names", "\xD6\xD0\xB9\xFA.cn\r\n\xCD\xF8\xC2\xE7.com\r\n", Encoding::cp936},
        // GBK whose bytes are well-formed UTF-8, but of characters rule 2 refuses.
        {"GBK 模 reads as U+0123", "\xC4\xA3.cn\n", Encoding::cp936},
        {"GBK 锟斤拷 reads as U+FFFD twice", "\xEF\xBF\xBD\xEF\xBF\xBD.cn\n", Encoding::cp936},
        {"GBK 稹啊 reads as one character beyond the BMP", "\xF0\xA1\xB0\xA1.cn\n", Encoding::cp936},
        // GBK whose bytes are well-formed UTF-8 of two CJK ideographs: all three hanzi are in
        // GB2312, so the GBK reading keeps it (rule 3).
        {"GBK hanzi that read as UTF-8 ideographs", "\xE4\xA1\xB0\xE4\xB0\xA1.cn\n", Encoding::cp936},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(name(choose_encoding(row.sample, true)), name(row.expected));
    }
}

TEST(ChooseEncoding, ACutLineAtTheSampleEndIsLeftOut) {
    const std::string list = utf8_of(u"中国.cn\n网络.com\n");
    const std::string cut = list.substr(0, list.size() - 6);  // inside 络
    EXPECT_STREQ(name(choose_encoding(cut, false)), "UTF-8");
    EXPECT_STREQ(name(choose_encoding(cut, true)), "CP936");
}

// GB2312's hanzi as Unicode, level one (B0A1..D7F9) and level two (D8A1..F7FE).
struct Hanzi {
    std::vector<std::string> gbk;  // the pair of bytes of each
    std::vector<std::u16string> text;
};

const Hanzi& gb2312_hanzi() {
    static const Hanzi hanzi = [] {
        Hanzi h;
        for (unsigned lead = 0xB0; lead <= 0xF7; ++lead)
            for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
                if (lead == 0xD7 && trail > 0xF9) continue;
                const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                h.gbk.push_back(pair);
                h.text.push_back(cp936_text(pair));
            }
        return h;
    }();
    return hanzi;
}

std::string ascii_name(std::mt19937_64& rng) {
    std::string out;
    for (std::size_t n = 1 + rng() % 12; n > 0; --n) out += static_cast<char>('a' + rng() % 26);
    return out;
}

// A list of `lines` lines of which `chinese` hold a name of `length` hanzi, the worst case
// being one such line among ASCII ones: a real GBK list of Chinese names.
std::string gbk_list(std::mt19937_64& rng, std::size_t lines, std::size_t chinese, std::size_t length) {
    const Hanzi& h = gb2312_hanzi();
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i < chinese) {
            for (std::size_t k = 0; k < length; ++k) out += h.gbk[rng() % h.gbk.size()];
        } else {
            out += ascii_name(rng);
        }
        out += i % 2 ? ".com\r\n" : ".cn\r\n";
    }
    return out;
}

// Every GBK list of Chinese names stays GBK, whatever its bytes: lists holding one name of 1 to
// 9 hanzi of either level (the case where chance lining-up is likeliest), and larger ones.
TEST(ChooseEncoding, GbkListsOfChineseNamesStayGbk) {
    std::mt19937_64 rng(1188);
    std::size_t well_formed = 0;
    for (std::size_t length = 1; length <= 9; ++length)
        for (int round = 0; round < 20000; ++round) {
            const std::string list = gbk_list(rng, 1 + rng() % 3, 1, length);
            const Encoding chosen = choose_encoding(list, true);
            if (chosen != Encoding::cp936) FAIL() << ::testing::PrintToString(list);
            if (well_formed_utf8(list)) ++well_formed;
        }
    for (int round = 0; round < 2000; ++round) {
        const std::size_t lines = 10 + rng() % 200;
        const std::string list = gbk_list(rng, lines, 1 + rng() % lines, 1 + rng() % 6);
        ASSERT_EQ(choose_encoding(list, true), Encoding::cp936) << ::testing::PrintToString(list);
    }
    // Many of them are well-formed UTF-8; rule 2 or rule 3 keeps them GBK.
    EXPECT_GT(well_formed, 1000u);
}

// GBK lists built so that every name is also well-formed UTF-8 of CJK ideographs: three hanzi
// whose six bytes are two three-byte sequences. Without rule 3 they would all be taken for
// UTF-8.
TEST(ChooseEncoding, GbkWhoseBytesAreAlsoUtf8IdeographsStaysGbk) {
    const Hanzi& h = gb2312_hanzi();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < h.gbk.size(); i += 7) {
        const auto a = static_cast<unsigned char>(h.gbk[i][0]), b = static_cast<unsigned char>(h.gbk[i][1]);
        if (a < 0xE4 || a > 0xE9 || b > 0xBF) continue;
        // 3 hanzi: (a b) (B0+k E4+m) (B0+j A1+n), all in GB2312's hanzi rows.
        for (unsigned k = 0; k < 16; k += 5)
            for (unsigned m = 0; m < 6; m += 2) {
                std::string name = h.gbk[i];
                name += static_cast<char>(0xB0 + k);
                name += static_cast<char>(0xE4 + m);
                name += static_cast<char>(0xB0 + m);
                name += static_cast<char>(0xA1 + k);
                names.push_back(name);
            }
    }
    ASSERT_GT(names.size(), 100u);
    std::string many;
    for (const std::string& n : names) {
        const std::string line = n + ".cn\r\n";
        ASSERT_TRUE(utf8_of_plausible_characters(line)) << ::testing::PrintToString(line);
        ASSERT_EQ(choose_encoding(line, true), Encoding::cp936) << ::testing::PrintToString(line);
        many += line;
    }
    EXPECT_EQ(choose_encoding(many, true), Encoding::cp936);
}

// UTF-8 lists of common names are taken for UTF-8 once they hold a few names; with a single
// short name the GBK reading can be as plausible, and then the list stays GBK as it was.
TEST(ChooseEncoding, Utf8ListsOfChineseNamesAreUtf8) {
    const Hanzi& h = gb2312_hanzi();
    std::mt19937_64 rng(42);
    for (int round = 0; round < 5000; ++round) {
        std::string list;
        for (int line = 0; line < 5; ++line) {
            for (std::size_t n = 1 + rng() % 6; n > 0; --n) list += utf8_of(h.text[rng() % 3755]);
            list += ".cn\r\n";
        }
        ASSERT_EQ(choose_encoding(list, true), Encoding::utf8) << ::testing::PrintToString(list);
    }
}

}  // namespace
}  // namespace tarvolen
