// SPDX-License-Identifier: MIT
// The passes over whole lines, made as the run makes them on the reader's whole lines: against
// plain next_line on lists whose terminators, needles and kinds fall across the block's end
// and the 64-byte chunks, and on tables of byte strings.

#include "kernels/line_passes.hpp"
#include "list/list_reader.hpp"
#include "list/tests/open_list.hpp"
#include "plan/conditions.hpp"
#include "rules/filter_line.hpp"
#include "testing/files.hpp"
#include "testing/oracle.hpp"
#include "testing/random_lists.hpp"
#include "testing/text_lengths.hpp"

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

using testing::domain_list;
using testing::long_line_list;
using testing::needle_list;
using testing::OpenList;
using testing::TempDir;
using testing::word_kind;
using testing::write_file;

// 1,048,576 bytes. The edge rows build their lists around this offset: after block - 1 letters a
// CR stands at offset 1,048,575, the last byte of the first block, and an LF behind it at
// 1,048,576, the first byte of the next.
constexpr std::size_t block = std::size_t{1} << 20;

// The passes as the run makes them: over the reader's whole lines, the lines they pass over
// then consumed, as many as they tell.
std::uint64_t skip_lines_without(ListReader& list, std::string_view needle, std::uint64_t max_lines) {
    // One view serves both the search and the count, so the position found and the line ends are
    // offsets into the same bytes. With "a\nxzzx\nb\n" and the needle "zz" the match is at offset
    // 3; only the first line ends before it, so 1 line and 2 bytes are passed.
    const std::string_view lines = list.whole_lines();
    const Passed passed = lines_ending_before(lines, find_bytes(lines, needle), max_lines);
    // Bytes and lines go to the reader together, as the pass counted them. The pass stops at a
    // line's end, so the next next_line starts on a fresh line. With nothing passed this is
    // consume(0, 0), which the tests expect to leave bytes_consumed() as it was.
    list.consume(passed.bytes, passed.lines);
    return passed.lines;
}

// Builds the conditions from a kind, a length limit and the way the limit is read, then makes one
// pass. A limit of 0 means no test of the length; otherwise at_most true asks for names of at most
// `limit`, and false for names of exactly `limit`.
std::uint64_t skip_lines_failing_kind(ListReader& list, const std::string& kind, std::size_t limit, bool at_most,
                                      std::uint64_t max_lines) {
    // Widens each byte to one UTF-16 unit, which gives the right text only for ASCII kinds, as the
    // kinds in these tests are. Its size is then also the kind's length in bytes.
    const std::u16string kind16(kind.begin(), kind.end());
    FilterSettings settings;
    settings.domain_kind = kind16;
    settings.domain_kind_length = kind16.size();
    settings.length_limit = limit;
    settings.at_most = at_most;
    const LineConditions conditions(settings);
    // The pass may stop early at a line it cannot decide, not only at one that meets the
    // conditions. So a count lower than the number of failing lines is no error, and callers hand
    // the next line to next_line.
    const Passed passed = lines_failing_kind(list.whole_lines(), conditions, max_lines);
    list.consume(passed.bytes, passed.lines);
    return passed.lines;
}

// Hands the lines taken as one range of bytes; 0 leaves `bytes` as it was.
std::uint64_t take_plain_lines(ListReader& list, std::uint64_t max_lines, std::string_view& bytes) {
    const std::string_view lines = list.whole_lines();
    // The reader's own terminator is what a line must end in to be taken. A line that ends
    // otherwise stops the pass, since it could not be written back byte for byte with the list's
    // terminator.
    const Passed taken = plain_lines(lines, list.terminator(), max_lines);
    if (taken.lines == 0) return 0;
    // A view into the reader's lines, not a copy, cut before consume moves the reader on. The
    // caller should compare or copy it before it asks the reader for more.
    bytes = lines.substr(0, taken.bytes);
    list.consume(taken.bytes, taken.lines);
    return taken.lines;
}

