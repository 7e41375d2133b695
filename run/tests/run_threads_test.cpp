// SPDX-License-Identifier: MIT
// Whole runs that judge their lines on several threads, in chunks small enough that lines
// cross their edges: the very bytes of the run on one thread, settings changed at a turn
// taking effect from the line after it, and the faults (a full disk, a list cut while it is
// read, a window closed) ending as they do on one thread.

#include "run/run_generation.hpp"
#include "run/tests/plain_model.hpp"
#include "testing/files.hpp"
#include "testing/list_run.hpp"
#include "testing/random_lists.hpp"
#include "testing/scripted_host.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tarvolen {
namespace {

using testing::expected_output;
using testing::read_file;
using testing::ScriptedHost;
using testing::TempDir;
using testing::u16;
using testing::Window;
using testing::write_file;

const std::u16string finished = u"生成完毕！";

// `count` distinct lines of 13 bytes: "L0000000.com\n" and on.
std::string numbered_lines(int count) {
    std::string out;
    char line[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "L%07d.com\n", i);
        out += line;
    }
    return out;
}

// The list's first terminator, which every kept line ends in.
std::string_view first_terminator(const std::string& bytes) {
    const std::size_t at = bytes.find_first_of("\r\n");
    if (at == std::string::npos || bytes[at] == '\n') return "\n";
    return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? "\r\n" : "\r";
}

// Where two outputs part, without printing them whole.
std::string first_difference(const std::string& got, const std::string& want) {
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
           "; they part at byte " + std::to_string(i) + ": got " +
           ::testing::PrintToString(got.substr(i < 20 ? 0 : i - 20, 40)) + ", want " +
           ::testing::PrintToString(want.substr(i < 20 ? 0 : i - 20, 40));
}

// The windows the lists below are judged by: the start criteria, a kind with a length and a
// style, deletions with a GBK kind, every test off.
const Window windows[] = {
    {.include_str = u"7qarn", .domain_kind = u".com.cn"},
    {.domain_kind = u".com", .bit = 4, .check1 = true, .option1 = 3},
    {.domain_kind = u".cn", .bit = 5, .check1 = false, .option1 = 2},
    {.pre_del = u"[", .last_del = u"]", .domain_kind = u".\u4e2d", .bit = 3},
    {},
};

// Lists of every shape the fast roads care about, on 2 to 15 threads and chunks from a byte to
// a few thousand: the output is the one of the run on one thread, byte for byte.
TEST(RunOnThreads, WritesTheBytesOfTheRunOnOneThread) {
    TempDir dir;
    const auto list = dir / "list.txt";
    std::mt19937 random(5);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes;
        switch (round % 3) {
            case 0: bytes = testing::domain_list(random, 20000 + random() % 60000, "", nullptr, ".com.cn"); break;
            case 1: bytes = testing::long_line_list(random, 30000, ".cn"); break;
            default: bytes = testing::domain_list(random, 40000, "", "\r\n", ".com"); break;
        }
        write_file(list, bytes);
        const Window& w = windows[round % std::size(windows)];
        std::string outputs[2];
        for (int road = 0; road < 2; ++road) {
            ScriptedHost host;
            w.set(host);
            host.texts_[TextBox::file_name] = u16(list);
            const std::size_t chunk = round % 4 == 0 ? 1 + random() % 16 : 1 + random() % 4000;
            const RunOptions options{.threads = road == 0 ? 1 : 2 + static_cast<unsigned>(random() % 14),
                                     .chunk_bytes = chunk};
            const testing::ListRun run = testing::run_list(host, dir / "out.txt", options);
            ASSERT_EQ(run.messages, std::vector<std::u16string>{finished});
            outputs[road] = run.output;
            if (road == 1) {
                EXPECT_GT(host.turns, 2) << "turns at the chunks' edges";
            }
        }
        EXPECT_TRUE(outputs[0] == outputs[1])
            << outputs[0].size() << " bytes on one thread, " << outputs[1].size() << " on several";
        EXPECT_EQ(outputs[0], expected_output(bytes, w));
    }
}

