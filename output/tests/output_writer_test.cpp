// SPDX-License-Identifier: MIT
#include "output/output_writer.hpp"
#include "testing/files.hpp"
#include "testing/held_pipe.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolen {
namespace {

using testing::join;

using testing::read_file;
using testing::TempDir;
using testing::u16;
using testing::write_file;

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
    EXPECT_EQ(read_file(dir / "out.txt"), join({"abc.com\r\n", std::string(block + 3, 'z'), "\n\r"}));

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
    EXPECT_EQ(missing_folder.open(u16(dir / "no" / "out.txt")), ENOENT);
    EXPECT_EQ(folder.open(u16(dir.path())), EISDIR);
}

// What the writer counts as written is what reached the file: every line after a good close;
// after a failed write, the lines whose terminator got out, not those cut or never written.
TEST(OutputWriter, CountsOnlyWhatReachedTheFile) {
    for (const bool on_thread : {false, true}) {
        SCOPED_TRACE(on_thread ? "on its thread" : "on the caller's");
        TempDir dir;
        {
            OutputWriter out;
            ASSERT_EQ(out.open(u16(dir / "out.txt")), 0);
            if (on_thread) out.write_on_thread();
            EXPECT_TRUE(out.write_line("abc.com", "\n"));
            EXPECT_TRUE(out.write_lines("a\nb\n", 2));
            EXPECT_EQ(out.lines_written(), 0u) << "still in the buffer";
            EXPECT_TRUE(out.write_line(std::string(block + 3, 'z'), "\n"));
            EXPECT_EQ(out.lines_written(), 4u) << "the buffer went out before the line larger than it";
            EXPECT_TRUE(out.write_line("x.cn", "\n"));
            EXPECT_EQ(out.lines_written(), 4u);
            EXPECT_EQ(out.close(), 0);
            EXPECT_EQ(out.lines_written(), 5u);
            EXPECT_EQ(out.bytes_written(), 8u + 4u + block + 4u + 5u);
        }

        // A file that may not grow past 1000 bytes takes 100 lines of 10 bytes, then fails.
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        OutputWriter out;
        ASSERT_EQ(out.open(u16(dir / "limited.txt")), 0);
        if (on_thread) out.write_on_thread();
        for (int i = 0; i < 150; ++i) EXPECT_TRUE(out.write_line("abcdefgh", "\r\n"));
        const int closed = out.close();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(closed, EFBIG);
        EXPECT_EQ(out.bytes_written(), 1000u);
        EXPECT_EQ(out.lines_written(), 100u);
        EXPECT_EQ(read_file(dir / "limited.txt").size(), 1000u);
    }
}

// On its thread the writer writes the very bytes it writes on the caller's, however lines,
// stretches and a starting mark fall across its quarters: lines of every length around the
// machine words' and the quarters' sizes, stretches small and larger than a quarter.
TEST(OutputWriter, OnItsThreadWritesWhatItWritesOnTheCallers) {
    TempDir dir;
    std::mt19937 random(17);
    constexpr std::size_t quarter = block / 4;
    const std::size_t lengths[] = {0,   1,           2,           3,       7,           8,     9,        15,  16,
                                   17,  31,          32,          33,      63,          64,    65,       100, 255,
                                   256, quarter - 2, quarter - 1, quarter, quarter + 1, block, block + 3};
    const auto line_of = [&random](std::size_t length) {
        std::string line(length, 'x');
        for (char& c : line) c = "abz09.-"[random() % 7];
        return line;
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string terminator = round % 3 == 0 ? "\r\n" : round % 3 == 1 ? "\n" : "\r";
        std::string expected;
        std::uint64_t lines = 0;
        OutputWriter direct, threaded;
        ASSERT_EQ(direct.open(u16(dir / "direct.txt")), 0);
        ASSERT_EQ(threaded.open(u16(dir / "threaded.txt")), 0);
        ASSERT_EQ(direct.truncate(), 0);
        ASSERT_EQ(threaded.truncate(), 0);
        threaded.write_on_thread();
        if (round % 2 == 0) {
            for (OutputWriter* out : {&direct, &threaded}) EXPECT_TRUE(out->write_start("\xEF\xBB\xBF"));
            expected += "\xEF\xBB\xBF";
        }
        while (expected.size() < 3 * block) {
            if (random() % 4 != 0) {
                const std::size_t length = random() % 3 == 0 ? lengths[random() % std::size(lengths)] : random() % 80;
                const std::string line = line_of(length);
                for (OutputWriter* out : {&direct, &threaded}) ASSERT_TRUE(out->write_line(line, terminator));
                expected += line + terminator;
                ++lines;
            } else {
                // A stretch of whole lines, as a pass over the list hands them on.
                std::string stretch;
                std::uint64_t in_stretch = 0;
                const std::size_t size = random() % 2 == 0 ? random() % 4000 : random() % (quarter + quarter / 2);
                while (stretch.size() < size) {
                    stretch += line_of(random() % 70) + terminator;
                    ++in_stretch;
                }
                for (OutputWriter* out : {&direct, &threaded}) ASSERT_TRUE(out->write_lines(stretch, in_stretch));
                expected += stretch;
                lines += in_stretch;
            }
        }
        EXPECT_EQ(direct.close(), 0);
        EXPECT_EQ(threaded.close(), 0);
        EXPECT_TRUE(read_file(dir / "threaded.txt") == expected);
        EXPECT_TRUE(read_file(dir / "direct.txt") == expected);
        EXPECT_EQ(threaded.lines_written(), lines);
        EXPECT_EQ(direct.lines_written(), lines);
        EXPECT_EQ(threaded.bytes_written(), expected.size());
    }

    // A full disk met on the thread shows at the next flush, and at close.
    OutputWriter full;
    ASSERT_EQ(full.open(u"/dev/full"), 0);
    full.write_on_thread();
    const std::string line(1000, 'q');
    bool failed = false;
    for (int i = 0; i < 10000 && !failed; ++i) failed = !full.write_line(line, "\n");
    EXPECT_TRUE(failed) << "the failure stops the writing";
    EXPECT_EQ(full.error(), ENOSPC);
    EXPECT_TRUE(full.has_room()) << "a failed writer does not keep anyone waiting";
    EXPECT_EQ(full.close(), ENOSPC);
    EXPECT_EQ(full.lines_written(), 0u);
}

