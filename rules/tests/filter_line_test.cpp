// SPDX-License-Identifier: MIT
#include "rules/filter_line.hpp"
#include "rules/tests/make_settings.hpp"
#include "rules/tests/reference_filter.hpp"
#include "testing/text_lengths.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

// Settings whose captured lengths agree with their texts, as in a run nobody edits.
FilterSettings settings(std::u16string_view pre_del, std::u16string_view last_del, std::u16string_view include_str,
                        std::u16string_view domain_kind, std::size_t length_limit = 0, bool at_most = true,
                        NameStyle style = NameStyle::Any) {
    // A limit of 0 switches the length test off whatever at_most says, so a row that passes only
    // the four texts tests only those texts.
    return testing::make(pre_del, last_del, include_str, domain_kind, length_limit, at_most, style);
}

// One row of the rule table, read by both the UTF-16 test and the 8-bit test. The name only labels
// a failure.
struct Case {
    const char* name;
    std::u16string_view line;
    FilterSettings settings;
    bool accepted;
    // Expected for rejected rows too, because the tests compare it without looking at accepted:
    // "a.abc.com" fails its required text and still has to come back whole.
    std::u16string_view cleaned;
};

std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// With every deletion and test off, only trimming acts on a line. It has to stay above the table,
// whose rows copy it while the file's globals are initialised in order.
const FilterSettings off = settings(u"", u"", u"", u"");

