// SPDX-License-Identifier: MIT
// Passing over lines that lack the required text: against plain next_line on lists whose
// terminators and needles fall across the block's end, and in whole runs whose window
// changes its settings at turns far apart.

#include "filter/filter_line.hpp"
#include "filter/tests/text_lengths.hpp"
#include "run/file_system.hpp"
#include "run/run_generation.hpp"
#include "run/tests/scripted_host.hpp"
#include "run/tests/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::read_file;
using testing::ScriptedHost;
using testing::TempDir;
using testing::u16;
using testing::write_file;

constexpr std::size_t block = std::size_t{1} << 20;

struct Step {
    std::string line;
    std::uint64_t consumed;  // bytes_consumed() once the line was handed out
    std::string terminator;  // terminator() then
};

std::vector<Step> plain_road(const std::filesystem::path& path) {
    ListStream list;
    EXPECT_EQ(list.open(u16(path)), 0);
    std::vector<Step> steps;
    std::string_view line;
    while (list.next_line(line))
        steps.push_back({std::string(line), list.bytes_consumed(), std::string(list.terminator())});
    EXPECT_EQ(list.error(), 0);
    return steps;
}

using Skip = std::function<std::uint64_t(ListStream&, std::uint64_t max_lines)>;
using MaySkip = std::function<bool(const std::string& line)>;

// Skips before every line, at most `max_of(i)` lines at line i, and checks each skip and
// each line handed out against the plain road: every line skipped is one `may_skip` allows.
// Returns how many lines were skipped.
std::uint64_t skipping_road(const std::filesystem::path& path, const Skip& skip, const MaySkip& may_skip,
                            const std::vector<Step>& plain, const std::function<std::uint64_t(std::size_t)>& max_of) {
    ListStream list;
    EXPECT_EQ(list.open(u16(path)), 0);
    std::size_t i = 0;  // lines passed so far
    std::uint64_t skipped_total = 0;
    std::string_view line;
    for (;;) {
        const std::uint64_t max = max_of(i);
        const std::uint64_t skipped = skip(list, max);
        EXPECT_LE(skipped, max);
        EXPECT_LE(i + skipped, plain.size());
        if (i + skipped > plain.size()) return skipped_total;
        for (std::uint64_t k = 0; k < skipped; ++k)
            EXPECT_TRUE(may_skip(plain[i + k].line)) << "line " << i + k << " skipped: " << plain[i + k].line;
        i += skipped;
        skipped_total += skipped;
        if (skipped > 0) {
            EXPECT_EQ(list.bytes_consumed(), plain[i - 1].consumed) << "after line " << i - 1;
            EXPECT_EQ(list.terminator(), plain[i - 1].terminator) << "after line " << i - 1;
        }
        if (!list.next_line(line)) break;
        if (i >= plain.size()) {
            ADD_FAILURE() << "a line more than on the plain road";
            break;
        }
        EXPECT_EQ(line, plain[i].line) << "line " << i;
        EXPECT_EQ(list.bytes_consumed(), plain[i].consumed) << "line " << i;
        EXPECT_EQ(list.terminator(), plain[i].terminator) << "line " << i;
        if (::testing::Test::HasFailure()) break;
        ++i;
    }
    EXPECT_EQ(list.error(), 0);
    EXPECT_EQ(i, plain.size());
    return skipped_total;
}

std::uint64_t skipping_road(const std::filesystem::path& path, const std::string& needle,
                            const std::vector<Step>& plain, const std::function<std::uint64_t(std::size_t)>& max_of) {
    return skipping_road(
        path, [&needle](ListStream& list, std::uint64_t max) { return list.skip_lines_without(needle, max); },
        [&needle](const std::string& line) { return line.find(needle) == std::string::npos; }, plain, max_of);
}

// A list of short lines dense in LF, CRLF and lone CR, with the needle in some lines and cut
// into halves across line ends in others, and with chosen bytes at the first block's end.
std::string random_list(std::mt19937& random, const std::string& needle, std::size_t size,
                        const std::string& at_block_end) {
    const char* const terminators[] = {"\n", "\r\n", "\r", "\n", "\r\n"};
    std::string out;
    while (out.size() < size) {
        if (out.size() < block && out.size() + 64 > block - at_block_end.size() / 2 && !at_block_end.empty()) {
            out.resize(block - at_block_end.size() / 2, 'b');
            out += at_block_end;
            continue;
        }
        const unsigned kind = random() % 100;
        std::string line(random() % 24, 'a');
        for (char& c : line) c = static_cast<char>('a' + random() % 26);
        if (kind < 4)
            line.insert(random() % (line.size() + 1), needle);
        else if (kind < 8)
            line += needle.substr(0, 1 + random() % (needle.size() - 1));  // a half, then the line ends
        else if (kind < 10)
            line.clear();
        out += line;
        out += terminators[random() % 5];
        if (kind >= 10 && kind < 12) out += needle.substr(random() % needle.size());  // the other half begins a line
    }
    if (random() % 2 == 0) out += "tail";
    return out;
}

std::uint64_t unlimited(std::size_t) { return ~std::uint64_t{0}; }