// One line as the plain road saw it. The texts are copied into strings because the steps outlive
// the reader they came from. For "a\nb\nc\n" the steps hold a, b and c with 2, 4 and 6 bytes
// consumed.
struct Step {
    std::string line;
    // Counts the terminator too, so it is the offset where the next line starts. It grows with
    // every step, and taking_road searches by it.
    std::uint64_t consumed;  // bytes_consumed() once the line was handed out
    std::string terminator;  // terminator() then
};

// The reference the other roads are measured against: a reader of its own and next_line alone,
// with no pass in between. The checks are EXPECT and not ASSERT, since a function that returns a
// value cannot use GoogleTest's ASSERT macros.
std::vector<Step> plain_road(const std::filesystem::path& path) {
    OpenList open;
    EXPECT_EQ(open.open(path), 0);
    ListReader& list = open.reader;
    std::vector<Step> steps;
    std::string_view line;
    while (list.next_line(line))
        steps.push_back({std::string(line), list.bytes_consumed(), std::string(list.terminator())});
    EXPECT_EQ(list.error(), 0);
    return steps;
}

using Skip = std::function<std::uint64_t(ListReader&, std::uint64_t max_lines)>;
using MaySkip = std::function<bool(const std::string& line)>;

// Skips before every line, at most `max_of(i)` lines at line i, and checks each skip and
// each line handed out against the plain road: every line skipped is one `may_skip` allows.
// Returns how many lines were skipped.
std::uint64_t skipping_road(const std::filesystem::path& path, const Skip& skip, const MaySkip& may_skip,
                            const std::vector<Step>& plain, const std::function<std::uint64_t(std::size_t)>& max_of) {
    // Each road opens the file afresh, so the skips start at the first line whatever an earlier
    // road did with the same list.
    OpenList open;
    EXPECT_EQ(open.open(path), 0);
    ListReader& list = open.reader;
    // Index into `plain` of the next line the reader should give. Skipped lines and lines handed
    // out both move it, so it ties the reader's place to the plain road throughout.
    std::size_t i = 0;  // lines passed so far
    std::uint64_t skipped_total = 0;
    std::string_view line;
    for (;;) {
        // Asked once a round. The random limits draw from a generator here, so a second call would
        // give another number than the one the skip was held to.
        const std::uint64_t max = max_of(i);
        const std::uint64_t skipped = skip(list, max);
        EXPECT_LE(skipped, max);
        EXPECT_LE(i + skipped, plain.size());
        // The EXPECT above only records the failure and goes on. This return keeps the loop below
        // from reading past the end of `plain` when a skip tells more lines than the list holds.
        if (i + skipped > plain.size()) return skipped_total;
        // Checks lines one by one against a rule worked out apart from the pass. It only forbids
        // wrong skips; a skip that stops too soon is not seen here, which is why the tests also
        // ask for a least number of lines skipped.
        for (std::uint64_t k = 0; k < skipped; ++k)
            EXPECT_TRUE(may_skip(plain[i + k].line)) << "line " << i + k << " skipped: " << plain[i + k].line;
        i += skipped;
        skipped_total += skipped;
        // After a skip the reader must stand just as if next_line had handed out the last line
        // skipped: three lines skipped from the start of "a\nb\nc\n" must leave 6 bytes consumed,
        // as plain[2] says. The guard also keeps i - 1 from wrapping round when nothing was
        // skipped at i = 0.
        if (skipped > 0) {
            EXPECT_EQ(list.bytes_consumed(), plain[i - 1].consumed) << "after line " << i - 1;
            EXPECT_EQ(list.terminator(), plain[i - 1].terminator) << "after line " << i - 1;
        }
        // Moves on by one line even when the skip passed none, as with a maximum of 0 or a line
        // that stops the pass. Without it the loop would never end. It also shows that the line
        // after a skip comes out whole.
        if (!list.next_line(line)) break;
        // Must come before the comparisons, which read plain[i]. A reader that gives a line too
        // many is reported here instead of being read past the vector's end.
        if (i >= plain.size()) {
            ADD_FAILURE() << "a line more than on the plain road";
            break;
        }
        EXPECT_EQ(line, plain[i].line) << "line " << i;
        EXPECT_EQ(list.bytes_consumed(), plain[i].consumed) << "line " << i;
        EXPECT_EQ(list.terminator(), plain[i].terminator) << "line " << i;
        // Once one line is wrong the following ones would likely be wrong too, and these lists are
        // long. HasFailure looks at the whole test, so a failure noted in an earlier road also
        // ends this one here.
        if (::testing::Test::HasFailure()) break;
        ++i;
    }
    EXPECT_EQ(list.error(), 0);
    // Catches lines lost at the end: the loop also ends when next_line stops too early, and then
    // `i` falls short of the plain road's count.
    EXPECT_EQ(i, plain.size());
    return skipped_total;
}