// The chunks' writing thread writes its stretches as they are, in order, however they stand in
// memory and wherever the file stood when adopted (stretches are moved to meet the file at the
// same offset within a few bytes, gathered into writes that end at round offsets, and the
// storage given back is used again); what it holds back goes out when the caller waits for it;
// the room set aside past the file's end as it grows is given back at close. A file that may
// grow no further (from a round offset, where a gathered write ends, or from anywhere) takes a
// prefix of the bytes, and counts the lines whose terminator got in.
TEST(OutputWriter, WritingThreadWritesEveryStretchAsItIs) {
    TempDir dir;
    std::mt19937 random(29);
    constexpr std::size_t straight = block / 8, gathered = WritingThread::gathered;
    const std::size_t sizes[] = {
        1,           2,  7,  8,    9,    15,           16,       17,           31,           32,       33,
        63,          64, 65, 4095, 4096, straight - 1, straight, straight + 1, gathered - 1, gathered, gathered + 1,
        3 * straight};
    enum class Limit { none, round, anywhere };
    for (const Limit limit_at : {Limit::none, Limit::round, Limit::anywhere}) {
        const bool limited = limit_at != Limit::none;
        for (const std::size_t before : {0, 1, 31, 33, 63, 64, 65}) {
            SCOPED_TRACE("limit " + std::to_string(static_cast<int>(limit_at)) + ", adopted after " +
                         std::to_string(before) + " bytes");
            std::string expected(before, 'p');
            write_file(dir / "out.txt", expected);
            const int fd = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::lseek(fd, static_cast<off_t>(before), SEEK_SET), static_cast<off_t>(before));
            struct rlimit old {};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            const std::size_t limit = limit_at == Limit::round ? 3 * gathered : before + 700000 + random() % 1000;
            if (limited) {
                struct rlimit small = old;
                small.rlim_cur = limit;
                ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
            }
            OutputWriter out;
            out.adopt(fd);
            out.reserve();
            std::uint64_t lines = 0;
            bool failed = false;
            {
                WritingThread writer(out, 3);
                std::string stretch;
                for (int i = 0; i < 60 && !failed; ++i) {
                    // The storage handed back holds what an earlier stretch left: the next starts afresh.
                    stretch.clear();
                    // A chunk that kept no line hands over an empty stretch.
                    const std::size_t size = i % 7 == 6 || i == 59 ? 0
                                             : i % 3 == 0          ? 1 + random() % (2 * gathered)
                                                                   : sizes[random() % std::size(sizes)];
                    for (std::size_t j = 0; j < size; ++j)
                        stretch += j + 1 == size || random() % 16 == 0 ? '\n' : "abz09.-"[random() % 7];
                    const auto in_stretch =
                        static_cast<std::uint64_t>(std::count(stretch.begin(), stretch.end(), '\n'));
                    expected += stretch;
                    lines += in_stretch;
                    failed = !writer.write(stretch, in_stretch);
                    if (i == 34 && !limited) {
                        ASSERT_TRUE(writer.wait_until_written(std::chrono::seconds(60)));
                        EXPECT_TRUE(read_file(dir / "out.txt") == expected) << "what it held back went out";
                        EXPECT_EQ(out.lines_written(), lines);
                    }
                }
                writer.finish();
            }
            const int closed = out.close();
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, old_handler);
            const std::string written = read_file(dir / "out.txt");
            if (limited) {
                EXPECT_EQ(closed, EFBIG);
                ASSERT_EQ(written.size(), limit);
                EXPECT_TRUE(written == expected.substr(0, limit));
                EXPECT_EQ(out.lines_written(),
                          static_cast<std::uint64_t>(std::count(written.begin(), written.end(), '\n')));
            } else {
                EXPECT_EQ(closed, 0);
                EXPECT_EQ(out.lines_written(), lines);
                EXPECT_EQ(out.bytes_written(), expected.size() - before);
                EXPECT_TRUE(written == expected);
            }
            struct stat st {};
            ASSERT_EQ(::stat((dir / "out.txt").c_str(), &st), 0);
            EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, written.size() + block / 2)
                << "the room set aside past the end was given back";
        }
    }
}

