// SPDX-License-Identifier: MIT
// The command line of tarvolen-filter: what each option sets, and every usage error with its
// reason in Chinese and English.

#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tarvolen::cli {
namespace {

using Outcome = ParsedOptions::Outcome;

// Puts the program's name in front, as the first entry of a command line, so that the table rows
// hold just what a user types after it. The vector is taken by value: the insertion changes a
// copy, and the rows stay as written.
ParsedOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tarvolen-filter");
    return parse_options(args);
}

using Strings = std::vector<std::u16string>;

// One command line that must be accepted, with the checks on the options it sets. The name becomes
// part of the GoogleTest name, so it must be unique within the table and made of letters, digits
// and underscores.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    // Called after the outcome has been checked, so it may rely on filled options. Its EXPECT
    // failures count for the running test.
    std::function<void(const BatchOptions&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row type. Without it, a failed row would be printed as raw bytes.
void PrintTo(const ParseCase& row, std::ostream* out) { *out << row.name; }

class Parses : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parses, IntoTheOptionsOfARun) {
    const ParseCase& c = GetParam();
    const ParsedOptions parsed = parse(c.args);
    // The parser's text is attached, so a row refused by mistake shows the reason at once. ASSERT
    // stops here, because the options mean nothing after another outcome.
    ASSERT_EQ(parsed.outcome, Outcome::run) << parsed.text;
    // An accepted command line brings compiled criteria beside the plain ones in options.criteria;
    // the usage errors below check the opposite.
    ASSERT_TRUE(parsed.criteria.has_value());
    c.check(parsed.options);
}