// The needle form: a line may be skipped only if it does not hold the needle by itself. A needle
// such as "b\nc" is in no line, so the rule allows every line, while an empty needle is found in
// every line and allows none.
std::uint64_t skipping_road(const std::filesystem::path& path, const std::string& needle,
                            const std::vector<Step>& plain, const std::function<std::uint64_t(std::size_t)>& max_of) {
    return skipping_road(
        path, [&needle](ListReader& list, std::uint64_t max) { return skip_lines_without(list, needle, max); },
        [&needle](const std::string& line) { return line.find(needle) == std::string::npos; }, plain, max_of);
}

// The largest 64-bit count, so the pass stops for what it finds in the lines and never for want of
// room.
std::uint64_t unlimited(std::size_t) { return ~std::uint64_t{0}; }

// Ten seeds and five block ends, so each end is met twice. Each list goes through three roads:
// without a limit, with 0 to 4 lines a skip, which makes the pass start and stop often, and with 0
// to 299.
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
        // Two and a half blocks and up to 4,095 bytes more, so the list runs over more than one
        // block's end and its own end falls at a varying place.
        const std::string bytes =
            needle_list(random, needle, block * 2 + block / 2 + random() % 4096, block_ends[seed % 5]);
        write_file(path, bytes);
        const std::vector<Step> plain = plain_road(path);
        ASSERT_FALSE(plain.empty());
        // Ties the reference itself to the file: the plain road must have read every byte.
        // Otherwise both roads could stop early at the same place and still agree.
        EXPECT_EQ(plain.back().consumed, bytes.size());
        // A generator apart from the one that made the list, with the same seed, so a failing seed
        // gives the same limits again without depending on how many numbers the list took.
        std::mt19937 limits(seed);
        skipped += skipping_road(path, needle, plain, unlimited);
        skipped += skipping_road(path, needle, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 5}; });
        skipped += skipping_road(path, needle, plain, [&limits](std::size_t) { return std::uint64_t{limits() % 300}; });
        // Stops at the first bad seed, while its trace still names it, instead of repeating the
        // failure over every following list.
        if (::testing::Test::HasFailure()) return;
    }
    // Summed over all seeds and limits. A pass that skipped nothing would agree with the plain
    // road on every line, so agreement alone proves little.
    EXPECT_GT(skipped, 1000000u);  // the skips did pass over most lines
}

