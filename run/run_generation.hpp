// SPDX-License-Identifier: MIT
#pragma once
#include "list/encoding.hpp"
#include "run/run_report.hpp"
#include "run/window_host.hpp"

#include <cstddef>

namespace tarvolen {

struct RunOptions {
    // The plain road: every line handed out one by one, decoded and judged by filter_line,
    // with no pass over whole lines and no quick rejection; the road the others must agree with.
    bool plain_road = false;
    // When not -1, an open file that the output goes to instead of the chosen path's, written
    // from where it stands and never emptied (standard output that a shell appends to); the
    // run closes it. The chosen path still names it in messages and in the checks.
    int output_fd = -1;
    // The threads that judge the lines: 1 judges them on the calling thread as they are read;
    // more judge chunks of whole lines at once while the calling thread reads, writes and
    // gives the window its turns at the chunks' edges; 0 is one for each core.
    unsigned threads = 1;
    // The size of those chunks, in bytes; small in tests, so that lines cross their edges.
    std::size_t chunk_bytes = std::size_t{1} << 18;
    // The list's code page: GBK, UTF-8, or chosen from the list (a UTF-8 mark decides at once).
    EncodingOption encoding = EncodingOption::automatic;
    // The longest line the run reads (see ListReader::set_line_limit); 0 for the default, which
    // tests make small.
    std::size_t line_limit = 0;
};

// The generation run of the start button: checks the list file, tidies the window's boxes,
// asks for the output, filters the list line by line into it and tells the window how it
// ended; returns what happened.
RunReport run_generation(WindowHost& host, const RunOptions& options);

// The same with the fast roads, for the window's start button.
void run_generation(WindowHost& host);

}  // namespace tarvolen