// Each row becomes a test of its own, named by the lambda at the end. The checks look at the
// options before any list is opened, so names such as a.txt need not exist.
INSTANTIATE_TEST_SUITE_P(
    Options, Parses,
    ::testing::Values(
        ParseCase{"nothing_reads_standard_input_into_standard_output",
                  {},
                  [](const BatchOptions& o) {
                      // Empty stands for the standard streams: no list means standard input, and
                      // no output name means standard output.
                      EXPECT_TRUE(o.lists.empty());
                      EXPECT_EQ(o.output, "");
                      EXPECT_FALSE(o.count || o.quiet || o.no_progress || o.stats);
                  }},
        ParseCase{"several_contains_each_kept",
                  {"--contains", "ab", "--contains", "xyz"},
                  [](const BatchOptions& o) {
                      // A repeated option adds to the list in the order given; the later text does
                      // not replace the earlier one.
                      EXPECT_EQ(o.criteria.contains, (Strings{u"ab", u"xyz"}));
                  }},
        ParseCase{"kinds_repeated_and_comma_separated_each_trimmed",
                  {"--kind", ".cn", "--kind", " .com , .net "},
                  [](const BatchOptions& o) {
                      // Both ways of giving several kinds end up in one list: the first option
                      // adds .cn, and the second is split at its comma into .com and .net with the
                      // spaces removed.
                      EXPECT_EQ(o.criteria.kinds, (Strings{u".cn", u".com", u".net"}));
                  }},
        ParseCase{"texts_trimmed_as_the_window_trims_its_boxes",
                  {"--pre-del", " [ ", "--last-del", "\t]", "--exclude", "　4　", "--without", " 04 "},
                  [](const BatchOptions& o) {
                      // The deletion texts lie in the options themselves, the tests in the
                      // criteria inside them.
                      EXPECT_EQ(o.pre_del, u"[");
                      EXPECT_EQ(o.last_del, u"]");
                      // The spaces around this 4 are full-width ones, so trimming has to know more
                      // than ASCII blanks; the tab before the bracket above goes as well.
                      EXPECT_EQ(o.criteria.exclude, (Strings{u"4"}));
                      EXPECT_EQ(o.criteria.without, u"04");
                  }},
        ParseCase{"regex_taken_as_it_stands",
                  {"--regex", " a b "},
                  [](const BatchOptions& o) { EXPECT_EQ(o.criteria.regex, " a b "); }},
        ParseCase{"length_at_most",
                  {"--length", "4"},
                  [](const BatchOptions& o) {
                      // A single number without --exact is an upper limit, so just length_max is
                      // looked at.
                      EXPECT_EQ(o.criteria.length, LengthForm::at_most);
                      EXPECT_EQ(o.criteria.length_max, 4u);
                  }},
        ParseCase{"length_exactly",
                  {"--exact", "--length=63"},
                  [](const BatchOptions& o) {
                      // --exact comes before --length here: the two are combined after reading,
                      // not in the order they appear.
                      EXPECT_EQ(o.criteria.length, LengthForm::exactly);
                      EXPECT_EQ(o.criteria.length_max, 63u);
                  }},
        ParseCase{"length_range",
                  {"--length", " 3-6 "},
                  [](const BatchOptions& o) {
                      // The outer spaces are trimmed before the range is split at its hyphen,
                      // giving 3 and 6.
                      EXPECT_EQ(o.criteria.length, LengthForm::range);
                      EXPECT_EQ(o.criteria.length_min, 3u);
                      EXPECT_EQ(o.criteria.length_max, 6u);
                  }},
        ParseCase{"exact_without_length_tests_nothing",
                  {"--exact"},
                  [](const BatchOptions& o) { EXPECT_EQ(o.criteria.length, LengthForm::any); }},
        ParseCase{"lists_in_order_among_the_options_and_after_the_double_dash",
                  {"a.txt", "--digits", "-", "b.txt", "--", "-c", "--kind"},
                  [](const BatchOptions& o) {
                      // A single dash is a list name and keeps its place among the others. After
                      // the double dash, -c and --kind are names too, which is why count stays
                      // false below.
                      EXPECT_EQ(o.lists, (std::vector<std::string>{"a.txt", "-", "b.txt", "-c", "--kind"}));
                      EXPECT_EQ(o.criteria.style, NameStyle::DigitsOnly);
                      EXPECT_FALSE(o.count);
                  }},
        ParseCase{
            "output_in_each_spelling", {"-oout.txt"}, [](const BatchOptions& o) { EXPECT_EQ(o.output, "out.txt"); }},
        ParseCase{"output_long_with_equals",
                  {"--output=a b.txt"},
                  [](const BatchOptions& o) { EXPECT_EQ(o.output, "a b.txt"); }},
        ParseCase{"output_dash_is_standard_output",
                  {"-o", "-", "list.txt"},
                  [](const BatchOptions& o) { EXPECT_EQ(o.output, ""); }},
        ParseCase{"short_flags_clustered",
                  {"-ci", "--no-progress", "--stats"},
                  [](const BatchOptions& o) {
                      // The cluster -ci has to set both flags, as -c -i would.
                      EXPECT_TRUE(o.count);
                      EXPECT_TRUE(o.criteria.ignore_case);
                      EXPECT_TRUE(o.no_progress);
                      EXPECT_TRUE(o.stats);
                  }},
        ParseCase{"quiet_with_count", {"-q", "-c"}, [](const BatchOptions& o) { EXPECT_TRUE(o.quiet && o.count); }},
        ParseCase{"a_value_may_begin_with_a_dash",
                  {"--contains", "-x", "--ends-with", "-"},
                  [](const BatchOptions& o) {
                      // An option that needs a value takes the next argument whatever it begins
                      // with, so -x is no unknown option here.
                      EXPECT_EQ(o.criteria.contains, (Strings{u"-x"}));
                      EXPECT_EQ(o.criteria.ends_with, (Strings{u"-"}));
                  }},
        ParseCase{"utf8_values_become_text",
                  {"--contains", "中", "--mask", "中N"},
                  [](const BatchOptions& o) {
                      // The arguments arrive as UTF-8 and are held as UTF-16, where 中 is a single
                      // unit.
                      EXPECT_EQ(o.criteria.contains, (Strings{u"中"}));
                      EXPECT_EQ(o.criteria.mask, u"中N");
                  }},
        ParseCase{"every_name_part_test",
                  {"--exclude", "4", "--starts-with", "a", "--ends-with", "b", "--ascii-letters", "--no-hyphen",
                   "--shape", "ABAB", "--mask", "????", "--regex", "x", "--no-digits", "--letters"},
                  [](const BatchOptions& o) {
                      EXPECT_EQ(o.criteria.starts_with, (Strings{u"a"}));
                      EXPECT_EQ(o.criteria.ends_with, (Strings{u"b"}));
                      // These flags have no conflict with --letters; --digits beside --letters or
                      // --ascii-letters is refused in the table of usage errors.
                      EXPECT_TRUE(o.criteria.ascii_letters && o.criteria.no_hyphen && o.criteria.no_digits);
                      EXPECT_EQ(o.criteria.shape, u"ABAB");
                      EXPECT_EQ(o.criteria.mask, u"????");
                      EXPECT_EQ(o.criteria.style, NameStyle::LettersOnly);
                  }}),
    [](const ::testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.name); });

