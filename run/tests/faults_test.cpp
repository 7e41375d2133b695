// SPDX-License-Identifier: MIT
// Faults that real machines and real users bring, each through a whole generation run with
// real files: the message the user sees, what stands on disk afterwards, and the start button
// enabled again as the last thing the run does.

#include "run/run_generation.hpp"
#include "run/tests/fault_files.hpp"
#include "run/tests/fault_host.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TARVOLEN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVOLEN_UNDER_ASAN 1
#endif
#endif

namespace tarvolen::faults {
namespace {

const std::u16string finished = u"生成完毕！";
const std::u16string refused = u"输出文件不能是域名列表文件本身！";

std::u16string failure(std::u16string_view what, const fs::path& path, std::u16string_view reason) {
    return std::u16string(what) + u16(path) + u"\n（" + std::u16string(reason) + u"）";
}

// `count` distinct lines of 13 bytes: "L0000000.com\n" and on.
std::string numbered_lines(int count) {
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * 13);
    char line[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "L%07d.com\n", i);
        out += line;
    }
    return out;
}

// Compares two large texts without printing them whole: where they first differ.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    const auto around = [i](const std::string& s) {
        return ::testing::PrintToString(s.substr(i < 20 ? 0 : i - 20, 40));
    };
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                         << "; first difference at byte " << i << ": got " << around(got) << ", want "
                                         << around(want);
}

class Faults : public ::testing::Test {
protected:
    TempDir dir;
    fs::path list = dir / "list.txt";
    fs::path output = dir / "out.txt";
    FaultHost host;

    void SetUp() override {
        host.box(TextBox::file_name) = u16(list);
        host.save_answer = u16(output);
    }

    // The run showed exactly these messages and ended cleanly.
    void expect_end(const std::vector<std::u16string>& messages) {
        EXPECT_EQ(host.messages, messages);
        EXPECT_TRUE(host.ended_cleanly());
    }
};