// Positions count from 1 here. "[abc.cn]" loses "[" and then "]", leaving 6 characters with the
// first dot at 4; a kind of 3 characters must start at 6 - 3 + 1 = 4, so it matches. In
// "xabc.abc.cn" the required text is found at 2, before the dot at 5, and the later occurrence
// does not matter. Without a dot the position is 0 and the name length counts as -1, which passes
// "at most 3" and fails "exactly 3".
const Case cases[] = {
    // Cleaning.
    {"all off keeps an empty line", u"", off, true, u""},
    {"trims spaces tabs and ideographic spaces", u" \t\u3000abc.com\u3000 \t", off, true, u"abc.com"},
    {"front deletion", u"new-abc.com", settings(u"new-", u"", u"", u""), true, u"abc.com"},
    {"front deletion keeps an uncovered space", u"new- abc.com", settings(u"new-", u"", u"", u""), true, u" abc.com"},
    {"front deletion only once", u"new-new-abc.com", settings(u"new-", u"", u"", u""), true, u"new-abc.com"},
    {"front deletion needs a match", u"abc.com", settings(u"new-", u"", u"", u""), true, u"abc.com"},
    {"front deletion on a shorter line", u"ne", settings(u"new-", u"", u"", u""), true, u"ne"},
    {"end deletion", u"abc.com/", settings(u"", u"/", u"", u""), true, u"abc.com"},
    {"end deletion sees the front-deleted line", u"[abc.cn]", settings(u"[", u"]", u"", u".cn"), true, u"abc.cn"},
    {"end deletion after the front one ate the line", u"ab", settings(u"ab", u"ab", u"", u""), true, u""},
    // Required text.
    {"required text in the name", u"abc.com", settings(u"", u"", u"abc", u""), true, u"abc.com"},
    {"required text first occurrence counts", u"xabc.abc.cn", settings(u"", u"", u"abc", u""), true, u"xabc.abc.cn"},
    {"required text after the dot", u"a.abc.com", settings(u"", u"", u"abc", u""), false, u"a.abc.com"},
    {"required text without a dot", u"abc", settings(u"", u"", u"abc", u""), false, u"abc"},
    {"required text across the dot", u"ab.c.com", settings(u"", u"", u"b.c", u""), true, u"ab.c.com"},
    {"required text starting with a dot", u"abc.com", settings(u"", u"", u".com", u""), false, u"abc.com"},
    {"required text is case-sensitive", u"ABC.com", settings(u"", u"", u"abc", u""), false, u"ABC.com"},
    // Domain kind.
    {"kind matches", u"abc.com.cn", settings(u"", u"", u"", u".com.cn"), true, u"abc.com.cn"},
    {"kind is case-sensitive", u"ABC.COM.CN", settings(u"", u"", u"", u".com.cn"), false, u"ABC.COM.CN"},
    {"kind must start at the first dot", u"x.abc.com.cn", settings(u"", u"", u"", u".com.cn"), false, u"x.abc.com.cn"},
    {"kind shorter suffix", u"abc.com", settings(u"", u"", u"", u".com.cn"), false, u"abc.com"},
    {"kind must end the line", u"abc.com.cn.net", settings(u"", u"", u"", u".com.cn"), false, u"abc.com.cn.net"},
    {"kind alone has an empty name", u".com.cn", settings(u"", u"", u"", u".com.cn"), true, u".com.cn"},
    {"kind without a leading dot", u"abccom", settings(u"", u"", u"", u"com"), false, u"abccom"},
    {"kind longer than the line", u".cn", settings(u"", u"", u"", u".com.cn"), false, u".cn"},
    // Length.
    {"at most 3 shorter", u"ab.com", settings(u"", u"", u"", u"", 3), true, u"ab.com"},
    {"at most 3 equal", u"abc.com", settings(u"", u"", u"", u"", 3), true, u"abc.com"},
    {"at most 3 longer", u"abcd.com", settings(u"", u"", u"", u"", 3), false, u"abcd.com"},
    {"exactly 3 shorter", u"ab.com", settings(u"", u"", u"", u"", 3, false), false, u"ab.com"},
    {"exactly 3 equal", u"abc.com", settings(u"", u"", u"", u"", 3, false), true, u"abc.com"},
    {"no dot passes at most", u"abcdef", settings(u"", u"", u"", u"", 3), true, u"abcdef"},
    {"no dot fails exactly", u"abcdef", settings(u"", u"", u"", u"", 3, false), false, u"abcdef"},
    {"length counts characters not bytes", u"中文网.cn", settings(u"", u"", u"", u"", 3, false), true, u"中文网.cn"},
    // Digits only.
    {"digits .com", u"123.com", settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), true, u"123.com"},
    {"digits e after the dot", u"123.net", settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), true,
     u"123.net"},
    {"digits exponent", u"12e3.com", settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), false, u"12e3.com"},
    {"digits d exponent", u"12d3.com", settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), false,
     u"12d3.com"},
    {"digits with a letter", u"12a.com", settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), false,
     u"12a.com"},
    {"digits with a sign", u"-12.com", settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), false, u"-12.com"},
    {"digits full-width", u"１２.com", settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), false,
     u"１２.com"},
    {"digits empty name", u".com", settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), false, u".com"},
    {"digits without a dot", u"123", settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), false, u"123"},
    {"digits very long run", u"12345678901234567890123456789012345.com",
     settings(u"", u"", u"", u"", 0, true, NameStyle::DigitsOnly), true, u"12345678901234567890123456789012345.com"},
    // Letters only.
    {"letters ascii", u"abc.com", settings(u"", u"", u"", u"", 0, true, NameStyle::LettersOnly), true, u"abc.com"},
    {"letters ideographs", u"中文.cn", settings(u"", u"", u"", u"", 0, true, NameStyle::LettersOnly), true, u"中文.cn"},
    {"letters hyphen", u"ab-c.com", settings(u"", u"", u"", u"", 0, true, NameStyle::LettersOnly), false, u"ab-c.com"},
    {"letters digit", u"a1.com", settings(u"", u"", u"", u"", 0, true, NameStyle::LettersOnly), false, u"a1.com"},
    {"letters digit after dot", u"abc.123", settings(u"", u"", u"", u"", 0, true, NameStyle::LettersOnly), true,
     u"abc.123"},
    {"letters without a dot", u"a1-", settings(u"", u"", u"", u"", 0, true, NameStyle::LettersOnly), true, u"a1-"},
    // Steps only ever reject.
    {"required text failure stays", u"abc.com.cn",
     settings(u"", u"", u"zzz", u".com.cn", 3, true, NameStyle::LettersOnly), false, u"abc.com.cn"},
    {"defaults of the window", u"x7qarn.com.cn", settings(u"", u"", u"7qarn", u".com.cn"), true, u"x7qarn.com.cn"},
    {"defaults of the window reject .cn", u"x7qarn.cn", settings(u"", u"", u"7qarn", u".com.cn"), false, u"x7qarn.cn"},
};

TEST(FilterLine, TableOfRules) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FilterResult result = filter_line(c.line, c.settings);
        // EXPECT lets the loop go on after a mismatch, so one run shows every failing row, each
        // under its traced name.
        EXPECT_EQ(result.accepted, c.accepted);
        EXPECT_EQ(std::u16string(result.cleaned), std::u16string(c.cleaned));
        // The cleaned line is a range of the line itself.
        EXPECT_GE(result.cleaned.data(), c.line.data());
        // Equality is allowed at the end: a line that is not cut at its end gives a range that
        // stops exactly where the line does. A result that pointed into a copy would fall outside
        // these bounds.
        EXPECT_LE(result.cleaned.data() + result.cleaned.size(), c.line.data() + c.line.size());
    }
}

