// SPDX-License-Identifier: MIT
#pragma once
// The output as a file in its place. A regular file (or none yet) is written as a new hidden
// file beside its final target and renamed into place only when the run ends well, so that a
// run that fails or is stopped leaves an earlier file of that name as it was; with no earlier
// file, the lines it wrote are put in place, cut back to whole lines. Any other output (a pipe,
// a device, a descriptor handed over) is written where it stands, and a regular file among
// them is cut back to whole lines when the run does not end well.

#include "output/output_writer.hpp"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <string_view>

namespace tarvolen {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // One left open ends as a run that did not end well.
    ~OutputFile();

    // Opens the output for `path`, without changing any file that stands there. Returns 0 or an
    // errno value.
    int open(std::u16string_view path);
    // Writes to a file opened elsewhere, from where it stands; closes it at the end.
    void adopt(int fd);
    OutputWriter& writer() { return writer_; }

    // Whether the regular file open as `fd` is the output or the file it is to replace.
    bool is_same_file(int fd) const;
    // Whether the regular file at `path` is.
    bool is_same_file(std::u16string_view path) const;
    // Empties a file written where it stands because its folder takes no new file; called once
    // the output is known to be none of the lists. 0 or an errno value.
    int empty_in_place();

    // Ends a run that went well: every byte written, the file closed and put in place, each
    // step checked. 0 or the errno value of the first failure, after which it ends as abandon().
    int finish();
    // Ends a run that failed or was stopped, as the comment at the top of this file says.
    void abandon();
    // From any thread, for a process about to end by a signal: abandon() at once, and no byte
    // written after. Never returns the locks it takes.
    void stop_for_good();

private:
    enum class State { closed, open, ended };
    bool is_same_file(const struct stat& st) const;
    // With lock_ held.
    void end_badly_locked();
    void keep_owner_and_mode();
    void enlist();
    void leave_list();

    OutputWriter writer_;
    std::mutex lock_;
    State state_ = State::closed;
    std::string target_;  // where the file is put in place; empty when written where it stands
    std::string beside_;  // the new file beside it
    bool replaces_ = false;
    struct stat earlier_ {};  // the file it replaces
    bool in_place_ = false;   // written where it stands, emptied first
};

// Every output open in the process ended as by OutputFile::stop_for_good(): for a signal that
// ends the process. Never returns the locks it takes.
void stop_every_output_for_good();

}  // namespace tarvolen
