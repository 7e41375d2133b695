// SPDX-License-Identifier: MIT
#include "bench/list_generator.hpp"
#include "list/code_page.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolen::bench {
namespace {

// One generator writes all the lines into one string, so the bytes depend only on the seed, the
// count and the shape. Leaving the shape out tests the default mix.
std::string generate(std::uint64_t seed, int lines, ListShape shape = {}) {
    ListGenerator generator(seed, std::move(shape));
    std::string out;
    for (int i = 0; i < lines; ++i) generator.append_line(out);
    return out;
}

// Each call builds its own generator, so equal bytes cannot come from shared state. The second
// seed catches a generator that ignores its seed.
TEST(ListGenerator, SameSeedSameBytes) {
    EXPECT_EQ(generate(42, 1000), generate(42, 1000));
    EXPECT_NE(generate(42, 1000), generate(43, 1000));
}

// The list behind every published figure: a change of the generator, or a platform on which
// it gives other bytes, shows here first.
TEST(ListGenerator, DefaultSeedGivesTheKnownList) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    // The cast matters where char is signed: a GBK byte such as 0xD6 would be sign-extended and
    // flip the upper bits, giving another hash. The multiplication wraps modulo 2^64, as FNV-1a
    // needs.
    for (const char c : generate(20240601, 1000)) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    EXPECT_EQ(hash, 11110313645626475161ULL);
}

TEST(ListGenerator, LinesHaveTheShapeOfAList) {
    const std::string text = generate(20240601, 20000);
    int lines = 0, com = 0, gbk = 0, digits = 0, spaced = 0, required = 0;
    // The loop has no step of its own; begin moves past each CRLF in the body. The assertion on
    // end must come before that, since npos + 2 wraps round to 1 and the scan would start again.
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
        const std::string_view line(text.data() + begin, end - begin);
        begin = end + 2;
        ++lines;
        // The search above stops only at the pair, so a lone CR or LF would still be inside the
        // line and is caught here.
        ASSERT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
        const std::string_view trimmed =
            line.substr(line.find_first_not_of(' '), line.find_last_not_of(' ') - line.find_first_not_of(' ') + 1);
        spaced += trimmed.size() != line.size();
        // The first dot splits the line, so a suffix of two parts such as ".com.cn" stays whole
        // and is not counted as ".cn".
        const std::size_t dot = trimmed.find('.');
        ASSERT_NE(dot, std::string_view::npos) << line;
        const std::string_view name = trimmed.substr(0, dot);
        ASSERT_FALSE(name.empty()) << line;
        // The limit is in bytes, so a two-byte GBK character counts twice.
        EXPECT_LE(name.size(), 20u) << line;
        com += trimmed.substr(dot) == ".com";
        gbk += !cp936::is_ascii(name);
        digits += name.find_first_not_of("0123456789") == std::string_view::npos;
        required += name.find("7qarn") != std::string_view::npos;
    }
    EXPECT_EQ(lines, 20000);
    // Loose bounds around the intended mix: .com half, 1 % GBK, 15 % digits, 0.1 % "7qarn".
    EXPECT_GT(com, 9000);
    // Half of 20,000 is 10,000, and 1 % GBK is 200. The seed is fixed, so these counts do not vary
    // from run to run; only a change in what is generated can move them over a bound.
    EXPECT_LT(com, 11000);
    EXPECT_GT(gbk, 100);
    EXPECT_LT(gbk, 320);
    EXPECT_GT(digits, 2500);
    EXPECT_LT(digits, 3500);
    EXPECT_GT(required, 5);
    EXPECT_LT(required, 50);
    EXPECT_GT(spaced, 40);
}

// A helper that returns a value cannot use ASSERT, so a refused knob list is recorded as a failure
// with its reason, and the default shape stands in to let the caller go on.
ListShape shape_of(const std::vector<std::string_view>& knobs) {
    std::string reason;
    const std::optional<ListShape> shape = ListShape::parse(knobs, reason);
    EXPECT_TRUE(shape.has_value()) << reason;
    return shape.value_or(ListShape{});
}