// A command line that must be refused. Both parts are searched for in the same message, so a
// reason given in one language alone fails.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string chinese;  // a part of the reason
    std::string english;  // a part of the reason
};

void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.name; }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, OneLineWithTheReasonInChineseAndEnglish) {
    const UsageCase& c = GetParam();
    const ParsedOptions parsed = parse(c.args);
    // The searches below need the text of a usage error, so any other outcome ends the test here.
    ASSERT_EQ(parsed.outcome, Outcome::usage_error);
    EXPECT_NE(parsed.text.find(c.chinese), std::string::npos) << parsed.text;
    EXPECT_NE(parsed.text.find(c.english), std::string::npos) << parsed.text;
    // The reason has to fit on one line: the program prints it as its first line and adds a hint
    // on the next.
    EXPECT_EQ(parsed.text.find('\n'), std::string::npos) << parsed.text;
    // Nothing compiled may come with a refusal, so a caller cannot start a run from it.
    EXPECT_FALSE(parsed.criteria.has_value());
}

// Rows cover unreadable options, single values out of range, and pairs that exclude each other.
// --ex is ambiguous because it begins both --exact and --exclude, while --exa- begins no option.
// The limits of 1 to 63 are tested from just outside, with 0 and 64. Some rows hold values that
// are fine alone: AABB needs four characters and NNN allows three, and a name containing abc
// cannot be free of b, so no line could pass.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    ::testing::Values(
        UsageCase{"unknown_option", {"--colour", "list"}, "无法识别的选项", "(unknown option): --colour"},
        UsageCase{"unknown_short_option", {"-x"}, "无法识别的选项", "(unknown option): -x"},
        UsageCase{"v_is_not_the_version", {"-v"}, "无法识别的选项", "(unknown option): -v"},
        UsageCase{
            "ambiguous_abbreviation", {"--ex", "a"}, "缩写不唯一", "(the abbreviation fits several options): --ex"},
        UsageCase{"abbreviation_of_nothing", {"--exa-", "a"}, "无法识别的选项", "(unknown option): --exa-"},
        UsageCase{"value_missing", {"list", "--kind"}, "选项缺少值", "(the option needs a value): --kind"},
        UsageCase{"output_value_missing", {"list", "-o"}, "选项缺少值", "(the option needs a value): -o"},
        UsageCase{"flag_given_a_value", {"--digits=1"}, "这个选项不带值", "(this option takes no value): --digits"},
        UsageCase{"empty_list_name", {""}, "域名列表文件名为空", "a LIST name is empty"},
        UsageCase{"empty_output_name", {"-o", ""}, "输出文件名为空", "the output file name is empty"},
        UsageCase{"output_twice", {"-o", "a", "-o", "b"}, "只能给一次", "--output may be given once"},
        UsageCase{"length_twice", {"--length", "3", "--length", "4"}, "只能给一次", "--length may be given once"},
        UsageCase{"regex_twice", {"--regex", "a", "--regex", "b"}, "只能给一次", "--regex may be given once"},
        UsageCase{"length_zero", {"--length", "0"}, "1 到 63", "from 1 to 63): 0"},
        UsageCase{"length_64", {"--length", "64"}, "1 到 63", "from 1 to 63): 64"},
        UsageCase{"length_not_a_number", {"--length", "4x"}, "1 到 63 的整数", "or a range MIN-MAX such as 3-6): 4x"},
        UsageCase{"length_empty", {"--length", ""}, "1 到 63 的整数", "or a range MIN-MAX"},
        UsageCase{"length_half_a_range", {"--length", "3-"}, "1 到 63 的整数", "or a range MIN-MAX such as 3-6): 3-"},
        UsageCase{"length_reversed", {"--length", "6-3"}, "颠倒", "MIN not above MAX): 6-3"},
        UsageCase{"length_range_out_of_bounds", {"--length", "0-5"}, "1 到 63", "within 1 to 63): 0-5"},
        UsageCase{"exact_with_a_range", {"--length", "3-6", "--exact"}, "--exact", "cannot go with a range"},
        UsageCase{"digits_and_letters", {"--digits", "--letters"}, "只能选一个", "exclude each other"},
        UsageCase{"digits_and_ascii_letters", {"--digits", "--ascii-letters"}, "只能选一个", "exclude each other"},
        UsageCase{"kind_without_dot", {"--kind", "com"}, "必须以“.”开头", "must begin with \".\", as in .com.cn): com"},
        UsageCase{"kind_list_with_an_empty_item", {"--kind", ".com,"}, "不能为空", "--kind takes a text"},
        UsageCase{"contains_with_dot", {"--contains", ".com"}, "不能以“.”开头", "cannot begin with \".\""},
        UsageCase{"contains_empty", {"--contains", ""}, "不能为空", "--contains takes a text that is not empty"},
        UsageCase{"contains_only_spaces", {"--contains", "  "}, "不能为空", "not empty"},
        UsageCase{"pre_del_empty_is_fine_but_exclude_empty_is_not", {"--exclude", ""}, "不能为空", "--exclude"},
        UsageCase{"exclude_with_dot", {"--exclude", "a.b"}, "不会有“.”", "never holds \".\"): a.b"},
        UsageCase{"shape_of_a_wrong_form", {"--shape", "AAB1"}, "大写字母", "letters A-Z, as in AABB): AAB1"},
        UsageCase{"mask_too_long", {"--mask", std::string(64, 'N')}, "最多 63", "at most 63"},
        UsageCase{"regex_refused", {"--regex", "(ab"}, "RE2 不接受", "(RE2 refuses the regex: missing ): (ab)"},
        UsageCase{"regex_property_with_i", {"-i", "--regex", "\\p{Han}"}, "-i", "with -i"},
        UsageCase{"value_not_utf8", {"--contains", "\xC4\xE3"}, "不是 UTF-8", "the value of --contains is not UTF-8"},
        UsageCase{"shape_and_mask_disagree",
                  {"--shape", "AABB", "--mask", "NNN"},
                  "不会让任何一行通过",
                  "no line can pass these options"},
        UsageCase{"contains_excluded", {"--contains", "abc", "--exclude", "b"}, "不会让任何一行通过", "--contains"},
        UsageCase{"quiet_with_output", {"-q", "-o", "x"}, "-q", "-q writes nothing"},
        UsageCase{"count_with_output", {"-c", "-o", "x"}, "-c", "cannot go with -o"}),
    [](const ::testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

// Empty is allowed for the two deletion options, unlike --contains or --exclude, where an empty
// text is a usage error. The single space becomes empty by trimming.
TEST(Options, EmptyDeletionTextsDeleteNothing) {
    const ParsedOptions parsed = parse({"--pre-del", "", "--last-del", " "});
    ASSERT_EQ(parsed.outcome, Outcome::run) << parsed.text;
    EXPECT_EQ(parsed.options.pre_del, u"");
    EXPECT_EQ(parsed.options.last_del, u"");
}

TEST(Options, HelpAndVersionWinOverTheRest) {
    // In the second command line --kind com would be an error by itself, since the dot is missing,
    // and yet help is the outcome. The first element spells out its type because the type of the
    // list is deduced from it; the braces after it follow.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h", "--kind", "com"}, {"list", "--help"}}) {
        const ParsedOptions parsed = parse(args);
        EXPECT_EQ(parsed.outcome, Outcome::help);
        // The parser hands over the very text of help_text(), so the layout checks of the next
        // test hold for --help too.
        EXPECT_EQ(parsed.text, help_text());
    }
    for (const char* arg : {"-V", "--version"}) {
        const ParsedOptions parsed = parse({arg});
        EXPECT_EQ(parsed.outcome, Outcome::version);
        EXPECT_EQ(parsed.text, "tarvolen-filter " TARVOLEN_VERSION "\n");
    }
    // An option the parser cannot read is told before any help.
    EXPECT_EQ(parse({"--colour", "--help"}).outcome, Outcome::usage_error);
}

