// SPDX-License-Identifier: MIT
// tarvolen-filter run as a program: its options, streams, exit statuses and progress bar.

#include "subprocess.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tarvolen::cli::testing {
namespace {

// "中文" in GBK.
#define ZHONGWEN "\xD6\xD0\xCE\xC4"

// One domain per line, GBK, LF line ends; an empty line and one without a "." among them.
const std::string list_bytes =
    "[abc.cn]\n"
    "[7qarn.com.cn]\n"
    "  1234.com  \n"
    "12e3.com\n" ZHONGWEN
    ".cn\n"
    "a-b.com\n"
    "abcd.com\n"
    "xabc.abc.cn\n"
    "new-abc.com\n"
    "abc\n"
    "\n"
    ".com.cn\n"
    "wxyz.com\n"
    "wx1z.com\n";
// Counts the empty line and the one without a dot too, as --stats does. It must change together
// with list_bytes.
constexpr int list_lines = 14;

// What the list becomes when no criterion is given: the blanks around 1234.com go, the empty line
// stays. ZHONGWEN is a literal of its own, so the hex escape at its end cannot swallow the
// characters that follow.
const std::string every_line_trimmed =
    "[abc.cn]\n[7qarn.com.cn]\n1234.com\n12e3.com\n" ZHONGWEN
    ".cn\na-b.com\nabcd.com\nxabc.abc.cn\nnew-abc.com\nabc\n\n.com.cn\nwxyz.com\nwx1z.com\n";

// Owns a fresh folder for one test and removes it when the test's scope ends, also when an ASSERT_
// leaves the test early. Copying is deleted because two owners would remove the same folder.
class TempDir {
public:
    TempDir() : path_(make_temp_dir()) {}
    ~TempDir() { remove_tree(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Stands for the list and the output in a row's arguments.
constexpr const char* LIST = "\x01list";
constexpr const char* OUTPUT = "\x01output";
// The same text as OUTPUT, as a macro, because only literals can be joined to "--output=" at
// compile time. The leading byte 1 keeps the markers apart from ordinary arguments.
#define OUTPUT_TEXT "\x01output"

// Puts the real paths in place of the markers just before a run, since the rows are built before
// any folder exists. A marker is replaced only when it is the whole argument or follows
// "--output=". Other arguments, the empty one included, pass unchanged.
std::vector<std::string> with_paths(const std::vector<std::string>& args, const TempDir& dir) {
    std::vector<std::string> out;
    for (const std::string& arg : args)
        out.push_back(arg == LIST                      ? dir / "list.txt"
                      : arg == OUTPUT                  ? dir / "out.txt"
                      : arg == "--output=" OUTPUT_TEXT ? "--output=" + dir / "out.txt"
                                                       : arg);
    return out;
}

// One set of options and the exact bytes the output file must then hold. The test checks for
// status 0, so a row has to keep at least one line.
struct CriteriaCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
};

// GoogleTest finds this by the type of its argument and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const CriteriaCase& row, std::ostream* out) { *out << row.name; }

class Criteria : public ::testing::TestWithParam<CriteriaCase> {};

TEST_P(Criteria, WritesExactlyTheAcceptedCleanedLines) {
    const CriteriaCase& c = GetParam();
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    const Outcome outcome = run_filter({.args = with_paths(c.args, dir)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(read_file(dir / "out.txt"), c.expected);
    // The list must be left as it was, whatever the options delete from its lines.
    EXPECT_EQ(read_file(dir / "list.txt"), list_bytes);
}

// The rows show where a name ends: its kind is everything from the first dot on. So .cn takes
// abc.cn but neither 7qarn.com.cn nor xabc.abc.cn. A length of at most 3 also lets through "abc",
// the empty line and ".com.cn", whose name is empty, while exactly 3 keeps only a-b.com. Deletions
// come before the tests: new-abc.com loses "new-", and its name then contains abc as abc.com.
INSTANTIATE_TEST_SUITE_P(
    OptionSets, Criteria,
    ::testing::Values(
        CriteriaCase{"no_criterion_keeps_every_line_trimmed", {LIST, "-o", OUTPUT}, every_line_trimmed},
        CriteriaCase{"brackets_deleted",
                     {"--pre-del", "[", "--last-del", "]", LIST, "-o", OUTPUT},
                     "abc.cn\n7qarn.com.cn\n1234.com\n12e3.com\n" ZHONGWEN
                     ".cn\na-b.com\nabcd.com\nxabc.abc.cn\nnew-abc.com\nabc\n\n.com.cn\nwxyz.com\nwx1z.com\n"},
        CriteriaCase{"brackets_deleted_cn_only",
                     {"--pre-del", "[", "--last-del", "]", "--kind", ".cn", LIST, "-o", OUTPUT},
                     "abc.cn\n" ZHONGWEN ".cn\n"},
        CriteriaCase{"four_letter_com",
                     {"--kind", ".com", "--length", "4", "--exact", "--letters", LIST, "-o", OUTPUT},
                     "abcd.com\nwxyz.com\n"},
        CriteriaCase{"options_after_the_list_and_with_equals_signs",
                     {LIST, "--kind=.com", "--length=4", "--exact", "--letters", "--output=" OUTPUT_TEXT},
                     "abcd.com\nwxyz.com\n"},
        CriteriaCase{"digits_only_com", {"--digits", "--kind", ".com", LIST, "-o", OUTPUT}, "1234.com\n"},
        CriteriaCase{"contains_before_the_first_dot",
                     {"--contains", "abc", LIST, "-o", OUTPUT},
                     "[abc.cn]\nabcd.com\nxabc.abc.cn\nnew-abc.com\n"},
        CriteriaCase{"at_most_three", {"--length", "3", LIST, "-o", OUTPUT}, ZHONGWEN ".cn\na-b.com\nabc\n\n.com.cn\n"},
        CriteriaCase{"exactly_three", {"--length", "3", "--exact", LIST, "-o", OUTPUT}, "a-b.com\n"},
        CriteriaCase{"utf8_text_matches_gbk_line", {"--contains", "中", LIST, "-o", OUTPUT}, ZHONGWEN ".cn\n"},
        CriteriaCase{"front_deletion_before_the_tests",
                     {"--pre-del", "new-", "--contains", "abc", "--kind", ".com", LIST, "-o", OUTPUT},
                     "abcd.com\nabc.com\n"},
        CriteriaCase{"letters_of_any_script",
                     {"--letters", "--kind", ".cn", "--pre-del", "[", "--last-del", "]", LIST, "-o", OUTPUT},
                     "abc.cn\n" ZHONGWEN ".cn\n"},
        CriteriaCase{"texts_trimmed_as_the_window_trims_its_boxes",
                     {"--pre-del", " [", "--last-del", "] ", "--kind", " .cn ", LIST, "-o", OUTPUT},
                     "abc.cn\n" ZHONGWEN ".cn\n"},
        CriteriaCase{"exact_without_length_tests_nothing", {"--exact", LIST, "-o", OUTPUT}, every_line_trimmed},
        CriteriaCase{"double_dash_ends_the_options",
                     {"--kind", ".com", "--length", "3", "-o", OUTPUT, "--", LIST},
                     "a-b.com\n"}),
    [](const ::testing::TestParamInfo<CriteriaCase>& row) { return std::string(row.param.name); });

TEST(Streams, ListFromStandardInputAndOutputToStandardOutput) {
    const std::vector<std::string> args{"--pre-del", "[", "--last-del", "]", "--kind", ".cn"};
    // A pipe, fed in pieces that split lines.
    auto piped = args;
    piped.push_back("-");
    // The first piece is "[abc." and the rest of that line comes after a pause, so the program has
    // to join a line across two reads.
    const Outcome from_pipe =
        run_filter({.args = piped, .stdin_chunks = {{list_bytes.substr(0, 5), 20}, {list_bytes.substr(5), 0}}});
    EXPECT_EQ(from_pipe.status, 0) << from_pipe.err;
    EXPECT_EQ(from_pipe.out, "abc.cn\n" ZHONGWEN ".cn\n");
    EXPECT_EQ(from_pipe.err, "");

    // A file given as standard input, and "-" named for the output.
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    auto redirected = args;
    // The first "-" is the list, the one after -o the output.
    redirected.insert(redirected.end(), {"-", "-o", "-"});
    const Outcome from_file = run_filter({.args = redirected, .stdin_path = dir / "list.txt"});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out, "abc.cn\n" ZHONGWEN ".cn\n");
}

TEST(Streams, OutputKeepsTheLineEndsOfTheList) {
    TempDir dir;
    write_file(dir / "list.txt", "[abc.cn]\r\n[x.com]\r\n[de.cn]");
    const Outcome outcome =
        run_filter({.args = {"--pre-del", "[", "--last-del", "]", "--kind", ".cn", dir / "list.txt"}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The last line of the list has no terminator, yet its output gets CRLF like the lines before
    // it. The x.com line is dropped together with its own line end.
    EXPECT_EQ(outcome.out, "abc.cn\r\nde.cn\r\n");
}

TEST(Streams, AppendingStandardOutputKeepsWhatStandsInTheFile) {
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    write_file(dir / "out.txt", "earlier\n");
    const Outcome outcome = run_filter({.args = {"--kind", ".cn", "--length", "2", dir / "list.txt"},
                                        .stdout_path = dir / "out.txt",
                                        .stdout_append = true});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Only 中文.cn passes: without the bracket options the first line still has the kind ".cn]".
    EXPECT_EQ(read_file(dir / "out.txt"), "earlier\n" ZHONGWEN ".cn\n");

    // Appending the list to itself would never end: refused, the list untouched.
    const Outcome onto_list =
        run_filter({.args = {dir / "list.txt"}, .stdout_path = dir / "list.txt", .stdout_append = true});
    EXPECT_EQ(onto_list.status, 2);
    // The program has to recognise the list behind its standard output, as no output name was
    // given to compare.
    EXPECT_EQ(onto_list.err,
              "tarvolen-filter: 输出文件不能是域名列表文件本身！ (the output file cannot be the list file itself)\n");
    EXPECT_EQ(read_file(dir / "list.txt"), list_bytes);
}

TEST(Streams, StandardOutputRedirectedToAFileIsFilledFromTheStart) {
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    // The old text is longer than the 8 bytes expected, so any remainder of it would show in the
    // comparison.
    write_file(dir / "out.txt", "a longer text that stands in the file before the run\n");
    const Outcome outcome =
        run_filter({.args = {"--kind", ".cn", "--length", "2", dir / "list.txt"}, .stdout_path = dir / "out.txt"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read_file(dir / "out.txt"), ZHONGWEN ".cn\n");
}

TEST(Streams, WhatComesAfterInTheSameRedirectionFollowsTheOutput) {
    // As with "{ tarvolen-filter list; echo done; } > out.txt": the shell's descriptor is shared.
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    // The file offset belongs to the open file, not to the process, so the program and this test
    // move the same one. If the program wrote without leaving the offset at the end of its output,
    // "done" would land on top of its lines.
    const int shared = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(shared, 0);
    // Both rounds write to the same open file, so the second must start behind the first one's
    // "done".
    for (const bool stats : {false, true}) {
        std::vector<std::string> args{"--kind", ".cn", "--length", "2", dir / "list.txt"};
        if (stats) args.insert(args.begin(), "--stats");
        const Outcome outcome = run_filter({.args = args, .stdout_fd = shared});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        ASSERT_EQ(::write(shared, "done\n", 5), 5);
    }
    ::close(shared);
    EXPECT_EQ(read_file(dir / "out.txt"), ZHONGWEN ".cn\ndone\n" ZHONGWEN ".cn\ndone\n");
}

TEST(Stats, LastLineCountsLinesReadAndKept) {
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    // Of the four-character .com names, abcd and wxyz are letters only; 1234, 12e3 and wx1z hold
    // digits.
    const std::string expected = "read " + std::to_string(list_lines) + " lines, kept 2\n";
    const std::vector<std::string> criteria{"--stats", "--kind", ".com", "--length", "4", "--exact", "--letters"};

    auto to_file = criteria;
    to_file.insert(to_file.end(), {dir / "list.txt", "-o", dir / "out.txt"});
    const Outcome file_out = run_filter({.args = to_file});
    EXPECT_EQ(file_out.status, 0);
    EXPECT_EQ(file_out.err, expected);
    EXPECT_EQ(read_file(dir / "out.txt"), "abcd.com\nwxyz.com\n");

    // Through pipes on both sides.
    auto piped = criteria;
    piped.push_back("-");
    const Outcome pipe_out = run_filter({.args = piped, .stdin_chunks = {{list_bytes, 0}}});
    EXPECT_EQ(pipe_out.status, 0);
    EXPECT_EQ(pipe_out.err, expected);
    EXPECT_EQ(pipe_out.out, "abcd.com\nwxyz.com\n");

    // Appended to a file that holds lines already: only the new ones count.
    write_file(dir / "out.txt", "one\ntwo\nthree\n");
    auto appended = criteria;
    appended.push_back(dir / "list.txt");
    const Outcome append_out = run_filter({.args = appended, .stdout_path = dir / "out.txt", .stdout_append = true});
    // The three lines already in the file would make the count 5 if it were taken from the file as
    // a whole.
    EXPECT_EQ(append_out.err, expected);
    EXPECT_EQ(read_file(dir / "out.txt"), "one\ntwo\nthree\nabcd.com\nwxyz.com\n");

    // Every line kept, the empty one among them; CR line ends.
    write_file(dir / "cr.txt", "a.com\r\rb.com\r");
    const Outcome cr_out = run_filter({.args = {"--stats", dir / "cr.txt"}});
    EXPECT_EQ(cr_out.out, "a.com\r\rb.com\r");
    // Two CR characters in a row enclose an empty line, which counts as read and kept. The CR at
    // the end closes the third line and does not open a fourth.
    EXPECT_EQ(cr_out.err, "read 3 lines, kept 3\n");

    // No line kept: grep's exit status 1.
    const Outcome empty = run_filter({.args = {"--stats", "-"}, .stdin_chunks = {}});
    // A list without a byte is no error, so the status is 1 and not 2.
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "read 0 lines, kept 0\n");
}

// A failed write is told with the output's own name, and the lines that never reached the
// output are not counted as kept.
TEST(Stats, WriteFailureNamesTheOutputAndKeepsNothing) {
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    // Opening /dev/full succeeds but writing to it fails for lack of space, so the error comes
    // only after lines were read and accepted.
    const Outcome outcome = run_filter({.args = {"--stats", dir / "list.txt", "-o", "/dev/full"}});
    EXPECT_EQ(outcome.status, 2);
    // The read count stays at 14 while the kept count drops to 0, and the --stats line still
    // follows the message.
    EXPECT_EQ(
        outcome.err,
        "tarvolen-filter: 写入输出文件失败：/dev/full（磁盘空间不足） (cannot write the output file /dev/full: no "
        "space left on the disk)\nread " +
            std::to_string(list_lines) + " lines, kept 0\n");
}

// A file that reports a size of 0 is read to its end: its one line, without a terminator, is kept.
TEST(Stats, FileReportingNoSizeIsReadToItsEnd) {
    TempDir dir;
    // The kernel makes the contents of this file when it is read and reports a size of 0, so a
    // reader that trusted the size would find no line.
    const Outcome outcome = run_filter({.args = {"--stats", "/proc/self/cmdline", "-o", dir / "out.txt"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "read 1 lines, kept 1\n");
    // The program's own command line, its arguments ended by NUL bytes, then the line's end.
    const std::string out = read_file(dir / "out.txt");
    // The length 30 is given because a string built from a plain literal would stop at the first
    // NUL: 8 bytes for --stats, 19 for the path and 3 for -o, each with its NUL. Only the end is
    // compared, since the line begins with the program's own path.
    EXPECT_TRUE(
        out.ends_with(std::string("--stats\0/proc/self/cmdline\0-o\0", 30) + dir / "out.txt" + std::string("\0\n", 2)))
        << out;
}

// One run that has to fail over its files, with the complete message expected.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // LIST: the list.txt written; other names are inside the folder
    std::string message;            // the line on standard error, after "tarvolen-filter: "; $DIR the folder
};

void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class FileFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileFailures, ExitTwoWithTheWindowsMessage) {
    const FailureCase& c = GetParam();
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    write_file(dir / "other.txt", "x.com\n");
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    std::vector<std::string> args;
    // Anything that does not begin with "-" is taken as a name inside the folder, so a row cannot
    // give an absolute path or an option's plain value.
    for (const std::string& arg : c.args) args.push_back(arg.starts_with("-") ? arg : dir / arg);
    std::string message = c.message;
    // Messages name the path twice, once in Chinese and once in English, so the replacement goes
    // on until no $DIR is left.
    for (auto at = message.find("$DIR"); at != std::string::npos; at = message.find("$DIR"))
        message.replace(at, 4, dir.path());

    const Outcome outcome = run_filter({.args = args});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "tarvolen-filter: " + message + "\n");
    EXPECT_EQ(outcome.out, "");
    // This matters most for the rows that name the list as the output: the refusal has to come
    // before the file is emptied.
    EXPECT_EQ(read_file(dir / "list.txt"), list_bytes);
}

// The row with "folder/../list.txt" needs the files themselves compared, since the two spellings
// differ as text. The rows with a second list show that the checks go beyond the first name given.
INSTANTIATE_TEST_SUITE_P(
    ExitStatus, FileFailures,
    ::testing::Values(
        FailureCase{"missing_list",
                    {"missing.txt", "-o", "out.txt"},
                    "指定域名列表文件不存在：$DIR/missing.txt (the list file $DIR/missing.txt does not exist)"},
        FailureCase{"list_is_a_folder",
                    {"folder", "-o", "out.txt"},
                    "指定的路径是一个文件夹，不是域名列表文件：$DIR/folder ($DIR/folder is a folder, not a list file)"},
        FailureCase{"second_list_missing",
                    {"list.txt", "missing.txt", "-o", "out.txt"},
                    "指定域名列表文件不存在：$DIR/missing.txt (the list file $DIR/missing.txt does not exist)"},
        FailureCase{"second_list_a_folder",
                    {"list.txt", "folder", "-o", "out.txt"},
                    "指定的路径是一个文件夹，不是域名列表文件：$DIR/folder ($DIR/folder is a folder, not a list file)"},
        FailureCase{"output_is_the_list",
                    {"list.txt", "-o", "list.txt"},
                    "输出文件不能是域名列表文件本身！ (the output file cannot be the list file itself)"},
        FailureCase{"output_is_the_second_list",
                    {"other.txt", "list.txt", "-o", "list.txt"},
                    "输出文件不能是域名列表文件本身！ (the output file cannot be the list file itself)"},
        FailureCase{"output_is_the_list_through_another_spelling",
                    {"list.txt", "-o", "folder/../list.txt"},
                    "输出文件不能是域名列表文件本身！ (the output file cannot be the list file itself)"},
        FailureCase{"output_folder_missing",
                    {"list.txt", "-o", "nowhere/out.txt"},
                    "无法创建输出文件：$DIR/nowhere/out.txt（文件或文件夹不存在） (cannot create the output file "
                    "$DIR/nowhere/out.txt: no such file or folder)"},
        FailureCase{
            "output_is_a_folder",
            {"list.txt", "-o", "folder"},
            "无法创建输出文件：$DIR/folder（该路径是一个文件夹） (cannot create the output file $DIR/folder: the "
            "path is a folder)"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// The rows above run under the name ExitStatus/FileFailures, so this plain test can use the suite
// name without a clash.
TEST(FileFailures, StatsStillEndStandardError) {
    TempDir dir;
    const Outcome outcome = run_filter({.args = {"--stats", dir / "missing.txt"}});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "tarvolen-filter: 指定域名列表文件不存在：" + (dir / "missing.txt") + " (the list file " +
                               (dir / "missing.txt") + " does not exist)\nread 0 lines, kept 0\n");
}

// Whether the process has `path` open.
bool has_open(int pid, const std::string& path) {
    // With an error code the iterator becomes an end iterator instead of throwing, so a process
    // that is already gone gives false.
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        // A descriptor may be closed between the listing and the reading of its link; that entry
        // then just does not match.
        std::error_code unreadable;
        if (std::filesystem::read_symlink(fd.path(), unreadable) == path) return true;
    }
    return false;
}

// A list cut in the middle of a line while the program reads it, stopped for the cut as another
// program might hold it up: it fails with the reason, and its output holds whole lines of the
// list only, on one thread and on many.
TEST(FileFailures, ListCutWhileItIsRead) {
    TempDir dir;
    // The line is 15 bytes long, which the checks on the output build on: whole lines make a size
    // divisible by 15.
    const std::string line = "abcdefghij.com\n";
    std::string bytes;
    bytes.reserve(line.size() * 6000000);
    for (int i = 0; i < 6000000; ++i) bytes += line;  // 90 MB
    // 40000005 is the last multiple of 15 before the cut, so the file ends two bytes into a line.
    // Those two bytes must not reach the output.
    const std::uintmax_t cut = 40000007;              // within a line
    for (const char* threads : {"1", "15"}) {
        SCOPED_TRACE(std::string("--threads ") + threads);
        // Written anew in each round, because the round before left the list cut.
        write_file(dir / "list.txt", bytes);
        const Outcome outcome = run_filter({
            .args = {"--threads", threads, dir / "list.txt", "-o", dir / "out.txt"},
            .while_running =
                [&](int pid) {
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    // Polls without sleeping so that the program is caught soon after it opens the
                    // list, before it can finish. The deadline keeps the test from hanging when
                    // the list is never opened.
                    while (!has_open(pid, dir / "list.txt") && std::chrono::steady_clock::now() < deadline) {}
                    ::kill(pid, SIGSTOP);
                    // The program stands still while the file shrinks and finds it shorter once it
                    // goes on, whatever step it was at.
                    std::filesystem::resize_file(dir / "list.txt", cut);
                    ::kill(pid, SIGCONT);
                },
        });
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "tarvolen-filter: 读取域名列表文件失败：" + (dir / "list.txt") +
                                   "（文件在读取过程中变短了） (cannot read the list file " + (dir / "list.txt") +
                                   ": the file became shorter while it was read)\n");
        const std::string out = read_file(dir / "out.txt");
        // How much was written before the failure depends on timing, so only the upper bound,
        // whole lines and their content are checked.
        EXPECT_LE(out.size(), cut);
        EXPECT_EQ(out.size() % line.size(), 0u);
        for (std::size_t at = 0; at < out.size(); at += line.size())
            if (out.compare(at, line.size(), line) != 0) {
                ADD_FAILURE() << "not a line of the list at byte " << at;
                // One wrong line is enough to report; after a shift, every later one would fail
                // too.
                break;
            }
    }
}

// A command line that must be refused, with a part of the reason that tells it from other
// refusals.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string reason;  // a part of the first line
};

void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.name; }

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitTwoWithOneReasonAndAHint) {
    const UsageCase& c = GetParam();
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    const Outcome outcome = run_filter({.args = with_paths(c.args, dir)});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    const auto first_end = outcome.err.find('\n');
    ASSERT_NE(first_end, std::string::npos) << outcome.err;
    const std::string reason = outcome.err.substr(0, first_end);
    // Everything after the first line is compared with the hint as a whole, so a second reason or
    // any other extra line fails the test.
    const std::string hint = outcome.err.substr(first_end + 1);
    EXPECT_TRUE(reason.starts_with("tarvolen-filter: ")) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(hint, "请用 tarvolen-filter --help 查看用法 (see tarvolen-filter --help)\n");
    // Usage errors must be found before the output is touched, so no file may appear.
    EXPECT_FALSE(exists(dir / "out.txt"));
}

// Some rows are refused for a combination, not a single value. AABB needs four characters while
// --length 3 allows at most three, so nothing could ever match. A range already sets both ends, so
// --exact cannot go with it. The limits are tested just outside, with lengths 0 and 64 and a mask
// of 64 characters.
INSTANTIATE_TEST_SUITE_P(
    ExitStatus, UsageErrors,
    ::testing::Values(
        UsageCase{"empty_list_name", {"", "-o", OUTPUT}, "a LIST name is empty"},
        UsageCase{"empty_output_name", {LIST, "-o", ""}, "the output file name is empty"},
        UsageCase{"output_twice", {LIST, "-o", OUTPUT, "-o", "third"}, "--output may be given once"},
        UsageCase{"unknown_option", {"--colour", LIST, "-o", OUTPUT}, "(unknown option): --colour"},
        UsageCase{"v_is_no_option", {"-v", LIST, "-o", OUTPUT}, "(unknown option): -v"},
        UsageCase{"value_missing", {LIST, "-o", OUTPUT, "--kind"}, "(the option needs a value): --kind"},
        UsageCase{"length_zero", {"--length", "0", LIST, "-o", OUTPUT}, "from 1 to 63): 0"},
        UsageCase{"length_too_long", {"--length", "64", LIST, "-o", OUTPUT}, "from 1 to 63): 64"},
        UsageCase{"length_not_a_number", {"--length", "4x", LIST, "-o", OUTPUT}, "such as 3-6): 4x"},
        UsageCase{"length_empty", {"--length", "", LIST, "-o", OUTPUT}, "or a range MIN-MAX"},
        UsageCase{"length_reversed", {"--length", "6-3", LIST, "-o", OUTPUT}, "MIN not above MAX): 6-3"},
        UsageCase{"exact_with_a_range", {"--length", "3-6", "--exact", LIST, "-o", OUTPUT}, "cannot go with a range"},
        UsageCase{"digits_and_letters", {"--digits", "--letters", LIST, "-o", OUTPUT}, "exclude each other"},
        UsageCase{"kind_without_dot", {"--kind", "com", LIST, "-o", OUTPUT}, "must begin with \".\""},
        UsageCase{"contains_with_dot", {"--contains", ".com", LIST, "-o", OUTPUT}, "cannot begin with \".\""},
        UsageCase{"empty_text", {"--exclude", "", LIST, "-o", OUTPUT}, "--exclude takes a text that is not empty"},
        UsageCase{"shape_of_a_wrong_form", {"--shape", "AB1", LIST, "-o", OUTPUT}, "letters A-Z"},
        UsageCase{"mask_of_a_wrong_form", {"--mask", std::string(64, 'N'), LIST, "-o", OUTPUT}, "at most 63"},
        UsageCase{"regex_refused", {"--regex", "a{2,1}", LIST, "-o", OUTPUT}, "RE2 refuses the regex"},
        UsageCase{"no_line_can_pass",
                  {"--shape", "AABB", "--length", "3", LIST, "-o", OUTPUT},
                  "no line can pass these options"},
        UsageCase{"quiet_with_an_output", {"-q", LIST, "-o", OUTPUT}, "-q writes nothing"}),
    [](const ::testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

TEST(Help, ChineseAndEnglishOnStandardOutput) {
    const Outcome outcome = run_filter({.args = {"--help"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.out.starts_with("用法 / usage: tarvolen-filter [选项 / options] [LIST...]\n")) << outcome.out;
    // Only fragments are looked for, so that the wording and layout around them can change without
    // breaking the test.
    for (const char* part : {"包含字符",
                             "域名种类",
                             "域名位数",
                             "域名样式",
                             "前删除",
                             "后删除",
                             "TEXT is deleted from the front",
                             "domain kind",
                             "--contains TEXT",
                             "--kind SUFFIX",
                             "--length N",
                             "--length MIN-MAX",
                             "--exact",
                             "--digits",
                             "--letters",
                             "--pre-del TEXT",
                             "--last-del TEXT",
                             "-q, --quiet",
                             "--no-progress",
                             "--stats",
                             "-V, --version",
                             "-o, --output FILE",
                             "-c, --count",
                             "-i, --ignore-case",
                             "--shape PATTERN",
                             "--mask MASK",
                             "--regex RE"})
        EXPECT_NE(outcome.out.find(part), std::string::npos) << part;
}

TEST(Help, Version) {
    const Outcome outcome = run_filter({.args = {"--version"}});
    EXPECT_EQ(outcome.status, 0);
    // TARVOLEN_VERSION is a string literal set by the build and is joined here at compile time.
    EXPECT_EQ(outcome.out, "tarvolen-filter " TARVOLEN_VERSION "\n");
}

// A list that arrives slowly: the first lines, a pause long enough for the bar to appear, then
// enough lines for the run to take its next turns whatever it chose for its pace.
std::vector<std::pair<std::string, int>> slow_list() {
    std::string rest;
    for (int i = 0; i < 140000; ++i) rest += "x" + std::to_string(i) + ".com\n";
    // Each text is followed by the pause after it. Only the first and the last line have the kind
    // .cn, so a filter for .cn that keeps both has read the whole stream, pauses included.
    return {{"[abc.cn]\n", 700}, {rest, 400}, {"[de.cn]\n", 0}};
}

TEST(Progress, DrawnOnATerminalAndBlankedAtTheEnd) {
    const Outcome outcome = run_filter({.args = {"--pre-del", "[", "--last-del", "]", "--kind", ".cn", "-"},
                                        .stdin_chunks = slow_list(),
                                        .stderr_terminal = true,
                                        .columns = 60});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "abc.cn\nde.cn\n");
    // Each drawing starts at the beginning of the line and stays within the terminal's width;
    // the last thing written blanks the longest of them and returns to the start of the line.
    const std::string& t = outcome.err;
    // This is the form of the line for a list of unknown size; a pipe has none to report.
    ASSERT_NE(t.find(" MiB read  "), std::string::npos) << t;
    EXPECT_NE(t.find(" lines/s"), std::string::npos) << t;
    // A line feed would scroll the terminal and leave old drawings behind, so only carriage
    // returns are allowed.
    EXPECT_EQ(t.find('\n'), std::string::npos) << t;
    ASSERT_TRUE(t.starts_with("\r") && t.ends_with("\r")) << t;
    std::vector<std::string> drawings;
    // Cuts the text at the carriage returns, starting after the first. "\rAB\rABC\r   \r" gives
    // "AB", "ABC" and three blanks. The text is known to end with "\r", so find always succeeds.
    for (std::size_t from = 1, to; from < t.size(); from = to + 1) {
        to = t.find('\r', from);
        drawings.push_back(t.substr(from, to - from));
    }
    std::size_t longest = 0;
    for (const std::string& d : drawings) {
        // At 60 columns a drawing may take 59, the same limit of one less than the width that
        // format_progress keeps.
        EXPECT_LE(d.size(), 59u) << d;
        longest = std::max(longest, d.size());
    }
    // The last piece has to be blanks, exactly as many as the longest drawing had characters.
    // Fewer would leave the tail of an older drawing on the screen.
    EXPECT_EQ(drawings.back(), std::string(longest, ' '));
}

TEST(Progress, NoneWithNoProgressOrWhenStandardErrorIsNoTerminal) {
    const std::vector<std::string> args{"--pre-del", "[", "--last-del", "]", "--kind", ".cn", "-"};
    auto quiet_args = args;
    quiet_args.insert(quiet_args.begin(), "--no-progress");
    // The terminal and the slow list are the same as where the bar does appear, so the empty
    // standard error is due to the option alone.
    const Outcome quiet = run_filter({.args = quiet_args, .stdin_chunks = slow_list(), .stderr_terminal = true});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "abc.cn\nde.cn\n");

    // -q writes nothing at all; the exit status tells that a line was kept.
    auto silent_args = args;
    silent_args.insert(silent_args.begin(), "-q");
    const Outcome silent = run_filter({.args = silent_args, .stdin_chunks = slow_list(), .stderr_terminal = true});
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.err, "");
    EXPECT_EQ(silent.out, "");

    // Standard error is not a terminal in this run, so no option is needed to keep the bar away.
    const Outcome piped = run_filter({.args = args, .stdin_chunks = slow_list()});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, "abc.cn\nde.cn\n");
}

TEST(Progress, MessageOnACleanLineAfterTheBar) {
    // The list is read, then the output cannot take it: the message follows a blanked bar.
    const Outcome outcome =
        run_filter({.args = {"-", "-o", "/dev/full"}, .stdin_chunks = slow_list(), .stderr_terminal = true});
    EXPECT_EQ(outcome.status, 2);
    const std::string message =
        "tarvolen-filter: 写入输出文件失败：/dev/full（磁盘空间不足） (cannot write the output file /dev/full: no "
        "space "
        "left on the disk)";
    const std::size_t at = outcome.err.find(message);
    ASSERT_NE(at, std::string::npos) << outcome.err;
    // Searches backwards from the message for the last drawing. With no size known a drawing ends
    // in "lines/s", so what lies between the two should be the blanking only.
    const std::size_t bar = outcome.err.rfind("lines/s", at);
    ASSERT_NE(bar, std::string::npos) << outcome.err;
    // The 7 is the length of "lines/s".
    const std::string between = outcome.err.substr(bar + 7, at - bar - 7);
    EXPECT_EQ(between.find_first_not_of(" \r"), std::string::npos) << between;
    // The carriage return brings the cursor back, so the message starts in the first column.
    EXPECT_TRUE(between.ends_with("\r")) << between;
}

// A CNNIC-style GBK list: brackets around each name, CRLF, several suffixes.
const std::string cnnic_list =
    "[88cc.com]\r\n"
    "[aabb.net]\r\n"
    "[aaaa.com]\r\n"
    "[" ZHONGWEN ZHONGWEN
    ".cn]\r\n"
    "[bcdf.com]\r\n"
    "[bcdf.com.cn]\r\n"
    "[8a8a.cn]\r\n"
    "[ABAB.com]\r\n"
    "[x-1.net]\r\n"
    "[abc]\r\n"
    "[taobao.com]\r\n";

// Options to add to the bracket deletions, with the kept lines written in short form: names
// separated by spaces.
struct NewCriteriaCase {
    const char* name;
    std::vector<std::string> args;  // after --pre-del [ --last-del ]
    std::string expected;           // "\r\n" after each kept line
};

void PrintTo(const NewCriteriaCase& row, std::ostream* out) { *out << row.name; }

class NewCriteria : public ::testing::TestWithParam<NewCriteriaCase> {};

TEST_P(NewCriteria, KeepExactlyTheLinesThatMeetThem) {
    const NewCriteriaCase& c = GetParam();
    TempDir dir;
    write_file(dir / "list.txt", cnnic_list);
    std::vector<std::string> args{"--pre-del", "[", "--last-del", "]", dir / "list.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = run_filter({.args = args});
    // A row that expects nothing must end with 1, like grep without a match.
    EXPECT_EQ(outcome.status, c.expected.empty() ? 1 : 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    std::string expected;
    // Turns the short form into output lines: "a.cn b.cn" becomes "a.cn\r\nb.cn\r\n". The last
    // name has no space after it, so its end is the end of the text. An empty text gives no line
    // at all.
    for (std::size_t from = 0, to; from < c.expected.size(); from = to + 1) {
        to = c.expected.find(' ', from);
        if (to == std::string::npos) to = c.expected.size();
        expected += c.expected.substr(from, to - from) + "\r\n";
    }
    EXPECT_EQ(outcome.out, expected);
}

// Repeated options differ in how they combine: --contains needs all its texts, while one match is
// enough for --kind, --starts-with and --ends-with. In a shape, different letters stand for
// different characters, so AABB takes 88cc but not aaaa. Case counts unless -i is given: --without
// with a lower-case a lets ABAB.com through, and -i drops it. The line "abc" has no dot and never
// appears, although it holds both a and b.
INSTANTIATE_TEST_SUITE_P(
    OnAGbkList, NewCriteria,
    ::testing::Values(
        NewCriteriaCase{"several_suffixes",
                        {"--kind", ".com,.net"},
                        "88cc.com aabb.net aaaa.com bcdf.com ABAB.com x-1.net taobao.com"},
        NewCriteriaCase{
            "suffixes_repeated", {"--kind", ".cn", "--kind", ".com.cn"}, ZHONGWEN ZHONGWEN ".cn bcdf.com.cn 8a8a.cn"},
        NewCriteriaCase{"several_texts_all_needed", {"--contains", "a", "--contains", "b"}, "aabb.net taobao.com"},
        NewCriteriaCase{"shape_aabb", {"--shape", "AABB"}, "88cc.com aabb.net"},
        NewCriteriaCase{"shape_abab_without_case", {"--shape", "ABAB", "-i"}, ZHONGWEN ZHONGWEN ".cn 8a8a.cn ABAB.com"},
        NewCriteriaCase{"chip_names",
                        {"--kind", ".com", "--length", "4", "--exact", "--without", "aeiouv04"},
                        "88cc.com bcdf.com ABAB.com"},
        NewCriteriaCase{"chip_names_without_case",
                        {"--kind", ".com", "--length", "4", "--exact", "--without", "aeiouv04", "-i"},
                        "88cc.com bcdf.com"},
        NewCriteriaCase{"length_range",
                        {"--length", "3-4", "--no-hyphen"},
                        "88cc.com aabb.net aaaa.com " ZHONGWEN ZHONGWEN ".cn bcdf.com bcdf.com.cn 8a8a.cn ABAB.com"},
        NewCriteriaCase{"mask_and_exclusion", {"--mask", "LLLL", "--exclude", "aa"}, "bcdf.com bcdf.com.cn ABAB.com"},
        NewCriteriaCase{"starts_and_ends",
                        {"--starts-with", "8", "--starts-with", "t", "--ends-with", "a", "--ends-with", "o"},
                        "8a8a.cn taobao.com"},
        NewCriteriaCase{"regex_on_the_whole_line",
                        {"--regex", "^[0-9a-f]{4}\\.c"},
                        "88cc.com aaaa.com bcdf.com bcdf.com.cn 8a8a.cn"},
        NewCriteriaCase{"ascii_letters", {"--ascii-letters", "--kind", ".cn"}, ""},
        NewCriteriaCase{"a_line_without_a_dot_fails_the_new_tests", {"--no-digits", "--contains", "ab"}, "aabb.net"}),
    [](const ::testing::TestParamInfo<NewCriteriaCase>& row) { return std::string(row.param.name); });

TEST(Lists, SeveralIntoOneOutputInOrderEachWithItsTerminator) {
    TempDir dir;
    write_file(dir / "a.txt", "a.cn\r\nb.com\r\n");
    write_file(dir / "b.txt", "c.cn\rd.cn");
    // Standard input is named between two files, so its lines have to come out between theirs.
    const Outcome outcome = run_filter({.args = {"--kind", ".cn", dir / "a.txt", "-", dir / "b.txt", "--stats"},
                                        .stdin_chunks = {{"e.cn\nf.net\n", 0}}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Each list keeps its own kind of line end: CRLF, LF and CR. The unterminated d.cn at the end
    // takes the CR of its own list, not the terminator of an earlier one.
    EXPECT_EQ(outcome.out, "a.cn\r\ne.cn\nc.cn\rd.cn\r");
    EXPECT_EQ(outcome.err, "read 6 lines, kept 4\n");
}

TEST(ExitStatus, AsGrepHasIt) {
    TempDir dir;
    write_file(dir / "list.txt", list_bytes);
    const std::string list = dir / "list.txt";
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // With -c the count is printed even when it is 0, and the status still says that nothing
    // matched. The 7 are 1234, 12e3, a-b, abcd, new-abc, wxyz and wx1z. When -q and -c meet, -q
    // wins and nothing is printed.
    const Row rows[] = {
        {{"--kind", ".cn", "--length", "2", list}, 0, ZHONGWEN ".cn\n"},
        {{"--kind", ".org", list}, 1, ""},
        {{"-c", "--kind", ".com", list}, 0, "7\n"},
        {{"-c", "--kind", ".org", list}, 1, "0\n"},
        {{"-q", "--kind", ".com", list}, 0, ""},
        {{"-q", "--kind", ".org", list}, 1, ""},
        {{"-q", "-c", "--kind", ".com", list}, 0, ""},
        {{"-V"}, 0, "tarvolen-filter " TARVOLEN_VERSION "\n"},
    };
    for (const Row& row : rows) {
        std::string described;
        for (const std::string& a : row.args) described += " " + a;
        SCOPED_TRACE(described);
        const Outcome outcome = run_filter({.args = row.args});
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.out, row.out);
        EXPECT_EQ(outcome.err, "");
    }
    // Trouble is 2, -q or not, and it is told; the lists that are there are read all the same.
    for (const bool quiet : {false, true}) {
        // The first list has lines to keep, yet the missing second one still makes the status 2.
        std::vector<std::string> args{list, dir / "missing.txt"};
        if (quiet) args.insert(args.begin(), "-q");
        const Outcome outcome = run_filter({.args = args});
        EXPECT_EQ(outcome.status, 2);
        // A second run on the good list alone gives the reference for what must have been written.
        EXPECT_EQ(outcome.out, quiet ? "" : run_filter({.args = {list}}).out);
        EXPECT_EQ(outcome.err, "tarvolen-filter: 指定域名列表文件不存在：" + (dir / "missing.txt") +
                                   " (the list file " + (dir / "missing.txt") + " does not exist)\n");
    }
}

// Of several lists, one that is missing or cannot be opened is told and passed over, the others
// read into the output in their order, and the run ends with 2; with none to read, no output is
// made.
TEST(Lists, MissingOrUnopenableOnesAreToldAndTheOthersRead) {
    TempDir dir;
    write_file(dir / "a.txt", "a.cn\nb.com\n");
    write_file(dir / "b.txt", "c.cn\n");
    // A socket in the file system is there, but no file opens it, not even for root.
    const std::string socket_path = dir / "socket";
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the NUL that ends the path; the zeroed struct supplies it.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    // Binding is what creates the entry in the folder. Nothing has to listen on it, since only its
    // presence counts.
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string missing = "tarvolen-filter: 指定域名列表文件不存在：" + (dir / "missing.txt") +
                                " (the list file " + (dir / "missing.txt") + " does not exist)\n";
    const std::string unopenable = "tarvolen-filter: 无法打开域名列表文件：" + socket_path +
                                   "（设备不存在） (cannot open the list file " + socket_path + ": no such device)\n";
    struct Row {
        std::vector<std::string> lists;
        std::string out;  // "-" when no output file is to be made
        std::vector<std::string> told;
    };
    // The missing or unopenable list stands first, in the middle and alone with another bad one,
    // so that passing over it is tested at each place. In the last row nothing is left to read.
    const Row rows[] = {
        {{dir / "a.txt", dir / "missing.txt", dir / "b.txt"}, "a.cn\nc.cn\n", {missing}},
        {{dir / "missing.txt", dir / "a.txt"}, "a.cn\n", {missing}},
        {{dir / "a.txt", socket_path, dir / "b.txt"}, "a.cn\nc.cn\n", {unopenable}},
        {{dir / "missing.txt", socket_path}, "-", {missing, unopenable}},
    };
    for (const Row& row : rows) {
        std::string described;
        for (const std::string& a : row.lists) described += " " + a;
        SCOPED_TRACE(described);
        // Removes the output of the row before, or the check that no output was made could find an
        // old file.
        std::filesystem::remove(dir / "out.txt");
        std::vector<std::string> args{"--kind", ".cn", "-o", dir / "out.txt"};
        args.insert(args.end(), row.lists.begin(), row.lists.end());
        const Outcome outcome = run_filter({.args = args});
        EXPECT_EQ(outcome.status, 2);
        if (row.out == "-") {
            EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
        } else {
            EXPECT_EQ(read_file(dir / "out.txt"), row.out);
        }
        std::size_t at = 0;
        for (const std::string& text : row.told) {
            // The search goes on from the message found before, so the messages must come in the
            // order of the lists.
            at = outcome.err.find(text, at);
            EXPECT_NE(at, std::string::npos) << outcome.err;
        }
        // One line end per expected message means that nothing else was written to standard error.
        EXPECT_EQ(static_cast<std::size_t>(std::count(outcome.err.begin(), outcome.err.end(), '\n')), row.told.size())
            << outcome.err;
    }
    ::close(socket);
}

// The batch command links no Qt library: what it needs is the C++ runtime and RE2. ICU's
// converters were read when it was built, and the compression libraries are loaded only for a
// compressed list.
TEST(Program, NeedsNoQt) {
    FILE* ldd = ::popen("ldd " TARVOLEN_FILTER_PATH " 2>&1", "r");
    ASSERT_NE(ldd, nullptr);
    std::string libraries;
    char buffer[4096];
    // The size of each piece is passed to append because fread does not end the buffer with a NUL.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, ldd)) > 0;) libraries.append(buffer, n);
    // pclose waits for ldd and returns its status, so a program that ldd cannot examine fails
    // here.
    EXPECT_EQ(::pclose(ldd), 0) << libraries;
    // Finding RE2 shows that the listing is a real one; the checks for absent names below would
    // also pass on an empty text.
    EXPECT_NE(libraries.find("libre2"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libicu"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
    // ldd lists what is linked, directly or through other libraries, but not what a program loads
    // later by name.
    EXPECT_EQ(libraries.find("libarchive"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libisal"), std::string::npos) << libraries;
}

}  // namespace
}  // namespace tarvolen::cli::testing
