// SPDX-License-Identifier: MIT
#include "rules/criteria.hpp"
#include "rules/filter_line.hpp"
#include "rules/tests/criteria_reference.hpp"
#include "rules/tests/make_settings.hpp"
#include "rules/tests/reference_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

// Checks Criteria::compile and Criteria::matches in two ways: against hand-written tables of
// requests, lines and messages, and against a separate model, reference::criteria_accept, on
// random input. In the random tests a Generator draws a seed line and derives a request from it;
// check_request then compiles the request and judges the seed and nearby lines through verdict,
// which compares the 16-bit and 8-bit overloads. A last group compares the criteria with
// filter_line, run on the same line. All random draws come from one engine with a fixed seed, so
// adding or reordering a draw changes every case after it.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        // Each UTF-16 unit is encoded alone, so a surrogate becomes U+FFFD even when it is half of
        // a valid pair; a pair prints as two replacement characters. The result is therefore valid
        // UTF-8 for patterns and messages, but different lines can print alike.
        const std::uint32_t u = c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            // The shift binds tighter than the or. U+03B1 gives 0xC0 | 0x0E = 0xCE, then 0x80 |
            // 0x31 = 0xB1, the same two bytes the table spells out in its -i regex row.
            out += static_cast<char>(0xC0 | u >> 6);
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // U+4E2D gives 0xE4 from its top four bits, 0xB8 from the middle six and 0xAD from the
            // low six. No four-byte form is needed, because a single char16_t ends at U+FFFF.
            out += static_cast<char>(0xE0 | u >> 12);
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