// The report counts what the run on one thread counts.
TEST(RunOnThreads, ReportsWhatWasReadAndWritten) {
    TempDir dir;
    const auto list = dir / "list.txt";
    std::mt19937 random(9);
    write_file(list, testing::domain_list(random, 300000, "", nullptr, ".com"));
    RunReport reports[2];
    for (int road = 0; road < 2; ++road) {
        ScriptedHost host;
        windows[1].set(host);
        host.texts_[TextBox::file_name] = u16(list);
        reports[road] =
            testing::run_list(host, dir / "out.txt", RunOptions{.threads = road == 0 ? 1u : 4u, .chunk_bytes = 3000})
                .report;
    }
    EXPECT_EQ(reports[1].end, RunEnd::finished);
    EXPECT_EQ(reports[1].lines_read, reports[0].lines_read);
    EXPECT_EQ(reports[1].bytes_read, reports[0].bytes_read);
    EXPECT_EQ(reports[1].lines_kept, reports[0].lines_kept);
    EXPECT_EQ(reports[1].bytes_written, reports[0].bytes_written);
}

// A window that changes a setting at one of its turns: the lines up to the turn's chunk edge are
// judged by the settings before, every line after it by the settings after.
class EditingHost : public ScriptedHost {
public:
    std::int64_t edit_at = 3;
    std::function<void(ScriptedHost&)> edit;
    std::uint64_t edited_after = 0;  // the bytes of the list read before the turn of the edit

protected:
    Turn take_turn(std::uint64_t bytes_read, std::uint64_t bytes_total) override {
        ScriptedHost::take_turn(bytes_read, bytes_total);
        if (turns != edit_at) return Turn::unchanged;
        edited_after = bytes_read;
        edit(*this);
        return Turn::changed;
    }
};

TEST(RunOnThreads, SettingsChangedAtATurnApplyFromTheNextLine) {
    TempDir dir;
    const auto list = dir / "list.txt";
    std::mt19937 random(21);
    const struct {
        const char* name;
        Window before;
        std::function<void(Window&)> change;
    } rows[] = {
        {"required text retyped", windows[0], [](Window& w) { w.include_str = u"q"; }},
        {"kind emptied", windows[0], [](Window& w) { w.domain_kind = u""; }},
        {"every test turned on, the kind cut by its length at the start", windows[4],
         [](Window& w) { w.domain_kind = u".com"; }},
        {"a test turned on", windows[4], [](Window& w) { w.option1 = 2; }},
        {"length and style", windows[1], [](Window& w) { w.bit = 0, w.option1 = 0; }},
        {"deletion retyped", windows[3], [](Window& w) { w.pre_del = u"a"; }},
        {"nothing that matters", windows[2], [](Window& w) { w.check1 = false; }},
    };
    for (const auto& row : rows) {
        for (const std::int64_t turn : {1, 2, 7, 40}) {
            SCOPED_TRACE(std::string(row.name) + ", turn " + std::to_string(turn));
            const std::string bytes = testing::domain_list(random, 60000, "", nullptr, ".com.cn");
            write_file(list, bytes);
            Window after = row.before;
            row.change(after);
            EditingHost host;
            row.before.set(host);
            host.texts_[TextBox::file_name] = u16(list);
            host.edit_at = turn;
            host.edit = [&after](ScriptedHost& h) { after.set(h); };
            const testing::ListRun run =
                testing::run_list(host, dir / "out.txt", RunOptions{.threads = 3, .chunk_bytes = 700});
            ASSERT_EQ(run.messages, std::vector<std::u16string>{finished});
            ASSERT_GT(host.edited_after, 0u) << "the turn came";
            ASSERT_LT(host.edited_after, bytes.size());
            const std::size_t at = host.edited_after;
            // A turn falls on a line's end.
            ASSERT_TRUE(bytes[at - 1] == '\n' || (bytes[at - 1] == '\r' && bytes[at] != '\n'));
            const std::string_view list_terminator = first_terminator(bytes);
            const std::string expected = expected_output(bytes.substr(0, at), row.before, list_terminator) +
                                         expected_output(bytes.substr(at), after, list_terminator, &row.before);
            EXPECT_TRUE(run.output == expected) << first_difference(run.output, expected);
        }
    }
}

