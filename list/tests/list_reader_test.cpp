// SPDX-License-Identifier: MIT
#include "list/list_reader.hpp"
#include "list/tests/open_list.hpp"
#include "testing/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tarvolen {
namespace {

using testing::join;

using testing::OpenList;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Checks that ListReader cuts a list into lines at LF, CR or CRLF and reports the first terminator
// it meets. Each case writes a file, read_lines runs it through an OpenList and gathers what the
// reader gives, and the test compares that with a table or with split, a slow splitter that knows
// nothing of blocks. Cases are sized in units of 1 MiB, so that a line or a CRLF pair falls across
// a boundary between units. Two more tests cover a file whose reported size is 0 although it has
// content, and paths that can't be opened.
constexpr std::size_t block = std::size_t{1} << 20;

// What one pass over a file yields; lines and terminator_sizes run in parallel, one entry per
// line.
struct Read {
    std::vector<std::string> lines;
    // Bytes that ended each line: 2 for CRLF, 1 for a lone CR or LF, 0 for a last line that just
    // stops.
    std::vector<std::size_t> terminator_sizes;
    std::string terminator;
    int error = 0;
};

Read read_lines(const std::filesystem::path& path) {
    OpenList open;
    ListReader& list = open.reader;
    Read read;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(open.open(path), 0);
    std::string_view line;
    std::uint64_t consumed = 0;
    while (list.next_line(line)) {
        // Copied into strings, since the reader is local and Read outlives it.
        read.lines.emplace_back(line);
        // What the reader consumed beyond the text is the terminator: for "a\r\nb" the first call
        // consumes 3 bytes, and 3 - 0 - 1 gives 2.
        read.terminator_sizes.push_back(list.bytes_consumed() - consumed - line.size());
        consumed = list.bytes_consumed();
    }
    EXPECT_EQ(list.lines_read(), read.lines.size());
    read.error = list.error();
    read.terminator = std::string(list.terminator());
    // Holds only for files that report their true size, so the /proc test below does its own
    // reading.
    EXPECT_EQ(consumed, std::filesystem::file_size(path));
    return read;
}

// Splits the way the list is meant to be split, one byte at a time.
std::vector<std::pair<std::string, std::size_t>> split(const std::string& bytes) {
    std::vector<std::pair<std::string, std::size_t>> out;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            // The bounds test makes a CR in the last byte a lone one. In "a\r\r\nb" the first CR
            // is followed by another CR and ends "a" alone; the second pairs with the LF and ends
            // an empty line.
            const bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
            out.emplace_back(line, crlf ? 2 : 1);
            line.clear();
            if (crlf) ++i;
        } else {
            line += bytes[i];
        }
    }
    // Text left over is a last line without a terminator; a list that ends in one leaves nothing
    // and gains no empty line.
    if (!line.empty()) out.emplace_back(line, 0);
    return out;
}

// With no terminator in the file the reader reports "\n"; otherwise the first one counts, whatever
// follows.
TEST(ListReader, LineEnds) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        std::string terminator;
    } rows[] = {
        {"empty file", "", {}, "\n"},
        {"one line without terminator", "abc.com", {"abc.com"}, "\n"},
        {"terminator at the end adds no line", "a\nb\n", {"a", "b"}, "\n"},
        {"crlf", "a\r\nb\r\n", {"a", "b"}, "\r\n"},
        {"lone cr", "a\rb\r", {"a", "b"}, "\r"},
        {"mixed, the first one counts", "a\r\nb\nc\rd", {"a", "b", "c", "d"}, "\r\n"},
        {"empty lines", "\n\n", {"", ""}, "\n"},
        {"cr cr lf", "a\r\r\nb", {"a", "", "b"}, "\r"},
        {"lf cr", "a\n\rb", {"a", "", "b"}, "\n"},
        {"nul bytes are text", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}, "\n"},
        {"crlf across the first block",
         join({std::string(block - 1, 'x'), "\r\nb\n"}),
         {std::string(block - 1, 'x'), "b"},
         "\r\n"},
        {"lone cr at the end of the first block",
         join({std::string(block - 1, 'x'), "\rb"}),
         {std::string(block - 1, 'x'), "b"},
         "\r"},
        {"cr as the last byte of a block-sized file",
         join({std::string(block - 1, 'x'), "\r"}),
         {std::string(block - 1, 'x')},
         "\r"},
        {"a line longer than three blocks",
         join({"a\n", std::string(3 * block + 5, 'y'), "\r\nz"}),
         {"a", std::string(3 * block + 5, 'y'), "z"},
         "\n"},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(dir / "list.txt", row.bytes);
        const Read read = read_lines(dir / "list.txt");
        EXPECT_EQ(read.error, 0);
        EXPECT_EQ(read.lines, row.lines);
        EXPECT_EQ(read.terminator, row.terminator);
    }
}

// Random text rich in terminators over several blocks, against the byte-at-a-time split.
TEST(ListReader, AgreesWithASimpleSplitAcrossBlocks) {
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 random(7);
    const char alphabet[] = {'a', '.', '\r', '\n', '\x81', '\xD6', ' '};
    TempDir dir;
    for (int round = 0; round < 3; ++round) {
        std::string bytes(3 * block + random() % 1000, 'a');
        // Round 0 draws from the first four characters, half of them terminators, giving very
        // short lines and many CR LF pairs; later rounds add a space and bytes beyond ASCII.
        for (char& c : bytes) c = alphabet[random() % (round == 0 ? 4 : std::size(alphabet))];
        // Long stretches without a terminator, so lines also straddle the blocks.
        if (round == 2)
            for (std::size_t i = block / 2; i < block + 100; ++i) bytes[i] = 'q';
        write_file(dir / "list.txt", bytes);
        const Read read = read_lines(dir / "list.txt");
        const auto expected = split(bytes);
        // Must stop here on a mismatch, as the loop indexes both vectors by the same i.
        ASSERT_EQ(read.lines.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(read.lines[i], expected[i].first) << "line " << i;
            ASSERT_EQ(read.terminator_sizes[i], expected[i].second) << "line " << i;
        }
    }
}

// A file whose reported size is not its length, as procfs, sysfs and some network and FUSE
// file systems have them, is read to its end like a pipe: its last line, without a
// terminator, is a line of the list and not the piece of a cut one.
TEST(ListReader, FileReportingASizeOtherThanItsLength) {
    // Arguments here are separated by NUL bytes, which are text to the reader. The comparisons
    // below need a command line free of CR and LF, since next_line leaves terminators out of the
    // text.
    const std::string cmdline = read_file("/proc/self/cmdline");
    ASSERT_FALSE(cmdline.empty());
    ASSERT_EQ(std::filesystem::file_size("/proc/self/cmdline"), 0u);
    OpenList open;
    ListReader& list = open.reader;
    ASSERT_EQ(open.open("/proc/self/cmdline"), 0);
    EXPECT_EQ(list.file_size(), 0u) << "a size that says nothing is no size";
    std::string read;
    std::string_view line;
    while (list.next_line(line)) read += line;
    EXPECT_EQ(list.error(), 0);
    EXPECT_EQ(read, cmdline);
    EXPECT_EQ(list.bytes_consumed(), cmdline.size());
}

TEST(ListReader, OpenFailures) {
    TempDir dir;
    OpenList missing, folder;
    EXPECT_EQ(missing.open(dir / "missing.txt"), ENOENT);
    EXPECT_EQ(folder.open(dir.path()), EISDIR);
}

}  // namespace
}  // namespace tarvolen
