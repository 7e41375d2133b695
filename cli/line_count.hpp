// SPDX-License-Identifier: MIT
#pragma once
// Counting the lines the run kept, which it writes without telling anyone: by reading a
// regular output file back, or by passing a pipe's contents on while counting them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tarvolen::cli {

// Every line the run writes ends with the same terminator, so the lines of a chunk are its
// line feeds, or its carriage returns when the list's lines end with a lone CR.
struct TerminatorCount {
    std::uint64_t line_feeds = 0;
    std::uint64_t carriage_returns = 0;
    void add(std::string_view bytes);
    std::uint64_t lines() const { return line_feeds > 0 ? line_feeds : carriage_returns; }
};

// The lines of the file at `path`, or nothing when it cannot be read.
std::optional<std::uint64_t> count_lines_of_file(std::u16string_view path);

// A pipe whose write end the run opens as its output (by path()), and a thread that copies
// everything from it to `target_fd`, counting lines on the way: those read from the pipe, and
// those written to the target.
class CountingRelay {
public:
    CountingRelay() = default;
    CountingRelay(const CountingRelay&) = delete;
    CountingRelay& operator=(const CountingRelay&) = delete;
    ~CountingRelay();

    // Returns 0 or the errno value of the failure.
    int start(int target_fd);
    std::u16string path() const;
    // Once the run has closed its end: waits for the copy to end. Returns 0 or the errno
    // value of the first write to the target that failed.
    int finish();
    // The lines that came through the pipe, and those of them that reached the target whole.
    std::uint64_t lines() const { return count_.lines(); }
    std::uint64_t lines_written() const { return written_.lines(); }

private:
    void copy();

    int read_fd_ = -1;
    int write_fd_ = -1;
    int target_fd_ = -1;
    int error_ = 0;
    TerminatorCount count_;
    TerminatorCount written_;
    std::thread thread_;
};

}  // namespace tarvolen::cli