TEST(SkipLines, MatchesThePlainRoadOnRandomLists) {
    TempDir dir;
    const auto path = dir / "list.txt";
    const std::string needle = "7qarn";
    // What stands at the first block's end: a CRLF cut by it, a lone CR as its last byte, the
    // needle across it, and a needle followed by terminators across it.
    const std::string block_ends[] = {"xx\r\nyy\n", "xx\rqq\n", "x7qarny\n", "a\n7qarn\r\n", "ab\r\r\n\n\r"};
    std::uint64_t skipped = 0;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const std::string bytes =
            random_list(random, needle, block * 2 + block / 2 + random() % 4096, block_ends[seed % 5]);
        write_file(path, bytes);
        const std::vector<Step> plain = plain_road(path);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(plain.back().consumed, bytes.size());
        std::mt19937 limits(seed);
        skipped += skipping_road(path, needle, plain, unlimited);
        skipped += skipping_road(path, needle, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 5}; });
        skipped += skipping_road(path, needle, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 300}; });
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(skipped, 1000000u);  // the skips did pass over most lines
}

// Required texts of one byte to past 64, the word-size boundaries among them, in lists where
// lines hold them, lose them across a line end and begin with their second half.
TEST(SkipLines, NeedlesOfEveryLength) {
    TempDir dir;
    const auto path = dir / "list.txt";
    std::vector<std::size_t> lengths(std::begin(testing::boundary_lengths), std::end(testing::boundary_lengths));
    for (std::size_t n = 2; n <= testing::longest_text; n += 5) lengths.push_back(n);
    std::uint64_t skipped = 0;
    for (const std::size_t n : lengths) {
        SCOPED_TRACE("needle of " + std::to_string(n) + " bytes");
        std::mt19937 random(static_cast<unsigned>(n));
        const std::string needle = testing::drawn_text(random, n, std::string("7qarnz"));
        const std::string bytes = random_list(random, needle, block + block / 8 + random() % 4096, "x\r\ny\n");
        write_file(path, bytes);
        const std::vector<Step> plain = plain_road(path);
        ASSERT_FALSE(plain.empty());
        std::mt19937 limits(static_cast<unsigned>(n));
        skipped += skipping_road(path, needle, plain, unlimited);
        skipped += skipping_road(path, needle, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 300}; });
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(skipped, 1000000u);
}

