// SPDX-License-Identifier: MIT
#include "run/output_writer.hpp"
#include "testing/files.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvolen {
namespace {

using testing::join;

using testing::read_file;
using testing::TempDir;
using testing::u16;
using testing::write_file;

// The tests run OutputWriter on real files in a temporary folder: open, truncate, write lines,
// close, then compare the bytes on disk. Calls that touch the file answer with an errno value, 0
// for success. Lines gather in a buffer first, so a write that returns true may not have reached
// the file, and a failure can come out as late as close. `block` sizes the line that does not fit
// in that buffer.
constexpr std::size_t block = std::size_t{1} << 20;

TEST(OutputWriter, WritesLinesAndReportsAFullDisk) {
    TempDir dir;
    {
        OutputWriter out;
        ASSERT_EQ(out.open(u16(dir / "out.txt")), 0);
        ASSERT_EQ(out.truncate(), 0);
        EXPECT_TRUE(out.write_line("abc.com", "\r\n"));
        EXPECT_TRUE(out.write_line(std::string(block + 3, 'z'), "\n"));  // larger than the buffer
        EXPECT_TRUE(out.write_line("", "\r"));
        EXPECT_EQ(out.close(), 0);
    }
    // The empty line still writes its terminator, so its "\r" stands right after the "\n" of the
    // long line.
    EXPECT_EQ(read_file(dir / "out.txt"), join({"abc.com\r\n", std::string(block + 3, 'z'), "\n\r"}));

    // Linux lets /dev/full be opened but fails writes to it with ENOSPC, so the error appears only
    // when close empties the buffer.
    OutputWriter full;
    ASSERT_EQ(full.open(u"/dev/full"), 0);
    EXPECT_TRUE(full.write_line("abc.com", "\n"));  // still in the buffer
    EXPECT_EQ(full.close(), ENOSPC);
}

TEST(OutputWriter, OpenDoesNotEmptyUntilAsked) {
    TempDir dir;
    write_file(dir / "out.txt", "old");
    OutputWriter out;
    ASSERT_EQ(out.open(u16(dir / "out.txt")), 0);
    EXPECT_EQ(read_file(dir / "out.txt"), "old");
    ASSERT_EQ(out.truncate(), 0);
    EXPECT_EQ(read_file(dir / "out.txt"), "");
    EXPECT_EQ(out.close(), 0);

    OutputWriter missing_folder, folder;
    // The folder `no` was never made, and opening must not make it.
    EXPECT_EQ(missing_folder.open(u16(dir / "no" / "out.txt")), ENOENT);
    EXPECT_EQ(folder.open(u16(dir.path())), EISDIR);
}

// What the writer counts as written is what reached the file: every line after a good close;
// after a failed write, the lines whose terminator got out, not those cut or never written.
TEST(OutputWriter, CountsOnlyWhatReachedTheFile) {
    TempDir dir;
    {
        OutputWriter out;
        ASSERT_EQ(out.open(u16(dir / "out.txt")), 0);
        EXPECT_TRUE(out.write_line("abc.com", "\n"));
        EXPECT_TRUE(out.write_lines("a\nb\n", 2));
        EXPECT_EQ(out.lines_written(), 0u) << "still in the buffer";
        EXPECT_TRUE(out.write_line(std::string(block + 3, 'z'), "\n"));
        // One line from write_line, two from write_lines and the long line itself: 1 + 2 + 1.
        EXPECT_EQ(out.lines_written(), 4u) << "the buffer went out before the line larger than it";
        EXPECT_TRUE(out.write_line("x.cn", "\n"));
        EXPECT_EQ(out.lines_written(), 4u);
        EXPECT_EQ(out.close(), 0);
        EXPECT_EQ(out.lines_written(), 5u);
        // "abc.com\n" is 8 bytes, "a\nb\n" 4, the long line block + 3 and its "\n", "x.cn\n" 5.
        EXPECT_EQ(out.bytes_written(), 8u + 4u + block + 4u + 5u);
    }

    // A file that may not grow past 1000 bytes takes 100 lines of 10 bytes, then fails.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; ignored, it leaves the write to fail with EFBIG.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit goes down, since an unprivileged process could not raise a lowered hard
    // limit again.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    OutputWriter out;
    ASSERT_EQ(out.open(u16(dir / "limited.txt")), 0);
    // These 1500 bytes fit in the buffer, so no call sees the limit yet.
    for (int i = 0; i < 150; ++i) EXPECT_TRUE(out.write_line("abcdefgh", "\r\n"));
    const int closed = out.close();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(closed, EFBIG);
    EXPECT_EQ(out.bytes_written(), 1000u);
    EXPECT_EQ(out.lines_written(), 100u);
    EXPECT_EQ(read_file(dir / "limited.txt").size(), 1000u);
}

}  // namespace
}  // namespace tarvolen
