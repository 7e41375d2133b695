// SPDX-License-Identifier: MIT
// The console window host, its progress bar and the counting of lines, in process.

#include "cli/console_host.hpp"
#include "cli/line_count.hpp"
#include "cli/progress.hpp"
#include "run/run_generation.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvolen::cli {
namespace {

constexpr std::uint64_t mib = 1024 * 1024;

TEST(FormatProgress, KnownSizeShowsShareBarBytesRateAndTimeLeft) {
    const std::string line =
        format_progress({.bytes_read = 50 * mib, .bytes_total = 100 * mib, .lines = 1'000'000, .seconds = 2}, 80);
    EXPECT_EQ(line, " 50% [################----------------]  50.0/100.0 MiB  500k lines/s  ETA 0:02");
}

TEST(FormatProgress, Figures) {
    struct Case {
        ProgressFigures figures;
        const char* part;
    };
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
        EXPECT_LE(format_progress(known, columns).size(), static_cast<std::size_t>(std::max(columns - 1, 0)));
        EXPECT_LE(format_progress(unknown, columns).size(), static_cast<std::size_t>(std::max(columns - 1, 0)));
    }
    EXPECT_EQ(format_progress(known, 50).find('['), std::string::npos) << format_progress(known, 50);
    EXPECT_NE(format_progress(known, 200).find(" [" + std::string(22, '#') + std::string(18, '-') + "]"),
              std::string::npos)
        << "at most 40 cells, 55% of them full";
}

TEST(TerminatorCount, OneTerminatorKindPerOutput) {
    struct Case {
        std::string bytes;
        std::uint64_t lines;
    };
    const Case cases[] = {{"", 0}, {"a\n", 1}, {"a\nb\n\n", 3}, {"a\r\nb\r\n", 2}, {"a\rb\r\r", 3}};
    for (const Case& c : cases) {
        TerminatorCount whole;
        whole.add(c.bytes);
        EXPECT_EQ(whole.lines(), c.lines) << c.bytes;
        // Split anywhere, a CRLF included.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            TerminatorCount split;
            split.add(std::string_view(c.bytes).substr(0, cut));
            split.add(std::string_view(c.bytes).substr(cut));
            EXPECT_EQ(split.lines(), c.lines) << c.bytes << " cut at " << cut;
        }
    }
}

class TempDir {
public:
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/tarvolen-console-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::u16string u16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The count of lines read must be exact however the run's turns fall: before, on and after
// the end of a span, with the fixed spans of a quiet run and the changing ones of a bar.
TEST(ConsoleHost, CountsEveryLineReadWithoutATurnPerLine) {
    TempDir dir;
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    for (const std::uint64_t lines : {0, 1, 2, 3, 65535, 65536, 65537, 131073, 200003}) {
        std::string list;
        for (std::uint64_t i = 0; i < lines; ++i) list += "a" + std::to_string(i) + (i % 2 == 0 ? ".com\n" : ".net\n");
        write_file(dir / "list.txt", list);
        for (const int progress_fd : {-1, null_fd}) {
            SCOPED_TRACE(std::to_string(lines) + " lines, progress fd " + std::to_string(progress_fd));
            ConsoleSettings settings;
            settings.list_path = u16(dir / "list.txt");
            settings.output_path = u16(dir / "out.txt");
            settings.kind = u".com";
            ConsoleHost host(settings, null_fd, progress_fd);
            run_generation(host);
            EXPECT_TRUE(host.finished());
            EXPECT_EQ(host.lines_read(), lines);
            EXPECT_EQ(host.lines_read(), lines) << "asked twice";
            EXPECT_EQ(count_lines_of_file(settings.output_path), (lines + 1) / 2);
        }
    }
    ::close(null_fd);
}

TEST(ConsoleHost, HandsTheRunTheWindowsChoices) {
    ConsoleSettings settings;
    settings.list_path = u"/x";
    settings.output_path = u"/y";
    settings.length = 7;
    settings.exact = true;
    settings.style = 3;
    ConsoleHost host(settings, -1, -1);
    EXPECT_EQ(host.bit_index(), 7);
    EXPECT_EQ(host.bit_text(), u"7");
    EXPECT_FALSE(host.check1_checked());
    EXPECT_FALSE(host.option1_selected(0));
    EXPECT_FALSE(host.option1_selected(2));
    EXPECT_TRUE(host.option1_selected(3));
    EXPECT_EQ(host.show_save_dialog(), u"/y");

    ConsoleHost defaults(ConsoleSettings{}, -1, -1);
    EXPECT_EQ(defaults.bit_index(), 0);
    EXPECT_EQ(defaults.bit_text(), u"不限");
    EXPECT_TRUE(defaults.check1_checked());
    EXPECT_FALSE(defaults.option1_selected(2));
    EXPECT_FALSE(defaults.option1_selected(3));
}

TEST(CountingRelay, PassesEverythingOnAndCountsTheLines) {
    TempDir dir;
    const int target = ::open((dir / "target.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(target, 0);
    CountingRelay relay;
    ASSERT_EQ(relay.start(target), 0);
    std::string sent;
    {
        // The run opens the relay by its path, as it opens any output.
        const std::u16string path = relay.path();
        std::ofstream writer(std::string(path.begin(), path.end()), std::ios::binary);
        ASSERT_TRUE(writer);
        for (int i = 0; i < 300000; ++i) sent += "line" + std::to_string(i) + "\r\n";
        writer << sent;
    }
    EXPECT_EQ(relay.finish(), 0);
    ::close(target);
    EXPECT_EQ(relay.lines(), 300000u);
    EXPECT_EQ(read_file(dir / "target.txt"), sent);
}

TEST(CountingRelay, ReportsAFailedWrite) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    CountingRelay relay;
    ASSERT_EQ(relay.start(full), 0);
    {
        const std::u16string path = relay.path();
        std::ofstream writer(std::string(path.begin(), path.end()), std::ios::binary);
        writer << std::string(3 << 20, 'x') << "\n";
    }
    EXPECT_EQ(relay.finish(), ENOSPC);
    EXPECT_EQ(relay.lines(), 1u) << "read to the end so the writer never blocks";
    ::close(full);
}

}  // namespace
}  // namespace tarvolen::cli
