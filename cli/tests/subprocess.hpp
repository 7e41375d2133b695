// SPDX-License-Identifier: MIT
#pragma once
// Starts the built program with chosen standard streams and collects what it writes.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvolen::cli::testing {

struct Launch {
    std::vector<std::string> args{};  // after the program's name
    // Standard input: the file at stdin_path when given, or else a pipe fed with these chunks,
    // each followed by a pause of its milliseconds; the pipe is closed after the last.
    std::string stdin_path{};
    std::vector<std::pair<std::string, int>> stdin_chunks{};
    // Standard output: the file at stdout_path when given (emptied, or appended to), or else
    // a pipe whose contents land in Outcome::out.
    std::string stdout_path{};
    bool stdout_append = false;
    int stdout_fd = -1;  // when not -1: a descriptor of the test's own, shared with the program
    // Standard error: a pseudo-terminal of `columns` columns rather than a pipe.
    bool stderr_terminal = false;
    int columns = 100;
    // Added to the test's own environment, each "NAME=value".
    std::vector<std::string> environment{};
    // Called with the program's process id on a thread of its own once it has started, to do
    // something to it while it runs.
    std::function<void(int)> while_running{};
    // The program starts with SIGINT, SIGTERM, SIGHUP and SIGXFSZ at their default actions but
    // `ignored_signal` (when not 0) ignored, as nohup leaves SIGHUP; `signal` (when not 0) is
    // sent to it `signal_after_ms` after it starts.
    int ignored_signal = 0;
    int signal = 0;
    int signal_after_ms = 0;
    // When not 0, no file of the program grows past this many bytes.
    unsigned long file_size_limit = 0;
};

struct Outcome {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out;
    std::string err;
};

Outcome run_filter(const Launch& launch);

// Helpers for temporary folders and files.
std::string make_temp_dir();
void remove_tree(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);

}  // namespace tarvolen::cli::testing
