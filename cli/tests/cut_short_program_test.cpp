// SPDX-License-Identifier: MIT
// tarvolen-filter cut short: by a signal, a file size limit, a full disk or a list it refuses.
// Whatever stops it, the output holds whole lines only, and an earlier file of its name stays
// as it was.

#include "subprocess.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tarvolen::cli::testing {
namespace {

// `count` distinct lines from `first` on, "d0000000.com\n", "d0000001x.com\n" and on, of 13 to
// 17 bytes, so that no size the writes come in often ends at a line's end.
std::string numbered_lines(int first, int count) {
    std::string out;
    char line[32];
    for (int i = first; i < first + count; ++i) {
        std::snprintf(line, sizeof line, "d%07d%.*s.com\n", i, i % 5, "xxxx");
        out += line;
    }
    return out;
}

const std::string earlier = "yesterday.com\nwhole.cn\n";

class Folder {
public:
    Folder() : path_(make_temp_dir()) {}
    ~Folder() {
        if (mounted_) ::umount2(disk().c_str(), MNT_DETACH);
        remove_tree(path_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::string disk() const { return path_ + "/disk"; }
    // A disk of 1 MiB in the folder, where only root may mount one.
    bool mount_small_disk() {
        std::filesystem::create_directory(disk());
        mounted_ = ::mount("tmpfs", disk().c_str(), "tmpfs", 0, "size=1m") == 0;
        return mounted_;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

// The names in a folder: a run leaves no file of its own beside the output.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct CutShortCase {
    const char* name;
    int signal = 0;          // sent while the program waits for the rest of the list
    int ignored_signal = 0;  // ignored when the program starts
    unsigned long file_size_limit = 0;
    bool full_disk = false;  // the output on a disk of 1 MiB
    bool refused_list = false;
    int status = 2;
    bool complete = false;  // the run ends well all the same
};

void PrintTo(const CutShortCase& row, std::ostream* out) { *out << row.name; }

class CutShort : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(CutShort, WholeLinesOnlyAndAnEarlierFileKept) {
    const CutShortCase& c = GetParam();
    // The list comes on a pipe: 3.9 MB, a pause the signal falls in, then the rest.
    const std::string first = numbered_lines(0, 300000), rest = numbered_lines(300000, 100000);
    const std::string whole = first + rest;
    std::vector<std::pair<std::string, int>> chunks{{first, 1500}, {rest, 0}};
    for (const bool earlier_file : {false, true}) {
        SCOPED_TRACE(earlier_file ? "an earlier file of the output's name" : "no earlier file");
        Folder dir;
        if (c.full_disk && !dir.mount_small_disk()) GTEST_SKIP() << "no disk of 1 MiB could be mounted here";
        const std::string folder = c.full_disk ? dir.disk() : dir / "out";
        std::filesystem::create_directories(folder);
        const std::string output = folder + "/out.txt";
        if (earlier_file) write_file(output, earlier);
        if (c.refused_list) {
            write_file(dir / "a.txt", first);
            const std::string make = "cd '" + (dir / "") + "' && 7z a -bd -bso0 list.7z a.txt";
            ASSERT_EQ(std::system(make.c_str()), 0);
            chunks = {{read_file(dir / "list.7z"), 0}};
        }

        const Outcome outcome = run_filter({.args = {"--threads", "3", "-o", output, "-"},
                                            .stdin_chunks = chunks,
                                            .ignored_signal = c.ignored_signal,
                                            .signal = c.signal,
                                            .signal_after_ms = 600,
                                            .file_size_limit = c.file_size_limit});
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.txt"});
        const std::string left = read_file(output);
        if (c.complete) {
            EXPECT_TRUE(left == whole) << left.size() << " bytes";
            continue;
        }
        if (c.signal == 0) {
            EXPECT_NE(outcome.err.find("tarvolen-filter: "), std::string::npos);
        }
        if (c.file_size_limit != 0 || c.full_disk) {
            EXPECT_NE(outcome.err.find("写入输出文件失败："), std::string::npos) << outcome.err;
        }
        if (earlier_file) {
            EXPECT_TRUE(left == earlier) << left.size() << " bytes";
            continue;
        }
        // Cut short in the middle of writing, yet only whole lines, in order, from the start.
        EXPECT_TRUE(whole.starts_with(left)) << left.size() << " bytes";
        EXPECT_TRUE(left.empty() || left.ends_with("\n")) << left.size() << " bytes";
        if (!c.refused_list) {
            EXPECT_GT(left.size(), 100000u);
        }
        EXPECT_LT(left.size(), whole.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Output, CutShort,
    ::testing::Values(CutShortCase{.name = "interrupted", .signal = SIGINT, .status = 128 + SIGINT},
                      CutShortCase{.name = "terminated", .signal = SIGTERM, .status = 128 + SIGTERM},
                      CutShortCase{.name = "hung_up", .signal = SIGHUP, .status = 128 + SIGHUP},
                      CutShortCase{.name = "hang_up_ignored_from_the_start",
                                   .signal = SIGHUP,
                                   .ignored_signal = SIGHUP,
                                   .status = 0,
                                   .complete = true},
                      CutShortCase{.name = "file_size_limit", .file_size_limit = 1000000},
                      CutShortCase{.name = "full_disk", .full_disk = true},
                      CutShortCase{.name = "seven_zip_on_a_pipe", .refused_list = true}),
    [](const ::testing::TestParamInfo<CutShortCase>& row) { return std::string(row.param.name); });

struct ReplaceCase {
    const char* name;
    // Sets up what stands at out.txt in the folder, before the run.
    void (*set_up)(const std::string& folder);
    const char* written;  // the file that gets the lines, in the folder
    const char* link;     // when given: out.txt is still this symbolic link afterwards
    mode_t mode;          // of the file written
};

void PrintTo(const ReplaceCase& row, std::ostream* out) { *out << row.name; }

class Replace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, KeepsTheModeAndTheLinks) {
    const ReplaceCase& c = GetParam();
    Folder dir;
    const std::string folder = dir / "out";
    std::filesystem::create_directories(folder);
    write_file(dir / "list.txt", numbered_lines(0, 1000));
    const mode_t mask = ::umask(022);
    c.set_up(folder);
    const Outcome outcome = run_filter({.args = {"-o", folder + "/out.txt", dir / "list.txt"}});
    ::umask(mask);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read_file(folder + "/" + c.written), numbered_lines(0, 1000));
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/" + c.written).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (c.link != nullptr) {
        std::error_code error;
        EXPECT_EQ(std::filesystem::read_symlink(folder + "/out.txt", error), c.link);
    }
    std::vector<std::string> expected{"out.txt"};
    if (std::string(c.written) != "out.txt") expected.push_back(c.written);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder), expected);
}

INSTANTIATE_TEST_SUITE_P(Output, Replace,
                         ::testing::Values(ReplaceCase{"new_file", [](const std::string&) {}, "out.txt", nullptr, 0644},
                                           ReplaceCase{"mode_kept",
                                                       [](const std::string& f) {
                                                           write_file(f + "/out.txt", earlier);
                                                           ::chmod((f + "/out.txt").c_str(), 0604);
                                                       },
                                                       "out.txt", nullptr, 0604},
                                           ReplaceCase{"through_a_link",
                                                       [](const std::string& f) {
                                                           write_file(f + "/real.txt", earlier);
                                                           ::chmod((f + "/real.txt").c_str(), 0640);
                                                           std::filesystem::create_symlink("real.txt", f + "/out.txt");
                                                       },
                                                       "real.txt", "real.txt", 0640},
                                           ReplaceCase{"through_a_dangling_link",
                                                       [](const std::string& f) {
                                                           std::filesystem::create_symlink("real.txt", f + "/out.txt");
                                                       },
                                                       "real.txt", "real.txt", 0644}),
                         [](const ::testing::TestParamInfo<ReplaceCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarvolen::cli::testing
