// SPDX-License-Identifier: MIT
// A list read at offsets in chunks side by side: every line once, in its chunk, whatever the
// chunk size and wherever the terminators fall (LF, CRLF cut between its two bytes, a lone CR,
// a CR at the very end), the list's end told by the chunk it lies in, and a file cut below what
// was read giving no piece of a line.

#include "list/chunk_reads.hpp"
#include "testing/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::TempDir;
using testing::write_file;

// The lengths a line is drawn from: every one up to 70, the word sizes' edges among them, and
// now and then a long one.
std::size_t line_length(std::mt19937& random) {
    if (random() % 50 == 0) return 200 + random() % 3000;
    return random() % 71;
}

// A list of lines of those lengths in LF, CRLF and lone CR, with empty lines, perhaps a last
// line without a terminator or a CR as its last byte.
std::string random_list(std::mt19937& random, std::size_t lines) {
    const char* const terminators[] = {"\n", "\r\n", "\r", "\n", "\r\n", "\n\n", "\r\r\n"};
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        std::string line(line_length(random), 'x');
        for (char& c : line) c = "abc.\xD6\xD0 7"[random() % 8];
        out += line;
        out += terminators[random() % std::size(terminators)];
    }
    switch (random() % 3) {
        case 0: out += "last.com"; break;
        case 1: out += "\r"; break;
        default: break;
    }
    return out;
}

// Where lines begin, as the reader splits them: after an LF, after a CR not followed by an LF.
std::set<std::size_t> line_starts(const std::string& bytes) {
    std::set<std::size_t> starts;
    if (!bytes.empty()) starts.insert(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool ends = bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
        if (ends && i + 1 < bytes.size()) starts.insert(i + 1);
    }
    return starts;
}