// A list of mostly GBK names, nearly all holding 7qarn, in runs of a few lines the window's
// start criteria keep between runs of hundreds they reject: what a worker learns of which road
// pays differs from chunk to chunk and from one setting to the next.
std::string runs_of_lines(std::mt19937& random, int lines) {
    const char* const pieces[] = {"a", "q", "7", "0", "-", "\xB0\xA1", "\xD6\xD0", "\x81q", "\xA1\xB0"};
    const char* const terminator = random() % 2 == 0 ? "\n" : "\r\n";
    std::string out;
    bool kept = false;
    for (int i = 0; i < lines;) {
        for (int n = 1 + static_cast<int>(random() % (kept ? 12 : 300)); n > 0 && i < lines; --n, ++i) {
            std::string name;
            for (int k = 1 + static_cast<int>(random() % 12); k > 0; --k) name += pieces[random() % std::size(pieces)];
            if (random() % 16 != 0) name.insert(random() % (name.size() + 1), "7qarn");
            if (random() % 20 == 0) name = " " + name;
            out += name + (kept ? ".com.cn" : random() % 3 == 0 ? ".com" : ".cn") + terminator;
        }
        kept = !kept;
    }
    return out;
}

// On one thread and on several, in small chunks, settings changed at a turn on such lists: the
// chunks before the turn judged by the settings before, those after by the new ones, whatever
// the workers learnt under the old, each line as the plain road judges it.
TEST(RunOnThreads, SettingsChangedAtATurnOnListsInRuns) {
    TempDir dir;
    const auto list = dir / "list.txt";
    std::mt19937 random(29);
    const struct {
        const char* name;
        Window before;
        std::function<void(Window&)> change;
    } rows[] = {
        {"the kind shortened", windows[0], [](Window& w) { w.include_str = u"", w.domain_kind = u".cn"; }},
        {"the required text emptied", windows[0], [](Window& w) { w.include_str = u""; }},
        {"a kind the runs reject", windows[0], [](Window& w) { w.domain_kind = u".com"; }},
        {"every test turned off", windows[0], [](Window& w) { w = Window{}; }},
        {"the start criteria from a shorter kind",
         {.domain_kind = u".cn"},
         [](Window& w) { w.include_str = u"7qarn", w.domain_kind = u".com.cn"; }},
    };
    for (const auto& row : rows) {
        for (const unsigned threads : {1u, 2u, 5u}) {
            const std::int64_t turn = 1 + static_cast<std::int64_t>(random() % 30);
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(threads) + " threads, turn " +
                         std::to_string(turn));
            const std::string bytes = runs_of_lines(random, 30000);
            write_file(list, bytes);
            Window after = row.before;
            row.change(after);
            EditingHost host;
            row.before.set(host);
            host.texts_[TextBox::file_name] = u16(list);
            host.edit_at = turn;
            host.edit = [&after](ScriptedHost& h) { after.set(h); };
            const testing::ListRun run = testing::run_list(
                host, dir / "out.txt", RunOptions{.threads = threads, .chunk_bytes = 200 + random() % 3000});
            ASSERT_EQ(run.messages, std::vector<std::u16string>{finished});
            ASSERT_GT(host.edited_after, 0u) << "the turn came";
            ASSERT_LT(host.edited_after, bytes.size());
            const std::size_t at = host.edited_after;
            const std::string_view list_terminator = first_terminator(bytes);
            const std::string expected = expected_output(bytes.substr(0, at), row.before, list_terminator) +
                                         expected_output(bytes.substr(at), after, list_terminator, &row.before);
            EXPECT_TRUE(run.output == expected) << first_difference(run.output, expected);
        }
    }
}