TEST(SkipLines, EdgeLists) {
    TempDir dir;
    const auto path = dir / "list.txt";
    const struct {
        const char* name;
        std::string bytes;
        std::string needle;
    } rows[] = {
        {"empty", "", "ab"},
        {"one line without terminator", "abc", "zz"},
        {"needle in the last, unended line", "a\r\nb\r\nzz", "zz"},
        {"lone CR at the very end", "a\nb\rc\r", "zz"},
        {"CRLF at the very end", "a\r\nb\r\n", "zz"},
        {"needle of one byte", "a\nb\nc\r\nd\rb\n", "b"},
        {"needle that spans a line end is no line's", "ab\ncd\nab\r\ncd\n", "b\nc"},
        {"needle starting with a terminator", "x\r\ny\r\nz\n", "\ny"},
        {"needle in a short list", "ab\ncd7qarn\r\nef\n", "7qarn"},
        {"needle near the end of a longer list", std::string(5000, 'a') + "\nx7qarn\ny\n", "7qarn"},
        {"needles at every distance from the end",
         std::string(100, 'a') + "\n7q\nq7qa\nx7qarn\n7qarn\n1234567890123456\n", "7q"},
        {"empty lines", "\n\n\r\n\r\r\n\n", "q"},
        {"needle longer than any line", "abc\nabcd\nab\n", "abcdef"},
        {"first terminator lone CR", "a\rb\nc\r\n", "zz"},
        {"CR at the first block's end, LF after it", std::string(block - 1, 'a') + "\r\nb\nc\n", "zz"},
        {"lone CR at the first block's end", std::string(block - 1, 'a') + "\rb\nc\n", "zz"},
        {"needle across the first block's end", std::string(block - 3, 'a') + "\n7qarn\nq\n", "7qarn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(path, row.bytes);
        const std::vector<Step> plain = plain_road(path);
        skipping_road(path, row.needle, plain, unlimited);
        skipping_road(path, row.needle, plain, [](std::size_t) { return std::uint64_t{1}; });
    }
}

TEST(SkipLines, NothingWithoutANeedleOrRoom) {
    TempDir dir;
    const auto path = dir / "list.txt";
    write_file(path, "a\nb\nc\n");
    ListStream list;
    ASSERT_EQ(list.open(u16(path)), 0);
    std::string_view line;
    ASSERT_TRUE(list.next_line(line));
    EXPECT_EQ(list.skip_lines_without("", 10), 0u);
    EXPECT_EQ(list.skip_lines_without("zz", 0), 0u);
    EXPECT_EQ(list.bytes_consumed(), 2u);
    EXPECT_EQ(list.skip_lines_without("zz", 10), 2u);
    EXPECT_EQ(list.bytes_consumed(), 6u);
    EXPECT_FALSE(list.next_line(line));
}

// A window that, like the real one, lets long stretches of lines pass between its turns.
class DeferringHost : public ScriptedHost {
public:
    std::vector<std::int64_t> spans;                 // lines from one turn to the next, over and over
    std::function<Turn(std::int64_t line)> at_turn;  // called with the lines read so far
    std::vector<std::int64_t> turn_lines;
    std::vector<std::uint64_t> turn_bytes;

protected:
    Turn take_turn(std::uint64_t bytes_read, std::uint64_t) override {
        line_ += span_;
        turn_lines.push_back(line_);
        turn_bytes.push_back(bytes_read);
        const Turn turn = at_turn ? at_turn(line_) : Turn::unchanged;
        span_ = spans[next_++ % spans.size()];
        defer_turns(span_);
        return turn;
    }

private:
    std::int64_t line_ = 0, span_ = 1;
    std::size_t next_ = 0;
};

class SkippingRun : public ::testing::Test {
protected:
    SkippingRun() {
        std::mt19937 random(7);
        for (int i = 0; i < 400000; ++i) {
            std::string line = "n" + std::to_string(random() % 100000);
            if (i % 97 == 0) line += "7qarn";
            if (i % 89 == 0) line += "zz";
            line += i % 5 == 0 ? ".cn" : ".com.cn";
            lines.push_back(line);
            bytes += line;
            bytes += i % 3 == 0 ? "\r\n" : "\n";
            ends.push_back(bytes.size());
        }
        write_file(list, bytes);
    }

    void set_up(DeferringHost& host) const {
        host.texts_[TextBox::file_name] = u16(list);
        host.save_answer = u16(output);
        host.spans = {5000, 1, 7, 30000, 2, 12345};
    }

    // What the filter keeps of lines [from, to) under the required text `include`.
    std::string kept(std::size_t from, std::size_t to, std::u16string_view include) const {
        FilterSettings s;
        s.include_str = include;
        s.domain_kind = u".com.cn";
        s.domain_kind_length = 7;
        std::string out;
        for (std::size_t i = from; i < to; ++i) {
            const AsciiFilterResult result = filter_line(std::string_view(lines[i]), s);
            if (result.accepted) out += std::string(result.cleaned) + "\r\n";
        }
        return out;
    }

    // Every turn came where the spans put it, with the bytes of the lines read so far.
    void expect_turns_in_place(const DeferringHost& host) const {
        std::int64_t line = 1;
        for (std::size_t t = 0; t < host.turn_lines.size(); ++t) {
            ASSERT_EQ(host.turn_lines[t], line) << "turn " << t;
            EXPECT_EQ(host.turn_bytes[t], ends[static_cast<std::size_t>(line - 1)]) << "turn " << t;
            line += host.spans[t % host.spans.size()];
        }
    }

    TempDir dir;
    std::filesystem::path list = dir / "list.txt";
    std::filesystem::path output = dir / "out.txt";
    std::vector<std::string> lines;
    std::vector<std::size_t> ends;  // bytes up to the end of each line
    std::string bytes;
};

TEST_F(SkippingRun, ChangeOfTheRequiredTextTakesEffectFromTheLineAfterTheTurn) {
    const struct {
        const char* name;
        std::u16string before, after;
    } rows[] = {
        {"another text", u"7qarn", u"zz"},
        {"text emptied: the skips stop", u"7qarn", u""},
        {"text set: the skips start", u"", u"7qarn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DeferringHost host;
        set_up(host);
        host.texts_[TextBox::include_str] = row.before;
        std::int64_t changed_at = 0;
        // The turn after 5001 + 1 + 7 lines, well inside the list and after a long stretch.
        host.at_turn = [&](std::int64_t line) {
            if (line != 5009) return Turn::unchanged;
            changed_at = line;
            host.texts_[TextBox::include_str] = row.after;
            return Turn::changed;
        };
        run_generation(host);
        ASSERT_EQ(host.messages, std::vector<std::u16string>{u"生成完毕！"});
        ASSERT_EQ(changed_at, 5009);
        const auto at = static_cast<std::size_t>(changed_at);
        EXPECT_EQ(read_file(output), kept(0, at, row.before) + kept(at, lines.size(), row.after));
        expect_turns_in_place(host);
        EXPECT_GT(host.turn_lines.size(), 20u);
    }
}

TEST_F(SkippingRun, ClosingAtATurnStopsAfterItsLine) {
    DeferringHost host;
    set_up(host);
    host.at_turn = [](std::int64_t line) { return line == 35009 + 2 ? Turn::closing : Turn::unchanged; };
    run_generation(host);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(read_file(output), kept(0, 35011, u"7qarn"));
    expect_turns_in_place(host);
    EXPECT_EQ(host.turn_lines.back(), 35011);
}

namespace kinds {

// Whether a line may be passed over for the domain kind `kind` and the length limit: its
// bytes end neither in the kind nor in anything trimming could take away; or they are ASCII,
// do not begin with a space or a tab, and the name before the kind fails the limit. An ASCII
// line passed over must also be one the filter itself rejects.
MaySkip failing_kind(const std::string& kind, std::size_t limit = 0, bool at_most = true) {
    return [kind, limit, at_most](const std::string& line) {
        if (line.empty()) return false;
        const auto last = static_cast<unsigned char>(line.back());
        if (last >= 0x80 || last == ' ' || last == '\t') return false;
        bool ascii = true;
        for (const char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            std::u16string kind16(kind.begin(), kind.end());
            FilterSettings s;
            s.domain_kind = kind16;
            s.domain_kind_length = kind16.size();
            s.length_limit = limit;
            s.at_most = at_most;
            if (filter_line(std::string_view(line), s).accepted) return false;
        }
        if (!line.ends_with(kind)) return true;
        if (limit == 0 || !ascii || line[0] == ' ' || line[0] == '\t') return false;
        const std::size_t name = line.size() - kind.size();
        return at_most ? name > limit : name != limit;
    };
}

Skip skip_failing_kind(const std::string& kind, std::size_t limit = 0, bool at_most = true) {
    return [kind, limit, at_most](ListStream& list, std::uint64_t max) {
        return list.skip_lines_failing_kind(kind, limit, at_most, max);
    };
}

// A domain kind of `length` bytes: ".", then letters.
std::string word_kind(std::size_t length) {
    std::string kind = ".";
    while (kind.size() < length) kind += "comnet"[kind.size() % 6];
    return kind;
}

// A list of domain-like lines: names of letters, digits, hyphens, spaces, tabs and GBK
// characters (the ideographic space among them), ending in the kind, in a part of it, in
// other kinds, with spaces, tabs or GBK bytes after them, in LF, CRLF and lone CR, and with
// chosen bytes across the first block's end.
// With `main` set, nearly every line ends in that terminator instead.
std::string random_list(std::mt19937& random, std::size_t size, const std::string& at_block_end,
                        const char* main = nullptr, const std::string& kind = ".com") {
    const char* const terminators[] = {"\n", "\r\n", "\r", "\n", "\r\n"};
    const char* const pieces[] = {"a", "q", "z", "7", "0", "-", ".", " ", "\t", "\xA1\xA1", "\xB0\xA1", "\xD6\xD0"};
    const char* const suffixes[] = {".com", ".cn", ".com.cn", ".co", "com", ".net", ".cn.com", "m", ""};
    const char* const trails[] = {" ", "\t", "  ", "\xA1\xA1", "\xB0\xA1", "\x81", " \t"};
    std::string out;
    while (out.size() < size) {
        if (out.size() < block && out.size() + 64 > block - at_block_end.size() / 2 && !at_block_end.empty()) {
            out.resize(block - at_block_end.size() / 2, 'b');
            out += at_block_end;
            continue;
        }
        std::string line;
        const unsigned length = random() % 12;
        for (unsigned i = 0; i < length; ++i) line += random() % 4 == 0 ? pieces[random() % 12] : pieces[random() % 5];
        // The kind under test as often as any other suffix; a part of it now and then.
        const unsigned suffix = random() % 11;
        line += suffix < 9 ? std::string(suffixes[suffix]) : suffix == 9 ? kind : kind.substr(random() % kind.size());
        if (random() % 8 == 0) line += trails[random() % 7];
        if (random() % 40 == 0) line.clear();
        out += line;
        out += main != nullptr && random() % 50 != 0 ? main : terminators[random() % 5];
    }
    if (random() % 2 == 0) out += "tail.com";
    return out;
}

TEST(SkipLinesFailingKind, MatchesThePlainRoadOnRandomLists) {
    TempDir dir;
    const auto path = dir / "list.txt";
    // Across the first block's end: a kind cut by it, a CRLF cut by it, a lone CR as its last
    // byte, a kind followed by a space or a GBK space, terminators in a row.
    const std::string block_ends[] = {
        "xx.c"
        "om\r\nyy\n",
        "a.com\r"
        "\nb.cn\n",
        "a.co"
        "m\rq\n",
        "q.com"
        " \r\n",
        "\xA1\xA1.com\r\r\n\n\r",
        "zz.cn\xA1\xA1\n"};
    const struct {
        std::string kind;
        std::size_t limit;
        bool at_most;
    } kinds[] = {{".com", 0, true},
                 {".cn", 5, false},
                 {".com.cn", 0, true},
                 {"m", 2, true},
                 {".cn.com.example", 0, true},
                 {".com", 4, true},
                 {".cn", 1, true},
                 {".com", 3, false},
                 // Kinds at the word-size boundaries: a shift or a mask by the whole word hides there.
                 {word_kind(7), 0, true},
                 {word_kind(8), 0, true},
                 {word_kind(9), 3, true},
                 {word_kind(15), 0, true},
                 {word_kind(16), 2, false},
                 {word_kind(17), 0, true},
                 {word_kind(31), 0, true},
                 {word_kind(32), 1, true},
                 {word_kind(33), 0, true},
                 {word_kind(63), 0, true},
                 {word_kind(64), 0, true},
                 {word_kind(65), 2, true},
                 {word_kind(8), 4, true},
                 {word_kind(8), 5, false}};
    constexpr unsigned rows = std::size(kinds);
    std::uint64_t skipped = 0;
    for (unsigned seed = 1; seed <= rows; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto& kind = kinds[seed % rows];
        std::mt19937 random(seed);
        const std::string bytes =
            random_list(random, block * 2 + block / 3 + random() % 4096, block_ends[seed % 6], nullptr, kind.kind);
        write_file(path, bytes);
        const std::vector<Step> plain = plain_road(path);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(plain.back().consumed, bytes.size());
        SCOPED_TRACE("kind " + kind.kind + " length " + std::to_string(kind.limit) +
                     (kind.at_most ? " at most" : " exactly"));
        std::mt19937 limits(seed);
        const Skip skip = skip_failing_kind(kind.kind, kind.limit, kind.at_most);
        const MaySkip may = failing_kind(kind.kind, kind.limit, kind.at_most);
        skipped += skipping_road(path, skip, may, plain, unlimited);
        skipped +=
            skipping_road(path, skip, may, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 5}; });
        skipped +=
            skipping_road(path, skip, may, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 300}; });
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(skipped, 1000000u);  // the skips did pass over most lines
}