bool is_ascii(std::u16string_view text) {
    // True for an empty text as well, so verdict also runs the 8-bit overload on the empty line.
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// For requests that must compile. A refusal is recorded with its English message and then ends the
// whole test program, since there is no Criteria to return.
Criteria compiled(const CriteriaRequest& wanted) {
    CompiledCriteria c = Criteria::compile(wanted);
    // ASSERT_TRUE cannot be used here because it returns without a value. EXPECT_TRUE lets
    // execution go on, so the check after it must stop before the empty optional is dereferenced.
    EXPECT_TRUE(c.criteria.has_value()) << c.error.english;
    if (!c.criteria) std::abort();
    return std::move(*c.criteria);
}

// Both forms of the verdict, which must agree on an ASCII line.
bool verdict(const Criteria& criteria, std::u16string_view line) {
    const bool wide = criteria.matches(line);
    if (is_ascii(line)) {
        // Narrowing unit by unit loses nothing, because is_ascii has just shown that each one is
        // below 0x80.
        const std::string bytes(line.begin(), line.end());
        EXPECT_EQ(criteria.matches(std::string_view(bytes)), wide) << "8-bit form of " << bytes;
    }
    // The 16-bit result is returned even when the two forms differ; the difference is already
    // recorded as a test failure by then.
    return wide;
}

// One request with the lines it is tried on, each paired with the verdict it must get. Rows name
// just the options they use, in the order CriteriaRequest declares them, as designated
// initializers require.
struct RuleCase {
    const char* name;
    CriteriaRequest wanted;
    std::vector<std::pair<std::u16string, bool>> lines;
    bool in_the_model = true;  // false where the regex is beyond what the model's engine reads
};

// The parameter type makes each braced literal one string of the list, so v({u".cn", u".com"})
// gives a vector of two texts.
std::vector<std::u16string> v(std::initializer_list<std::u16string> texts) { return texts; }

const std::vector<RuleCase>& rule_cases() {
    // Name tests look at what stands before the first dot and kinds at everything from that dot
    // on, so "a.com.cn" has the suffix ".com.cn" and fails a list of ".cn" and ".com". Different
    // shape letters need different characters: "88cc" fits AABB but "aaaa" does not. Many options
    // fail a line without a dot, while "at most" lengths and the letters style let it pass; rows
    // with such lines pin that difference down.
    static const std::vector<RuleCase> cases = {
        {"several contains all hold, each before the first dot",
         {.contains = v({u"ab", u"xyz"})},
         {{u"abxyz.com", true}, {u"xyzab.cn", true}, {u"ab.xyz", false}, {u"ab.com", false}, {u"abxyz", false}}},
        {"contains across the first dot",
         {.contains = v({u"b.c"})},
         {{u"ab.cn", true}, {u"b.c", true}, {u"a.b.c", false}}},
        {"exclude looks at the name part only",
         {.exclude = v({u"bad", u"4"})},
         {{u"goodbad.com", false}, {u"good.bad", true}, {u"a4.cn", false}, {u"a.c4", true}, {u"good", false}}},
        {"starts with one of the texts",
         {.starts_with = v({u"88", u"66"})},
         {{u"88a.com", true}, {u"66.com", true}, {u"a88.com", false}, {u"8.com", false}, {u"88", false}}},
        {"ends with one of the texts",
         {.ends_with = v({u"88", u"中"})},
         {{u"a88.com", true}, {u"文中.cn", true}, {u"88a.com", false}, {u"a.88", false}}},
        {"kinds: the suffix is exactly one of them",
         {.kinds = v({u".cn", u".com"})},
         {{u"a.cn", true}, {u"a.com", true}, {u"a.net", false}, {u"a.com.cn", false}, {u".cn", true}, {u"cn", false}}},
        {"length range",
         {.length = LengthForm::range, .length_min = 3, .length_max = 6},
         {{u"abc.com", true},
          {u"abcdef.com", true},
          {u"ab.com", false},
          {u"abcdefg.com", false},
          {u"abc", false},
          {u"中文网.cn", true}}},
        {"length at most passes a line without a dot, as the window does",
         {.length = LengthForm::at_most, .length_max = 5},
         {{u"abcdefgh", true}, {u"abcde.com", true}, {u"abcdef.com", false}}},
        {"length exactly fails a line without a dot",
         {.length = LengthForm::exactly, .length_max = 3},
         {{u"abc", false}, {u"abc.com", true}, {u"ab.com", false}}},
        {"length up to 63",
         {.length = LengthForm::exactly, .length_max = 63},
         {{std::u16string(63, u'a') + u".com", true}, {std::u16string(64, u'a') + u".com", false}}},
        {"ascii letters only, not empty",
         {.ascii_letters = true},
         {{u"abcXYZ.com", true}, {u"中.com", false}, {u"ab1.com", false}, {u".com", false}, {u"\uFF21.com", false}}},
        {"no digits, no hyphen",
         {.no_digits = true, .no_hyphen = true},
         {{u"ab.c1-", true}, {u"a1.com", false}, {u"a-b.com", false}, {u"\uFF11.com", true}, {u".com", true}}},
        {"without characters",
         {.without = u"aeiouv04-"},
         {{u"bcd.com", true}, {u"bad.com", false}, {u"b4.com", false}, {u"中.com", true}, {u"BAD.com", true}}},
        {"without under -i",
         {.without = u"aE", .ignore_case = true},
         {{u"bcd.com", true}, {u"BAD.com", false}, {u"be.com", false}}},
        {"shape AABB",
         {.shape = u"AABB"},
         {{u"88cc.com", true},
          {u"aabb.com", true},
          {u"中中文文.cn", true},
          {u"aaaa.com", false},
          {u"aabc.com", false},
          {u"aab.com", false},
          {u"aAbB.com", false}}},
        {"shape ABCBA", {.shape = u"ABCBA"}, {{u"12321.com", true}, {u"12121.com", false}, {u"abcba", false}}},
        {"shape under -i", {.shape = u"AABB", .ignore_case = true}, {{u"aAbB.com", true}, {u"aAaA.com", false}}},
        {"mask 8NN8",
         {.mask = u"8NN8"},
         {{u"8008.com", true}, {u"8a08.com", false}, {u"80088.com", false}, {u"8\uFF118.com", false}}},
        {"mask CVCV",
         {.mask = u"CVCV"},
         {{u"baba.com", true}, {u"BABA.com", true}, {u"abab.com", false}, {u"b1ba.com", false}}},
        {"mask LLNN", {.mask = u"LLNN"}, {{u"ab12.com", true}, {u"a112.com", false}, {u"\uFF21b12.com", false}}},
        {"mask literals: Chinese and lower-case class letters stand for themselves",
         {.mask = u"中?lv"},
         {{u"中xlv.cn", true}, {u"中中lv.cn", true}, {u"文xlv.cn", false}, {u"中xLV.cn", false}}},
        {"mask literal under -i", {.mask = u"xN", .ignore_case = true}, {{u"X1.com", true}, {u"x1.com", true}}},
        {"regex on the whole line",
         {.regex = std::string("^[0-9]+\\.com$")},
         {{u"123.com", true}, {u"123.cn", false}, {u"a123.com", false}}},
        {"regex fails a line without a dot", {.regex = std::string("abc")}, {{u"abc", false}, {u"abc.cn", true}}},
        {"regex sees Chinese as itself",
         {.regex = std::string("^\\p{Han}+\\.")},
         {{u"中文.cn", true}, {u"ab.cn", false}},
         false},
        {"regex -i folds ASCII letters only",
         {.regex = std::string("^ABC|\xCE\xB1|\xEF\xBC\xA1"), .ignore_case = true},
         {{u"abc.com", true},
          {u"\u0391.com", false},
          {u"\u03B1.com", true},
          {u"\uFF41.cn", false},
          {u"\uFF21.cn", true}}},
        {"regex -i keeps class ranges",
         {.regex = std::string("^[\xE4\xB8\x80-\xE9\xBE\xA5]+[a-c]\\."), .ignore_case = true},
         {{u"中文B.cn", true}, {u"中文d.cn", false}, {u"\u0391b.cn", false}}},
        {"regex: an invalid byte of the list reads as U+FFFD",
         {.regex = std::string("^.\\.cn$")},
         {{std::u16string(1, static_cast<char16_t>(0xDC81)) + u".cn", true}}},
        {"regex: U+FFFD in the pattern stands for an invalid byte",
         {.regex = std::string("^a\xEF\xBF\xBD\\.")},
         {{u"a" + std::u16string(1, static_cast<char16_t>(0xDC81)) + u".cn", true}, {u"ab.cn", false}}},
        {"regex: a character beyond the BMP is one character",
         {.regex = std::string("^a\xF0\x9F\x98\x80\\.")},
         {{u"a😀.cn", true},
          {u"a.cn", false},
          {u"a" + std::u16string(1, static_cast<char16_t>(0xD83D)) + u".cn", false}},
         false},
        {"-i on texts and kinds",
         {.contains = v({u"ABC"}), .kinds = v({u".COM"}), .ignore_case = true},
         {{u"xabc.com", true}, {u"XAbC.Com", true}, {u"xabd.com", false}}},
        {"the window's digits and letters tests",
         {.style = NameStyle::DigitsOnly},
         {{u"123.com", true}, {u"12e3.com", false}, {u"123", false}, {u".com", false}}},
        {"letters passes a line without a dot, as the window does",
         {.style = NameStyle::LettersOnly},
         {{u"a1-", true}, {u"a1.com", false}, {u"中文.cn", true}}},
        {"every test off", {}, {{u"", true}, {u"abc", true}, {u"a.b", true}}},
    };
    return cases;
}

// Compiles each row once and tries all its lines. The model is held to the same hand-written
// verdicts, which matters because the random tests further down take the model's answer as the
// expected one.
TEST(Criteria, TableOfRules) {
    for (const RuleCase& c : rule_cases()) {
        SCOPED_TRACE(c.name);
        const Criteria criteria = compiled(c.wanted);
        for (const auto& [line, expected] : c.lines) {
            SCOPED_TRACE(utf8(line));
            // EXPECT rather than ASSERT, so one wrong verdict does not hide the remaining lines
            // and rows; the two traces name the row and the line.
            EXPECT_EQ(verdict(criteria, line), expected);
            if (c.in_the_model) {
                EXPECT_EQ(reference::criteria_accept(line, c.wanted), expected) << "the model";
            }
        }
    }
}

// A request that must be refused, with a fragment that has to occur in the Chinese message and one
// for the English message.
struct ErrorCase {
    const char* name;
    CriteriaRequest wanted;
    const char* chinese;  // a part of each text
    const char* english;
};

TEST(Criteria, RefusesWrongFormsAndOptionsThatLetNoLineThrough) {
    // The first rows are malformed values, such as a range from 6 to 3. The later ones are
    // well-formed options that contradict each other: mask "NL" with digits only fails at position
    // 2, counted from 1, since a letter is wanted there, and ABCDEFGHIJK needs eleven different
    // digits where ten exist.
    const ErrorCase cases[] = {
        {"empty contains", {.contains = v({u""})}, "不能为空", "--contains takes a text that is not empty"},
        {"empty kind", {.kinds = v({u".cn", u""})}, "不能为空", "--kind takes a text"},
        {"empty without", {.without = u""}, "不能为空", "--without takes"},
        {"empty regex", {.regex = std::string()}, "不能为空", "--regex takes"},
        {"kind without its dot", {.kinds = v({u"com"})}, "必须以“.”开头", "must begin with \".\""},
        {"contains beginning with a dot", {.contains = v({u".com"})}, "不能以“.”开头", "cannot begin with \".\""},
        {"exclude with a dot", {.exclude = v({u"a.b"})}, "其中不会有“.”", "never holds \".\""},
        {"starts with a dot inside", {.starts_with = v({u"ab", u"a."})}, "其中不会有“.”", "never holds"},
        {"mask with a dot", {.mask = u"N.N"}, "其中不会有“.”", "never holds"},
        {"length zero", {.length = LengthForm::at_most, .length_max = 0}, "1 到 63", "from 1 to 63"},
        {"length 64", {.length = LengthForm::exactly, .length_max = 64}, "1 到 63", "from 1 to 63"},
        {"range reversed",
         {.length = LengthForm::range, .length_min = 6, .length_max = 3},
         "颠倒",
         "MIN not above MAX"},
        {"range beyond 63",
         {.length = LengthForm::range, .length_min = 3, .length_max = 64},
         "1 到 63",
         "within 1 to 63"},
        {"shape of digits", {.shape = u"AA11"}, "大写字母", "letters A-Z"},
        {"shape in lower case", {.shape = u"aabb"}, "大写字母", "letters A-Z"},
        {"shape too long", {.shape = std::u16string(64, u'A')}, "大写字母", "1 to 63"},
        {"mask too long", {.mask = std::u16string(64, u'N')}, "最多 63", "at most 63"},
        {"digits and ascii letters",
         {.style = NameStyle::DigitsOnly, .ascii_letters = true},
         "只能选一个",
         "exclude each other"},
        {"digits and no digits",
         {.style = NameStyle::DigitsOnly, .no_digits = true},
         "只能选一个",
         "exclude each other"},
        {"regex RE2 refuses", {.regex = std::string("(ab")}, "RE2 不接受", "RE2 refuses the regex: missing )"},
        {"regex not UTF-8", {.regex = std::string("\xFF")}, "UTF-8", "not valid UTF-8"},
        {"regex -i with a property class", {.regex = std::string("\\p{Han}"), .ignore_case = true}, "-i", "with -i"},
        {"regex -i with a high hex escape", {.regex = std::string("\\x{4e2d}"), .ignore_case = true}, "-i", "with -i"},
        {"shape and mask of different lengths", {.shape = u"AABB", .mask = u"NNN"}, "名称长度", "no name length"},
        {"shape longer than the length",
         {.length = LengthForm::at_most, .length_max = 3, .shape = u"AABB"},
         "名称长度",
         "no name length"},
        {"starts-with longer than the range",
         {.starts_with = v({u"abcdefg"}), .length = LengthForm::range, .length_min = 1, .length_max = 6},
         "名称长度",
         "no name length"},
        {"mask letter with digits only", {.style = NameStyle::DigitsOnly, .mask = u"NL"}, "第 2 位", "position 2"},
        {"mask literal without", {.without = u"8", .mask = u"8NN8"}, "第 1 位", "position 1"},
        {"mask vowel without vowels",
         {.without = u"aeiou", .mask = u"CV", .ignore_case = true},
         "第 2 位",
         "position 2"},
        {"shape needs eleven different digits",
         {.style = NameStyle::DigitsOnly, .shape = u"ABCDEFGHIJK"},
         "--shape",
         "--shape"},
        {"shape different letters on one literal", {.shape = u"AB", .mask = u"88"}, "--shape", "--shape"},
        {"shape same letter on two literals", {.shape = u"AA", .mask = u"89"}, "--shape", "--shape"},
        {"shape under -i with one letter left in two cases",
         {.ascii_letters = true, .without = u"abcdefghijklmnopqrstuvwxy", .shape = u"AB", .ignore_case = true},
         "--shape",
         "--shape"},
        {"no character left",
         {.ascii_letters = true, .without = u"abcdefghijklmnopqrstuvwxyz", .ignore_case = true},
         "没有字符",
         "no character meets"},
        {"contains what is excluded", {.contains = v({u"abc"}), .exclude = v({u"bc"})}, "--contains", "--contains"},
        {"contains a forbidden character", {.contains = v({u"a1"}), .no_digits = true}, "--contains", "--contains"},
        {"contains not fitting the mask", {.contains = v({u"ab"}), .mask = u"NNN"}, "--contains", "--contains"},
        {"contains across the dot into no kind", {.contains = v({u"a.c"}), .kinds = v({u".net"})}, "--kind", "--kind"},
        {"no starts-with text fits",
         {.starts_with = v({u"a-", u"b-"}), .no_hyphen = true},
         "--starts-with",
         "--starts-with"},
        {"no ends-with text fits the mask", {.ends_with = v({u"x"}), .mask = u"?N"}, "--ends-with", "--ends-with"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CompiledCriteria result = Criteria::compile(c.wanted);
        // Stops the test at the first request that compiles by mistake, since its error texts
        // would then have nothing to say.
        ASSERT_FALSE(result.criteria.has_value());
        // A substring search, so the wording around the fragment may change without touching the
        // table; the full message is printed when the fragment is absent.
        EXPECT_NE(result.error.chinese.find(c.chinese), std::string::npos) << result.error.chinese;
        EXPECT_NE(result.error.english.find(c.english), std::string::npos) << result.error.english;
    }
}

// Gives 127 characters: the 128 ASCII codes less the dot. Passed to the without option, it leaves
// names of non-ASCII characters only, which must still be enough to fill shape AB with "中文".
std::u16string every_ascii_but_the_dot() {
    std::u16string out;
    // Starts at 0, so the NUL character is included; the string keeps its own length and is not
    // cut short by it.
    for (char16_t c = 0; c < 0x80; ++c)
        if (c != u'.') out += c;
    return out;
}

// Option sets that look contradictory but are not: each must compile and let its line through.
TEST(Criteria, AcceptsOptionSetsThatSomeLinePasses) {
    // Several rows sit right beside a refused one. Ten shape letters fit the ten digits where
    // eleven do not, and with only z and Z left, shape AB works while case counts but is refused
    // under -i. In the row with "ab.c" and ".cn", the text matches across the dot of "xab.cn":
    // "ab" ends the name and ".c" begins the suffix.
    const std::pair<CriteriaRequest, std::u16string> cases[] = {
        {{.shape = u"ABAB", .mask = u"8N8N"}, u"8181.com"},
        {{.style = NameStyle::DigitsOnly, .shape = u"ABCDEFGHIJ"}, u"0123456789.com"},
        {{.contains = v({u"ab.c"}), .kinds = v({u".cn"})}, u"xab.cn"},
        {{.exclude = v({u"ab"}), .starts_with = v({u"a"}), .ends_with = v({u"b"})}, u"a-b.com"},
        {{.without = u"aeiou", .shape = u"AB", .ignore_case = true}, u"xy.com"},
        {{.ascii_letters = true, .shape = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, u"abcdefghijklmnopqrstuvwxyz.com"},
        {{.style = NameStyle::LettersOnly, .without = u"0123456789", .shape = u"AB"}, u"中文.cn"},
        {{.no_digits = true, .without = u"abcdefghijklmnopqrstuvwxyz", .ignore_case = true}, u".com"},
        {{.length = LengthForm::at_most, .length_max = 3, .style = NameStyle::LettersOnly}, u"abcdef"},
        {{.ascii_letters = true, .without = u"abcdefghijklmnopqrstuvwxy", .shape = u"AB"}, u"zZ.com"},
        {{.shape = u"AA", .mask = u"?中"}, u"中中.cn"},
        {{.without = every_ascii_but_the_dot(), .shape = u"AB"}, u"中文.cn"},
    };
    for (const auto& [wanted, line] : cases) {
        SCOPED_TRACE(utf8(line));
        const CompiledCriteria result = Criteria::compile(wanted);
        ASSERT_TRUE(result.criteria.has_value()) << result.error.english;
        EXPECT_TRUE(verdict(*result.criteria, line));
        // The model must keep the line too; otherwise the random test would take a wrong refusal
        // by compile for a right one.
        EXPECT_TRUE(reference::criteria_accept(line, wanted));
    }
}

// ---- The differential test: random option sets, many drawn from a line so that lines pass.

const std::u16string name_pool = [] {
    // Mixes ASCII letters of both cases, digits and a hyphen with wide, Greek and Chinese
    // characters, on which ASCII-only tests and case folding could go wrong. It must hold no dot:
    // random names go into shapes and masks, and a dot in a mask is refused as a wrong form, which
    // check_request reports as a failure.
    std::u16string pool = u"abceoxzABEX01489-中文\uFF21\uFF41\u03B1\u0391 \uFFFD";
    pool += static_cast<char16_t>(0xDC81);  // an invalid byte of the list, as decoded
    return pool;
}();
// Each entry begins with a dot, as a kind must. Some hold a second dot, and ".COM" differs from
// ".com" only in case, so it separates runs with and without -i.
const std::u16string suffixes[] = {u".com", u".cn", u".com.cn", u".net", u".COM", u".中国", u".", u".a.b", u".x-1"};
// The word-size boundaries are drawn often.
const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 70};

class Generator {
public:
    // The same seed replays the same cases on each platform, because the standard fixes the output
    // of mt19937_64 and the class takes remainders itself instead of using a library distribution,
    // whose results may differ.
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    // Gives 0 to n - 1. For n = 0 it returns 0 without drawing, which avoids a division by zero;
    // callers must still not index an empty container with that 0.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random_() % n); }
    // chance(30) is true for the draws 0 to 29 out of 100.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    char16_t pool_char() { return name_pool[below(name_pool.size())]; }

    std::u16string random_name() {
        // About 60 percent of names have 0 to 9 characters, 20 percent take a length from the
        // table above, and 20 percent have 0 to 70. Names beyond the limit of 63 are thus
        // included.
        const std::size_t n = chance(60) ? below(10) : chance(50) ? lengths[below(std::size(lengths))] : below(71);
        // Now and then from a small alphabet, so that shapes and repeats occur.
        std::u16string small;
        // The three draws may repeat, so the alphabet has one to three different characters. When
        // it stays empty, the loop below takes each character from the whole pool.
        if (chance(30))
            for (int i = 0; i < 3; ++i) small += pool_char();
        std::u16string out;
        for (std::size_t i = 0; i < n; ++i) out += small.empty() ? pool_char() : small[below(small.size())];
        return out;
    }

    // Joins a name and, in 85 percent of cases, a suffix. The rare ".." part adds empty labels and
    // further dots; without either, which is 0.15 × 0.95 or about 14 percent of lines, there is no
    // dot at all.
    std::u16string line() {
        std::u16string out = random_name();
        if (chance(85)) out += suffixes[below(std::size(suffixes))];
        if (chance(5)) out += u".." + random_name();
        return out;
    }

    // Never returns an empty text, since most options refuse one. It gives either a piece of the
    // source, so that the seed is likely to pass, or fresh pool characters; max_length bounds only
    // the piece.
    std::u16string text_from(std::u16string_view from, std::size_t max_length) {
        if (from.empty() || chance(15)) {
            std::u16string out;
            // The count is drawn once, when the loop starts: usually 1 to 3 characters, sometimes
            // up to 12.
            for (std::size_t n = 1 + below(chance(20) ? 12 : 3); n > 0; --n) out += pool_char();
            return out;
        }
        const std::size_t at = below(from.size());
        // at is below the size, so at least one character remains. With 6 characters, at = 4 and
        // max_length = 4, the bound is min(4, 2) = 2 and the piece has 1 or 2 characters.
        return std::u16string(from.substr(at, 1 + below(std::min(max_length, from.size() - at))));
    }

    // Makes one kind of small change to a copy of the line, so that the result lies close to the
    // border between passing and failing. It may come back unchanged, for instance when the drawn
    // character equals the old one.
    std::u16string mutate(std::u16string line) {
        switch (below(6)) {
            case 0:
                // The check for an empty line is needed because below(0) returns 0, and position 0
                // of an empty string is its terminator, which must not be overwritten.
                if (!line.empty()) line[below(line.size())] = pool_char();
                break;
            case 1:
                // Flipping bit 0x20 swaps the case of an ASCII letter, 'a' 0x61 and 'A' 0x41. The
                // letter test keeps other characters from turning into unrelated ones.
                for (char16_t& c : line)
                    if (chance(30) && reference::is_ascii_letter(c)) c = static_cast<char16_t>(c ^ 0x20);
                break;
            case 2:
                if (!line.empty()) line.erase(below(line.size()), 1);
                break;
            // size() + 1 possible places, so the character can also go after the last one.
            case 3: line.insert(below(line.size() + 1), 1, pool_char()); break;
            // Cuts the line before its first dot, which yields the dotless lines that several
            // options treat in their own way. Without a dot, find gives npos and the line stays
            // whole.
            case 4: line = line.substr(0, line.find(u'.')); break;
            default: line = pool_char() + line;
        }
        return line;
    }

    // Turns a short piece of the seed line into a pattern, character by character, so that it
    // often matches the seed. The pattern must be one that compile accepts: valid UTF-8, not
    // empty, and with classes that are well formed.
    std::string regex_from(std::u16string_view seed_line) {
        std::string pattern;
        if (chance(40)) pattern += '^';
        const std::u16string piece = text_from(seed_line, 5);
        for (const char16_t c : piece) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;  // no UTF-8 for it
            // Half of the characters go in as literals; the other half is shared evenly by
            // any-character, a class and a negated class. The negated class is drawn without
            // regard to c and may therefore exclude it.
            switch (below(6)) {
                case 0: pattern += '.'; break;
                case 1: pattern += "[" + utf8(class_chars(c)) + "]"; break;
                case 2: pattern += "[^" + utf8(class_chars(pool_char())) + "]"; break;
                // The dot is the one character of the pool and suffixes with a special meaning
                // outside a class, so it alone needs escaping.
                default: pattern += c == u'.' ? std::string("\\.") : utf8(std::u16string(1, c));
            }
            // The three empty entries leave about three characters in seven without a quantifier.
            const char* quantifiers[] = {"", "", "", "?", "*", "+", "{1,2}"};
            pattern += quantifiers[below(std::size(quantifiers))];
        }
        if (chance(30)) pattern += '$';
        // The group keeps the alternation together, and the anchors stay within its first branch:
        // "^ab$" can become "(?:^ab$|c\\.)", whose second branch may match anywhere in the line.
        if (chance(15)) pattern = "(?:" + pattern + "|" + std::string(1, static_cast<char>('a' + below(3))) + "\\.)";
        // A piece made only of surrogates leaves nothing but anchors. An empty regex is refused as
        // a wrong form, so a character is added before the pattern is returned.
        if (pattern.empty() || pattern == "^" || pattern == "$" || pattern == "^$") pattern += "a";
        return pattern;
    }

    // Characters for a class: never "-", "]", "^" or "\", which would change its meaning.
    std::u16string class_chars(char16_t first) {
        // Takes the given character and one from the pool. A dot becomes x, and hyphens and
        // surrogates are dropped; if both are dropped, "a" is returned so that "[]" or "[^]" is
        // never built.
        std::u16string out;
        for (const char16_t c : std::u16string(1, first) + pool_char())
            if (c != u'-' && !(c >= 0xD800 && c <= 0xDFFF)) out += c == u'.' ? u'x' : c;
        return out.empty() ? u"a" : out;
    }

    // The shape of a name, by first appearance; empty when it has more than 26 characters of its own.
    static std::u16string shape_of(std::u16string_view name, bool fold) {
        // Maps each character to the letter it got on first sight. For "8811", 8 becomes A and 1
        // becomes B, giving "AABB".
        std::map<char16_t, char16_t> letter;
        std::u16string out;
        for (const char16_t raw : name) {
            // Under -i two cases of a letter count as one character, so "aAbB" gives AABB; without
            // folding the same name gives ABCD.
            const char16_t c = fold ? reference::lower_ascii(std::u16string(1, raw))[0] : raw;
            if (!letter.contains(c)) {
                if (letter.size() == 26) return {};
                // The right side of an assignment is evaluated first since C++17, so size() is
                // read before letter[c] inserts the new key. That makes the first letter A and not
                // B.
                letter[c] = static_cast<char16_t>(u'A' + letter.size());
            }
            out += letter[c];
        }
        return out;
    }

    // Picks a mask symbol for each position on its own. Most choices fit the character at hand,
    // while the L or N of case 3 ignores it, so some masks reject the very name they came from.
    std::u16string mask_of(std::u16string_view name) {
        std::u16string out;
        for (const char16_t c : name) {
            const bool letter = reference::is_ascii_letter(c), digit = reference::is_ascii_digit(c);
            switch (below(5)) {
                case 0: out += u'?'; break;
                case 1: out += letter ? u'L' : digit ? u'N' : c; break;
                case 2: out += letter ? (reference::is_vowel(c) ? u'V' : u'C') : c; break;
                case 3: out += chance(50) ? u'L' : u'N'; break;
                // The pool holds no upper-case C, V, L or N, so a character copied from it remains
                // a literal in the mask.
                default: out += c;
            }
        }
        return out;
    }

    // Which option kinds a request uses; each drawn alone or among others.
    enum Option {
        // option_names lists its texts in this same order, and Tally uses these values as array
        // indexes, so a new option has to be added in both places.
        contains,
        exclude,
        starts,
        ends,
        kinds,
        length,
        style,
        ascii,
        no_digits,
        no_hyphen,
        without,
        shape,
        mask,
        regex,
        // Must stay last: it sizes the Tally arrays and bounds the loops and draws over the
        // options.
        option_count
    };

    // Fills in the listed options, mostly with values taken from the seed, so that the seed has a
    // fair chance to pass even several at once. An option listed twice is drawn twice and the
    // later value wins. Values must be well formed, because check_request accepts a refusal only
    // when its message says that no line can pass.
    CriteriaRequest request_from(std::u16string_view seed, const std::vector<Option>& options, bool fold) {
        CriteriaRequest s;
        s.ignore_case = fold;
        const std::size_t dot = seed.find(u'.');
        // Without a dot the name is empty, and the branches below then draw fresh values instead
        // of slicing it.
        const std::u16string name(seed.substr(0, dot == std::u16string_view::npos ? 0 : dot));
        const bool has_dot = dot != std::u16string_view::npos;
        // Calls make for each text: one text in 70 percent of cases, otherwise one to three.
        auto some = [&](auto make) {
            std::vector<std::u16string> out;
            for (std::size_t n = 1 + below(chance(70) ? 1 : 3); n > 0; --n) out.push_back(make());
            return out;
        };
        for (const Option option : options) switch (option) {
                case contains:
                    s.contains = some([&] {
                        // dot + 3 reaches past the dot by up to two characters, so texts can cross
                        // it, as "b.c" does in "ab.cn". A text that begins with a dot would be
                        // refused as a wrong form, hence the "a" put before it.
                        std::u16string t = text_from(has_dot && chance(80) ? seed.substr(0, dot + 3) : name, 4);
                        return t.front() == u'.' ? u"a" + t : t;
                    });
                    break;
                // At most two characters are taken from the name, while an empty source makes
                // text_from draw from the pool; no_dot matters because exclude refuses a dot.
                case exclude: s.exclude = some([&] { return no_dot(text_from(chance(50) ? name : u"", 2)); }); break;
                case starts:
                    s.starts_with = some([&] {
                        // Takes the first 1 to size() characters of the name, so the whole name
                        // can be the prefix too.
                        return no_dot(name.empty() || chance(20) ? text_from(u"", 3)
                                                                 : name.substr(0, 1 + below(name.size())));
                    });
                    break;
                case ends:
                    s.ends_with = some([&] {
                        if (name.empty() || chance(20)) return no_dot(text_from(u"", 3));
                        // below(size) is at most size - 1, so the subtraction cannot wrap. For a
                        // name of 3 the start is 2, 1 or 0 and the text has 1 to 3 characters.
                        return name.substr(name.size() - 1 - below(name.size()));
                    });
                    break;
                case kinds:
                    s.kinds = some([&] {
                        // The seed's own suffix starts at its first dot and includes it, as a kind
                        // must.
                        return has_dot && chance(60) ? std::u16string(seed.substr(dot))
                                                     : suffixes[below(std::size(suffixes))];
                    });
                    break;
                case length: {
                    // Stays within the legal 1 to 63 and near the name's length: for 5 characters
                    // the sum is 5 to 9 and n is 3 to 7. Adding and clamping come before the
                    // subtraction, so an unsigned value never drops below zero.
                    const std::size_t n = std::clamp<std::size_t>(name.size() + below(5), 3, 65) - 2;
                    // The same method around n: n = 5 gives 5 to 11 and so 2 to 8. Either value
                    // can be the larger one, so the range form sorts them; a reversed range would
                    // be refused.
                    const std::size_t other = std::clamp<std::size_t>(n + below(7), 4, 66) - 3;
                    switch (below(3)) {
                        case 0:
                            s.length = LengthForm::at_most;
                            s.length_max = n;
                            break;
                        case 1:
                            s.length = LengthForm::exactly;
                            s.length_max = n;
                            break;
                        default:
                            s.length = LengthForm::range;
                            s.length_min = std::min(n, other);
                            s.length_max = std::min<std::size_t>(std::max(n, other), 63);
                    }
                    break;
                }
                case style: s.style = chance(50) ? NameStyle::DigitsOnly : NameStyle::LettersOnly; break;
                case ascii: s.ascii_letters = true; break;
                case no_digits: s.no_digits = true; break;
                case no_hyphen: s.no_hyphen = true; break;
                case without: s.without = no_dot(text_from(chance(30) ? name : u"", 4)); break;
                case shape: {
                    // Empty when the seed has no name or the name has more than 26 different
                    // characters; the next step then draws another shape, as it also does for
                    // names beyond 63.
                    std::u16string p = shape_of(name, fold);
                    if (p.empty() || p.size() > 63 || chance(20))
                        p = shape_of(random_name().substr(0, 8) + u"q", false);
                    s.shape = p;
                    break;
                }
                case mask:
                    // The fallback has at most 9 characters and an added x, so the mask is neither
                    // empty nor too long.
                    s.mask = name.empty() || name.size() > 63 || chance(10) ? mask_of(random_name().substr(0, 9) + u"x")
                                                                            : mask_of(name);
                    break;
                case regex: s.regex = regex_from(seed); break;
                case option_count: break;
            }
        // The two pairs that are refused as wrong forms, not as contradictions.
        if (s.style == NameStyle::DigitsOnly && (s.ascii_letters || s.no_digits)) s.style = NameStyle::LettersOnly;
        return s;
    }

private:
    // Replaces each dot so that the text keeps its length, and gives "x" for an empty text,
    // because the options it serves refuse a dot or an empty value.
    static std::u16string no_dot(std::u16string text) {
        std::replace(text.begin(), text.end(), u'.', u'x');
        return text.empty() ? u"x" : text;
    }
    // The only state of the class. Every draw advances it, so the order of calls decides what each
    // later call returns.
    std::mt19937_64 random_;
};

// Indexed by Generator::Option; the order must match the enum or the tallies are printed under the
// wrong names.
const char* option_names[] = {"contains", "exclude",   "starts-with", "ends-with", "kind",  "length", "style",
                              "ascii",    "no-digits", "no-hyphen",   "without",   "shape", "mask",   "regex"};

// Writes a request in the style of command-line options for failure messages. Text goes through
// utf8, so an unpaired surrogate shows as U+FFFD and cannot be read back from the message; the
// regex is already bytes and is copied as it is.
std::string describe(const CriteriaRequest& s) {
    std::string out;
    auto list = [&](const char* option, const std::vector<std::u16string>& texts) {
        for (const std::u16string& t : texts) out += std::string(" --") + option + " '" + utf8(t) + "'";
    };
    list("contains", s.contains);
    list("exclude", s.exclude);
    list("starts-with", s.starts_with);
    list("ends-with", s.ends_with);
    list("kind", s.kinds);
    if (s.length != LengthForm::any)
        out += " --length " + std::to_string(s.length_min) + "-" + std::to_string(s.length_max) + " form " +
               std::to_string(static_cast<int>(s.length));
    if (s.style != NameStyle::Any) out += s.style == NameStyle::DigitsOnly ? " --digits" : " --letters";
    if (s.ascii_letters) out += " --ascii-letters";
    if (s.no_digits) out += " --no-digits";
    if (s.no_hyphen) out += " --no-hyphen";
    if (s.without) out += " --without '" + utf8(*s.without) + "'";
    if (s.shape) out += " --shape " + utf8(*s.shape);
    if (s.mask) out += " --mask '" + utf8(*s.mask) + "'";
    if (s.regex) out += " --regex '" + *s.regex + "'";
    if (s.ignore_case) out += " -i";
    return out;
}

// Shared by all calls of check_request in one test. Kept and held-back lines are counted for each
// option of a request, so one line adds to several entries; refused counts requests and checked
// counts judged lines.
struct Tally {
    int accepted[Generator::option_count] = {};
    int rejected[Generator::option_count] = {};
    int refused = 0;
    int checked = 0;
};

// Judges the seed and lines around it under one request; false on the first disagreement.
bool check_request(Generator& g, const std::u16string& seed, const CriteriaRequest& wanted,
                   const std::vector<Generator::Option>& options, Tally& tally) {
    // Ten lines in all: the seed, six changes each made to the seed itself and not to one another,
    // and three unrelated lines.
    std::vector<std::u16string> lines{seed};
    for (int i = 0; i < 6; ++i) lines.push_back(g.mutate(seed));
    for (int i = 0; i < 3; ++i) lines.push_back(g.line());

    const CompiledCriteria result = Criteria::compile(wanted);
    if (!result.criteria) {
        // Only ever refused because no line can pass; then the model lets none of these through.
        EXPECT_TRUE(result.error.english.starts_with("no line can pass")) << result.error.english << describe(wanted);
        ++tally.refused;
        // Ten lines cannot prove that a refusal is right, but a single one kept by the model
        // proves it wrong.
        for (const std::u16string& line : lines)
            if (reference::criteria_accept(line, wanted)) {
                ADD_FAILURE() << "refused (" << result.error.english << ") although the model keeps '" << utf8(line)
                              << "':" << describe(wanted);
                return false;
            }
        return true;
    }
    for (const std::u16string& line : lines) {
        const bool expected = reference::criteria_accept(line, wanted);
        ++tally.checked;
        // The conditional picks the array and the increment then applies to its entry for this
        // option. An option listed twice in the request counts twice.
        for (const Generator::Option o : options) ++(expected ? tally.accepted : tally.rejected)[o];
        if (verdict(*result.criteria, line) != expected) {
            ADD_FAILURE() << "line '" << utf8(line) << "' expected " << expected << ":" << describe(wanted);
            return false;
        }
    }
    return true;
}

TEST(Criteria, WindowFieldsOnlyForTheWindowsOptions) {
    EXPECT_TRUE(compiled({}).window_fields().has_value());
    // One text, one kind and one exact length are still within what window_fields can express.
    EXPECT_TRUE(compiled({.contains = v({u"a"}), .kinds = v({u".cn"}), .length = LengthForm::exactly, .length_max = 5})
                    .window_fields()
                    .has_value());
    // Each row goes one step beyond that: a second text or kind, a length range, an option the
    // fields have no place for, or -i on an otherwise fitting request.
    const CriteriaRequest beyond[] = {
        {.contains = v({u"a", u"b"})},
        {.kinds = v({u".cn", u".com"})},
        {.length = LengthForm::range, .length_min = 2, .length_max = 5},
        {.exclude = v({u"x"})},
        {.no_hyphen = true},
        {.regex = std::string("a")},
        {.contains = v({u"a"}), .ignore_case = true},
    };
    for (const CriteriaRequest& wanted : beyond)
        EXPECT_FALSE(compiled(wanted).window_fields().has_value()) << describe(wanted);
}

TEST(Criteria, AgreesWithTheModelOnRandomLinesAndOptions) {
    Generator g(20260114);
    Tally tally;
    // Each option alone, with and without -i.
    for (int o = 0; o < Generator::option_count; ++o)
        for (int i = 0; i < 400; ++i) {
            // The seed is drawn before the request, which is built from it; check_request draws
            // its further lines only after both exist.
            const std::u16string seed = g.line();
            const std::vector<Generator::Option> options{static_cast<Generator::Option>(o)};
            // Stops at the first disagreement, so the minimum counts at the end are not checked on
            // a run that was cut short.
            if (!check_request(g, seed, g.request_from(seed, options, g.chance(30)), options, tally)) return;
        }
    // Two to five options together.
    for (int i = 0; i < 8000; ++i) {
        const std::u16string seed = g.line();
        std::vector<Generator::Option> options;
        // Draws two to five options with repetition, so a request can end up with fewer different
        // ones.
        for (std::size_t n = 2 + g.below(4); n > 0; --n)
            options.push_back(static_cast<Generator::Option>(g.below(Generator::option_count)));
        if (!check_request(g, seed, g.request_from(seed, options, g.chance(30)), options, tally)) return;
    }
    // The test means something only when every option both lets lines through and holds some back.
    for (int o = 0; o < Generator::option_count; ++o) {
        SCOPED_TRACE(option_names[o]);
        std::printf("%-12s kept %6d held back %6d\n", option_names[o], tally.accepted[o], tally.rejected[o]);
        // The counts follow the model's verdicts. Too few on either side would mean that the
        // generator hardly exercises this option, even if no disagreement was found.
        EXPECT_GE(tally.accepted[o], 200);
        EXPECT_GE(tally.rejected[o], 200);
    }
    // Makes sure the branch for refused requests was really taken, not just the one for compiled
    // ones.
    EXPECT_GE(tally.refused, 20);
    std::printf("checked %d lines, %d option sets refused\n", tally.checked, tally.refused);
}

// With only what the window offers, the criteria on the cleaned line give the window's verdict.
TEST(Criteria, WindowOptionsGiveTheWindowsVerdict) {
    Generator g(777);
    // Texts handed to filter_line through its settings; the empty one is there for runs without a
    // deletion, and some also occur inside generated names and suffixes.
    const std::u16string deletions[] = {u"", u"[", u"]", u"new-", u"a", u".cn"};
    for (int i = 0; i < 60000; ++i) {
        std::u16string line = g.line();
        const std::u16string pre = deletions[g.below(std::size(deletions))];
        const std::u16string last = deletions[g.below(std::size(deletions))];
        // Only part of the lines really carry the texts; for the others the settings name
        // something that may not be present.
        if (g.chance(40)) line = pre + line + last;
        if (g.chance(20)) line = u" " + line + u"\t";

        std::vector<Generator::Option> options;
        for (const Generator::Option o : {Generator::contains, Generator::kinds, Generator::length, Generator::style})
            if (g.chance(50)) options.push_back(o);
        CriteriaRequest wanted = g.request_from(line, options, false);
        // The window holds one text and one kind. Taking the minimum only shortens the list; a
        // plain resize to 1 would add an empty text to an empty list, and compile refuses that.
        wanted.contains.resize(std::min<std::size_t>(wanted.contains.size(), 1));
        wanted.kinds.resize(std::min<std::size_t>(wanted.kinds.size(), 1));
        // The window has no range form, so the upper bound is kept as an exact length.
        if (wanted.length == LengthForm::range) wanted.length = LengthForm::exactly;
        if (wanted.length != LengthForm::any) wanted.length_max = std::min<std::size_t>(wanted.length_max, 20);

        const std::u16string include = wanted.contains.empty() ? u"" : wanted.contains[0];
        const std::u16string kind = wanted.kinds.empty() ? u"" : wanted.kinds[0];
        // The three length forms become a number and a flag: exactly 5 gives 5 and false, at most
        // 5 gives 5 and true, and no length test gives 0 and true.
        const FilterSettings window =
            testing::make(pre, last, include, kind, wanted.length == LengthForm::any ? 0 : wanted.length_max,
                          wanted.length != LengthForm::exactly, wanted.style);
        // Keeps the deletions of the window's settings but switches off each test, so filter_line
        // only cleans the line and must accept it.
        FilterSettings cleaning = window;
        cleaning.include_str = u"";
        cleaning.domain_kind = u"";
        cleaning.domain_kind_length = 0;
        cleaning.length_limit = 0;
        cleaning.style = NameStyle::Any;

        const CompiledCriteria c = Criteria::compile(wanted);
        const FilterResult cleaned = filter_line(line, cleaning);
        ASSERT_TRUE(cleaned.accepted);
        // The expected verdict comes from the window's settings on the raw line, while the
        // criteria see the cleaned one; equality shows that cleaning first and judging afterwards
        // changes nothing.
        const bool expected = filter_line(line, window).accepted;
        // Holds filter_line to its own reference, so that a fault there is not blamed on the
        // criteria.
        ASSERT_EQ(expected, reference::filter_line(line, window).accepted);
        if (!c.criteria) {
            // Refused only as a contradiction, which the window's run meets by keeping nothing.
            ASSERT_TRUE(c.error.english.starts_with("no line can pass")) << c.error.english << describe(wanted);
            ASSERT_FALSE(expected) << "line '" << utf8(line) << "'" << describe(wanted);
            continue;
        }
        ASSERT_EQ(verdict(*c.criteria, cleaned.cleaned), expected) << "line '" << utf8(line) << "'" << describe(wanted);
        // The window's fields they give judge the line as the window does.
        const std::optional<WindowFields> fields = c.criteria->window_fields();
        ASSERT_TRUE(fields.has_value()) << describe(wanted);
        // Starts from the cleaning settings to keep the same deletions, then takes the test fields
        // from window_fields alone. Any option lost in that conversion shows up as a different
        // verdict on the raw line.
        FilterSettings from_fields = cleaning;
        from_fields.include_str = fields->include_str;
        from_fields.domain_kind = fields->domain_kind;
        // domain_kind and its length are separate fields and have to be set together.
        from_fields.domain_kind_length = fields->domain_kind.size();
        from_fields.length_limit = fields->length_limit;
        from_fields.at_most = fields->at_most;
        from_fields.style = fields->style;
        ASSERT_EQ(filter_line(line, from_fields).accepted, expected)
            << "line '" << utf8(line) << "'" << describe(wanted);
    }
}

// A regex match stays linear in the line: a pattern that backtracking engines take exponential
// time over is judged at once on a long hostile line.
TEST(Criteria, RegexHasNoCatastrophicCases) {
    // The nested plus can split a run of a's into groups in a huge number of ways, about 2 to the
    // power 4999 for 5000 of them, and an engine that backtracks may try them all before it gives
    // up.
    const Criteria criteria = compiled({.regex = std::string("^(a+)+\\.")});
    // The b stands where the pattern needs another a or the dot, so the match fails only at the
    // end of the long run.
    const std::u16string line = std::u16string(5000, u'a') + u"b.com";
    EXPECT_FALSE(verdict(criteria, line));
    // The same run followed directly by a dot must pass, which shows that the verdict above comes
    // from the b and not from the length of the line.
    EXPECT_TRUE(verdict(criteria, std::u16string(5000, u'a') + u".a"));
}

}  // namespace
}  // namespace tarvolen