// A write that fails is told with the system's reason, at whatever point it fails: at the last
// flush of a short output, or in the middle of a long one, where the run stops at once.
TEST_F(Faults, WriteToAFullDevice) {
    const struct {
        const char* name;
        int lines;
    } rows[] = {{"fails at the last flush", 3}, {"fails in the middle of the run", 300000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FaultHost fresh;
        fresh.box(TextBox::file_name) = u16(list);
        fresh.save_answer = u"/dev/full";
        const std::string bytes = numbered_lines(row.lines);
        write_file(list, bytes);
        const Snapshot before = snapshot(dir.path());
        run_generation(fresh);
        EXPECT_EQ(fresh.messages,
                  std::vector<std::u16string>{failure(u"写入输出文件失败：", "/dev/full", u"磁盘空间不足")});
        EXPECT_TRUE(fresh.ended_cleanly());
        EXPECT_EQ(snapshot(dir.path()), before);
        // A full output buffer is about 80 000 of these lines; the run does not read on past it.
        if (row.lines > 100000) {
            EXPECT_LT(fresh.turns, 100000);
        }
    }
}

// A run that fails or is stopped part way leaves an earlier output byte for byte as it was and
// nothing of its own beside it; with no earlier output, the whole lines it wrote, from the start.
TEST_F(Faults, RunCutShortKeepsAnEarlierOutput) {
    const std::string bytes = numbered_lines(300000);  // 3.9 MB
    write_file(list, bytes);
    const std::string earlier = "yesterday.com\r\n";
    const struct {
        const char* name;
        std::size_t size_limit;  // of any file, for a disk that fills; 0 for none
        bool window_closes;
        std::vector<std::u16string> messages;
    } rows[] = {
        {"the disk fills", 100000 + 7, false, {u"写入输出文件失败：" + u16(output) + u"\n（文件过大）"}},
        {"the window closes", 0, true, {}},
    };
    for (const auto& row : rows) {
        for (const unsigned threads : {1u, 3u}) {
            for (const bool earlier_file : {false, true}) {
                SCOPED_TRACE(std::string(row.name) + (threads > 1 ? ", on threads" : ", on one thread") +
                             (earlier_file ? ", an earlier output" : ", no earlier output"));
                fs::remove(output);
                if (earlier_file) write_file(output, earlier);
                const Snapshot before = snapshot(dir.path());
                FaultHost fresh;
                testing::all_tests_off(fresh);
                fresh.box(TextBox::file_name) = u16(list);
                fresh.save_answer = u16(output);
                if (row.window_closes)
                    fresh.on_turn = [](std::int64_t turn) { return turn == 3 ? Turn::closing : Turn::unchanged; };
                std::optional<testing::FileSizeLimit> full;
                if (row.size_limit > 0) full.emplace(row.size_limit);
                const RunReport report = run_generation(fresh, RunOptions{.threads = threads, .chunk_bytes = 16384});
                full.reset();
                EXPECT_EQ(fresh.messages, row.messages);
                EXPECT_TRUE(fresh.ended_cleanly());
                const std::string left = read_file(output);
                if (earlier_file) {
                    EXPECT_EQ(snapshot(dir.path()), before);
                    continue;
                }
                EXPECT_EQ(snapshot(dir.path()).size(), before.size() + 1) << "the output and nothing else";
                EXPECT_TRUE(bytes.starts_with(left)) << left.size() << " bytes";
                EXPECT_EQ(left.size() % 13, 0u) << left.size() << " bytes";
                EXPECT_LT(left.size(), bytes.size());
                // What the report tells is what was left in place.
                EXPECT_EQ(report.bytes_written, left.size());
                EXPECT_EQ(report.lines_kept, left.size() / 13);
                if (row.size_limit > 0) {
                    EXPECT_EQ(left.size(), row.size_limit / 13 * 13);
                }
            }
        }
    }
}

TEST_F(Faults, OutputThatCannotBeCreated) {
    write_file(list, "a.com\n");
    fs::create_directory(dir / "folder");
    write_file(dir / "folder" / "inside.txt", "kept\n");
    const struct {
        const char* name;
        fs::path output;
        std::u16string message;
    } rows[] = {
        {"its folder does not exist", dir / "missing" / "out.txt",
         failure(u"无法创建输出文件：", dir / "missing" / "out.txt", u"文件或文件夹不存在")},
        {"a folder stands at its path", dir / "folder",
         failure(u"无法创建输出文件：", dir / "folder", u"该路径是一个文件夹")},
        {"a file stands where its folder should", dir / "list.txt" / "out.txt",
         failure(u"无法创建输出文件：", dir / "list.txt" / "out.txt", u"路径中的某一部分不是文件夹")},
    };
    const Snapshot before = snapshot(dir.path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FaultHost fresh;
        fresh.box(TextBox::file_name) = u16(list);
        fresh.save_answer = u16(row.output);
        run_generation(fresh);
        EXPECT_EQ(fresh.messages, std::vector<std::u16string>{row.message});
        EXPECT_TRUE(fresh.ended_cleanly());
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// Between the existence check and the opening the user has all the time of the save dialog.
TEST_F(Faults, ListChangesWhileTheSaveDialogIsOpen) {
    const struct {
        const char* name;
        bool output_exists;
        bool folder_instead;
        std::u16string reason;
    } rows[] = {
        {"list deleted, new output", false, false, u"文件或文件夹不存在"},
        {"list deleted, existing output", true, false, u"文件或文件夹不存在"},
        {"list replaced by a folder, new output", false, true, u"该路径是一个文件夹"},
        {"list replaced by a folder, existing output", true, true, u"该路径是一个文件夹"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(list);
        fs::remove(output);
        write_file(list, "a.com\n");
        if (row.output_exists) write_file(output, "kept.com\n");
        FaultHost fresh;
        fresh.box(TextBox::file_name) = u16(list);
        fresh.save_answer = u16(output);
        Snapshot after_change;
        fresh.on_save_dialog = [&] {
            fs::remove(list);
            if (row.folder_instead) fs::create_directory(list);
            after_change = snapshot(dir.path());
        };
        run_generation(fresh);
        EXPECT_EQ(fresh.messages, std::vector<std::u16string>{failure(u"无法打开域名列表文件：", list, row.reason)});
        EXPECT_TRUE(fresh.ended_cleanly());
        // The run itself changed nothing: no output created, an existing one not emptied.
        EXPECT_EQ(snapshot(dir.path()), after_change);
        EXPECT_EQ(fs::exists(output), row.output_exists);
    }
}

// Another program cuts the list while it is read, beyond what the reader has read so far: the
// run fails with the reason, after the whole lines before the cut, and the piece of a line the
// cut left is no line. On one thread and on chunks read at offsets alike.
TEST_F(Faults, ListCutWhileItIsRead) {
    const std::string bytes = numbered_lines(300000);  // 3.9 MB: four blocks of the reader
    const struct {
        const char* name;
        std::size_t new_size;
    } rows[] = {
        {"cut in the middle of a line", 2000000 + 5},
        {"cut at a line end", 13 * 200000},
    };
    for (const unsigned threads : {1u, 4u}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (threads == 1 ? ", one thread" : ", on threads"));
            write_file(list, bytes);
            // With no earlier output, the whole lines before the cut are put in place.
            fs::remove(output);
            FaultHost fresh;
            fresh.box(TextBox::file_name) = u16(list);
            fresh.save_answer = u16(output);
            // At the first turn the reader holds only its first block, the threads their first chunks.
            fresh.on_turn = [&](std::int64_t turn) {
                if (turn == 1) fs::resize_file(list, row.new_size);
                return Turn::unchanged;
            };
            run_generation(fresh, RunOptions{.threads = threads, .chunk_bytes = std::size_t{1} << 16});
            EXPECT_EQ(fresh.messages,
                      std::vector<std::u16string>{failure(u"读取域名列表文件失败：", list, u"文件在读取过程中变短了")});
            EXPECT_TRUE(fresh.ended_cleanly());
            const std::size_t whole = row.new_size - row.new_size % 13;
            EXPECT_TRUE(same_bytes(read_file(output), bytes.substr(0, whole)));
            EXPECT_EQ(fs::file_size(list), row.new_size);
        }
    }
}

// The rows of a list emptied below what the reader had already read into its block.
struct EmptiedRow {
    const char* name;
    std::int64_t at_turn;
};
constexpr EmptiedRow emptied_rows[] = {
    {"emptied after the first line", 1},
    {"emptied after the reader's second block", 120000},
};

// Runs the list of 300 000 numbered lines, emptied at the row's turn; returns the output.
std::string run_emptied(const fs::path& list, const fs::path& output, const EmptiedRow& row) {
    write_file(list, numbered_lines(300000));
    FaultHost host;
    host.box(TextBox::file_name) = u16(list);
    host.save_answer = u16(output);
    host.on_turn = [&](std::int64_t turn) {
        if (turn == row.at_turn) fs::resize_file(list, 0);
        return Turn::unchanged;
    };
    run_generation(host);
    EXPECT_EQ(host.messages,
              std::vector<std::u16string>{failure(u"读取域名列表文件失败：", list, u"文件在读取过程中变短了")});
    EXPECT_TRUE(host.ended_cleanly());
    EXPECT_EQ(fs::file_size(list), 0u);
    return read_file(output);
}

// The whole lines read before the cut come through; the run fails without reading on.
TEST_F(Faults, ListEmptiedBelowWhatWasRead) {
    const std::string bytes = numbered_lines(300000);
    for (const EmptiedRow& row : emptied_rows) {
        SCOPED_TRACE(row.name);
        const std::string out = run_emptied(list, output, row);
        EXPECT_TRUE(same_bytes(out, bytes.substr(0, out.size())));
        // Every whole line of the reader's first block.
        EXPECT_GT(out.size(), (std::size_t{1} << 20) - 13);
    }
}

// The line that the end of the reader's block cut off is not a line of the list as it stood
// before or after the cut: it does not reach the output.
TEST_F(Faults, ListEmptiedBelowWhatWasReadInventsNoLine) {
    const std::string bytes = numbered_lines(300000);
    for (const EmptiedRow& row : emptied_rows) {
        SCOPED_TRACE(row.name);
        const std::string out = run_emptied(list, output, row);
        EXPECT_EQ(out.size() % 13, 0u);
        EXPECT_TRUE(same_bytes(out, bytes.substr(0, out.size())));
    }
}

// A list whose file reports a size of 0 (procfs here; sysfs, network and FUSE file systems have
// the like) is read to its end like a pipe: its one line without a terminator comes through.
TEST_F(Faults, ListWhoseFileReportsNoSize) {
    const fs::path cmdline = "/proc/self/cmdline";
    ASSERT_EQ(fs::file_size(cmdline), 0u);
    const std::string bytes = read_file(cmdline);
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.find_first_of("\r\n"), std::string::npos);
    host.box(TextBox::file_name) = u16(cmdline);
    run_generation(host);
    expect_end({finished});
    EXPECT_TRUE(same_bytes(read_file(output), bytes + "\n"));
    EXPECT_EQ(host.turns, 1);
    EXPECT_EQ(host.last_bytes_total, 0u);
}

// Another program appends to the list while it is read: what was appended before the reader
// reached the end is read too, and the run ends.
TEST_F(Faults, ListGrowsWhileRead) {
    const std::string bytes = numbered_lines(100000);  // 1.3 MB
    const std::string early = "early.com\n", late = "late.com\n";
    write_file(list, bytes);
    host.on_turn = [&](std::int64_t turn) {
        if (turn == 1) append_file(list, early);
        // The last line of the list as it was: the reader has not looked past it yet.
        if (turn == 100000) append_file(list, late);
        return Turn::unchanged;
    };
    run_generation(host);
    expect_end({finished});
    EXPECT_TRUE(same_bytes(read_file(output), bytes + early + late));
    EXPECT_EQ(host.turns, 100002);
}

TEST_F(Faults, OutputIsTheListByAnotherSpelling) {
    const std::string bytes = "7qarn.com.cn\nabc.com\n";
    write_file(list, bytes);
    fs::create_directory(dir / "sub");
    fs::create_symlink(list, dir / "link.txt");
    fs::create_symlink("link.txt", dir / "link-to-link.txt");
    fs::create_symlink("../list.txt", dir / "sub" / "relative-link.txt");
    fs::create_hard_link(list, dir / "hard.txt");
    fs::create_directory_symlink(dir.path(), dir / "folder-link");
    const struct {
        const char* name;
        fs::path list;
        fs::path output;
    } rows[] = {
        {"the same path", list, list},
        {"./ in a relative path", list, "./list.txt"},
        {"a relative path through ..", list, "sub/../list.txt"},
        {"an absolute path through ..", list, dir / "sub" / ".." / "list.txt"},
        {"doubled and dotted slashes", list, dir.path().string() + "//./list.txt"},
        {"a symbolic link", list, dir / "link.txt"},
        {"a link to a link", list, dir / "link-to-link.txt"},
        {"a relative link in another folder", list, dir / "sub" / "relative-link.txt"},
        {"a hard link", list, dir / "hard.txt"},
        {"through a linked folder", list, dir / "folder-link" / "list.txt"},
        {"the list named by a link, the output by its path", dir / "link.txt", list},
        {"the list by a relative path, the output by a hard link", "list.txt", dir / "hard.txt"},
    };
    const WorkingFolder in_dir(dir.path());
    const Snapshot before = snapshot(dir.path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FaultHost fresh;
        fresh.box(TextBox::file_name) = u16(row.list);
        fresh.save_answer = u16(row.output);
        run_generation(fresh);
        EXPECT_EQ(fresh.messages, std::vector<std::u16string>{refused});
        EXPECT_TRUE(fresh.ended_cleanly());
        EXPECT_EQ(fresh.count(u"started"), 0);
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_EQ(read_file(list), bytes);
    }
}

// A binary file is lines like any other: NUL bytes are characters, every byte comes through.
TEST_F(Faults, BinaryFileWithNulBytes) {
    std::mt19937 random(20240611);
    std::string bytes;
    for (int line = 0; line < 2000; ++line) {
        const int size = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < size; ++i) {
            // Half NUL bytes; no terminators, and nothing the trim would take from the ends.
            char c = random() % 2 == 0 ? '\0' : static_cast<char>(random() % 256);
            if (c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == '\xA1') c = '\0';
            bytes += c;
        }
        bytes += '\n';
    }
    write_file(list, bytes);
    run_generation(host);
    expect_end({finished});
    EXPECT_TRUE(same_bytes(read_file(output), bytes));

    // With criteria: a NUL is one character that matches nothing the tests look for.
    const std::string criteria_list = std::string("7qarn\0.com.cn\n", 14) + std::string("7qarn.com.cn\0\n", 14) +
                                      std::string("\0007qarn.com.cn\n", 14) + std::string("7q\0arn.com.cn\n", 14);
    write_file(list, criteria_list);
    FaultHost criteria;
    criteria.box(TextBox::file_name) = u16(list);
    criteria.box(TextBox::include_str) = u"7qarn";
    criteria.box(TextBox::domain_kind) = u".com.cn";
    criteria.bit = 6;  // exactly six characters before the first dot, the NUL among them
    criteria.check1 = false;
    criteria.save_answer = u16(output);
    run_generation(criteria);
    EXPECT_EQ(criteria.messages, std::vector<std::u16string>{finished});
    EXPECT_EQ(read_file(output), std::string("7qarn\0.com.cn\n", 14) + std::string("\0007qarn.com.cn\n", 14));
}