// Lines up to a few chunks long, so that kinds, names and line starts fall across the 64-byte
// chunks the skip decides on, and length limits around what one chunk and the one before can
// tell: the name, the kind and the terminator before them just fitting into 64 bytes, or not.
std::string long_line_list(std::mt19937& random, std::size_t size, const std::string& kind) {
    const char* const terminators[] = {"\n", "\r\n", "\r", "\r\n", "\r\n"};
    const char* const odd[] = {" ", "\t", "\xD6\xD0", "\xA1\xA1", "-", "7"};
    std::string out;
    while (out.size() < size) {
        std::string line;
        const unsigned shape = random() % 10;
        const std::size_t length = shape < 6 ? random() % 70 : random() % 200;
        for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('a' + random() % 26);
        // Now and then a byte that keeps the line from being passed over on its length, near
        // its start or far from its end.
        if (random() % 12 == 0 && !line.empty())
            line.insert(random() % 3 == 0 ? 0 : random() % line.size(), odd[random() % 6]);
        if (random() % 4 != 0) line += kind;
        if (random() % 30 == 0) line += " ";
        if (random() % 50 == 0) line.clear();
        out += line;
        out += terminators[random() % 5];
    }
    return out;
}

TEST(SkipLinesFailingKind, MatchesThePlainRoadOnLongLines) {
    TempDir dir;
    const auto path = dir / "list.txt";
    const struct {
        std::string kind;
        std::size_t limit;
        bool at_most;
    } kinds[] = {{".com", 59, true},
                 {".com", 60, true},
                 {".com", 59, false},
                 {".com", 60, false},
                 {".cn", 20, false},
                 {".cn", 7, true},
                 {".com.cn", 1, true},
                 {"m", 62, true},
                 {"m", 62, false},
                 {".cn.com.example", 30, true},
                 {".net.cn", 56, false},
                 {".net.cn", 56, true},
                 // The kind, the name and the terminator before them just filling 64 bytes, or one more.
                 {word_kind(8), 55, true},
                 {word_kind(8), 56, false},
                 {word_kind(31), 32, true},
                 {word_kind(32), 32, false},
                 {word_kind(63), 0, true},
                 {word_kind(63), 1, true},
                 {word_kind(64), 1, false},
                 {word_kind(16), 47, true}};
    constexpr unsigned rows = std::size(kinds);
    std::uint64_t skipped = 0;
    for (unsigned seed = 1; seed <= 2 * rows; ++seed) {
        const auto& kind = kinds[seed % rows];
        SCOPED_TRACE("seed " + std::to_string(seed) + " kind " + kind.kind + " length " + std::to_string(kind.limit) +
                     (kind.at_most ? " at most" : " exactly"));
        std::mt19937 random(seed);
        const std::string bytes = long_line_list(random, block + block / 4 + random() % 4096, kind.kind);
        write_file(path, bytes);
        const std::vector<Step> plain = plain_road(path);
        ASSERT_FALSE(plain.empty());
        std::mt19937 limits(seed);
        const Skip skip = skip_failing_kind(kind.kind, kind.limit, kind.at_most);
        const MaySkip may = failing_kind(kind.kind, kind.limit, kind.at_most);
        skipped += skipping_road(path, skip, may, plain, unlimited);
        skipped +=
            skipping_road(path, skip, may, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 7}; });
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(skipped, 300000u);
}