// Required texts of one byte to past 64, the word-size boundaries among them, in lists where
// lines hold them, lose them across a line end and begin with their second half.
TEST(SkipLines, NeedlesOfEveryLength) {
    TempDir dir;
    const auto path = dir / "list.txt";
    // The boundary lengths first, then 2, 7, 12 and so on up to the longest text, so lengths
    // between the boundaries are tried too.
    std::vector<std::size_t> lengths(std::begin(testing::boundary_lengths), std::end(testing::boundary_lengths));
    for (std::size_t n = 2; n <= testing::longest_text; n += 5) lengths.push_back(n);
    std::uint64_t skipped = 0;
    for (const std::size_t n : lengths) {
        SCOPED_TRACE("needle of " + std::to_string(n) + " bytes");
        // Seeded by the length itself, so the length named in the trace is enough to draw the same
        // needle and list again.
        std::mt19937 random(static_cast<unsigned>(n));
        // Drawn from six characters only, so longer needles repeat characters and a search often
        // meets the start of a needle that does not go on as one.
        const std::string needle = testing::drawn_text(random, n, std::string("7qarnz"));
        // A little over one block: enough to cross its end once, and short enough to do for every
        // length.
        const std::string bytes = needle_list(random, needle, block + block / 8 + random() % 4096, "x\r\ny\n");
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

// Small lists with one feature each. In the last row but for its tail the line is block - 3
// letters long, its LF stands at offset 1,048,573 and the needle runs from 1,048,574 to 1,048,578,
// so its first two bytes lie before the block's end and three after.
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
    // Each row is read once without a limit and once with one line a skip. The second way mixes
    // skips and next_line, so the pass starts at many more lines. The counts are not asked for,
    // since in some rows no line can be skipped.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(path, row.bytes);
        const std::vector<Step> plain = plain_road(path);
        skipping_road(path, row.needle, plain, unlimited);
        skipping_road(path, row.needle, plain, [](std::size_t) { return std::uint64_t{1}; });
    }
}

// The three calls start from the same place, after one line. The first two must leave it at 2
// bytes; the last then passes the two lines left, 4 bytes, to reach 6. That it succeeds shows the
// zeros before came from the empty needle and the zero maximum, not from a lack of lines.
TEST(SkipLines, NothingWithoutANeedleOrRoom) {
    TempDir dir;
    const auto path = dir / "list.txt";
    write_file(path, "a\nb\nc\n");
    OpenList open;
    ASSERT_EQ(open.open(path), 0);
    ListReader& list = open.reader;
    std::string_view line;
    ASSERT_TRUE(list.next_line(line));
    EXPECT_EQ(skip_lines_without(list, "", 10), 0u);
    EXPECT_EQ(skip_lines_without(list, "zz", 0), 0u);
    EXPECT_EQ(list.bytes_consumed(), 2u);
    EXPECT_EQ(skip_lines_without(list, "zz", 10), 2u);
    EXPECT_EQ(list.bytes_consumed(), 6u);
    EXPECT_FALSE(list.next_line(line));
}