// A disk that is full: the run says so with the system's reason, and stops reading at once.
TEST(RunOnThreads, FullDiskStopsTheRun) {
    TempDir dir;
    const auto list = dir / "list.txt";
    const std::string bytes = numbered_lines(400000);  // 5.2 MB
    write_file(list, bytes);
    ScriptedHost host;
    testing::all_tests_off(host);
    host.texts_[TextBox::file_name] = u16(list);
    host.save_answer = u"/dev/full";
    const RunReport report = run_generation(host, RunOptions{.threads = 4, .chunk_bytes = 4096});
    EXPECT_EQ(report.end, RunEnd::output_not_written);
    EXPECT_EQ(host.messages, std::vector<std::u16string>{u"写入输出文件失败：/dev/full\n（磁盘空间不足）"});
    EXPECT_EQ(report.lines_kept, 0u);
    // The chunks out when the write failed, and no more.
    EXPECT_LT(report.bytes_read, bytes.size() / 4);
    EXPECT_TRUE(host.command2_enabled());
}

// A disk that fills in the middle of the run (a file size limit stands for it): the run on
// threads leaves what the run on one thread leaves, the whole lines before the failed byte, and
// says the same; wherever the limit falls, in a line, at a line's end, in the first block or later.
TEST(RunOnThreads, DiskFullInTheMiddleLeavesWhatOneThreadLeaves) {
    TempDir dir;
    const auto list = dir / "list.txt";
    const std::string bytes = numbered_lines(300000);  // 3.9 MB
    write_file(list, bytes);
    std::mt19937 random(41);
    for (const std::size_t limit : {std::size_t{0}, std::size_t{7}, std::size_t{13 * 1000}, std::size_t{13 * 1000 + 9},
                                    std::size_t{1} << 20, (std::size_t{1} << 20) + 5, std::size_t{2000000 + 3}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        testing::ListRun runs[2];
        for (int road = 0; road < 2; ++road) {
            ScriptedHost host;
            testing::all_tests_off(host);
            host.texts_[TextBox::file_name] = u16(list);
            const std::size_t chunk = road == 0 ? 0 : 1 + random() % 20000;
            const RunOptions options{.threads = road == 0 ? 1 : 2 + static_cast<unsigned>(random() % 6),
                                     .chunk_bytes = chunk};
            // With no earlier output, so that what the run wrote is put in place.
            std::filesystem::remove(dir / "out.txt");
            testing::FileSizeLimit full(limit);
            ASSERT_TRUE(full.applied());
            runs[road] = testing::run_list(host, dir / "out.txt", options);
        }
        EXPECT_EQ(runs[1].report.end, RunEnd::output_not_written);
        EXPECT_EQ(runs[1].messages, runs[0].messages);
        ASSERT_EQ(runs[1].messages.size(), 1u);
        EXPECT_TRUE(runs[1].messages[0].starts_with(u"写入输出文件失败："));
        EXPECT_TRUE(runs[0].output == bytes.substr(0, limit / 13 * 13))
            << runs[0].output.size() << " bytes on one thread";
        EXPECT_TRUE(runs[1].output == runs[0].output) << first_difference(runs[1].output, runs[0].output);
        EXPECT_EQ(runs[1].report.lines_kept, runs[0].report.lines_kept);
        EXPECT_EQ(runs[1].report.lines_kept, limit / 13);
        EXPECT_EQ(runs[1].report.bytes_written, runs[0].report.bytes_written);
    }
}

// The list cut while it is read, beyond what the run has read or below it: the run fails with
// the reason, after whole lines of the list only, the piece of a line the cut left never written.
TEST(RunOnThreads, ListCutWhileRead) {
    TempDir dir;
    const auto list = dir / "list.txt";
    const auto output = dir / "out.txt";
    const std::string bytes = numbered_lines(300000);  // 3.9 MB
    const std::u16string cut_message = u"读取域名列表文件失败：" + u16(list) + u"\n（文件在读取过程中变短了）";
    const struct {
        const char* name;
        std::size_t new_size;
    } rows[] = {{"cut in the middle of a line", 3000000 + 5}, {"cut at a line end", 13 * 200000}, {"emptied", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(list, bytes);
        // With no earlier output, the whole lines before the cut are put in place.
        std::filesystem::remove(output);
        ScriptedHost host;
        testing::all_tests_off(host);
        host.texts_[TextBox::file_name] = u16(list);
        host.on_turn = [&](std::int64_t turn) {
            if (turn == 1) std::filesystem::resize_file(list, row.new_size);
            return Turn::unchanged;
        };
        const testing::ListRun run = testing::run_list(host, output, RunOptions{.threads = 3, .chunk_bytes = 16384});
        EXPECT_EQ(run.messages, std::vector<std::u16string>{cut_message});
        if (row.new_size > 0) {
            const std::size_t whole = row.new_size - row.new_size % 13;
            EXPECT_TRUE(run.output == bytes.substr(0, whole)) << run.output.size() << " bytes, want " << whole;
        } else {
            // What was read before the cut, whole lines only.
            EXPECT_EQ(run.output.size() % 13, 0u);
            EXPECT_TRUE(run.output == bytes.substr(0, run.output.size()));
            EXPECT_GT(run.output.size(), 0u);
        }
    }
}

// Another program appends to the list while the chunks are read at offsets: what it appended
// before the chunks reached the end is read too, and the run ends at the end it found.
TEST(RunOnThreads, ListGrowsWhileRead) {
    TempDir dir;
    const auto list = dir / "list.txt";
    const std::string bytes = numbered_lines(100000);  // 1.3 MB
    const std::string early = "early.com\n";
    for (const std::string& ending : {std::string(), std::string("cut.c")}) {
        SCOPED_TRACE(ending);
        write_file(list, bytes + ending);
        ScriptedHost host;
        testing::all_tests_off(host);
        host.texts_[TextBox::file_name] = u16(list);
        host.on_turn = [&](std::int64_t turn) {
            if (turn == 1) testing::append_file(list, early);
            return Turn::unchanged;
        };
        const testing::ListRun run =
            testing::run_list(host, dir / "out.txt", RunOptions{.threads = 3, .chunk_bytes = 8192});
        EXPECT_EQ(run.messages, std::vector<std::u16string>{finished});
        EXPECT_TRUE(run.output == bytes + ending + early) << run.output.size() << " bytes";
        EXPECT_EQ(run.report.lines_read, 100001u);
    }
}

// A list that comes through a pipe is read by the reader in its blocks, not at offsets: the
// same bytes as from the file itself, on one thread and on several.
TEST(RunOnThreads, ListThroughAPipe) {
    TempDir dir;
    const auto list = dir / "list.txt";
    const auto pipe = dir / "pipe";
    std::mt19937 random(23);
    const std::string bytes = testing::domain_list(random, 400000, "", "\r\n", ".com");
    write_file(list, bytes);
    std::string outputs[3];
    for (int road = 0; road < 3; ++road) {
        ScriptedHost host;
        windows[1].set(host);
        std::thread feeder;
        if (road == 2) {
            ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
            feeder = std::thread([&] { write_file(pipe, bytes); });
        }
        host.texts_[TextBox::file_name] = u16(road == 2 ? pipe : list);
        const testing::ListRun run = testing::run_list(
            host, dir / "out.txt", RunOptions{.threads = road == 0 ? 1u : 4u, .chunk_bytes = 1000 + random() % 9000});
        if (feeder.joinable()) feeder.join();
        ASSERT_EQ(run.messages, std::vector<std::u16string>{finished});
        outputs[road] = run.output;
    }
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_TRUE(outputs[1] == outputs[0]) << first_difference(outputs[1], outputs[0]);
    EXPECT_TRUE(outputs[2] == outputs[0]) << first_difference(outputs[2], outputs[0]);
}

// A window closed at a turn: the run stops there, having written the lines before its chunk
// edge and no others, and says nothing.
TEST(RunOnThreads, WindowClosedAtATurn) {
    TempDir dir;
    const auto list = dir / "list.txt";
    const std::string bytes = numbered_lines(300000);
    write_file(list, bytes);
    ScriptedHost host;
    testing::all_tests_off(host);
    host.texts_[TextBox::file_name] = u16(list);
    std::uint64_t closed_after = 0;
    host.on_turn = [&](std::int64_t turn) {
        if (turn < 5) return Turn::unchanged;
        closed_after = host.last_bytes_read;
        return Turn::closing;
    };
    const testing::ListRun run =
        testing::run_list(host, dir / "out.txt", RunOptions{.threads = 4, .chunk_bytes = 5000});
    EXPECT_EQ(run.report.end, RunEnd::window_closed);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(host.turns, 5);
    ASSERT_GT(closed_after, 0u);
    EXPECT_TRUE(run.output == bytes.substr(0, closed_after))
        << run.output.size() << " bytes, " << closed_after << " read before the turn";
    EXPECT_EQ(run.report.bytes_read, closed_after);
}

// Lists as they come: UTF-8 with and without its mark, and compressed, read in chunks on
// threads write what the run on one thread writes (the mark included).
TEST(RunOnThreads, ListsAsTheyCome) {
    TempDir dir;
    std::mt19937 random(17);
    std::string utf8, gbk;
    const char* const names[][2] = {{"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},  // 中文
                                    {"\xE3\x80\x80", "\xA1\xA1"},                      // the ideographic space
                                    {"7qarn", "7qarn"},
                                    {"ab", "ab"},
                                    {"-1", "-1"}};
    const char* const suffixes[] = {".com.cn", ".cn", ".com", " .com.cn"};
    for (int i = 0; i < 40000; ++i) {
        const int pieces = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < pieces; ++k) {
            const auto* name = names[random() % std::size(names)];
            utf8 += name[0];
            gbk += name[1];
        }
        const char* suffix = suffixes[random() % std::size(suffixes)];
        utf8 += std::string(suffix) + "\r\n";
        gbk += std::string(suffix) + "\r\n";
    }
    write_file(dir / "utf8.txt", utf8);
    write_file(dir / "marked.txt", "\xEF\xBB\xBF" + utf8);
    write_file(dir / "gbk.txt", gbk);
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && gzip -c gbk.txt > gbk.gz && zstd -q -c marked.txt > " +
                           "marked.zst")
                              .c_str()),
              0);
    for (const char* name : {"utf8.txt", "marked.txt", "gbk.gz", "marked.zst"}) {
        SCOPED_TRACE(name);
        for (const Window& w : {windows[0], Window{.include_str = u"中", .domain_kind = u".cn"}, windows[4]}) {
            std::string outputs[2];
            for (int road = 0; road < 2; ++road) {
                ScriptedHost host;
                w.set(host);
                host.texts_[TextBox::file_name] = u16(dir / name);
                const testing::ListRun run = testing::run_list(
                    host, dir / "out.txt", RunOptions{.threads = road == 0 ? 1u : 3u, .chunk_bytes = 2000});
                ASSERT_EQ(run.messages, std::vector<std::u16string>{finished});
                outputs[road] = run.output;
            }
            EXPECT_FALSE(outputs[0].empty());
            EXPECT_TRUE(outputs[0] == outputs[1]) << first_difference(outputs[1], outputs[0]);
            EXPECT_EQ(outputs[1].starts_with("\xEF\xBB\xBF"), std::string_view(name).starts_with("marked"));
        }
    }
}

}  // namespace
}  // namespace tarvolen