// The shapes the benchmark's lists are drawn from: each knob shows in the lines.
struct ShapeCase {
    const char* name;
    // Knobs and their values alternate, as on a command line; a knob left out keeps its default.
    std::vector<std::string_view> knobs;
    // The map must name every suffix the knobs can give, because any other suffix found in the
    // list fails the test.
    std::map<std::string, int> suffix_per_thousand;  // expected shares, each within 3 points
    int gbk_per_thousand;
    int required_per_thousand;  // within 1 point or 3 %
    bool brackets;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, LinesFollowTheKnobs) {
    const ShapeCase& c = GetParam();
    constexpr int lines = 40000;
    const std::string text = generate(20240601, lines, shape_of(c.knobs));
    std::map<std::string, int> suffixes;
    int count = 0, gbk = 0, required = 0;
    std::u16string decoded;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
        std::string_view line(text.data() + begin, end - begin);
        begin = end + 2;
        ++count;
        ASSERT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
        // Spaces go first because they may stand outside the brackets: " [ab.cn] " becomes
        // "[ab.cn]", then "ab.cn". With the bracket left on, the suffix would be ".cn]" and match
        // no expected share.
        line = line.substr(line.find_first_not_of(' '));
        line = line.substr(0, line.find_last_not_of(' ') + 1);
        if (c.brackets) {
            ASSERT_TRUE(line.starts_with('[') && line.ends_with(']')) << line;
            line = line.substr(1, line.size() - 2);
        } else {
            ASSERT_EQ(line.find_first_of("[]"), std::string_view::npos) << line;
        }
        const std::size_t dot = line.find('.');
        ASSERT_NE(dot, std::string_view::npos) << line;
        const std::string_view name = line.substr(0, dot);
        ASSERT_FALSE(name.empty()) << line;
        ++suffixes[std::string(line.substr(dot))];
        gbk += !cp936::is_ascii(name);
        // The required text stands between whole characters: decoded, the name holds it too.
        const bool has_required = name.find("7qarn") != std::string_view::npos;
        required += has_required;
        cp936::decode(name, decoded);
        EXPECT_EQ(decoded.find(u"7qarn") != std::u16string::npos, has_required) << line;
        for (const char16_t ch : decoded) ASSERT_FALSE(ch >= 0xDC00 && ch <= 0xDCFF) << "not CP936: " << line;
    }
    // The shares below divide by the requested number of lines, so that number must be the one
    // really read.
    ASSERT_EQ(count, lines);
    for (const auto& [suffix, share] : c.suffix_per_thousand) {
        // With 40,000 lines, an expected 500 passes from 18,800 to 21,200 lines. Each suffix
        // checked is then erased, so what remains after the loop is outside the mix.
        EXPECT_NEAR(suffixes[suffix] * 1000.0 / lines, share, 30) << suffix;
        suffixes.erase(suffix);
    }
    // The message is evaluated only when the expectation fails, so begin() is never dereferenced
    // on an empty map.
    EXPECT_TRUE(suffixes.empty()) << "a suffix outside the mix: " << suffixes.begin()->first;
    EXPECT_NEAR(gbk * 1000.0 / lines, c.gbk_per_thousand, 30);
    // The tolerance is 1 for an expected 1 or 5, 9 for 300 and 30 for 1000.
    EXPECT_NEAR(required * 1000.0 / lines, c.required_per_thousand, std::max(1.0, c.required_per_thousand * 0.03));
}

