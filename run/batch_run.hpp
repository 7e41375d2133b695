// SPDX-License-Identifier: MIT
#pragma once
// The batch command's run: several lists read in turn into one output, each line cleaned as
// the window cleans it and judged by the batch command's criteria. There is no window: the
// settings hold for the whole run, and the run's turns serve only to show progress.

#include "list/encoding.hpp"
#include "rules/criteria.hpp"
#include "run/run_report.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvolen {

struct BatchRunSettings {
    std::vector<std::u16string> lists{};  // read in this order; "/dev/stdin" is standard input
    // The output's path; with output_fd, only the name that messages and checks give it.
    std::u16string output{};
    // When not -1, an open file written from where it stands instead of opening `output`
    // (standard output); the run closes it.
    int output_fd = -1;
    std::u16string pre_del{};  // the texts deleted at either end, after trimming
    std::u16string last_del{};
    const Criteria* criteria = nullptr;
    enum class Keep {
        lines,  // write the kept lines, each with its own list's first terminator
        count,  // only count them: no output is opened
        first,  // stop at the first kept line: no output is opened
    } keep = Keep::lines;
    // The lists' code page: GBK, UTF-8, or chosen for each list from its bytes.
    EncodingOption encoding = EncodingOption::automatic;
    // Every line decoded and judged, with no pass over whole lines and no quick rejection: the
    // road the others must agree with.
    bool plain_road = false;
    // The threads that judge the lines when they are written, as for the window's run (see
    // RunOptions): 1 judges them on the calling thread, 0 is one for each core.
    unsigned threads = 1;
    std::size_t chunk_bytes = std::size_t{1} << 18;
    // The longest line the run reads (see ListReader::set_line_limit); 0 for the default.
    std::size_t line_limit = 0;
};

// Where the run tells how far it is.
class BatchTurns {
public:
    virtual ~BatchTurns() = default;
    // At the start and then every so many lines, with what was read of all the lists
    // (bytes_total 0 when a list's size is unknown); returns how many lines to read before
    // the next turn.
    virtual std::int64_t turn(std::uint64_t bytes_read, std::uint64_t bytes_total, std::uint64_t lines_read) = 0;
    // Once reading begins and once it has ended, however it ended.
    virtual void reading_started() {}
    virtual void reading_ended() {}
};

// Runs the lists into the output. The report names the list or the output that failed;
// lines_kept counts the kept lines whether they were written or only counted.
RunReport run_batch(const BatchRunSettings& settings, BatchTurns* turns = nullptr);

}  // namespace tarvolen