namespace kinds {

// Whether a line may be passed over for the domain kind `kind` and the length limit: its
// bytes end neither in the kind nor in anything trimming could take away; or they are ASCII,
// do not begin with a space or a tab, and the name before the kind fails the limit. An ASCII
// line passed over must also be one the filter itself rejects.
MaySkip failing_kind(const std::string& kind, std::size_t limit = 0, bool at_most = true) {
    // Everything is captured by value, since the function returned outlives the arguments it was
    // made from.
    return [kind, limit, at_most](const std::string& line) {
        if (line.empty()) return false;
        const auto last = static_cast<unsigned char>(line.back());
        // Comes before the test of the kind, because such a line may end in the kind once trimmed:
        // "b.com " does not end in ".com" as it stands, yet must be left to the filter.
        if (last >= 0x80 || last == ' ' || last == '\t') return false;
        bool ascii = true;
        for (const char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        // Asks the oracle for the filter's own verdict, apart from the byte rules below, so that a
        // mistake in those rules cannot excuse a wrong skip. A line the filter keeps must never be
        // passed over.
        if (ascii) {
            std::u16string kind16(kind.begin(), kind.end());
            FilterSettings s;
            s.domain_kind = kind16;
            s.domain_kind_length = kind16.size();
            s.length_limit = limit;
            s.at_most = at_most;
            if (testing::plain_verdict(testing::Rules::of_window(s), line).kept) return false;
        }
        // From here the last byte is an ASCII one that trimming leaves alone, so an ending other
        // than the kind settles it, whatever bytes stand before. A line with GBK bytes inside may
        // be skipped on this ground too.
        if (!line.ends_with(kind)) return true;
        // The line ends in the kind, so only its length can fail it, and bytes count as characters
        // only in ASCII text. Three GBK characters before ".com" are 6 bytes: over a limit of 4 in
        // bytes, within it in characters. A leading space misleads likewise: " abcde.com" has 6
        // bytes before the kind but a trimmed name of 5.
        if (limit == 0 || !ascii || line[0] == ' ' || line[0] == '\t') return false;
        // "abcde.com" with ".com" gives 9 - 4 = 5, which fails at most 4. "abc.com" gives 3, which
        // passes at most 4 but fails exactly 4. The subtraction cannot wrap, since the line is
        // known to end in the kind.
        const std::size_t name = line.size() - kind.size();
        return at_most ? name > limit : name != limit;
    };
}

// Takes the same arguments as failing_kind, so a test makes the pass and the rule it is held to
// from one row and the two cannot drift apart.
Skip skip_failing_kind(const std::string& kind, std::size_t limit = 0, bool at_most = true) {
    return [kind, limit, at_most](ListReader& list, std::uint64_t max) {
        return skip_lines_failing_kind(list, kind, limit, at_most, max);
    };
}

// As many seeds as rows of kinds, so each row is used once; the last seed wraps round to row 0.
// The block ends go round by six on their own.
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
            domain_list(random, block * 2 + block / 3 + random() % 4096, block_ends[seed % 6], nullptr, kind.kind);
        write_file(path, bytes);
        const std::vector<Step> plain = plain_road(path);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(plain.back().consumed, bytes.size());
        // A second trace beside the seed's, so a failure names the kind and limit without working
        // them out from the seed.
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

// The limits sit where a name, its kind and one terminator byte before them meet a 64-byte chunk:
// 59 + 4 + 1 = 64 for ".com" just fits, and 60 makes it 65. Most of these limits are tried both
// ways, as at most and as exactly.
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
    // Twice round the rows, so each kind and limit meets two different lists.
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
    // A lower floor than for the random lists of short lines, since long lines make far fewer of
    // them in the same number of bytes.
    EXPECT_GT(skipped, 300000u);
}

TEST(SkipLinesFailingKind, EdgeLists) {
    TempDir dir;
    const auto path = dir / "list.txt";
    // The numbers after the kind are the least count, the limit and at_most; rows without the last
    // two test the kind alone. In "names too long" the names of 5 and 6 fail at most 4 and the one
    // of 2 does not. One literal is split after \xA1 because a hex escape would take the letters a
    // to e that follow as further digits.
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
    // The least count is held only against the road without a limit. With one line a skip,
    // next_line takes lines in between that the pass could have had, so fewer are skipped.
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

// Taking lines as they stand, for the every-test-off filter: against plain next_line, each
// taken line one the filter writes back unchanged with the list's first terminator, and the
// bytes handed back exactly those lines as they stand in the file.
std::uint64_t taking_road(const std::filesystem::path& path, const std::string& file, const std::vector<Step>& plain,
                          const std::function<std::uint64_t(std::size_t)>& max_of) {
    const auto take = [&](ListReader& list, std::uint64_t max) {
        // Read before the take, which moves the reader on: it is the file offset where the bytes
        // taken must start.
        const std::uint64_t from = list.bytes_consumed();
        // A mark that shows whether take_plain_lines wrote to its argument when it took nothing.
        std::string_view bytes = "unchanged";
        const std::uint64_t taken = take_plain_lines(list, max, bytes);
        if (taken == 0) {
            EXPECT_EQ(bytes, "unchanged");
            return taken;
        }
        // The first line taken is the first on the plain road that ends past `from`.
        const auto first = std::partition_point(plain.begin(), plain.end(),
                                                [from](const Step& step) { return step.consumed <= from; });
        const auto i = static_cast<std::size_t>(first - plain.begin());
        std::string expected;
        // The second condition keeps the reads inside `plain` if too many lines are told;
        // skipping_road then reports the count.
        for (std::uint64_t k = 0; k < taken && i + k < plain.size(); ++k) {
            const Step& step = plain[i + k];
            // A line starts where the one before it ended, and the first at 0. In "a\r\nb\r\n" the
            // second line starts at 3, is 1 byte long and ends at 6, so its own terminator is the
            // 2 bytes from offset 4.
            const std::uint64_t start = i + k == 0 ? 0 : plain[i + k - 1].consumed;
            const std::string own = file.substr(start + step.line.size(), step.consumed - start - step.line.size());
            EXPECT_EQ(own, plain[0].terminator) << "line " << i + k << " taken with another terminator";
            expected += step.line + plain[0].terminator;
        }
        // Two comparisons: the bytes handed back are the lines as the filter would write them, and
        // those are also the file's bytes from `from` on. Together they show that copying the
        // range changes nothing.
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(expected, file.substr(from, expected.size()));
        return taken;
    };
    // Lines the filter's trimming leaves alone: ASCII throughout, with no space or tab at either
    // end. A space inside is no hindrance. The empty line is settled first, since front() and
    // back() need a character.
    const auto stands_as_it_is = [](const std::string& line) {
        for (const char c : line)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return line.empty() ||
               (line.front() != ' ' && line.front() != '\t' && line.back() != ' ' && line.back() != '\t');
    };
    return skipping_road(path, take, stands_as_it_is, plain, max_of);
}

// Twelve seeds give each of the four choices of main terminator three lists, and each of the seven
// block ends at least one.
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
            domain_list(random, block * 2 + block / 3 + random() % 4096, block_ends[seed % 7], main);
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
    // The least counts leave room for lines that next_line takes: 2 of the 3 lines in "a\nb\nc\n".
    // The chunk rows put the space at offset 64, after 2 bytes and 62 letters, or after 2 bytes,
    // 61 letters and an LF. Rows with block - 4 or block - 3 letters put the CR at the block's
    // last byte.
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
        // Without the least count a pass that took nothing would satisfy the road. The single-line
        // road after it makes every range one line long, so each take has to find its start
        // afresh.
        EXPECT_GE(taking_road(path, row.bytes, plain, unlimited), row.at_least);
        taking_road(path, row.bytes, plain, [](std::size_t) { return std::uint64_t{1}; });
    }
}