// A write that fails part way leaves, once cut back, the longest start of the output that
// ends in a whole terminator: for lines ended by LF, CRLF or a lone CR, a failure at every byte
// (between the CR and the LF of a CRLF too), lines of every length from 1 to 70, and every way
// the bytes reach the file: through the buffer, on the writer's thread, in one writev split at
// the failing byte (the byte after known), in two writes split there (the byte after unknown),
// and through the chunks' writing thread; the file written from its start or after bytes that
// stood in it before, below which it is never cut.
enum class Road { buffered, own_thread, one_writev, two_writes, writing_thread };
struct CutCase {
    const char* name;
    Road road;
};
void PrintTo(const CutCase& road, std::ostream* out) { *out << road.name; }
class CutBack : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutBack, ToTheLastWholeTerminator) {
    const CutCase& road = GetParam();
    TempDir dir;
    const auto path = dir / "out.txt";
    for (const std::string terminator : {"\n", "\r\n", "\r"}) {
        const char* const terminator_name = terminator == "\n" ? "LF" : terminator == "\r\n" ? "CRLF" : "CR";
        // Lines of lengths 1 to 70 in a shuffled order, so that line ends fall on every word offset.
        std::mt19937 random(static_cast<unsigned>(terminator.size() * 7 + terminator[0]));
        std::vector<std::size_t> lengths;
        for (std::size_t n = 1; n <= 70; ++n) lengths.push_back(n);
        std::shuffle(lengths.begin(), lengths.end(), random);
        std::vector<std::string> lines;
        std::string output;
        std::vector<std::size_t> ends;  // where each line's terminator ends in the output
        for (const std::size_t length : lengths) {
            std::string line(length, 'x');
            for (char& c : line) c = "abz09.-"[random() % 7];
            lines.push_back(line);
            output += line + terminator;
            ends.push_back(output.size());
        }
        for (const std::string before : {"", "old"}) {
            for (std::size_t limit = 0; limit <= output.size(); ++limit) {
                SCOPED_TRACE(::testing::Message() << terminator_name << ", " << road.name << ", " << before.size()
                                                  << " bytes before, failing at byte " << limit);
                write_file(path, before);
                const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(before.size()));
                OutputWriter out;
                out.adopt(fd);
                out.reserve();
                int failed = 0;
                {
                    testing::FileSizeLimit full(before.size() + limit);
                    ASSERT_TRUE(full.applied());
                    switch (road.road) {
                        case Road::buffered:
                        case Road::own_thread:
                            if (road.road == Road::own_thread) out.write_on_thread();
                            for (const std::string& line : lines) ASSERT_TRUE(out.write_line(line, terminator));
                            failed = out.finish_writing();
                            break;
                        case Road::one_writev:
                        case Road::two_writes: {
                            const iovec halves[] = {{output.data(), limit},
                                                    {output.data() + limit, output.size() - limit}};
                            const std::size_t at_once = road.road == Road::one_writev ? 2 : 1;
                            for (std::size_t i = 0; i < 2 && failed == 0; i += at_once) {
                                std::size_t reached = 0;
                                failed = out.write_pieces(&halves[i], at_once, 0, terminator.back(), reached);
                                // As the chunks' writing thread counts them: the lines whose
                                // terminator reached the file.
                                const char* const from = static_cast<const char*>(halves[i].iov_base);
                                out.count_lines(
                                    static_cast<std::uint64_t>(std::count(from, from + reached, terminator.back())));
                            }
                            break;
                        }
                        case Road::writing_thread: {
                            WritingThread writer(out, 2);
                            // Stretches of one to three whole lines.
                            for (std::size_t i = 0; i < lines.size() && failed == 0;) {
                                const std::size_t count = std::min<std::size_t>(1 + i % 3, lines.size() - i);
                                std::string stretch;
                                for (std::size_t k = i; k < i + count; ++k) stretch += lines[k] + terminator;
                                if (!writer.write(stretch, count)) failed = -1;
                                i += count;
                            }
                            writer.finish();
                            failed = out.finish_writing();
                            break;
                        }
                    }
                    out.cut_to_whole_lines();
                }
                const int closed = out.close();
                if (limit == output.size()) {
                    EXPECT_EQ(failed, 0);
                    EXPECT_EQ(closed, 0);
                } else {
                    EXPECT_EQ(closed, EFBIG);
                }
                const auto whole =
                    static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), limit) - ends.begin());
                const std::size_t kept = whole == 0 ? 0 : ends[whole - 1];
                const std::string written = read_file(path);
                ASSERT_EQ(written.size(), before.size() + kept);
                EXPECT_TRUE(written == before + output.substr(0, kept));
                EXPECT_EQ(out.bytes_written(), kept);
                EXPECT_EQ(out.lines_written(), whole);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OutputWriter, CutBack,
                         ::testing::Values(CutCase{"Buffered", Road::buffered},
                                           CutCase{"OnItsThread", Road::own_thread},
                                           CutCase{"OneWritevSplitThere", Road::one_writev},
                                           CutCase{"TwoWritesSplitThere", Road::two_writes},
                                           CutCase{"ThroughTheChunksWritingThread", Road::writing_thread}),
                         [](const ::testing::TestParamInfo<CutCase>& road) { return road.param.name; });