TEST(SkipLinesFailingKind, EdgeLists) {
    TempDir dir;
    const auto path = dir / "list.txt";
    const struct {
        const char* name;
        std::string bytes;
        std::string kind;
        std::uint64_t at_least;  // lines passed over with no limit, at least
        std::size_t limit = 0;
        bool at_most = true;
    } rows[] = {
        {"names too long", "a.net\nabcde.com\nabcdef.com\nab.com\n", ".com", 2, 4, true},
        {"exact length", "a.net\nabcd.com\nabc.com\n", ".com", 1, 4, false},
        {"GBK name short in characters, long in bytes", "a.net\n\xD6\xD0\xD6\xD0\xD6\xD0.com\nq\n", ".com", 1, 4, true},
        {"GBK byte inside the name", "a.net\nab\xD6\xD0.com\nq\n", ".com", 1, 2, true},
        {"leading space", "a.net\n abcde.com\nq\n", ".com", 1, 5, false},
        {"leading tab", "a.net\n\tabcde.com\nq\n", ".com", 1, 5, false},
        {"leading ideographic space",
         "a.net\n\xA1\xA1"
         "abcde.com\nq\n",
         ".com", 1, 5, false},
        {"empty", "", ".com", 0},
        {"one line without terminator", "a.net", ".com", 0},
        {"kind in the last, unended line", "a.net\r\nb.org\r\nc.com", ".com", 1},
        {"lone CR at the very end", "a\nb\rc\r", ".com", 1},
        {"CRLF at the very end", "a\r\nb\r\n", ".com", 1},
        {"first terminator a lone CR", "a\rb\nc.com\r\n", ".com", 1},
        {"first terminator CRLF", "a\r\nb\nc\r", ".com", 1},
        {"kind before a CRLF", "a.net\nb.com\r\nc\n", ".com", 1},
        {"kind before a lone CR", "a.net\rb.com\rc\n", ".com", 1},
        {"space after the kind", "a.net\nb.com \nc\n", ".com", 1},
        {"tab after the kind", "a.net\nb.com\t\r\n", ".com", 0},
        {"ideographic space after the kind", "a.net\nb.com\xA1\xA1\n", ".com", 0},
        {"GBK character last", "a.net\n\xD6\xD0\n", ".com", 0},
        {"empty line", "a.net\n\r\nb.net\n", ".com", 1},
        {"empty CRLF line first", "\r\na.net\n", ".com", 1},
        {"lines shorter than the kind", "om\nm\n.co\nx.com\n", ".com", 2},
        {"the kind alone", "a\n.com\n", ".com", 0},
        {"the kind's end across a CR", "a.co\rm\n", ".com", 1},
        {"CR at the first block's end, LF after it", std::string(block - 1, 'a') + "\r\nb\nc\n", ".com", 2},
        {"lone CR at the first block's end", std::string(block - 1, 'a') + "\rb\nc\n", ".com", 2},
        {"kind across the first block's end", std::string(block - 3, 'a') + "\nx.com\nq\n", ".com", 1},
        {"GBK byte two chunks before the kind", "a.net\n\xD6\xD0" + std::string(150, 'a') + ".com\nq\n", ".com", 1, 4,
         true},
        {"leading space two chunks before the kind", "a.net\n " + std::string(150, 'a') + ".com\nq\n", ".com", 1, 4,
         true},
        {"GBK byte in the chunk before the kind",
         "a.net\n" + std::string(40, 'a') + "\xD6\xD0" + std::string(40, 'a') + ".com\nq\n", ".com", 1, 4, true},
        {"long names passed over",
         "a.net\n" + std::string(150, 'a') + ".com\n" + std::string(70, 'a') + ".com\r\nb.com\n", ".com", 2, 4, true},
        {"name just at the limit across chunks",
         "a.net\n" + std::string(100, 'a') + "\n" + std::string(59, 'b') + ".com\n" + std::string(58, 'b') +
             ".com\nz\n",
         ".com", 2, 59, false},
        {"long line across the first block's end",
         std::string(block - 100, 'a') + "\n" + std::string(200, 'b') + ".com\r\n" + std::string(100, 'c') +
             ".com\r\nq.com\n",
         ".com", 1, 4, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(path, row.bytes);
        const std::vector<Step> plain = plain_road(path);
        const Skip skip = skip_failing_kind(row.kind, row.limit, row.at_most);
        const MaySkip may = failing_kind(row.kind, row.limit, row.at_most);
        EXPECT_GE(skipping_road(path, skip, may, plain, unlimited), row.at_least);
        skipping_road(path, skip, may, plain, [](std::size_t) { return std::uint64_t{1}; });
    }
}

}  // namespace kinds