// Each option stands on a line of its own, a Chinese line, an English line, and an example.
TEST(Options, HelpShowsEveryOptionWithAnExample) {
    const std::string help = help_text();
    std::vector<std::string> lines;
    std::istringstream in(help);
    // getline drops the line feeds, so neighbouring entries are neighbouring lines of the help.
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    // The first text is the label that opens an entry, the second the spelling its example must
    // use. They can differ: the entry for -V, --version shows -V. --length has two entries, one
    // for a number and one for a range. A new option needs its row here, or its help goes
    // unchecked.
    const std::pair<const char*, const char*> options[] = {
        {"--pre-del TEXT", "--pre-del"},
        {"--last-del TEXT", "--last-del"},
        {"--contains TEXT", "--contains"},
        {"--exclude TEXT", "--exclude"},
        {"--starts-with TEXT", "--starts-with"},
        {"--ends-with TEXT", "--ends-with"},
        {"--kind SUFFIX", "--kind"},
        {"--length N", "--length"},
        {"--length MIN-MAX", "--length"},
        {"--exact", "--exact"},
        {"--digits", "--digits"},
        {"--letters", "--letters"},
        {"--ascii-letters", "--ascii-letters"},
        {"--no-digits", "--no-digits"},
        {"--no-hyphen", "--no-hyphen"},
        {"--without CHARS", "--without"},
        {"--shape PATTERN", "--shape"},
        {"--mask MASK", "--mask"},
        {"--regex RE", "--regex"},
        {"-i, --ignore-case", "-i"},
        {"-o, --output FILE", "-o"},
        {"-c, --count", "-c"},
        {"-q, --quiet", "-q"},
        {"--no-progress", "--no-progress"},
        {"--stats", "--stats"},
        {"-h, --help", "--help"},
        {"-V, --version", "-V"},
    };
    for (const auto& option : options) {
        const char* const label = option.first;
        const char* const in_example = option.second;
        SCOPED_TRACE(label);
        // The two spaces in front keep --digits from matching the entry of --no-digits, and the
        // space behind keeps a label from matching a longer one that begins the same.
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with(std::string("  ") + label + " ");
        });
        ASSERT_NE(at, lines.end());
        // An entry takes three lines, so the two after the label must exist before they are read.
        ASSERT_LT(at + 2, lines.end());
        // The size is in bytes, and a Chinese character takes 3 of them in UTF-8. A line with the
        // label alone stays below the limit.
        EXPECT_GT(at->size(), 30u) << "a Chinese description follows the label";
        // Bytes of non-ASCII UTF-8 characters are negative in a signed char, so any Chinese in
        // this line makes the check fail.
        EXPECT_TRUE(std::all_of((at + 1)->begin(), (at + 1)->end(), [](char c) { return c > 0; }))
            << "the English line: " << *(at + 1);
        EXPECT_NE((at + 2)->find("例 / e.g.  "), std::string::npos) << *(at + 2);
        // The example must use the option it stands under, not merely exist.
        EXPECT_NE((at + 2)->find(in_example), std::string::npos) << *(at + 2);
    }
    // These parts belong to no single option: the usage line, the three exit statuses and the
    // heading of the examples.
    for (const char* part : {"用法 / usage: tarvolen-filter", "退出状态 / exit status", "0  至少保留了一行",
                             "1  一行也没有保留", "2  出错", "示例 / examples"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace tarvolen::cli
