// SPDX-License-Identifier: MIT
#include "list/list_source.hpp"

#include "testing/files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvolen {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::u16;
using testing::write_file;
namespace fs = std::filesystem;

// Checks ListSource, which opens a list, plain or compressed or from a pipe, and hands out its
// bytes ready for splitting into lines. The tests make their files in a temporary folder, using
// command-line tools for the compressed ones, then open a source and drain it with read_all, which
// keeps the text, the file position after each read and the last result. From these they check
// that a byte-order mark is taken off, that the encoding is chosen and that failures are reported.
// read_pipe does the same with a thread feeding the source piece by piece. The last test covers
// the function that tells whether more bytes could still reveal a compressed format.
void shell(const fs::path& dir, const std::string& command) {
    // The braces put the whole command under one redirection, and the && keeps it from running in
    // the wrong folder when cd fails. The quotes allow spaces in the folder's path, but not a
    // single quote.
    const std::string line = "cd '" + dir.string() + "' && { " + command + "; } >/dev/null 2>&1";
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

// What read_all gathered; positions has one entry per successful read.
struct Read {
    std::string text;
    std::ptrdiff_t failure = 0;  // what read() returned last when it failed
    std::vector<std::uint64_t> positions;
};

// Reads until the source returns 0 at the end or a negative value on failure. Text that came
// before a failure is kept, so a test can check how far the source got.
Read read_all(ListSource& source, std::size_t chunk = 1 << 20) {
    Read out;
    std::string buffer(chunk, '\0');
    for (;;) {
        const std::ptrdiff_t n = source.read(buffer.data(), buffer.size());
        if (n <= 0) {
            out.failure = n;
            break;
        }
        out.text.append(buffer.data(), static_cast<std::size_t>(n));
        // Asks with the total handed out so far, not the size of the last read, as file_position
        // maps an amount of delivered text to a place in the file.
        out.positions.push_back(source.file_position(out.text.size()));
    }
    return out;
}

const std::string bom = "\xEF\xBB\xBF";

TEST(ListSource, APlainListIsReadAsItStands) {
    TempDir dir;
    std::string list;
    // 1,488,890 bytes in all: 10 fixed bytes per line and 488,890 digits. That is more than 1 MiB,
    // so even the largest chunk below takes two reads, and the full first read at the end of the
    // test is possible.
    for (int i = 0; i < 100000; ++i) list += "name" + std::to_string(i) + ".com\r\n";
    write_file(dir / "list.txt", list);
    // Small and odd sizes make reads end in the middle of lines, so bytes lost or repeated between
    // two reads would show.
    for (const std::size_t chunk : {7, 512, 513, 4096, 1 << 20}) {
        SCOPED_TRACE(chunk);
        ListSource source;
        ASSERT_EQ(source.open(u16(dir / "list.txt"), EncodingOption::automatic), 0);
        EXPECT_FALSE(source.compressed());
        EXPECT_FALSE(source.had_mark());
        EXPECT_EQ(source.file_size(), list.size());
        const Read read = read_all(source, chunk);
        EXPECT_EQ(read.failure, 0);
        // A plain comparison, so that a failure doesn't print both texts of over a megabyte.
        EXPECT_TRUE(read.text == list);
        EXPECT_EQ(read.positions.back(), list.size());
    }
    // The first read fills the reader's block as a read of the file alone would.
    ListSource source;
    ASSERT_EQ(source.open(u16(dir / "list.txt"), EncodingOption::automatic), 0);
    std::string block(1 << 20, '\0');
    EXPECT_EQ(source.read(block.data(), block.size()), 1 << 20);
}

TEST(ListSource, TheMarkIsTakenOffUnlessKept) {
    TempDir dir;
    // 17 bytes, so with the 3 of the mark the file has 20, and 20 is the last position expected
    // below although only 17 bytes are handed out.
    const std::string text = "abc.com\r\n\xE4\xB8\xAD.cn\r\n";
    write_file(dir / "list.txt", bom + text);
    write_file(dir / "mark-only.txt", bom);
    // Two bytes of a mark are no mark and have to come through as text.
    write_file(dir / "short.txt", "\xEF\xBB");
    {
        ListSource source;
        ASSERT_EQ(source.open(u16(dir / "list.txt"), EncodingOption::automatic), 0);
        EXPECT_TRUE(source.had_mark());
        // Asked before the first read: with a mark in front, the encoding is settled once open
        // returns.
        EXPECT_EQ(source.encoding(), Encoding::utf8);
        const Read read = read_all(source);
        EXPECT_EQ(read.text, text);
        // Progress counts the mark as read.
        EXPECT_EQ(read.positions.back(), bom.size() + text.size());
    }
    {
        ListSource source;
        // When the user asks for CP936 the mark's three bytes are ordinary text and stay in front.
        ASSERT_EQ(source.open(u16(dir / "list.txt"), EncodingOption::cp936), 0);
        EXPECT_FALSE(source.had_mark());
        EXPECT_EQ(read_all(source).text, bom + text);
        EXPECT_EQ(source.encoding(), Encoding::cp936);
    }
    {
        ListSource source;
        ASSERT_EQ(source.open(u16(dir / "mark-only.txt"), EncodingOption::automatic), 0);
        EXPECT_TRUE(source.had_mark());
        EXPECT_EQ(read_all(source).text, "");
    }
    {
        ListSource source;
        ASSERT_EQ(source.open(u16(dir / "short.txt"), EncodingOption::automatic), 0);
        EXPECT_FALSE(source.had_mark());
        EXPECT_EQ(read_all(source).text, "\xEF\xBB");
    }
    // Inside a compressed file too.
    shell(dir.path(), "gzip -c list.txt > list.gz && zip -q list.zip list.txt");
    for (const char* file : {"list.gz", "list.zip"}) {
        SCOPED_TRACE(file);
        ListSource source;
        ASSERT_EQ(source.open(u16(dir / file), EncodingOption::automatic), 0);
        EXPECT_TRUE(source.compressed());
        EXPECT_TRUE(source.had_mark());
        EXPECT_EQ(read_all(source).text, text);
    }
}

// Standard input as a pipe: a writer that hands over its bytes in the pieces given.
Read read_pipe(const std::vector<std::string>& pieces, ListSource& source, int& opened) {
    // The result of open goes out through `opened`, since the return value carries the text.
    // Nothing is read when open fails, so the pieces have to fit the pipe's own buffer, or the
    // writer would block and the join never end.
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Writes from a thread of its own, because the source has to be opened and read while the
    // pieces are still arriving. Closing the write end afterwards is what lets read_all see the
    // end of the data.
    std::thread writer([&] {
        for (const std::string& piece : pieces) {
            EXPECT_EQ(::write(fds[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            // The pause gives the reader time to take each piece by itself, rather than find
            // several joined in the pipe.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(fds[1]);
    });
    // Names the pipe's read end as a path, since open takes a path and not a descriptor. The path
    // is plain ASCII, so widening it char by char gives valid UTF-16.
    const std::string path = "/dev/fd/" + std::to_string(fds[0]);
    opened = source.open(std::u16string(path.begin(), path.end()), EncodingOption::automatic);
    Read read = opened == 0 ? read_all(source) : Read{};
    // The read end is closed only after the writer is done; closing it earlier could end the
    // process with SIGPIPE during a write.
    writer.join();
    ::close(fds[0]);
    return read;
}

// A pipe that brings the signature a byte at a time is still recognised.
TEST(ListSource, APipeThatBringsItsFirstBytesOneByOne) {
    TempDir dir;
    write_file(dir / "list.txt", "abc.com\r\nxyz.cn\r\n");
    shell(dir.path(), "gzip -c list.txt > list.gz");
    const std::string gz = read_file(dir / "list.gz");
    std::vector<std::string> pieces;
    // The first twelve bytes come singly, so the format can't be told from the first piece.
    for (std::size_t i = 0; i < 12; ++i) pieces.emplace_back(1, gz[i]);
    pieces.push_back(gz.substr(12));
    ListSource source;
    int opened = -1;
    const Read read = read_pipe(pieces, source, opened);
    ASSERT_EQ(opened, 0);
    EXPECT_TRUE(source.compressed());
    EXPECT_EQ(read.text, "abc.com\r\nxyz.cn\r\n");
    EXPECT_EQ(read.failure, 0);

    // A plain list whose first line came alone is not held back for more.
    ListSource plain;
    // The first piece has no line end and leaves the question of compression open; the second
    // completes a line that settles it.
    const Read lines = read_pipe({"a", "bc.com\n", "de.cn\n"}, plain, opened);
    ASSERT_EQ(opened, 0);
    EXPECT_FALSE(plain.compressed());
    EXPECT_EQ(lines.text, "abc.com\nde.cn\n");
}

TEST(ListSource, FailuresOfACompressedListHaveReasonsOfTheirOwn) {
    TempDir dir;
    std::string list;
    for (int i = 0; i < 50000; ++i) list += "name" + std::to_string(i) + ".com\r\n";
    write_file(dir / "list.txt", list);
    shell(dir.path(), "gzip -c list.txt > list.gz");
    const std::string gz = read_file(dir / "list.gz");
    // Half the file keeps a valid start, so open succeeds and the damage shows only while reading.
    write_file(dir / "cut.gz", gz.substr(0, gz.size() / 2));
    ListSource source;
    ASSERT_EQ(source.open(u16(dir / "cut.gz"), EncodingOption::automatic), 0);
    const Read read = read_all(source);
    ASSERT_LT(read.failure, 0);
    EXPECT_GT(read.text.size(), 0u);
    // What came out before the failure has to be an exact beginning of the list.
    EXPECT_EQ(list.compare(0, read.text.size(), read.text), 0);
    // read returns failures as negative numbers, while failure_reason takes the positive one. The
    // expected text says that the compressed data is damaged or incomplete.
    EXPECT_EQ(source.failure_reason(static_cast<int>(-read.failure)), u"压缩数据已损坏或不完整");
    // Called again, it fails again.
    char byte;
    EXPECT_EQ(source.read(&byte, 1), read.failure);
    // An errno value is the system's to describe.
    EXPECT_EQ(source.failure_reason(EIO), u"");
    EXPECT_EQ(source.failure_reason(ENOSPC), u"");
    // A compressed file is never cut short in the plain file's sense.
    EXPECT_FALSE(source.cut_short());
}

// The code page is chosen from the first block the reader reads, or as the user says.
TEST(ListSource, TheFirstBlockChoosesTheCodePage) {
    TempDir dir;
    const std::string utf8_line = "\xE4\xB8\xAD\xE5\x9B\xBD.cn\n";
    // Two MiB or more of ASCII fill the first 1 MiB read completely, so in late.txt the UTF-8 line
    // comes only after the choice has been made.
    std::string ascii;
    while (ascii.size() < (2 << 20)) ascii += "abcdefgh.com\n";
    write_file(dir / "utf8.txt", "abc.com\n" + utf8_line);
    write_file(dir / "late.txt", ascii + utf8_line);
    write_file(dir / "gbk.txt", "\xD6\xD0\xB9\xFA.cn\n");
    // Here the choice has to rest on the unpacked text, not on the bytes of the file.
    shell(dir.path(), "xz -c utf8.txt > utf8.xz");
    // An explicit option wins even against the bytes: gbk.txt opened as UTF-8 stays UTF-8.
    const struct {
        const char* file;
        EncodingOption option;
        Encoding chosen;
    } rows[] = {
        {"utf8.txt", EncodingOption::automatic, Encoding::utf8},
        {"utf8.xz", EncodingOption::automatic, Encoding::utf8},
        {"utf8.txt", EncodingOption::cp936, Encoding::cp936},
        {"gbk.txt", EncodingOption::automatic, Encoding::cp936},
        {"gbk.txt", EncodingOption::utf8, Encoding::utf8},
        // A first block of ASCII alone says nothing: CP936, which reads ASCII alike.
        {"late.txt", EncodingOption::automatic, Encoding::cp936},
        {"late.txt", EncodingOption::utf8, Encoding::utf8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        ListSource source;
        ASSERT_EQ(source.open(u16(dir / row.file), row.option), 0);
        // Has to come before encoding() is asked, as the automatic choice needs the first block;
        // the text itself isn't used.
        read_all(source);
        EXPECT_EQ(source.encoding(), row.chosen);
    }
}

TEST(ListSource, AFolderIsRefused) {
    TempDir dir;
    ListSource source;
    EXPECT_EQ(source.open(u16(dir.path()), EncodingOption::automatic), EISDIR);
}

// True means that waiting for more bytes could still reveal a compressed format. For a head that
// matches no signature, a line end settles the matter: "abc" is open, "abc.com\n" is not.
TEST(MoreCouldShowCompression, Heads) {
    using namespace std::string_view_literals;
    // The literal for FD is split before "7z" because a hex escape takes in every hex digit after
    // it, and 7 is one.
    const struct {
        std::string_view head;
        bool more;
    } rows[] = {
        {"\x1F"sv, true},
        {"\xFD"
         "7z"sv,
         true},
        {"BZ"sv, true},
        {"BZh9"sv, true},
        {"BZh9\x31\x41"sv, true},
        {"BZh9\x31\x42"sv, true},  // no line end yet: a tar header could still follow
        {"BZh9\x31\x42\n"sv, false},
        {"BZh0\n"sv, false},
        {"PK\x03"sv, true},
        {"7z\xBC"sv, true},
        {"abc"sv, true},  // no line end yet
        {"abc.com\n"sv, false},
        {"abc.com\r"sv, false},
        {"\n"sv, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(std::string(row.head)));
        EXPECT_EQ(more_could_show_compression(row.head), row.more);
    }
    // Without a line end the wait still has a limit: 262 bytes leave the question open, 263 close
    // it.
    EXPECT_FALSE(more_could_show_compression(std::string(263, 'a')));
    EXPECT_TRUE(more_could_show_compression(std::string(262, 'a')));
}

}  // namespace
}  // namespace tarvolen