// Suffix weights are relative: ".com.cn=7,.cn=3" gives 700 and 300 per thousand. The lambda turns
// each case's name into part of the test's name, so names must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    ListGenerator, Shapes,
    ::testing::Values(
        ShapeCase{"Default",
                  {},
                  {{".com", 500},
                   {".cn", 130},
                   {".com.cn", 100},
                   {".net", 90},
                   {".org", 60},
                   {".top", 50},
                   {".xyz", 40},
                   {".net.cn", 30}},
                  10,
                  1,
                  false},
        ShapeCase{"SecondMix",
                  {"--suffixes", ".com=250,.cn=250,.com.cn=250,.net=250", "--gbk", "30", "--required", "5"},
                  {{".com", 250}, {".cn", 250}, {".com.cn", 250}, {".net", 250}},
                  30,
                  5,
                  false},
        ShapeCase{"CnnicInBrackets",
                  {"--suffixes", ".cn=650,.com.cn=250,.net.cn=100", "--gbk", "20", "--form", "brackets"},
                  {{".cn", 650}, {".com.cn", 250}, {".net.cn", 100}},
                  20,
                  1,
                  true},
        ShapeCase{"ChineseNames",
                  {"--suffixes", ".com.cn=7,.cn=3", "--gbk", "900", "--gbk-names", "mixed", "--required", "1000"},
                  {{".com.cn", 700}, {".cn", 300}},
                  900,
                  1000,
                  false},
        ShapeCase{"EveryNameGbk",
                  {"--suffixes", ".com.cn=1", "--gbk", "1000", "--gbk-names", "mixed", "--required", "300"},
                  {{".com.cn", 1000}},
                  1000,
                  300,
                  false},
        ShapeCase{
            "NoGbk", {"--gbk", "0", "--required", "1000", "--suffixes", ".cn=1"}, {{".cn", 1000}}, 0, 1000, false}),
    [](const ::testing::TestParamInfo<ShapeCase>& shape_case) { return std::string(shape_case.param.name); });

TEST(ListShape, DescribeGivesTheKnobsBack) {
    const ListShape shape = shape_of({"--suffixes", ".cn=3,.com.cn=1", "--gbk", "900", "--gbk-names", "mixed",
                                      "--required", "12", "--form", "brackets"});
    const std::string text = shape.describe();
    std::vector<std::string_view> knobs;
    for (std::size_t begin = 0; begin < text.size();) {
        // After the last knob find gives npos, which min cuts to the text's size, so begin ends
        // one past it and the loop stops. The knobs are views into text, which has to outlive
        // them.
        const std::size_t end = std::min(text.find(' ', begin), text.size());
        knobs.push_back(std::string_view(text).substr(begin, end - begin));
        begin = end + 1;
    }
    // The two shapes are compared by the lines they produce from one seed, so a setting that
    // describe() lost shows as different bytes.
    EXPECT_EQ(generate(5, 2000, shape_of(knobs)), generate(5, 2000, shape));
    EXPECT_EQ(ListShape{}.describe(),
              "--suffixes .com=500,.cn=130,.com.cn=100,.net=90,.org=60,.top=50,.xyz=40,.net.cn=30 --gbk 10 "
              "--required 1 --gbk-names hanzi --form bare");
}

// Among the cases are a knob without its value, shares outside 0 to 1000, a zero weight, a
// trailing comma and an unknown knob. The weights 4294967295 and 1 add up to 2^32, one more than
// 32 bits hold.
TEST(ListShape, WrongKnobsAreRefusedWithAReason) {
    const std::vector<std::vector<std::string_view>> wrong{
        {"--gbk"},
        {"--gbk", "1001"},
        {"--gbk", "-1"},
        {"--required", "x"},
        {"--suffixes", ""},
        {"--suffixes", ".com"},
        {"--suffixes", ".com=0"},
        {"--suffixes", "=5"},
        {"--suffixes", ".com=5,"},
        {"--suffixes", ".com=4294967295,.cn=1"},
        {"--gbk-names", "kanji"},
        {"--form", "quoted"},
        {"--lines", "5"},
    };
    for (const auto& knobs : wrong) {
        // A fresh string for each case keeps the reason of an earlier refusal from hiding a
        // missing one.
        std::string reason;
        EXPECT_FALSE(ListShape::parse(knobs, reason).has_value()) << knobs.front() << " " << knobs.back();
        EXPECT_FALSE(reason.empty());
    }
}

}  // namespace
}  // namespace tarvolen::bench
