// SPDX-License-Identifier: MIT
#include "bench/list_generator.hpp"
#include "run/code_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tarvolen::bench {
namespace {

std::string generate(std::uint64_t seed, int lines) {
    ListGenerator generator(seed);
    std::string out;
    for (int i = 0; i < lines; ++i) generator.append_line(out);
    return out;
}

TEST(ListGenerator, SameSeedSameBytes) {
    EXPECT_EQ(generate(42, 1000), generate(42, 1000));
    EXPECT_NE(generate(42, 1000), generate(43, 1000));
}

// The list behind every published figure: a change of the generator, or a platform on which
// it gives other bytes, shows here first.
TEST(ListGenerator, DefaultSeedGivesTheKnownList) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : generate(20240601, 1000)) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    EXPECT_EQ(hash, 11110313645626475161ULL);
}

TEST(ListGenerator, LinesHaveTheShapeOfAList) {
    const std::string text = generate(20240601, 20000);
    int lines = 0, com = 0, gbk = 0, digits = 0, spaced = 0, required = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
        const std::string_view line(text.data() + begin, end - begin);
        begin = end + 2;
        ++lines;
        ASSERT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
        const std::string_view trimmed =
            line.substr(line.find_first_not_of(' '), line.find_last_not_of(' ') - line.find_first_not_of(' ') + 1);
        spaced += trimmed.size() != line.size();
        const std::size_t dot = trimmed.find('.');
        ASSERT_NE(dot, std::string_view::npos) << line;
        const std::string_view name = trimmed.substr(0, dot);
        ASSERT_FALSE(name.empty()) << line;
        EXPECT_LE(name.size(), 20u) << line;
        com += trimmed.substr(dot) == ".com";
        gbk += !cp936::is_ascii(name);
        digits += name.find_first_not_of("0123456789") == std::string_view::npos;
        required += name.find("7qarn") != std::string_view::npos;
    }
    EXPECT_EQ(lines, 20000);
    // Loose bounds around the intended mix: .com half, 1 % GBK, 15 % digits, 0.1 % "7qarn".
    EXPECT_GT(com, 9000);
    EXPECT_LT(com, 11000);
    EXPECT_GT(gbk, 100);
    EXPECT_LT(gbk, 320);
    EXPECT_GT(digits, 2500);
    EXPECT_LT(digits, 3500);
    EXPECT_GT(required, 5);
    EXPECT_LT(required, 50);
    EXPECT_GT(spaced, 40);
}

}  // namespace
}  // namespace tarvolen::bench