// Bytes that CP936 does not define: each is one character of its own, kept byte for byte.
TEST_F(Faults, InvalidCp936Bytes) {
    const struct {
        const char* name;
        std::string line;
        std::u16string pre_del;
        std::string written;  // empty: as it stood
    } rows[] = {
        {"lone lead byte at the end", "abc.com\x81", u"", ""},
        {"lead byte before a dot", "\x81.com", u"", ""},
        {"lead byte before 0x7F", "\xD6\x7F.com", u"", ""},
        {"lead byte before a digit",
         "\xFE"
         "0.com",
         u"", ""},
        {"0x80 and 0xFF", "\x80\xFF.com", u"", ""},
        {"a pair swallows the lead byte after it", "\xD6\xD6\xD0.com", u"中", ""},
        {"deletion of a real pair", "\xD6\xD0\xD6\xD0x.com", u"中", "\xD6\xD0x.com"},
        {"deletion next to a lone lead byte", "\xD6\xD0\xD6.com", u"中", "\xD6.com"},
        {"ideographic spaces trimmed, a lone A1 kept", "\xA1\xA1x.com\xA1", u"", "x.com\xA1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(list, row.line + "\r\n" + row.line);
        FaultHost fresh;
        fresh.box(TextBox::file_name) = u16(list);
        fresh.box(TextBox::pre_del) = row.pre_del;
        fresh.save_answer = u16(output);
        run_generation(fresh);
        EXPECT_EQ(fresh.messages, std::vector<std::u16string>{finished});
        EXPECT_TRUE(fresh.ended_cleanly());
        const std::string written = row.written.empty() ? row.line : row.written;
        EXPECT_EQ(read_file(output), written + "\r\n" + written + "\r\n");
    }
}

// The peak resident memory of this process, in bytes, since the last reset_peak_memory().
std::uint64_t peak_memory() {
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "VmHWM:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}
void reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// One line of 256 MiB without a terminator. Under AddressSanitizer, whose allocator copies a
// growing block each time, a 16 MiB line takes the same path in a fraction of the time.
#ifdef TARVOLEN_UNDER_ASAN
constexpr std::size_t huge_line = std::size_t{16} << 20;
#else
constexpr std::size_t huge_line = std::size_t{256} << 20;
#endif

// Runs a list of one huge line made of `unit` over and over, every test off; checks that the
// line came through whole and returns how far the peak memory grew during the run.
std::uint64_t run_huge_line(const fs::path& list, const fs::path& output, std::string_view unit) {
    std::string block;
    while (block.size() < (std::size_t{1} << 20)) block += unit;
    block.resize(std::size_t{1} << 20);
    {
        std::ofstream out(list, std::ios::binary);
        for (std::size_t done = 0; done < huge_line; done += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    FaultHost host;
    host.box(TextBox::file_name) = u16(list);
    host.save_answer = u16(output);
    reset_peak_memory();
    const std::uint64_t base = peak_memory();
    const auto start = std::chrono::steady_clock::now();
    run_generation(host);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t growth = peak_memory() - base;
    std::printf("one line of %zu MiB of %s: peak memory grew by %.1f MiB (%.2f times the line) in %.2f s\n",
                huge_line >> 20, ::testing::PrintToString(std::string(unit)).c_str(),
                static_cast<double>(growth) / (1 << 20), static_cast<double>(growth) / static_cast<double>(huge_line),
                seconds);
    EXPECT_EQ(host.messages, std::vector<std::u16string>{finished});
    EXPECT_TRUE(host.ended_cleanly());
    EXPECT_EQ(fs::file_size(output), huge_line + 1);
    // All of it the line's bytes, then the LF that ends a line of a list without terminators.
    std::ifstream in(output, std::ios::binary);
    std::string read(block.size(), '\0');
    std::size_t blocks_differing = 0;
    for (std::size_t done = 0; done < huge_line; done += read.size()) {
        in.read(read.data(), static_cast<std::streamsize>(read.size()));
        blocks_differing += read != block ? 1 : 0;
    }
    EXPECT_EQ(blocks_differing, 0u);
    EXPECT_EQ(in.get(), '\n');
    return growth;
}

// The peak memory stays near the size of the line, not a multiple of it.
TEST_F(Faults, OneHugeAsciiLineWithoutTerminator) {
    const std::uint64_t growth = run_huge_line(list, output, "a");
#ifndef TARVOLEN_UNDER_ASAN
    EXPECT_LT(growth, huge_line + huge_line / 4);
#else
    (void)growth;
#endif
}

// A GBK line is held twice: as its bytes and as its decoded text, two bytes a character,
// so the peak stays near twice the line, not three times as when sized by its bytes.
TEST_F(Faults, OneHugeGbkLineWithoutTerminator) {
    const std::uint64_t growth = run_huge_line(list, output, "\xD6\xD0");
#ifndef TARVOLEN_UNDER_ASAN
    EXPECT_LT(growth, 2 * huge_line + huge_line / 4);
#else
    (void)growth;
#endif
}

TEST_F(Faults, TenMillionEmptyLines) {
    const std::size_t lines = 10'000'000;
    const struct {
        const char* name;
        std::string_view terminator;
        bool all_tests_off;
    } rows[] = {{"LF, every test off", "\n", true}, {"CRLF, the start criteria", "\r\n", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes;
        bytes.reserve(lines * row.terminator.size());
        for (std::size_t i = 0; i < lines; ++i) bytes += row.terminator;
        write_file(list, bytes);
        FaultHost fresh;
        fresh.box(TextBox::file_name) = u16(list);
        if (!row.all_tests_off) {
            fresh.box(TextBox::include_str) = u"7qarn";
            fresh.box(TextBox::domain_kind) = u".com.cn";
        }
        fresh.save_answer = u16(output);
        run_generation(fresh);
        EXPECT_EQ(fresh.messages, std::vector<std::u16string>{finished});
        EXPECT_TRUE(fresh.ended_cleanly());
        EXPECT_EQ(fresh.turns, static_cast<std::int64_t>(lines));
        // Every test off: each empty line is accepted and written with the list's terminator.
        EXPECT_EQ(fs::file_size(output), row.all_tests_off ? bytes.size() : 0u);
        if (row.all_tests_off) {
            EXPECT_TRUE(same_bytes(read_file(output), bytes));
        }
    }
}

}  // namespace
}  // namespace tarvolen::faults