// Whole runs on a list rich in what trimming takes away at the lines' ends: the run that
// passes over lines between the window's far-apart turns writes the same bytes as the run
// that looks at every line, under filters with and without a kind, and when the window
// changes the kind at a turn.
TEST(SkipLinesFailingKind, RunsWriteWhatThePlainRoadWrites) {
    TempDir dir;
    const auto list = dir / "list.txt";
    std::mt19937 random(11);
    const std::string first_lines[] = {"a.com\n", "b.cn\r\n", "c7qarn.com.cn\r", "d.\xD6\xD0 \n"};
    write_file(list, first_lines[0] + first_lines[1] + first_lines[2] + first_lines[3] +
                         kinds::random_list(random, block * 2 + 777,
                                            "x.c"
                                            "om\r\n7qarn.com.cn \r\n",
                                            nullptr, ".website"));
    const struct {
        const char* name;
        std::u16string include, kind, last_del, pre_del;
        int bit;
        bool check1;
        int option1;
        std::u16string changed_kind;  // set at the turn after line 5009 when not empty
    } rows[] = {
        {"kind .com, at most 4, letters", u"", u".com", u"", u"", 4, true, 3, u""},
        {"kind .cn, exactly 5, digits", u"", u".cn", u"", u"", 5, false, 2, u""},
        {"kind alone", u"", u".com", u"", u"", 0, true, 0, u""},
        {"kind and required text", u"7q", u".com.cn", u"", u"", 0, true, 0, u""},
        {"kind with an end deletion", u"", u".co", u"m", u"", 0, true, 0, u""},
        {"kind with a start deletion", u"", u".com", u"", u"a", 0, true, 0, u""},
        {"start deletion and a length", u"", u".com", u"", u"a", 3, false, 0, u""},
        {"GBK kind", u"", u".\u4e2d", u"", u"", 0, true, 0, u""},
        {"kind changed at a turn", u"", u".com", u"", u"", 0, true, 0, u".cn"},
        {"kind emptied at a turn", u"", u".cn", u"", u"", 0, true, 0, u"-"},
        {"kind of eight bytes", u"", u".website", u"", u"", 0, true, 0, u""},
        {"kind of eight bytes, at most 5, letters", u"", u".website", u"", u"", 5, true, 3, u""},
        {"kind of eight bytes with a start deletion", u"", u".website", u"", u"a", 0, true, 0, u""},
        {"kind of seven bytes and an end deletion", u"", u".websit", u"e", u"", 0, true, 0, u""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string outputs[2];
        for (int road = 0; road < 2; ++road) {
            DeferringHost deferring;
            ScriptedHost plain;
            ScriptedHost& host = road == 0 ? static_cast<ScriptedHost&>(plain) : deferring;
            deferring.spans = {5000, 1, 7, 30000, 2, 12345};
            host.texts_[TextBox::file_name] = u16(list);
            host.texts_[TextBox::include_str] = row.include;
            host.texts_[TextBox::domain_kind] = row.kind;
            host.texts_[TextBox::last_del] = row.last_del;
            host.texts_[TextBox::pre_del] = row.pre_del;
            host.bit = row.bit;
            host.check1 = row.check1;
            host.option1 = row.option1;
            const auto output = dir / ("out" + std::to_string(road) + ".txt");
            host.save_answer = u16(output);
            const auto at_turn = [&host, &row](std::int64_t line) {
                if (row.changed_kind.empty() || line != 5009) return Turn::unchanged;
                host.texts_[TextBox::domain_kind] = row.changed_kind == u"-" ? u"" : row.changed_kind;
                return Turn::changed;
            };
            plain.on_turn = at_turn;
            deferring.at_turn = at_turn;
            run_generation(host);
            ASSERT_EQ(host.messages, std::vector<std::u16string>{u"生成完毕！"});
            outputs[road] = read_file(output);
            if (road == 1) {
                EXPECT_GT(deferring.turn_lines.size(), 8u);
            }
        }
        EXPECT_FALSE(outputs[0].empty());
        EXPECT_TRUE(outputs[0] == outputs[1])
            << outputs[0].size() << " bytes on the plain road, " << outputs[1].size() << " when passing over lines";
    }
}

// Taking lines as they stand, for the every-test-off filter: against plain next_line, each
// taken line one the filter writes back unchanged with the list's first terminator, and the
// bytes handed back exactly those lines as they stand in the file.
std::uint64_t taking_road(const std::filesystem::path& path, const std::string& file, const std::vector<Step>& plain,
                          const std::function<std::uint64_t(std::size_t)>& max_of) {
    const auto take = [&](ListStream& list, std::uint64_t max) {
        const std::uint64_t from = list.bytes_consumed();
        std::string_view bytes = "unchanged";
        const std::uint64_t taken = list.take_plain_lines(max, bytes);
        if (taken == 0) {
            EXPECT_EQ(bytes, "unchanged");
            return taken;
        }
        // The first line taken is the first on the plain road that ends past `from`.
        const auto first = std::partition_point(plain.begin(), plain.end(),
                                                [from](const Step& step) { return step.consumed <= from; });
        const auto i = static_cast<std::size_t>(first - plain.begin());
        std::string expected;
        for (std::uint64_t k = 0; k < taken && i + k < plain.size(); ++k) {
            const Step& step = plain[i + k];
            const std::uint64_t start = i + k == 0 ? 0 : plain[i + k - 1].consumed;
            const std::string own = file.substr(start + step.line.size(), step.consumed - start - step.line.size());
            EXPECT_EQ(own, plain[0].terminator) << "line " << i + k << " taken with another terminator";
            expected += step.line + plain[0].terminator;
        }
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(expected, file.substr(from, expected.size()));
        return taken;
    };
    const auto stands_as_it_is = [](const std::string& line) {
        for (const char c : line)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return line.empty() ||
               (line.front() != ' ' && line.front() != '\t' && line.back() != ' ' && line.back() != '\t');
    };
    return skipping_road(path, take, stands_as_it_is, plain, max_of);
}

TEST(TakePlainLines, MatchesThePlainRoadOnRandomLists) {
    TempDir dir;
    const auto path = dir / "list.txt";
    const std::string block_ends[] = {
        "xx.c"
        "om\r\nyy\r\n",
        "a.com\r"
        "\nb.cn\n",
        "a.co"
        "m\rq\r",
        "q.com"
        " \r\n",
        "\xA1\xA1.com\r\r\n\n\r",
        "zz.cn\xA1\xA1\n",
        "\tb\n \r\n"};
    const char* const mains[] = {nullptr, "\n", "\r\n", "\r"};
    std::uint64_t taken = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const char* const main = mains[seed % 4];
        const std::string bytes =
            kinds::random_list(random, block * 2 + block / 3 + random() % 4096, block_ends[seed % 7], main);
        write_file(path, bytes);
        const std::vector<Step> plain = plain_road(path);
        ASSERT_FALSE(plain.empty());
        std::mt19937 limits(seed);
        taken += taking_road(path, bytes, plain, unlimited);
        taken += taking_road(path, bytes, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 5}; });
        taken += taking_road(path, bytes, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 300}; });
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(taken, 1000000u);  // most lines of the lists with one terminator were taken
}