// Captured lengths that no longer agree with the edited texts decide where the filter cuts.
TEST(FilterLine, CapturedLengthsAgainstEditedTexts) {
    {
        SCOPED_TRACE("domain kind emptied during a run rejects every line");
        FilterSettings s = settings(u"", u"", u"", u"");
        // The length, not the text, switches the kind test on. In "abc.com.cn" the dot at 4 is
        // where a kind of 7 must start (10 - 7 + 1), but the last 7 characters can never equal an
        // empty text. ".com.cn" fails the same way, with its dot at 1.
        s.domain_kind_length = 7;
        EXPECT_FALSE(filter_line(u"abc.com.cn", s).accepted);
        EXPECT_FALSE(filter_line(u".com.cn", s).accepted);
    }
    {
        SCOPED_TRACE("front deletion longer than its text compares a shorter line as a whole");
        FilterSettings s = settings(u"ab", u"", u"", u"");
        // Asking for the first 4 characters of "ab" gives all of "ab", which equals the text, so
        // the line is emptied. For "abcd.com" it gives "abcd", which differs from "ab", so nothing
        // is cut although the line does start with the text.
        s.pre_del_length = 4;
        EXPECT_EQ(std::u16string(filter_line(u"ab", s).cleaned), u"");
        EXPECT_EQ(std::u16string(filter_line(u"abcd.com", s).cleaned), u"abcd.com");
    }
    {
        SCOPED_TRACE("end deletion longer than the line never cuts past its start");
        FilterSettings s = settings(u"", u"x", u"", u"");
        // The last 100 characters of "x" are "x" itself, a match, and the cut stops at the start
        // of the line instead of going 99 below it. "ax" is compared whole with "x" and stays.
        s.last_del_length = 100;
        EXPECT_EQ(std::u16string(filter_line(u"x", s).cleaned), u"");
        EXPECT_EQ(std::u16string(filter_line(u"ax", s).cleaned), u"ax");
    }
}

// Narrowing one character to one byte keeps positions equal in both forms, which the offset
// comparison relies on. Rows with a character from 0x80 up cannot be narrowed so and are left out.
TEST(FilterLine, AsciiOverloadAgrees) {
    for (const Case& c : cases) {
        bool ascii = true;
        for (const char16_t u : c.line) ascii = ascii && u < 0x80;
        if (!ascii) continue;
        SCOPED_TRACE(c.name);
        std::string bytes;
        for (const char16_t u : c.line) bytes += static_cast<char>(u);
        const AsciiFilterResult result = filter_line(std::string_view(bytes), c.settings);
        EXPECT_EQ(result.accepted, c.accepted);
        // Offsets are compared because the two results point into different buffers. For
        // "new-abc.com" with front deletion "new-" both must start at 4. The same start and the
        // same size mean the same cut.
        EXPECT_EQ(result.cleaned.data() - bytes.data(), filter_line(c.line, c.settings).cleaned.data() - c.line.data());
        EXPECT_EQ(result.cleaned.size(), c.cleaned.size());
    }
}

