// SPDX-License-Identifier: MIT
// The window's run ended by SIGTERM: the watcher stops the output, an earlier file stays byte
// for byte and no hidden file is left; with none, the whole lines written take its place. The
// signal ends the process it reaches, so each run is a child's, stopped by the test mid-run.

#include "output/ending_signals.hpp"
#include "run/run_generation.hpp"
#include "testing/files.hpp"
#include "testing/scripted_host.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace tarvolen {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::u16;
using testing::write_file;

// The hidden files beside the output.
std::vector<std::filesystem::path> files_beside(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".") && name.ends_with(".part")) out.push_back(entry.path());
    }
    return out;
}

// A window that, once its run has put `bytes` into the hidden file, says so on `ready` and then
// holds its turn on `hold`, which never speaks, until the signal comes.
class HoldingHost : public testing::ScriptedHost {
public:
    HoldingHost(std::filesystem::path folder, std::uintmax_t bytes, int ready, int hold)
        : folder_(std::move(folder)), bytes_(bytes), ready_(ready), hold_(hold) {}

protected:
    Turn take_turn(std::uint64_t, std::uint64_t) override {
        std::uintmax_t written = 0;
        for (const auto& file : files_beside(folder_)) written = std::max(written, std::filesystem::file_size(file));
        if (written < bytes_) {
            // Looked at every few thousand lines, not at every one.
            defer_turns(4096);
            return Turn::unchanged;
        }
        const char byte = 'r';
        if (::write(ready_, &byte, 1) != 1) ::_exit(4);
        char none = 0;
        while (::read(hold_, &none, 1) != 0) {}
        ::_exit(5);  // the test let go of the run without a signal
    }

private:
    std::filesystem::path folder_;
    std::uintmax_t bytes_;
    int ready_, hold_;
};

struct SignalCase {
    const char* name;
    bool earlier_file;
    unsigned threads;
};
void PrintTo(const SignalCase& row, std::ostream* out) { *out << row.name; }
class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, StopsTheWindowsRunWithWholeLinesOnly) {
    const SignalCase& row = GetParam();
    TempDir dir;
    std::string list;
    for (int i = 0; list.size() < (std::size_t{24} << 20); ++i) list += "n" + std::to_string(i) + ".com.cn\r\n";
    write_file(dir / "list.txt", list);
    const auto folder = dir / "out";
    std::filesystem::create_directory(folder);
    const auto output = folder / "out.txt";
    const std::string earlier = "yesterday.com.cn\r\n";
    if (row.earlier_file) write_file(output, earlier);

    int ready[2], hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        watch_ending_signals();
        HoldingHost host(folder, std::uintmax_t{2} << 20, ready[1], hold[0]);
        testing::all_tests_off(host);
        host.texts_[TextBox::file_name] = u16(dir / "list.txt");
        host.save_answer = u16(output);
        run_generation(host, {.threads = row.threads, .chunk_bytes = std::size_t{1} << 16});
        ::_exit(3);  // the run ended before the test stopped it
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char byte = 0;
    const bool held = ::read(ready[0], &byte, 1) == 1;
    if (held) ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(hold[1]);
    ASSERT_TRUE(held) << "the run ended on its own, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    EXPECT_TRUE(files_beside(folder).empty()) << "a hidden file is left";
    const std::string left = read_file(output);
    if (row.earlier_file) {
        EXPECT_EQ(left, earlier);
    } else {
        // The hidden file held 2 MiB when the signal came; only a piece of a line may be cut off.
        EXPECT_GT(left.size() + 32, std::size_t{2} << 20) << "the lines written are put in place";
        EXPECT_TRUE(list.starts_with(left)) << "the lines are the list's, in order";
        EXPECT_TRUE(left.ends_with("\r\n")) << "whole lines only";
    }
}

INSTANTIATE_TEST_SUITE_P(Window, EndingSignal,
                         ::testing::Values(SignalCase{"EarlierFileOneThread", true, 1},
                                           SignalCase{"EarlierFileOnThreads", true, 4},
                                           SignalCase{"NoEarlierFileOneThread", false, 1},
                                           SignalCase{"NoEarlierFileOnThreads", false, 4}),
                         [](const ::testing::TestParamInfo<SignalCase>& row) { return row.param.name; });

}  // namespace
}  // namespace tarvolen