TEST(TakePlainLines, EdgeLists) {
    TempDir dir;
    const auto path = dir / "list.txt";
    const struct {
        const char* name;
        std::string bytes;
        std::uint64_t at_least;
    } rows[] = {
        {"empty", "", 0},
        {"one line", "a", 0},
        {"LF lines", "a\nb\nc\n", 2},
        {"CRLF lines", "a\r\nb\r\nc\r\nd", 2},
        {"lone CR lines", "a\rb\rc\r", 1},
        {"LF then CRLF", "a\nb\nc\r\nd\n", 1},
        {"CRLF then LF", "a\r\nb\r\nc\nd\r\n", 1},
        {"CRLF then lone CR", "a\r\nb\r\nc\rd\r\n", 1},
        {"empty lines", "a\n\n\n\nb\n", 4},
        {"space at a start", "a\nb\n c\nd\n", 2},
        {"tab at an end", "a\nb\nc\t\nd\n", 2},
        {"space inside", "a\nb c\nd\n", 2},
        {"ideographic space at an end", "a\nb\xA1\xA1\nc\n", 1},
        {"GBK inside", "a\nb\xD6\xD0q\nc\n", 1},
        {"space at a 64-byte chunk's start", "a\n" + std::string(62, 'b') + " c\nd\n", 1},
        {"space after a terminator at a chunk's end", "a\n" + std::string(61, 'b') + "\n c\nd\n", 1},
        {"CRLF cut by a chunk", "a\r\n" + std::string(59, 'b') + "\r\nc\r\n", 2},
        {"CR at the first block's end, LF after it", "a\r\n" + std::string(block - 4, 'a') + "\r\nb\r\nc\r\n", 1},
        {"lone CR at the first block's end", "a\r\n" + std::string(block - 4, 'a') + "\rb\r\nc\r\n", 0},
        {"lone CR list, CRLF cut by the first block's end", "a\r" + std::string(block - 3, 'b') + "\r\nc\rd\r", 0},
        {"LF list, CRLF cut by the first block's end", "a\n" + std::string(block - 3, 'b') + "\r\nc\nd\n", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(path, row.bytes);
        const std::vector<Step> plain = plain_road(path);
        EXPECT_GE(taking_road(path, row.bytes, plain, unlimited), row.at_least);
        taking_road(path, row.bytes, plain, [](std::size_t) { return std::uint64_t{1}; });
    }
}

// Whole runs with every test off write what the plain road writes, with one terminator or
// several, and when the window turns a test on or a deletion on at a turn.
TEST(TakePlainLines, RunsWriteWhatThePlainRoadWrites) {
    TempDir dir;
    const auto list = dir / "list.txt";
    const char* const mains[] = {nullptr, "\n", "\r\n", "\r"};
    const struct {
        const char* name;
        TextBox box;  // set at the turn after line 5009 when its text is not empty
        std::u16string text;
    } changes[] = {{"nothing changed", TextBox::include_str, u""},
                   {"required text set", TextBox::include_str, u"a"},
                   {"kind set", TextBox::domain_kind, u".com"},
                   {"start deletion set", TextBox::pre_del, u"a"}};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        write_file(list, kinds::random_list(random, block * 2 + 999,
                                            "a.com\r"
                                            "\nb \r\n",
                                            mains[seed % 4]));
        const auto& change = changes[(seed / 4 + seed) % 4];
        SCOPED_TRACE(change.name);
        std::string outputs[2];
        for (int road = 0; road < 2; ++road) {
            DeferringHost deferring;
            ScriptedHost plain;
            ScriptedHost& host = road == 0 ? static_cast<ScriptedHost&>(plain) : deferring;
            deferring.spans = {5000, 1, 7, 30000, 2, 12345};
            host.texts_[TextBox::file_name] = u16(list);
            host.texts_[TextBox::include_str] = u"";
            host.texts_[TextBox::domain_kind] = u"";
            const auto output = dir / ("out" + std::to_string(road) + ".txt");
            host.save_answer = u16(output);
            const auto at_turn = [&host, &change](std::int64_t line) {
                if (change.text.empty() || line != 5009) return Turn::unchanged;
                host.texts_[change.box] = change.text;
                return Turn::changed;
            };
            plain.on_turn = at_turn;
            deferring.at_turn = at_turn;
            run_generation(host);
            ASSERT_EQ(host.messages, std::vector<std::u16string>{u"生成完毕！"});
            outputs[road] = read_file(output);
        }
        EXPECT_FALSE(outputs[0].empty());
        EXPECT_TRUE(outputs[0] == outputs[1]) << outputs[0].size() << " bytes on the plain road, " << outputs[1].size()
                                              << " when taking lines as they stand";
    }
}

}  // namespace
}  // namespace tarvolen