// The false rows hold forms that a lenient number parser might take: signs, spaces, a thousands
// separator, a decimal point, exponents, a currency sign and a full-width digit. The long row of
// nines is beyond 64 bits, so the answer must not depend on converting the text to an integer.
TEST(IsNumericText, PureAsciiDigitsOnly) {
    const struct {
        std::u16string_view text;
        bool numeric;
    } rows[] = {{u"0", true},      {u"0123456789", true}, {u"99999999999999999999999999", true},
                {u"", false},      {u"-", false},         {u"-1", false},
                {u"+1", false},    {u" 1", false},        {u"1 ", false},
                {u"1,000", false}, {u"1.5", false},       {u"12e3", false},
                {u"12d3", false},  {u"$1", false},        {u"１", false},
                {u"a", false},     {u"中", false},        {u"e", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(utf8(row.text));
        EXPECT_EQ(is_numeric_text(row.text), row.numeric);
    }
}

// Random lines from the characters the rules look at, against the literal model.
TEST(FilterLine, AgreesWithReferenceModel) {
    // The fixed seed lets a failing case come up again when the same build is rerun. Adding,
    // removing or moving a draw changes all the cases after it.
    std::mt19937_64 random(20261222);
    std::u16string alphabet = u"abcez0179.-. \t\u3000中文\uFFFD[]/AE";
    alphabet += static_cast<char16_t>(0xDC81);  // an invalid byte of the list, as decoded
    const std::u16string texts[] = {u"",     u"a",       u"7",   u"e",    u".", u"-", u"ab", u"b.c",
                                    u".com", u".com.cn", u".cn", u"中文", u"[", u"]", u" ",  u"com"};
    // A third of the time empty, so that each deletion and test is drawn both on and off; else
    // half the time a text of any length up to past 64, mostly of ASCII characters so that the
    // 8-bit form and its masks see it too.
    const std::u16string ascii_alphabet = u"abcez0179.-";
    // Returns a string of its own, so the texts picked for one round do not depend on each other
    // or on the table.
    auto pick_text = [&](bool kind = false) {
        if (random() % 3 == 0) return std::u16string();
        if (random() % 2 == 0) return texts[random() % std::size(texts)];
        return testing::drawn_text(random, testing::text_length(random), random() % 4 == 0 ? alphabet : ascii_alphabet,
                                   kind);
    };
    // Of the 24 characters in the full alphabet 5 are not ASCII, so a line of 10 drawn from it is
    // pure ASCII only about one time in ten. This second alphabet gives the 8-bit form enough
    // lines.
    const std::u16string ascii_line_alphabet = u"abcez0179.-. \t[]/AE";
    auto random_line = [&] {
        std::u16string line;
        // Mostly 0 to 13 characters, where the rules meet their edge cases, and a quarter of the
        // time up to 59.
        const std::size_t length = random() % 4 == 0 ? random() % 60 : random() % 14;
        const std::u16string& chars = random() % 2 == 0 ? alphabet : ascii_line_alphabet;
        for (std::size_t i = 0; i < length; ++i) line += chars[random() % chars.size()];
        return line;
    };
    for (int i = 0; i < 200000; ++i) {
        const std::u16string pre = pick_text(), last = pick_text(), include = pick_text(), kind = pick_text(true);
        // The limit can be 0 by the second draw as well. Only style values 0 to 2 are drawn, so a
        // style with a higher value would need a wider range here.
        FilterSettings s = settings(pre, last, include, kind, random() % 4 == 0 ? 0 : random() % 22, random() % 2 == 0,
                                    static_cast<NameStyle>(random() % 3));
        // Now and then the captured lengths differ from the texts, as after an edit during a run.
        if (random() % 5 == 0) s.pre_del_length = random() % 5;
        if (random() % 5 == 0) s.last_del_length = random() % 5;
        // Drawn from 0 to 8, so that it can also hit 7, the length of ".com.cn", by chance. A 0
        // switches the kind test off even when its text is not empty.
        if (random() % 5 == 0) s.domain_kind_length = random() % 9;
        std::u16string line = random_line();
        // Purely random lines seldom match a longer text. Wrapped, "ab" with "[", ".cn" and "]"
        // becomes "[ab.cn]", which both deletions and the kind test can match.
        if (random() % 3 == 0) line = pre + line + kind + last;

        // The model returns its own copy of the cleaned text, while the real result points into
        // the line, so the line must stay unchanged until the comparisons are done.
        const reference::Result expected = reference::filter_line(line, s);
        const FilterResult got = filter_line(line, s);
        // An ASCII line also goes through the 8-bit form, placed amid bytes that must not count.
        bool ascii = true;
        // Tested on the finished line, since the texts put around it can bring in characters that
        // are not ASCII.
        for (const char16_t c : line) ascii = ascii && c < 0x80;
        if (ascii) {
            // The line starts at most 7 bytes in, so at least 9 of the 16 extra bytes follow it.
            std::string buffer(line.size() + 16, '.');
            // Each of these bytes could change the result if it were read as part of the line: a
            // blank would be trimmed, a dot could move the end of the name, and a digit, hyphen or
            // letter could change the style test.
            for (char& c : buffer) c = " .-7e\t"[random() % 6];
            const std::size_t at = random() % 8;
            for (std::size_t k = 0; k < line.size(); ++k) buffer[at + k] = static_cast<char>(line[k]);
            const std::string_view bytes(buffer.data() + at, line.size());
            const AsciiFilterResult narrow = filter_line(bytes, s);
            ASSERT_EQ(narrow.accepted, expected.accepted) << "8-bit form, line " << utf8(line);
            // Compared with the model and not with the UTF-16 result, so an error shared by both
            // real forms still shows. Widening byte by byte is exact because the line is ASCII.
            ASSERT_EQ(std::u16string(narrow.cleaned.begin(), narrow.cleaned.end()), expected.cleaned)
                << "8-bit form, line " << utf8(line);
        }
        if (got.accepted != expected.accepted || std::u16string(got.cleaned) != expected.cleaned) {
            // The captured lengths are printed beside their texts because they may differ, and the
            // case cannot be rebuilt from the texts alone.
            ADD_FAILURE() << "line " << utf8(line) << " pre '" << utf8(pre) << "'/" << s.pre_del_length << " last '"
                          << utf8(last) << "'/" << s.last_del_length << " include '" << utf8(include) << "' kind '"
                          << utf8(kind) << "'/" << s.domain_kind_length << " limit " << s.length_limit << " at_most "
                          << s.at_most << " style " << static_cast<int>(s.style) << ": expected " << expected.accepted
                          << " '" << utf8(expected.cleaned) << "', got " << got.accepted << " '" << utf8(got.cleaned)
                          << "'";
            // ADD_FAILURE does not leave the test by itself. Stopping at the first mismatch keeps
            // one broken rule from printing thousands of messages.
            return;
        }
    }
}

}  // namespace
}  // namespace tarvolen