// An output nobody reads: once every quarter waits, the writer says it has no room, and waits
// for it only as long as asked; let go, everything arrives in order. The chunks' writing thread
// does the same with its stretches.
TEST(OutputWriter, SaysWhenItsOutputIsHeldUp) {
    testing::HeldPipe pipe;
    ASSERT_TRUE(pipe.opened());
    OutputWriter out;
    out.adopt(pipe.take_write_end());
    out.reserve();
    out.write_on_thread();
    std::string expected;
    const std::string line = "held.example.com";
    // The quarters and the pipe take about a mebibyte; the writer must run out of room well
    // before twice that.
    while (out.has_room() && expected.size() < 2 * block) {
        ASSERT_TRUE(out.write_line(line, "\n"));
        expected += line + "\n";
    }
    EXPECT_FALSE(out.has_room());
    EXPECT_LT(expected.size(), 2 * block);
    EXPECT_FALSE(out.wait_for_room(std::chrono::milliseconds(1)));
    EXPECT_FALSE(out.wait_until_written(std::chrono::milliseconds(1)));
    pipe.release();
    while (!out.wait_until_written(std::chrono::milliseconds(100))) {}
    EXPECT_TRUE(out.has_room());
    EXPECT_EQ(out.close(), 0);
    EXPECT_TRUE(pipe.take() == expected);
    EXPECT_TRUE(pipe.released_by_test());

    testing::HeldPipe stretches;
    ASSERT_TRUE(stretches.opened());
    OutputWriter to_pipe;
    to_pipe.adopt(stretches.take_write_end());
    to_pipe.reserve();
    expected.clear();
    {
        WritingThread writer(to_pipe, 1);
        std::string stretch(3 * block, 's');
        stretch.back() = '\n';
        expected += stretch;
        ASSERT_TRUE(writer.write(stretch, 1));  // taken up by the thread, which the pipe holds
        std::string second = "second\n";
        // Room once the thread has taken the first up.
        EXPECT_TRUE(writer.wait_for_room(std::chrono::seconds(60)));
        ASSERT_TRUE(writer.write(second, 1));
        expected += "second\n";
        EXPECT_FALSE(writer.wait_for_room(std::chrono::milliseconds(1)));
        EXPECT_FALSE(writer.wait_until_written(std::chrono::milliseconds(1)));
        stretches.release();
        while (!writer.wait_until_written(std::chrono::milliseconds(100))) {}
        EXPECT_TRUE(writer.wait_for_room(std::chrono::milliseconds(1)));
    }
    EXPECT_EQ(to_pipe.close(), 0);
    EXPECT_TRUE(stretches.take() == expected);
}

}  // namespace
}  // namespace tarvolen