class File {
public:
    explicit File(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads the text from `from` (a line start) in chunks of `size` until the chunk that says the
// list ends there; returns what the chunks held, in their order, checking each on the way.
std::string read_in_chunks(const ListFile& file, const std::string& text, std::uint64_t from, std::size_t size) {
    const std::set<std::size_t> starts = line_starts(text);
    std::string got;
    ReaderBlock block;
    for (std::uint64_t start = from;; start += size) {
        const ChunkRead chunk = read_chunk(file, start, size, start == from, block);
        EXPECT_EQ(chunk.error, 0);
        if (!chunk.lines.empty() || chunk.has_last) {
            // A chunk's lines are those that begin in it, and they begin where the last ended.
            EXPECT_GE(chunk.at, start);
            EXPECT_LT(chunk.at, start + size);
            EXPECT_EQ(chunk.at, from + got.size());
            EXPECT_TRUE(starts.contains(chunk.at)) << chunk.at;
            EXPECT_TRUE(chunk.end() == text.size() || starts.contains(chunk.end())) << chunk.end();
            EXPECT_EQ(chunk.has_last, !chunk.last.empty());
            EXPECT_FALSE(!chunk.lines.empty() && chunk.lines.back() != '\n' && chunk.lines.back() != '\r');
        }
        got += chunk.lines;
        got += chunk.last;
        if (chunk.final) {
            EXPECT_EQ(chunk.end() >= text.size() || chunk.lines.empty(), true);
            break;
        }
        if (start > text.size() + 2 * size) {
            ADD_FAILURE() << "no chunk said the list ends";
            break;
        }
        if (::testing::Test::HasFailure()) break;
    }
    return got;
}

TEST(ChunkReads, EveryLineOnceInTheChunkItBeginsIn) {
    TempDir dir;
    const auto path = dir / "list.txt";
    std::mt19937 random(31);
    const std::size_t sizes[] = {1,  2,  3,  4,  5,  6,  7,   8,   9,   15,  16,  17,   31,
                                 32, 33, 63, 64, 65, 97, 127, 128, 129, 255, 256, 4096, 65536};
    for (int round = 0; round < 40; ++round) {
        const std::string text = random_list(random, 1 + random() % 400);
        write_file(path, text);
        const File file(path);
        const ListFile list{file.fd(), 0, text.size()};
        for (const std::size_t size : sizes) {
            SCOPED_TRACE("round " + std::to_string(round) + ", chunks of " + std::to_string(size));
            EXPECT_TRUE(read_in_chunks(list, text, 0, size) == text);
            // From a line start other than the first, as after the reader's first block.
            const std::set<std::size_t> starts = line_starts(text);
            auto from = starts.lower_bound(text.size() / 2);
            if (from != starts.end()) {
                EXPECT_TRUE(read_in_chunks(list, text, *from, size) == text.substr(*from));
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Terminators at the chunks' edges: a CRLF split between two chunks, a chunk that is one
// terminator, a line that runs through several chunks, a CR as the very last byte.
TEST(ChunkReads, TerminatorsAtTheEdges) {
    TempDir dir;
    const auto path = dir / "list.txt";
    const std::string rows[] = {"a\r\nb\r\nc\r\n",
                                "\r\n\r\n\r\n",
                                "\n\n\n",
                                "\r\r\r",
                                "ab\rcd\r",
                                "abcdefghijklmnop\r\nq",
                                "a\r",
                                "\r",
                                "x",
                                "abc\r\n\r\ndef",
                                "\n",
                                std::string(100, 'z') + "\r\n" + "y",
                                "a\rb\nc\r\nd",
                                "a\n\r\n\r\rb\r",
                                "7qarn.com.cn\r\n"};
    for (const std::string& text : rows) {
        write_file(path, text);
        const File file(path);
        for (std::size_t size = 1; size <= text.size() + 1; ++size) {
            SCOPED_TRACE(::testing::PrintToString(text) + ", chunks of " + std::to_string(size));
            EXPECT_TRUE(read_in_chunks({file.fd(), 0, text.size()}, text, 0, size) == text);
        }
    }
}

// The text begins after a byte-order mark that the list's source took off.
TEST(ChunkReads, TextAfterAMark) {
    TempDir dir;
    const auto path = dir / "list.txt";
    std::mt19937 random(3);
    const std::string text = random_list(random, 300);
    write_file(path, "\xEF\xBB\xBF" + text);
    const File file(path);
    for (const std::size_t size : {7, 8, 9, 64, 1000}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(read_in_chunks({file.fd(), 3, text.size() + 3}, text, 0, size) == text);
    }
}

// A list that ends at the size it had at opening has its piece of a line after the last
// terminator as its last line; one that ends before it and now reports less was cut while it was
// read: its whole lines come out, then the failure, and the piece is no line.
TEST(ChunkReads, TheListAsItNowStands) {
    TempDir dir;
    const auto path = dir / "list.txt";
    const std::string text = "one.com\ntwo.com\nthr";
    write_file(path, text);
    const File file(path);
    ReaderBlock block;
    const struct {
        const char* name;
        std::uint64_t size_at_open;
        int error;
        bool has_last;
    } rows[] = {
        {"as long as at opening", text.size(), 0, true},
        {"shorter than at opening", 4096, file_cut_short, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ChunkRead chunk = read_chunk({file.fd(), 0, row.size_at_open}, 0, 64, true, block);
        EXPECT_TRUE(chunk.final);
        EXPECT_EQ(chunk.error, row.error);
        EXPECT_EQ(chunk.lines, "one.com\ntwo.com\n");
        EXPECT_EQ(chunk.last, row.has_last ? "thr" : "");
        EXPECT_EQ(chunk.has_last, row.has_last);
    }
    // A chunk that ends before the cut holds its lines and leaves the cut to the chunk it is in.
    const ChunkRead before = read_chunk({file.fd(), 0, 4096}, 0, 4, true, block);
    EXPECT_EQ(before.error, 0);
    EXPECT_EQ(before.lines, "one.com\n");
    // The chunk after the one the last line begins in holds nothing of it, and says the list ends.
    const ChunkRead after = read_chunk({file.fd(), 0, text.size()}, 17, 8, false, block);
    EXPECT_TRUE(after.final);
    EXPECT_TRUE(after.lines.empty());
    EXPECT_FALSE(after.has_last);
    // A chunk past the end.
    const ChunkRead past = read_chunk({file.fd(), 0, text.size()}, 40, 8, false, block);
    EXPECT_TRUE(past.final);
    EXPECT_TRUE(past.lines.empty());
}

}  // namespace
}  // namespace tarvolen