// The passes on spans of whole lines spelled out, with how many lines and bytes each passes over.
TEST(LinePasses, TablesOfByteStrings) {
    // Expected values are lines, then bytes with terminators: "a\nb\r\nc\r" is 2 + 3 + 2 = 7. In
    // "x\r\ny\n" the needle "\ny" is found at offset 2, inside the CRLF; that line ends at 3, past
    // the match, so none is passed. Counting the CR as a terminator by itself would wrongly give
    // one.
    const struct {
        const char* name;
        std::string lines, needle;
        std::uint64_t max_lines;
        Passed expected;
    } without[] = {
        {"no needle anywhere", "a\nb\r\nc\r", "zz", 10, {3, 7}},
        {"needle in the second line", "a\nxzzx\nb\n", "zz", 10, {1, 2}},
        {"needle in the first line", "zz\na\n", "zz", 10, {0, 0}},
        {"room for two", "a\nb\nc\nd\n", "zz", 2, {2, 4}},
        {"no room", "a\nb\n", "zz", 0, {0, 0}},
        {"empty span", "", "zz", 10, {0, 0}},
        {"empty needle: nothing lacks it", "a\nb\n", "", 10, {0, 0}},
        {"needle across a line end belongs to no line", "ab\ncd\n", "b\nc", 10, {0, 0}},
        {"CRLF before a needle starting with LF", "x\r\ny\n", "\ny", 10, {0, 0}},
        {"lone CR at the span's end", "a\rb\r", "zz", 10, {2, 4}},
        {"empty lines", "\n\r\n\r", "q", 10, {3, 4}},
        {"a needle of 65 bytes",
         std::string(70, 'a') + "\n" + std::string(65, 'b') + "\n",
         std::string(65, 'b'),
         10,
         {1, 71}},
    };
    for (const auto& row : without) {
        SCOPED_TRACE(row.name);
        // Called on the row's string with no reader between, so the exact counts can be asked for,
        // and a lone CR at the span's very end closes a line.
        const Passed got = lines_ending_before(row.lines, find_bytes(row.lines, row.needle), row.max_lines);
        EXPECT_EQ(got.lines, row.expected.lines);
        EXPECT_EQ(got.bytes, row.expected.bytes);
    }

    // Exact stops, where the roads only forbid wrong skips. For exactly 4, "abc.com\n" and
    // "abcde.com\n" both fail and make 8 + 10 = 18 bytes, and "abcd.com" stops the pass. Lines
    // marked as ones that may pass stop it too, as the space, the GBK byte or the empty line
    // leaves them undecided.
    const struct {
        const char* name;
        std::string lines, kind;
        std::size_t limit;
        bool at_most;
        std::uint64_t max_lines;
        Passed expected;
    } failing_kind[] = {
        {"other kinds", "a.net\nb.org\nc.com\nd.net\n", ".com", 0, true, 10, {2, 12}},
        {"a line ending in a space may pass", "a.net\nb.net \nc.net\n", ".com", 0, true, 10, {1, 6}},
        {"a GBK byte last may pass", "a.net\nb\xD6\xD0\nc.net\n", ".com", 0, true, 10, {1, 6}},
        {"an empty line may pass", "a.net\n\r\nb.net\n", ".com", 0, true, 10, {1, 6}},
        {"names too long", "abcde.com\nabcd.com\n", ".com", 4, true, 10, {1, 10}},
        {"exactly 4", "abc.com\nabcde.com\nabcd.com\n", ".com", 4, false, 10, {2, 18}},
        {"a leading space may pass", " abcde.com\n", ".com", 4, true, 10, {0, 0}},
        {"room for one", "a.net\nb.net\n", ".com", 0, true, 1, {1, 6}},
        {"a kind of eight bytes", "a.website\nb.websitx\nc.website\n", ".website", 0, true, 10, {0, 0}},
        {"a kind of eight bytes, the line after", "b.websitx\nc.website\n", ".website", 0, true, 10, {1, 10}},
        {"CRLF and lone CR", "a.net\r\nb.net\rc.com\r", ".com", 0, true, 10, {2, 13}},
    };
    for (const auto& row : failing_kind) {
        SCOPED_TRACE(row.name);
        const std::u16string kind16(row.kind.begin(), row.kind.end());
        FilterSettings settings;
        settings.domain_kind = kind16;
        settings.domain_kind_length = kind16.size();
        settings.length_limit = row.limit;
        settings.at_most = row.at_most;
        const Passed got = lines_failing_kind(row.lines, LineConditions(settings), row.max_lines);
        EXPECT_EQ(got.lines, row.expected.lines);
        EXPECT_EQ(got.bytes, row.expected.bytes);
    }

    // The terminator is given by the row, where the roads take it from the reader. In
    // "a\nb\r\nc\n" with LF the second line ends otherwise, so the pass stops after 1 line and 2
    // bytes, though a line that would fit follows: the lines taken are one unbroken range from the
    // start.
    const struct {
        const char* name;
        std::string lines, terminator;
        std::uint64_t max_lines;
        Passed expected;
    } plain[] = {
        {"LF lines", "a.com\nb.cn\n", "\n", 10, {2, 11}},
        {"up to another terminator", "a\nb\r\nc\n", "\n", 10, {1, 2}},
        {"CRLF lines", "a\r\nb\r\n", "\r\n", 10, {2, 6}},
        {"lone CR lines", "a\rb\r", "\r", 10, {2, 4}},
        {"up to a space at an end", "a\nb \nc\n", "\n", 10, {1, 2}},
        {"a space inside stands", "a b\nc\n", "\n", 10, {2, 6}},
        {"up to a GBK byte", "a\n\xD6\xD0\n", "\n", 10, {1, 2}},
        {"empty lines stand", "\n\n", "\n", 10, {2, 2}},
        {"room for one", "a\nb\n", "\n", 1, {1, 2}},
    };
    for (const auto& row : plain) {
        SCOPED_TRACE(row.name);
        const Passed got = plain_lines(row.lines, row.terminator, row.max_lines);
        EXPECT_EQ(got.lines, row.expected.lines);
        EXPECT_EQ(got.bytes, row.expected.bytes);
    }
}

}  // namespace
}  // namespace tarvolen
