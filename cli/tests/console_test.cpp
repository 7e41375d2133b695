// SPDX-License-Identifier: MIT
// The progress bar, and the batch run taking its turns, in process.

#include "cli/progress.hpp"
#include "rules/criteria.hpp"
#include "run/batch_run.hpp"
#include "testing/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <string>

namespace tarvolen::cli {
namespace {

// Pins the text of the progress line to exact figures and widths, then runs the batch filter in
// process to check its counts. The first three tests hand figures and a column count straight to
// format_progress, so no terminal or clock is involved. The last test writes lists of chosen
// lengths to a temporary folder and runs each twice, with a bar and without. It compares the
// report's counts with the list's length and with the lines found in the output file.
constexpr std::uint64_t mib = 1024 * 1024;

TEST(FormatProgress, KnownSizeShowsShareBarBytesRateAndTimeLeft) {
    // 50 MiB in 2 seconds is 25 MiB a second, so the remaining 50 MiB give ETA 0:02. The text
    // around the bar takes 47 characters, which leaves 32 cells in the 79 columns used, 16 of them
    // full.
    const std::string line =
        format_progress({.bytes_read = 50 * mib, .bytes_total = 100 * mib, .lines = 1'000'000, .seconds = 2}, 80);
    EXPECT_EQ(line, " 50% [################----------------]  50.0/100.0 MiB  500k lines/s  ETA 0:02");
}

TEST(FormatProgress, Figures) {
    struct Case {
        ProgressFigures figures;
        const char* part;
    };
    // Each row pins one part of a line, so the same figures may appear twice. With 1 MiB read in a
    // second and 3600 MiB left, the time left is 3600 seconds, shown as 1:00:00.
    const Case cases[] = {
        {{.bytes_read = 0, .bytes_total = 10 * mib, .lines = 0, .seconds = 0}, "  0% ["},
        {{.bytes_read = 0, .bytes_total = 10 * mib, .lines = 0, .seconds = 0}, "ETA --:--"},
        {{.bytes_read = 1 * mib, .bytes_total = 3601 * mib, .lines = 20, .seconds = 1}, "ETA 1:00:00"},
        {{.bytes_read = 1 * mib, .bytes_total = 3601 * mib, .lines = 20, .seconds = 1}, "  20 lines/s"},
        {{.bytes_read = 3 * mib, .bytes_total = 4 * mib, .lines = 7'250'000, .seconds = 1}, " 75% ["},
        {{.bytes_read = 3 * mib, .bytes_total = 4 * mib, .lines = 7'250'000, .seconds = 1}, "  7.2M lines/s"},
        {{.bytes_read = 2500 * mib, .bytes_total = 5000 * mib, .lines = 1, .seconds = 1}, "  2500/5000 MiB"},
        // A list that grew while it was read.
        {{.bytes_read = 9 * mib, .bytes_total = 8 * mib, .lines = 1, .seconds = 1}, "100% [########"},
        {{.bytes_read = 9 * mib, .bytes_total = 8 * mib, .lines = 1, .seconds = 1}, "ETA 0:00"},
        // A pipe: no size, so no share and no time left.
        {{.bytes_read = 123 * mib / 10, .bytes_total = 0, .lines = 3000, .seconds = 2}, "12.3 MiB read  2k lines/s"},
    };
    for (const Case& c : cases) {
        const std::string line = format_progress(c.figures, 100);
        EXPECT_NE(line.find(c.part), std::string::npos) << line << " lacks " << c.part;
    }
}

TEST(FormatProgress, FitsTheTerminalAndDropsTheBarWhenNarrow) {
    const ProgressFigures known{.bytes_read = 5 * mib, .bytes_total = 9 * mib, .lines = 99, .seconds = 3};
    const ProgressFigures unknown{.bytes_read = 5 * mib, .bytes_total = 0, .lines = 99, .seconds = 3};
    for (int columns = 0; columns <= 200; ++columns) {
        SCOPED_TRACE(columns);
        // The clamp matters at column 0: an unclamped -1 would turn into a huge size_t and let a
        // line of any length pass. At 0 and 1 columns the line must be empty.
        EXPECT_LE(format_progress(known, columns).size(), static_cast<std::size_t>(std::max(columns - 1, 0)));
        EXPECT_LE(format_progress(unknown, columns).size(), static_cast<std::size_t>(std::max(columns - 1, 0)));
    }
    EXPECT_EQ(format_progress(known, 50).find('['), std::string::npos) << format_progress(known, 50);
    // 5 of 9 MiB fills 22 of 40 cells, since 40 * 5 / 9 is 22.2.
    EXPECT_NE(format_progress(known, 200).find(" [" + std::string(22, '#') + std::string(18, '-') + "]"),
              std::string::npos)
        << "at most 40 cells, 55% of them full";
}

using testing::read_file;
using testing::TempDir;
using testing::u16;
using testing::write_file;

// The count of lines read must be exact however the run's turns fall: before, on and after
// the end of a span, without turns and with the changing spans of a bar.
TEST(BatchTurns, CountsEveryLineReadWithoutATurnPerLine) {
    TempDir dir;
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    // The run settings hold a pointer into this result, so it must outlive the runs below.
    const CompiledCriteria criteria = Criteria::compile({.kinds = {u".com"}});
    ASSERT_TRUE(criteria.criteria.has_value());
    for (const std::uint64_t lines : {0, 1, 2, 3, 65535, 65536, 65537, 131073, 200003}) {
        std::string list;
        // Even numbers get .com and odd ones .net, so the kept count is half the lines, rounded
        // up: of 3 lines, a0.com and a2.com stay.
        for (std::uint64_t i = 0; i < lines; ++i) list += "a" + std::to_string(i) + (i % 2 == 0 ? ".com\n" : ".net\n");
        write_file(dir / "list.txt", list);
        for (const bool with_bar : {false, true}) {
            SCOPED_TRACE(std::to_string(lines) + " lines, bar " + std::to_string(with_bar));
            BatchRunSettings settings;
            settings.lists = {u16(dir / "list.txt")};
            settings.output = u16(dir / "out.txt");
            settings.criteria = &*criteria.criteria;
            BarTurns bar(null_fd);
            const RunReport report = run_batch(settings, with_bar ? &bar : nullptr);
            EXPECT_EQ(report.end, RunEnd::finished);
            EXPECT_EQ(report.lines_read, lines);
            EXPECT_EQ(report.lines_kept, (lines + 1) / 2);
            const std::string out = read_file(dir / "out.txt");
            // Counting line ends in the file checks the report against what was really written.
            EXPECT_EQ(static_cast<std::uint64_t>(std::count(out.begin(), out.end(), '\n')), (lines + 1) / 2);
        }
    }
    ::close(null_fd);
}

}  // namespace
}  // namespace tarvolen::cli
